// Feeds arbitrary texts, names and keys to the XML-as-text routines: each must
// end, stay inside its text and give a piece of that text where it says so.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kernel/text/xmltext.h"

namespace {
void require(bool ok) {
  if (!ok) std::abort();
}

bool within(std::string_view text, const std::string& piece) {
  return piece.empty() || text.find(piece) != std::string_view::npos;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // Layout: one byte of count, then name, key and text split at the first two
  // 0x01 bytes.
  const int n = static_cast<int>(data[0] % 6) - 1;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t a = rest.find('\x01');
  std::string_view name = rest.substr(0, a == std::string_view::npos ? 0 : a);
  rest = a == std::string_view::npos ? rest : rest.substr(a + 1);
  const size_t b = rest.find('\x01');
  std::string_view key = rest.substr(0, b == std::string_view::npos ? 0 : b);
  std::string_view text = b == std::string_view::npos ? rest : rest.substr(b + 1);
  if (name.empty()) name = "a";
  if (key.empty()) key = "k";

  const std::string tok = quelvo::gettoken(text, name, n);
  require(within(text, tok));
  if (!tok.empty()) {
    const std::string end = "</" + std::string(name) + ">";
    require(tok.size() >= end.size() && tok.compare(tok.size() - end.size(), end.size(), end) == 0);
    require(tok.compare(0, name.size() + 1, "<" + std::string(name)) == 0);
  }
  require(within(text, quelvo::getValue(text)));
  require(within(text, quelvo::getValue(tok)));
  require(within(text, quelvo::getOutToken(text, key, n)));
  require(within(text, quelvo::getNextToken(text, key, n, name)));
  require(within(text, quelvo::getEnvToken(text, key, name, n)));
  require(quelvo::getInToken(text, key).size() <= text.size());
  require(quelvo::getDepth(text, name) >= 1);
  require(quelvo::xCleanNS(text, name).size() <= text.size());
  require(quelvo::xCleanPrefixes(text).size() <= text.size());
  (void)quelvo::xCleanTags(text);
  return 0;
}
