#include "kernel/controls/keytimer.h"

#include <cmath>

#include "platform/ui/screen.h"

namespace quelvo {

qoxtimer::qoxtimer(RunContext& ctx) : ctx_(ctx), timer_(ctx.slot<controls::ControlsSlot>().get().timer()) {
  timer_->onTimer = [this] { timer(); };
}

void qoxtimer::timer() {
  if (estado != 1) return;
  timer_->setInterval(0);
  estado = 0;
  ctx_.screen().pushKeys(ui::keyCodesOf(teclas));
}

void qoxtimer::start(const std::string& keys, int delayMs) {
  teclas = keys;
  timer_->setInterval(delayMs);
  estado = 1;
}

void qoxtimer::stop() {
  timer_->setInterval(0);
  estado = 0;
}

CKWGraph::CKWGraph(RunContext& ctx) : ctx_(ctx), chart_(ctx.slot<controls::ControlsSlot>().get().chart()) {
  chart_->onPointSelected = [this](int s, int p) {
    bool c = false;
    PointSelected(s, p, 0, c);
  };
  chart_->onPointActivated = [this](int s, int p) {
    bool c = false;
    PointActivated(s, p, 0, c);
  };
}

void CKWGraph::init() {
  auto& m = chart_->model();
  m.chartType = 3;
  for (int a : {0, 2, 3}) m.axes[a].majorGrid = false;
  m.axes[1].majorGrid = true;
  m.axes[1].gridStyle = 3;
  m.axes[1].gridWidth = 1;
  m.axes[1].gridRgb = 0xC0C0C0;
  m.axes[2].axisLine = false;
  m.resize(m.labelColumns, 1, 0, 0);
  chart_->refresh();
}

void CKWGraph::setChartData(array& data, int rowCount, std::optional<int> labelColumns, std::optional<int> seriesCount,
                            const Value& nullMask) {
  int labels = labelColumns.value_or(1);
  bool mask = !nullMask.isEmpty();
  int n = seriesCount.value_or(data.columns() - labels - (mask ? 1 : 0));
  const auto cells = [&](int r, int c) { return xget(data, r, c); };
  auto& m = chart_->model();
  m.resize(labels, 1, rowCount, n);
  for (int r = 1; r <= rowCount; ++r) {
    for (int l = 1; l <= labels; ++l) m.rowLabels[r - 1][l - 1] = plainText(cells(r, l), ctx_.settings);
    long bits = 0;
    if (mask) {
      Value b = cells(r, labels + n + 1);
      bits = b.isNumber() ? static_cast<long>(b.number()) : 0;
    }
    for (int s = 1; s <= n; ++s) {
      Value v = cells(r, labels + s);
      m.values[r - 1][s - 1] = v.isNumber() ? v.number() : 0.0;
      if (mask) m.missing[r - 1][s - 1] = (bits >> (s - 1)) & 1;
    }
  }
  chart_->refresh();
}

void CKWGraph::setSeriesAttributes(int s, const std::string& legend, const Value& markerFlag, const Value& lineFlag,
                                   std::optional<double> colour, int, const Value& secondary) {
  auto& m = chart_->model();
  if (s < 1 || s > static_cast<int>(m.series.size()))
    throw RuntimeError(kErrSubscript, "Subscript is outside defined range");
  auto& cs = m.series[s - 1];
  cs.legend = legend;
  if (!secondary.isEmpty()) cs.secondaryAxis = true;
  cs.markers = !(markerFlag.isEmpty() && m.rows > 1);
  cs.guideLine = true;
  cs.guideStyle = 3;
  cs.guideWidth = 1;
  cs.guideRgb = 0xC0C0C0;
  cs.line = !lineFlag.isEmpty();
  if (colour) {
    auto c = static_cast<long long>(*colour);
    uint32_t red = c % 256, green = (c / 256) % 256, blue = (c / 65536) % 256;
    cs.penRgb = (red << 16) | (green << 8) | blue;
  }
  chart_->refresh();
}

void CKWGraph::setAxisTitle(int axis, const std::string& title) {
  if (axis < 0 || axis > 3) throw RuntimeError(kErrSubscript, "Subscript is outside defined range");
  auto& a = chart_->model().axes[axis];
  a.title = title;
  a.titleVisible = !title.empty();
  chart_->refresh();
}

void CKWGraph::setLegendVisible(const Value& flag) {
  chart_->model().legendVisible = !flag.isEmpty();
  chart_->refresh();
}

void CKWGraph::setTitle(const std::string& text) {
  chart_->model().title = text;
  chart_->refresh();
}

void CKWGraph::PointSelected(int s, int p, int, bool&) {
  series = s;
  point = p;
  pointSelectedEvent();
}

void CKWGraph::PointActivated(int s, int p, int, bool&) {
  series = s;
  point = p;
  pointActivatedEvent();
}

}  // namespace quelvo
