#include "platform/print/printer.h"

#include <cups/cups.h>

#include "platform/print/cups_job.h"

namespace quelvo::print {

namespace {
class CupsPrinter : public Printer {
 public:
  bool printRaw(std::string_view bytes, const std::string& title, std::string* error) override {
    auto fail = [&](const std::string& why) {
      if (error) *error = why + ": " + cupsLastErrorString();
      return false;
    };
    cups_dest_t* dests = nullptr;
    const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    cups_dest_t* dest = cupsGetDest(nullptr, nullptr, n, dests);
    if (!dest) {
      cupsFreeDests(n, dests);
      return fail("no default printer");
    }
    const std::string name = dest->name;
    cupsFreeDests(n, dests);
    return detail::sendRawJob(name, bytes, title, error);
  }
};
}  // namespace

Printer& Printer::standard() {
  static CupsPrinter printer;
  return printer;
}

}  // namespace quelvo::print
