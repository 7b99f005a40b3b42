#pragma once
// The installed printers (CUPS queues) with their ports, and raw output to
// one printer by name. A printer's port is its device URI
// ("socket://host:9100", "usb://...", "parallel:/dev/lp0"), or, for a queue
// that reaches a remote one, that printer's URI.

#include <string>
#include <string_view>
#include <vector>

namespace quelvo::print {

struct InstalledPrinter {
  std::string name;
  std::string port;
};

class Printers {
 public:
  Printers() = default;
  Printers(const Printers&) = delete;
  Printers& operator=(const Printers&) = delete;
  virtual ~Printers() = default;

  // The printers in the order the server lists them; empty when the server
  // cannot be reached.
  virtual std::vector<InstalledPrinter> installed() = 0;

  // Sends the bytes as one raw job to the named printer. True when the job
  // was accepted; otherwise false with *error set.
  virtual bool printRawTo(std::string_view printer, std::string_view bytes, const std::string& title,
                          std::string* error) = 0;

  // The CUPS client of this machine (the server CUPS_SERVER names, or the
  // local one).
  static Printers& standard();
};

}  // namespace quelvo::print
