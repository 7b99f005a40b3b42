#pragma once
// One day's exchange rate of the US dollar from the central bank's rate
// service: an unsigned SOAP 1.1 request over TLS to the host of the setting
// bcu.host.

#include <string>

#include "platform/runtime/run_context.h"

namespace quelvo {

// The request for one day (the date text placed unchanged as first and last
// day), two lines with no XML declaration.
std::string cotizaRequest(const Config& config, const std::string& fecha);

// The rate of the response's first TCC element; 0 when the response holds
// none (the bank cannot be reached or answers an error), -1 after the
// message line when the web-service component cannot be made.
double xgetCot(RunContext& ctx, const std::string& fecha, const std::string& rut);

}  // namespace quelvo
