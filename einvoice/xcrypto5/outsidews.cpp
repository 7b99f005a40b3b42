#include "einvoice/xcrypto5/outsidews.h"

#include <cctype>

#include "platform/ui/screen.h"

namespace quelvo {

std::unique_ptr<net::Dgiws5> makeOutsideWs(RunContext& ctx, const std::string& caFile) {
  net::WsOptions o;
  o.caFile = caFile;
  std::string why;
  std::unique_ptr<net::Dgiws5> ws;
  try {
    ws = net::Dgiws5::make(o, &why);
  } catch (const std::exception&) {
    ws.reset();
  }
  if (!ws) ctx.screen().messageLine(kWsNotRegistered);
  return ws;
}

bool beginsWithNumber(const std::string& text) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return false;
  if (text[i] == '-' || text[i] == '+') ++i;
  if (i < text.size() && text[i] == '.') ++i;
  return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
}

}  // namespace quelvo
