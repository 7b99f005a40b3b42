#include "core/value.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/base/text.h"

namespace quelvo {

namespace {

[[noreturn]] void mismatch() { throw RuntimeError(kErrTypeMismatch, "Data type mismatch."); }

// Blanks around a value's text: space, tab, CR, LF and the zero byte.
constexpr std::string_view kBlanks{" \t\r\n\0", 5};

bool isBlank(char c) { return kBlanks.find(c) != std::string_view::npos; }

char dateSeparator(DateForm f) {
  switch (f) {
    case DateForm::German:
    case DateForm::Ansi:
      return '.';
    case DateForm::Italian:
      return '-';
    default:
      return '/';
  }
}

}  // namespace

Value Value::emptyOf(char typeLetter) {
  switch (std::toupper(static_cast<unsigned char>(typeLetter))) {
    case 'C':
    case 'M':
    case 'V':
      return Value(std::string());
    case 'N':
    case 'F':
    case 'I':
    case 'B':
    case 'Y':
      return Value(0.0);
    case 'D':
      return Value(Date());
    case 'T':
      return Value(DateTime());
    case 'L':
      return Value(false);
    default:
      return null();
  }
}

char Value::letter() const {
  switch (kind()) {
    case Kind::Logical:
      return 'L';
    case Kind::Number:
      return 'N';
    case Kind::Text:
      return 'C';
    case Kind::Date:
      return 'D';
    case Kind::DateTime:
      return 'T';
    case Kind::Null:
      return 'X';
    case Kind::Object:
      return 'O';
  }
  return 'U';
}

bool Value::logical() const {
  if (auto p = std::get_if<bool>(&v_)) return *p;
  mismatch();
}
double Value::number() const {
  if (auto p = std::get_if<double>(&v_)) return *p;
  mismatch();
}
const std::string& Value::text() const {
  if (auto p = std::get_if<std::string>(&v_)) return *p;
  mismatch();
}
Date Value::date() const {
  if (auto p = std::get_if<Date>(&v_)) return *p;
  mismatch();
}
DateTime Value::dateTime() const {
  if (auto p = std::get_if<DateTime>(&v_)) return *p;
  mismatch();
}
const ObjectRef& Value::object() const {
  if (auto p = std::get_if<ObjectRef>(&v_)) return *p;
  mismatch();
}

bool Value::isEmpty() const {
  switch (kind()) {
    case Kind::Logical:
      return !logical();
    case Kind::Number:
      return number() == 0;
    case Kind::Text:
      return blankText(text());
    case Kind::Date:
      return date().empty();
    case Kind::DateTime:
      return dateTime().empty();
    case Kind::Null:
      return true;
    case Kind::Object:
      return object() == nullptr;
  }
  return true;
}

bool blankText(std::string_view t) { return t.find_first_not_of(kBlanks) == std::string_view::npos; }

bool Value::operator==(const Value& o) const { return v_ == o.v_; }

std::string fixedText(double x, int decimals, const RunSettings& s) {
  decimals = std::clamp(decimals, 0, 18);
  double r = roundHalfAway(x, decimals);
  if (r == 0) r = 0;  // no "-0"
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, r);
  std::string t(buf);
  if (s.point != '.')
    for (char& c : t)
      if (c == '.') c = s.point;
  return t;
}

std::string numberText(double x, const RunSettings& s) {
  if (!std::isfinite(x)) return std::isnan(x) ? "NaN" : (x < 0 ? "-Inf" : "Inf");
  int decimals = 0;
  if (x != 0) {
    const int whole = static_cast<int>(std::floor(std::log10(std::fabs(x)))) + 1;
    decimals = std::clamp(15 - whole, 0, 18);
  }
  std::string t = fixedText(x, decimals, s);
  if (t.find(s.point) != std::string::npos) {
    while (!t.empty() && t.back() == '0') t.pop_back();
    if (!t.empty() && t.back() == s.point) t.pop_back();
  }
  if (t == "-0") t = "0";
  return t;
}

std::string dateText(const Date& d, const RunSettings& s) {
  const char sep = dateSeparator(s.dateForm);
  char buf[16];
  if (d.empty()) {
    std::snprintf(buf, sizeof buf, "  %c  %c  ", sep, sep);
    return buf;
  }
  const int yy = d.year() % 100;
  switch (s.dateOrder()) {
    case RunSettings::Order::Dmy:
      std::snprintf(buf, sizeof buf, "%02d%c%02d%c%02d", d.day(), sep, d.month(), sep, yy);
      break;
    case RunSettings::Order::Mdy:
      std::snprintf(buf, sizeof buf, "%02d%c%02d%c%02d", d.month(), sep, d.day(), sep, yy);
      break;
    case RunSettings::Order::Ymd:
      std::snprintf(buf, sizeof buf, "%02d%c%02d%c%02d", yy, sep, d.month(), sep, d.day());
      break;
  }
  return buf;
}

