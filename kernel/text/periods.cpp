#include "kernel/text/periods.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace quelvo {

void periodoEnPeriodo(const Date& d1, const Date& h1, const Date& d2, const Date& h2, Date& rd, Date& rh) {
  const Date first = std::max(d1, d2);  // the empty date is the earliest
  Date last;
  if (h2.empty())
    last = h1;
  else if (h1.empty())
    last = h2;
  else
    last = std::min(h1, h2);
  if (first <= last) {
    rd = first;
    rh = last;
  } else {
    rd = Date();
    rh = Date();
  }
}

void semanasPeriodo(RunContext& ctx, const Date& first, const Date& last, int firstWeekday,
                    std::shared_ptr<array>& weeks, int& count) {
  weeks = xarray(ctx, 10, 2);
  count = 0;
  if (first.empty() || last.empty() || first > last) return;
  if (firstWeekday < 1 || firstWeekday > 7) firstWeekday = 1;
  for (Date start = first; start <= last;) {
    const int inWeek = (start.dayOfWeek() - firstWeekday + 7) % 7 + 1;
    Date end = start.plusDays(7 - inWeek);
    if (end > last) end = last;
    if (end.month() != start.month() || end.year() != start.year()) {
      // Day before the first of the next month.
      const int y = start.month() == 12 ? start.year() + 1 : start.year();
      const int m = start.month() == 12 ? 1 : start.month() + 1;
      end = Date::fromYmd(y, m, 1)->plusDays(-1);
    }
    ++count;
    xassign(*weeks, count, {start, end});
    start = end.plusDays(1);
  }
}

void DiasEnPeriodo::init(const Date& first, const Date& last, std::optional<bool> sum) {
  if (!first.empty()) {
    dfch = first;
    hfch = last;
  }
  if (sum) sumar = *sum;
  // A new list keeps no period, so none of the old rows may be read again.
  periodos = xarray(ctx_, 1, 2);
  topep = 0;
}

void DiasEnPeriodo::addPeriodo(const Date& first, const Date& last) {
  Date od, oh;
  periodoEnPeriodo(dfch, hfch, first, last, od, oh);
  if (od.empty()) return;
  int64_t days = oh.dayNumber() - od.dayNumber() + 1;
  if (sumar) {
    dias += static_cast<int>(days);
    return;
  }
  if (!periodos) periodos = xarray(ctx_, 1, 2);
  // The kept periods may overlap one another (each is kept whole), so the
  // covered days are the union of their parts inside the new one.
  std::vector<std::pair<int64_t, int64_t>> covered;
  for (int r = 1; r <= topep; ++r) {
    Date kd, kh;
    periodoEnPeriodo(periodos->get(r, 1).date(), periodos->get(r, 2).date(), od, oh, kd, kh);
    if (!kd.empty()) covered.emplace_back(kd.dayNumber(), kh.dayNumber());
  }
  std::sort(covered.begin(), covered.end());
  int64_t reach = od.dayNumber() - 1;
  for (const auto& [a, b] : covered) {
    const int64_t from = std::max(a, reach + 1);
    if (b >= from) {
      days -= b - from + 1;
      reach = b;
    }
  }
  if (days > 0) {
    dias += static_cast<int>(days);
    ++topep;
    xassign(*periodos, topep, {od, oh});
  }
}

std::shared_ptr<DiasEnPeriodo> diasEnPeriodo(RunContext& ctx, const Date& first, const Date& last,
                                             std::optional<bool> sum) {
  auto o = std::make_shared<DiasEnPeriodo>(ctx);
  o->init(first, last, sum);
  return o;
}

void agregarPeriodo(DiasEnPeriodo& o, const Date& first, const Date& last) { o.addPeriodo(first, last); }
int diasPeriodo(const DiasEnPeriodo& o) { return o.getDias(); }

}  // namespace quelvo
