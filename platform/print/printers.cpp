#include "platform/print/printers.h"

#include <cups/cups.h>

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

  bool printRawTo(std::string_view printer, std::string_view bytes, const std::string& title, std::string* error) override {
    const std::string name(printer);
    auto fail = [&](const std::string& why) {
      if (error) *error = why + ": " + cupsLastErrorString();
      return false;
    };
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

Printers& Printers::standard() {
  static CupsPrinters printers;
  return printers;
}

}  // namespace quelvo::print
