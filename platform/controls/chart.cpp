#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/controls/controls.h"

namespace quelvo::controls {

ChartScale chartScale(double lo, double hi) {
  if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi) lo = 0, hi = 1;
  // Zero is the base a reader expects unless the values crowd far from it.
  if (lo > 0 && (hi - lo) * 6 >= hi) lo = 0;
  if (hi < 0 && (hi - lo) * 6 >= -lo) hi = 0;
  if (lo == hi) {
    if (lo > 0)
      lo = 0;
    else if (hi < 0)
      hi = 0;
    else
      hi = 1;
  }
  const double raw = (hi - lo) / 5;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  const double f = raw / power;
  // The round step nearest to a fifth of the range.
  const double step = (f < 1.5 ? 1 : f < 3 ? 2 : f < 7 ? 5 : 10) * power;
  // Steps counted as whole numbers, so that the bounds fall on them exactly.
  const double eps = 1e-9;
  double first = std::floor(lo / step + eps);
  if (lo != 0 && std::fabs(first * step - lo) <= eps * step) first -= 1;
  double last = std::ceil(hi / step - eps);
  if (last <= first) last = first + 1;

  ChartScale s;
  s.step = step;
  s.low = first * step;
  s.high = last * step;
  const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - eps));
  for (double k = first; k <= last; k += 1) {
    double v = k * step;
    if (std::fabs(v) < step * eps) v = 0;
    s.ticks.push_back(v);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    s.labels.push_back(buf);
  }
  return s;
}

namespace {
// The lowest and highest values shown of the series on one axis; none: 0, 1.
std::pair<double, double> rangeOf(const ChartModel& m, bool secondary) {
  double lo = 0, hi = 1;
  bool any = false;
  for (int r = 0; r < m.rows; ++r)
    for (size_t k = 0; k < m.series.size(); ++k) {
      if (m.series[k].secondaryAxis != secondary || m.missing[r][k]) continue;
      const double v = m.values[r][k];
      if (!any) lo = hi = v, any = true;
      lo = std::min(lo, v), hi = std::max(hi, v);
    }
  return {lo, hi};
}

std::string shownTitle(const ChartAxis& a) { return a.titleVisible ? a.title : std::string(); }
}  // namespace

ChartDrawing chartDrawing(const ChartModel& m) {
  ChartDrawing d;
  d.title = m.title;
  d.categoryTitle = shownTitle(m.axes[0]);
  d.valueTitle = shownTitle(m.axes[1]);
  d.secondaryTitle = shownTitle(m.axes[2]);
  for (int r = 0; r < m.rows; ++r) d.categories.push_back(m.rowLabels[r].empty() ? "" : m.rowLabels[r][0]);
  const bool anySecondary =
      std::any_of(m.series.begin(), m.series.end(), [](const ChartSeries& s) { return s.secondaryAxis; });
  const bool allSecondary = anySecondary && std::all_of(m.series.begin(), m.series.end(),
                                                        [](const ChartSeries& s) { return s.secondaryAxis; });
  // With every series on the secondary axis the primary one has none of its
  // own and shows theirs.
  auto [lo, hi] = rangeOf(m, allSecondary);
  d.values = chartScale(lo, hi);
  if (anySecondary) {
    auto [slo, shi] = rangeOf(m, true);
    d.secondary = chartScale(slo, shi);
  }
  if (m.legendVisible)
    for (const auto& s : m.series) d.legend.push_back(s.legend);
  return d;
}

}  // namespace quelvo::controls
