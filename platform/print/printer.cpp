#include "platform/print/printer.h"

#include <cups/cups.h>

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
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.c_str(), title.c_str(), 0, nullptr);
    if (job == 0) return fail("printer " + name + " refused the job");
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, name.c_str(), job, title.c_str(), CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE)
      return fail("cannot start the document");
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE) {
      cupsFinishDocument(CUPS_HTTP_DEFAULT, name.c_str());
      cupsCancelJob2(CUPS_HTTP_DEFAULT, name.c_str(), job, 0);
      return fail("cannot send the text");
    }
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, name.c_str()) != IPP_STATUS_OK) return fail("printer refused the text");
    return true;
  }
};
}  // namespace

Printer& Printer::standard() {
  static CupsPrinter printer;
  return printer;
}

}  // namespace quelvo::print
