#include "platform/base/text.h"

#include "platform/base/codepage.h"

namespace quelvo::text {

namespace {
char32_t upperOf(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  // Latin-1's small letters stand 32 above their capitals; ÷ is no letter.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  switch (c) {
    case 0xFF:  // ÿ
      return 0x178;
    case 0x161:  // š
      return 0x160;
    case 0x153:  // œ
      return 0x152;
    case 0x17E:  // ž
      return 0x17D;
    default:
      return c;
  }
}
}  // namespace

std::string upperLetters(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    char32_t c;
    const size_t len = utf8Next(utf8, i, c);
    if (c == 0xFFFD)
      out.append(utf8.substr(i, len));  // a byte that is not UTF-8, or U+FFFD itself
    else
      appendUtf8(out, upperOf(c));
    i += len;
  }
  return out;
}

}  // namespace quelvo::text
