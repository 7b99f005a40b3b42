#include "platform/print/cups_job.h"

#include <cups/cups.h>

namespace quelvo::print::detail {

bool sendRawJob(const std::string& name, std::string_view bytes, const std::string& title, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why + ": " + cupsLastErrorString();
    return false;
  };
  const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.c_str(), title.c_str(), 0, nullptr);
  if (job == 0) return fail("printer " + name + " refused the job");
  if (cupsStartDocument(CUPS_HTTP_DEFAULT, name.c_str(), job, title.c_str(), CUPS_FORMAT_RAW, 1) !=
      HTTP_STATUS_CONTINUE)
    return fail("cannot start the document");
  if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE) {
    cupsFinishDocument(CUPS_HTTP_DEFAULT, name.c_str());
    cupsCancelJob2(CUPS_HTTP_DEFAULT, name.c_str(), job, 0);
    return fail("cannot send the text");
  }
  if (cupsFinishDocument(CUPS_HTTP_DEFAULT, name.c_str()) != IPP_STATUS_OK) return fail("printer refused the text");
  return true;
}

}  // namespace quelvo::print::detail