std::string dateTimeText(const DateTime& t, const RunSettings& s) {
  std::string out = dateText(t.date, s);
  if (t.empty()) return out + (s.hours24 ? "         " : "            ");
  const int h = t.seconds / 3600, m = t.seconds / 60 % 60, sec = t.seconds % 60;
  char buf[24];
  if (s.hours24) {
    std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", h, m, sec);
  } else {
    const int h12 = h % 12 == 0 ? 12 : h % 12;
    std::snprintf(buf, sizeof buf, " %02d:%02d:%02d %s", h12, m, sec, h < 12 ? "AM" : "PM");
  }
  return out + buf;
}

namespace {

bool isDateSep(char c) { return c == '/' || c == '-' || c == '.'; }

// Reads a run of 1..maxLen digits at t[i]; false when there is none.
bool readDigits(std::string_view t, size_t& i, size_t maxLen, int& value, size_t& len) {
  len = 0;
  value = 0;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])) && len < maxLen) {
    value = value * 10 + (t[i] - '0');
    ++i;
    ++len;
  }
  return len > 0 && !(i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])));
}

bool blankShape(std::string_view t) {
  for (char c : t)
    if (!isBlank(c) && !isDateSep(c) && c != ':') return false;
  return true;
}

std::optional<Date> readDatePart(std::string_view t, const RunSettings& s) {
  int part[3];
  size_t len[3];
  size_t i = 0;
  for (int k = 0; k < 3; ++k) {
    if (k > 0) {
      if (i >= t.size() || !isDateSep(t[i])) return std::nullopt;
      ++i;
    }
    if (!readDigits(t, i, 4, part[k], len[k])) return std::nullopt;
  }
  if (i != t.size()) return std::nullopt;
  int y, m, d;
  size_t ylen;
  switch (s.dateOrder()) {
    case RunSettings::Order::Dmy:
      d = part[0];
      m = part[1];
      y = part[2];
      ylen = len[2];
      break;
    case RunSettings::Order::Mdy:
      m = part[0];
      d = part[1];
      y = part[2];
      ylen = len[2];
      break;
    default:
      y = part[0];
      m = part[1];
      d = part[2];
      ylen = len[0];
      break;
  }
  if (ylen <= 2) y = s.fullYear(y);
  return Date::fromYmd(y, m, d);
}

}  // namespace

std::optional<Date> readDate(std::string_view text, const RunSettings& s) {
  const std::string t = text::trim(text, kBlanks);
  if (blankShape(t)) return Date();
  return readDatePart(t, s);
}

std::optional<DateTime> readDateTime(std::string_view text, const RunSettings& s) {
  const std::string t = text::trim(text, kBlanks);
  if (blankShape(t)) return DateTime();
  const size_t sp = t.find(' ');
  auto d = readDatePart(t.substr(0, sp), s);
  if (!d) return std::nullopt;
  if (sp == std::string::npos) return DateTime{*d, 0};
  std::string rest = text::trim(t.substr(sp), kBlanks);
  int pm = -1;  // -1 none, 0 AM, 1 PM
  if (rest.size() >= 2) {
    const std::string tail = text::upper(rest.substr(rest.size() - 2));
    if (tail == "AM" || tail == "PM") {
      pm = tail == "PM";
      rest = text::trim(rest.substr(0, rest.size() - 2), kBlanks);
    }
  }
  int hms[3] = {0, 0, 0};
  size_t i = 0, len = 0;
  int parts = 0;
  while (parts < 3) {
    if (parts > 0) {
      if (i >= rest.size()) break;
      if (rest[i] != ':') return std::nullopt;
      ++i;
    }
    if (!readDigits(rest, i, 2, hms[parts], len)) return std::nullopt;
    ++parts;
  }
  if (i != rest.size() || parts < 2) return std::nullopt;
  int h = hms[0];
  if (pm >= 0) {
    if (h < 1 || h > 12) return std::nullopt;
    h = h % 12 + (pm ? 12 : 0);
  }
  if (h > 23 || hms[1] > 59 || hms[2] > 59) return std::nullopt;
  return DateTime{*d, h * 3600 + hms[1] * 60 + hms[2]};
}

double leadingNumber(std::string_view text, const RunSettings& s) {
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  std::string n;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) n.push_back(text[i++]);
  size_t digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    n.push_back(text[i++]);
    ++digits;
  }
  if (i < text.size() && text[i] == s.point) {
    ++i;
    n.push_back('.');
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      n.push_back(text[i++]);
      ++digits;
    }
  }
  if (digits == 0) return 0.0;
  if (i + 1 < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    std::string e = "e";
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) e.push_back(text[j++]);
    if (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
      while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) e.push_back(text[j++]);
      n += e;
    }
  }
  return std::strtod(n.c_str(), nullptr);
}

std::string plainText(const Value& v, const RunSettings& s) {
  switch (v.kind()) {
    case Kind::Logical:
      return v.logical() ? ".T." : ".F.";
    case Kind::Number:
      return numberText(v.number(), s);
    case Kind::Text:
      return v.text();
    case Kind::Date:
      return dateText(v.date(), s);
    case Kind::DateTime:
      return dateTimeText(v.dateTime(), s);
    case Kind::Null:
      return ".NULL.";
    case Kind::Object:
      return "object";
  }
  return "";
}

}  // namespace quelvo
