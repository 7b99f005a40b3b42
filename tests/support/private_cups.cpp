#include "tests/support/private_cups.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/shell/shell.h"

extern char** environ;
namespace fs = std::filesystem;

namespace quelvo::testing {

PortListener::PortListener() {
  fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd, 4) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
}

PortListener::~PortListener() {
  if (fd >= 0) close(fd);
}

std::string PortListener::uri() const { return "socket://127.0.0.1:" + std::to_string(port); }

std::string PortListener::received() {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 60000) != 1) return "<no job>";
  const int c = accept(fd, nullptr, nullptr);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = read(c, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(c);
  return out;
}

bool PrivateCups::start(const std::vector<std::string>& names, std::string* why) {
  dir = fs::path("/tmp") /
        ("qcups-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::remove_all(dir);
  for (const char* d : {"spool", "tmp", "cache", "state", "log", "root", "home", "work/c/windows/temp"})
    fs::create_directories(dir / d);
  std::ofstream(dir / "cupsd.conf") << "Listen " << (dir / "cups.sock").string() << "\n"
                                    << "LogLevel warn\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                                    << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                    << "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
  std::ofstream(dir / "cups-files.conf") << "ServerRoot " << (dir / "root").string() << "\nRequestRoot "
                                         << (dir / "spool").string() << "\nTempDir " << (dir / "tmp").string()
                                         << "\nCacheDir " << (dir / "cache").string() << "\nStateDir "
                                         << (dir / "state").string() << "\nErrorLog "
                                         << (dir / "log/error_log").string() << "\nAccessLog "
                                         << (dir / "log/access_log").string() << "\nPageLog "
                                         << (dir / "log/page_log").string() << "\n";
  std::vector<std::string> args = {
      "cupsd", "-f", "-c", (dir / "cupsd.conf").string(), "-s", (dir / "cups-files.conf").string()};
  std::vector<char*> argv;
  for (auto& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  if (posix_spawnp(&pid, "cupsd", nullptr, nullptr, argv.data(), environ) != 0) {
    *why = "cupsd did not start";
    return false;
  }
  for (int i = 0; i < 200 && !fs::exists(dir / "cups.sock"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!fs::exists(dir / "cups.sock")) {
    *why = "cupsd made no socket";
    return false;
  }
  setenv("CUPS_SERVER", (dir / "cups.sock").c_str(), 1);
  setenv("HOME", (dir / "home").c_str(), 1);
  unsetenv("PRINTER");
  unsetenv("LPDEST");
  auto& sh = shell::Shell::standard();
  for (const auto& n : names) {
    auto& l = ports[n];
    if (l.port == 0 || sh.runAndWait({"lpadmin", "-p", n, "-E", "-v", l.uri(), "-m", "raw"}) != 0) {
      *why = "lpadmin failed for " + n;
      return false;
    }
  }
  if (sh.runAndWait({"lpadmin", "-d", names.front()}) != 0) {
    *why = "lpadmin -d failed";
    return false;
  }
  return true;
}

PrivateCups::~PrivateCups() {
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

bool haveCups() { return std::system("command -v cupsd >/dev/null 2>&1 && command -v lpadmin >/dev/null 2>&1") == 0; }

}  // namespace quelvo::testing
