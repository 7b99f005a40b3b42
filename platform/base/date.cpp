#include "platform/base/date.h"

#include <cstdio>

namespace quelvo {

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

namespace {
const int64_t kDay1 = daysFromCivil(1, 1, 1) - 1;  // so that 0001-01-01 is day 1
}

std::optional<Date> Date::fromYmd(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return std::nullopt;
  static const int kLen[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int len = month == 2 && leap ? 29 : kLen[month - 1];
  if (day > len) return std::nullopt;
  return Date(daysFromCivil(year, month, day) - kDay1);
}

Date Date::fromDayNumber(int64_t n) { return n <= 0 ? Date() : Date(n); }

int Date::year() const {
  if (empty()) return 0;
  int y, m, d;
  civilFromDays(n_ + kDay1, y, m, d);
  return y;
}
int Date::month() const {
  if (empty()) return 0;
  int y, m, d;
  civilFromDays(n_ + kDay1, y, m, d);
  return m;
}
int Date::day() const {
  if (empty()) return 0;
  int y, m, d;
  civilFromDays(n_ + kDay1, y, m, d);
  return d;
}

int Date::dayOfWeek() const {
  if (empty()) return 0;
  // 1970-01-01 was a Thursday (5 when Sunday is 1).
  const int64_t days = n_ + kDay1;
  int64_t w = (days % 7 + 7 + 4) % 7;  // 0 Sunday
  return static_cast<int>(w) + 1;
}

Date Date::plusDays(int64_t days) const {
  if (empty()) return Date();
  return fromDayNumber(n_ + days);
}

std::string Date::isoText() const {
  if (empty()) return "0001-01-01";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year(), month(), day());
  return buf;
}

}  // namespace quelvo
