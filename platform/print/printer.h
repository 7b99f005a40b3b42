#pragma once
// The current printer for raw output (CUPS): the bytes go to the printer's
// queue as they are, with no filter, as the runtime's raw printing does.

#include <string>
#include <string_view>

namespace quelvo::print {

class Printer {
 public:
  Printer() = default;
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  virtual ~Printer() = default;

  // Sends the bytes as one raw job to the current printer. True when the
  // job was accepted; otherwise false with *error set (no printer, server
  // not reachable, job refused).
  virtual bool printRaw(std::string_view bytes, const std::string& title, std::string* error) = 0;

  // The CUPS client for this machine: the destination is the user's or the
  // server's default printer (lpoptions, PRINTER, the server's default); the
  // server is the one CUPS_SERVER names, or the local one.
  static Printer& standard();
};

}  // namespace quelvo::print
