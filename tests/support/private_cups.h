#pragma once
// A CUPS server of the test's own, for tests that print: each queue is a raw
// AppSocket queue whose jobs reach a socket the test listens on. It needs
// cupsd and lpadmin and root; see haveCups().

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quelvo::testing {

// A socket that stands for a printer's port: it takes one job's bytes per
// connection. port is 0 when the socket could not be opened.
struct PortListener {
  int fd = -1;
  int port = 0;
  PortListener();
  ~PortListener();
  PortListener(const PortListener&) = delete;
  PortListener& operator=(const PortListener&) = delete;
  std::string uri() const;
  // What one job brought; a minute without one is a failure ("<no job>"),
  // not a wait.
  std::string received();
};

class PrivateCups {
 public:
  std::filesystem::path dir;
  pid_t pid = -1;
  std::map<std::string, PortListener> ports;

  PrivateCups() = default;
  PrivateCups(const PrivateCups&) = delete;
  PrivateCups& operator=(const PrivateCups&) = delete;
  // Stops the server and removes its folder.
  ~PrivateCups();

  // Starts the server in a folder named after the process and the running
  // test, with a raw queue per name on a listener of its own; the first is
  // the default printer. Points CUPS_SERVER and HOME at it and clears
  // PRINTER and LPDEST, so the process prints there. False with *why set
  // when any step fails.
  bool start(const std::vector<std::string>& names, std::string* why);

  // A working folder under dir with c/windows/temp in it.
  std::filesystem::path work() const { return dir / "work"; }
};

// True when cupsd and lpadmin are on the PATH.
bool haveCups();

}  // namespace quelvo::testing
