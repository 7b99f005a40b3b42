#pragma once
// The web-service component as the requests to other parties than the tax
// authority make it: the bank's and the provider's, unsigned.

#include <memory>
#include <string>

#include "platform/net/dgiws.h"
#include "platform/runtime/run_context.h"

namespace quelvo {

// The text the message line shows when the component cannot be made.
inline constexpr const char* kWsNotRegistered =
    "En este Puesto no ha sido Registrada la Biblioteca para consumir WebServices";

// The component, trusting the CA certificates of caFile for TLS (empty: the
// system's store). When it cannot be made: the message line and nullptr.
std::unique_ptr<net::Dgiws5> makeOutsideWs(RunContext& ctx, const std::string& caFile);

// Whether the text, after leading blanks, begins with a number that the
// kernel's leadingNumber reads under decimal point '.'.
bool beginsWithNumber(const std::string& text);

}  // namespace quelvo
