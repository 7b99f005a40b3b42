#include "kernel/text/datediff.h"

#include <algorithm>

namespace quelvo {

namespace {
int daysInMonth(int y, int m) {
  static const int len[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : len[m - 1];
}

int borrowedDays(const Date& start, const Date& end) {
  const int py = end.month() == 1 ? end.year() - 1 : end.year();
  const int pm = end.month() == 1 ? 12 : end.month() - 1;
  const int day = std::min(start.day(), daysInMonth(py, pm));
  return static_cast<int>(end.dayNumber() - Date::fromYmd(py, pm, day)->dayNumber());
}
}  // namespace

void xaammdd(const Date& start, const Date& end, int& years, int& months, int& days) {
  if (start > end || start.empty() || end.empty()) return;
  const int y1 = start.year(), m1 = start.month(), d1 = start.day();
  const int y2 = end.year(), m2 = end.month(), d2 = end.day();
  int y, m, d;
  if (m1 <= m2) {
    y = y2 - y1;
    if (d1 <= d2) {
      m = m2 - m1;
      d = d2 - d1;
    } else {
      if (m1 == m2) --y;
      m = (m2 - m1 - 1 + 12) % 12;
      d = borrowedDays(start, end);
    }
  } else {
    y = y2 - y1 - 1;
    if (d1 > d2) {
      m = m2 - m1 + 12 - 1;
      d = borrowedDays(start, end);
    } else {
      m = m2 - m1 + 12;
      d = d2 - d1;
    }
  }
  years = y;
  months = m;
  days = d;
}

int xdifanios(const Date& start, const Date& end) {
  int y = 0, m = 0, d = 0;
  xaammdd(start, end, y, m, d);
  return y;
}

int xdifmeses(const Date& start, const Date& end) {
  int y = 0, m = 0, d = 0;
  xaammdd(start, end, y, m, d);
  return m;
}

int xdifdias(const Date& start, const Date& end) {
  int y = 0, m = 0, d = 0;
  xaammdd(start, end, y, m, d);
  return d;
}

}  // namespace quelvo
