#include "kernel/texts.h"

namespace quelvo {

namespace {
std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}
}  // namespace

std::string truncx(std::string_view text, int length) {
  const std::string_view t = trim(text);
  if (length < 0) length = 0;
  const size_t len = static_cast<size_t>(length);
  if (t.size() <= len) return std::string(t);
  if (length > 5) return std::string(t.substr(0, len - 3)) + "...";
  return std::string(t.substr(0, len));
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
  std::string_view rest = trim(text);
  int count = 0;
  while (!rest.empty()) {
    std::string_view line = rest.substr(0, w);
    if (rest.size() > w && rest[w] != ' ') {
      const size_t blank = line.rfind(' ');
      if (blank != std::string_view::npos) {
        line = line.substr(0, blank);
        rest = rest.substr(blank + 1);
      } else {
        rest = rest.substr(w);
      }
    } else {
      rest = rest.size() > w ? rest.substr(w + 1) : std::string_view();
    }
    rest = trim(rest);
    ++count;
    if (lines.size() < static_cast<size_t>(count)) lines.resize(static_cast<size_t>(count));
    lines[static_cast<size_t>(count) - 1] = std::string(line);
  }
  return count;
}

}  // namespace quelvo
