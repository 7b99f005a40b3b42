#include "kernel/text/texts.h"

#include "platform/base/text.h"

namespace quelvo {

std::string truncx(std::string_view text, int length) {
  const std::string t = text::trim(text, " ");
  if (length < 0) length = 0;
  const size_t len = static_cast<size_t>(length);
  if (t.size() <= len) return t;
  if (length > 5) return t.substr(0, len - 3) + "...";
  return t.substr(0, len);
}

std::string xPadL(const Value& v, int length, char fill, const RunSettings& s) {
  const std::string t = plainText(v, s);
  const size_t len = length < 0 ? 0 : static_cast<size_t>(length);
  if (t.size() >= len) return t.substr(0, len);
  return std::string(len - t.size(), fill) + t;
}

int applyWordWrap(std::string_view text, int width, std::vector<std::string>& lines) {
  // Width 0 would take empty lines forever.
  const size_t w = width < 1 ? 1 : static_cast<size_t>(width);
  std::string rest = text::trim(text, " ");
  int count = 0;
  while (!rest.empty()) {
    std::string line = rest.substr(0, w);
    if (rest.size() > w && rest[w] != ' ') {
      const size_t blank = line.rfind(' ');
      if (blank != std::string::npos) {
        line = line.substr(0, blank);
        rest = rest.substr(blank + 1);
      } else {
        rest = rest.substr(w);
      }
    } else {
      rest = rest.size() > w ? rest.substr(w + 1) : std::string();
    }
    rest = text::trim(rest, " ");
    ++count;
    if (lines.size() < static_cast<size_t>(count)) lines.resize(static_cast<size_t>(count));
    lines[static_cast<size_t>(count) - 1] = line;
  }
  return count;
}

}  // namespace quelvo
