#pragma once
// Calendar dates and date-times as the runtime holds them. A default-made
// Date is the empty date (shown blank, stored as 0001-01-01 in the database).

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace quelvo {

class Date {
 public:
  Date() = default;  // the empty date

  // A valid proleptic Gregorian date, or nullopt.
  static std::optional<Date> fromYmd(int year, int month, int day);
  // Day number counted from 0001-01-01 (day 1); 0 is the empty date.
  static Date fromDayNumber(int64_t n);

  bool empty() const { return n_ == 0; }
  int64_t dayNumber() const { return n_; }
  int year() const;
  int month() const;
  int day() const;
  int dayOfWeek() const;  // 1 Sunday .. 7 Saturday, as the runtime counts; 0 for the empty date

  Date plusDays(int64_t days) const;

  // "YYYY-MM-DD"; the empty date gives "0001-01-01" (the database form).
  std::string isoText() const;

  auto operator<=>(const Date&) const = default;

 private:
  explicit Date(int64_t n) : n_(n) {}
  int64_t n_ = 0;
};

// A date with a time of day, to the second. Empty when its date is empty.
struct DateTime {
  Date date;
  int seconds = 0;  // seconds since midnight, 0..86399

  bool empty() const { return date.empty(); }
  auto operator<=>(const DateTime&) const = default;
};

// Days from the civil date, and back (Howard Hinnant's algorithms).
int64_t daysFromCivil(int y, int m, int d);
void civilFromDays(int64_t z, int& y, int& m, int& d);

}  // namespace quelvo
