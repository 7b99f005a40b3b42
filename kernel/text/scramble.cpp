#include "kernel/text/scramble.h"

namespace quelvo {

namespace {
// 37 is prime to 95, so c -> 32 + ((c - 32) * 37 + 53) mod 95 is a permutation
// of the 95 printable codes; the blank goes to 'U'.
unsigned char scramble(unsigned char c) {
  if (c < 32 || c > 126) return c;
  return static_cast<unsigned char>(32 + ((c - 32) * 37 + 53) % 95);
}
}  // namespace

std::string xencripta(std::string_view text) {
  std::string out(text);
  for (char& ch : out) ch = static_cast<char>(scramble(static_cast<unsigned char>(ch)));
  return out;
}

std::string encripta(std::string_view text) {
  std::string ten(text.substr(0, 10));
  ten.resize(10, ' ');
  return xencripta(ten);
}

}  // namespace quelvo
