#include "kernel/text/numbers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/base/text.h"

namespace quelvo {

void nop(const Value&) {}

double xround(double n) { return roundHalfAway(n, 4); }

double xtrunc(double n) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", n * 100);
  return std::trunc(std::strtod(buf, nullptr)) / 100;
}

std::string xtype(const Value& v) {
  if (v.isNull()) return "L";
  return std::string(1, v.letter());
}

bool xisNull(const Value& v) { return v.isNull(); }

int xEAN13B(std::string_view digits) {
  int sum = 0;
  int weight = 3;
  for (size_t i = digits.size(); i-- > 0;) {
    const char c = digits[i];
    const int d = c >= '0' && c <= '9' ? c - '0' : 0;
    sum += d * weight;
    weight = weight == 3 ? 1 : 3;
  }
  return (10 - sum % 10) % 10;
}

namespace {
// The runtime's STR(): right-aligned in the length, rounded to the decimals;
// decimals give way first when it does not fit, then asterisks.
std::string numberInWidth(double n, int length, int decimals, char point) {
  if (length < 1) return "";
  for (int d = decimals; d >= 0; --d) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", d, roundHalfAway(n, d));
    std::string t = buf;
    if (t == "-0" || t.find_first_not_of("-0.") == std::string::npos) {
      if (t[0] == '-') t.erase(0, 1);  // no "-0.00"
    }
    if (static_cast<int>(t.size()) <= length) {
      if (point != '.')
        for (char& c : t)
          if (c == '.') c = point;
      return std::string(static_cast<size_t>(length) - t.size(), ' ') + t;
    }
  }
  return std::string(static_cast<size_t>(length), '*');
}

}  // namespace

std::string strx(double n, int length, std::optional<int> decimals, const RunSettings& s) {
  const int dec = decimals.value_or(0);
  std::string t = text::trim(numberInWidth(n, length, dec < 0 ? 0 : dec, s.point), " ");
  if (dec != 0 && t.find_first_of(".,") != std::string::npos) {
    while (!t.empty()) {
      const char c = t.back();
      if (c == '0') {
        t.pop_back();
        continue;
      }
      if (c == '.' || c == ',') t.pop_back();
      break;
    }
  }
  return t;
}

std::string xtransform(double n, std::string_view picture) {
  bool blankZero = false;
  std::string_view pic = picture;
  if (pic.size() >= 2 && pic[0] == '@') {
    const size_t sp = pic.find(' ');
    const std::string_view fn = pic.substr(1, sp == std::string_view::npos ? pic.size() : sp - 1);
    blankZero = fn.find('Z') != std::string_view::npos || fn.find('z') != std::string_view::npos;
    pic = sp == std::string_view::npos ? std::string_view() : pic.substr(sp + 1);
  }
  std::string out;
  if (pic.empty()) {
    out = numberText(n, RunSettings{});
  } else {
    const size_t dot = pic.find('.');
    int intPlaces = 0, decPlaces = 0;
    for (size_t i = 0; i < pic.size(); ++i) {
      if (pic[i] != '9' && pic[i] != '#') continue;
      if (dot != std::string_view::npos && i > dot)
        ++decPlaces;
      else
        ++intPlaces;
    }
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", decPlaces, std::fabs(roundHalfAway(n, decPlaces)));
    std::string num = buf;
    const size_t p = num.find('.');
    std::string whole = num.substr(0, p), frac = p == std::string::npos ? "" : num.substr(p + 1);
    const bool negative = n < 0 && roundHalfAway(n, decPlaces) != 0;
    if (static_cast<int>(whole.size()) + (negative ? 1 : 0) > intPlaces) {
      for (char c : pic) out += (c == '9' || c == '#') ? '*' : c;
    } else {
      // Fill the integer places from the right; a thousands mark shows only
      // when a digit stands to its left.
      const std::string_view ipic = dot == std::string_view::npos ? pic : pic.substr(0, dot);
      std::string left;
      int di = static_cast<int>(whole.size()) - 1;
      bool signDone = !negative;
      for (size_t i = ipic.size(); i-- > 0;) {
        const char c = ipic[i];
        if (c == '9' || c == '#') {
          if (di >= 0)
            left.insert(left.begin(), whole[static_cast<size_t>(di--)]);
          else if (!signDone) {
            left.insert(left.begin(), '-');
            signDone = true;
          } else
            left.insert(left.begin(), ' ');
        } else if (c == ',') {
          left.insert(left.begin(), di >= 0 ? ',' : ' ');
        } else {
          left.insert(left.begin(), c);
        }
      }
      out = left;
      if (dot != std::string_view::npos) {
        out += '.';
        size_t fi = 0;
        for (char c : pic.substr(dot + 1)) out += (c == '9' || c == '#') ? frac[fi++] : c;
      }
    }
  }
  if (blankZero && n == 0) out = std::string(out.size(), ' ');
  // Through a third character, so both exchanges happen in one pass.
  for (char& c : out)
    if (c == ',') c = '|';
  for (char& c : out)
    if (c == '.') c = ',';
  for (char& c : out)
    if (c == '|') c = '.';
  return out;
}

Value xmin(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) throw RuntimeError(kErrOperandMismatch, "Operator/operand type mismatch");
  switch (a.kind()) {
    case Kind::Number:
      return b.number() < a.number() ? b : a;
    case Kind::Text:
      return b.text() < a.text() ? b : a;
    case Kind::Date:
      return b.date() < a.date() ? b : a;
    case Kind::DateTime:
      return b.dateTime() < a.dateTime() ? b : a;
    case Kind::Logical:
      return b.logical() < a.logical() ? b : a;
    default:
      throw RuntimeError(kErrOperandMismatch, "Operator/operand type mismatch");
  }
}

}  // namespace quelvo
