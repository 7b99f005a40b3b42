#include "platform/print/printers.h"

#include <cups/cups.h>

#include "platform/print/cups_job.h"

namespace quelvo::print {

namespace {
class CupsPrinters : public Printers {
 public:
  std::vector<InstalledPrinter> installed() override {
    std::vector<InstalledPrinter> out;
    cups_dest_t* dests = nullptr;
    const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < n; ++i) {
      if (dests[i].instance) continue;  // an instance shares its printer's port
      const char* uri = cupsGetOption("device-uri", dests[i].num_options, dests[i].options);
      if (!uri) uri = cupsGetOption("printer-uri-supported", dests[i].num_options, dests[i].options);
      out.push_back({dests[i].name, uri ? uri : ""});
    }
    cupsFreeDests(n, dests);
    return out;
  }

  bool printRawTo(std::string_view printer, std::string_view bytes, const std::string& title,
                  std::string* error) override {
    return detail::sendRawJob(std::string(printer), bytes, title, error);
  }
};
}  // namespace

Printers& Printers::standard() {
  static CupsPrinters printers;
  return printers;
}

}  // namespace quelvo::print
