#pragma once
// CHAR columns hold a number of characters. Texts are UTF-8 here, so a
// width counts characters, not bytes, and a cut never splits a character.

#include <string>
#include <string_view>

namespace quelvo::odbc {

// The text cut or padded with blanks to width characters; width <= 0 leaves it as it is.
inline std::string fitToWidth(std::string_view s, int width) {
  if (width <= 0) return std::string(s);
  std::string out;
  int chars = 0;
  for (size_t i = 0; i < s.size();) {
    size_t len = 1;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0xF0)
      len = 4;
    else if (c >= 0xE0)
      len = 3;
    else if (c >= 0xC0)
      len = 2;
    if (chars == width) break;
    out.append(s.substr(i, len));
    i += len;
    ++chars;
  }
  out.append(static_cast<size_t>(width - chars), ' ');
  return out;
}

}  // namespace quelvo::odbc
