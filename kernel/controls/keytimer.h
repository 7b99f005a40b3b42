#pragma once
// Two small interface classes of xkernel: `qoxtimer`, which types a key
// sequence once after a delay, and `CKWGraph`, a line chart drawn from an
// `array`-shaped table of categories and series.

#include <memory>
#include <optional>
#include <string>

#include "core/value.h"
#include "platform/controls/controls.h"
#include "platform/runtime/run_context.h"

namespace quelvo {

class qoxtimer {
 public:
  explicit qoxtimer(RunContext& ctx);
  int estado = 0;      // 0 idle, 1 armed
  std::string teclas;  // the key sequence
  int tiempo = 0;      // not used

  // The timer event: when armed, disarms and types the sequence.
  void timer();
  void start(const std::string& keys, int delayMs);
  void stop();
  controls::Timer& control() { return *timer_; }

 private:
  RunContext& ctx_;
  std::unique_ptr<controls::Timer> timer_;
};

// Reads cells of a two-dimensional table, 1-based (the array class gives
// one through a lambda).
using CellReader = std::function<Value(int row, int column)>;

class CKWGraph {
 public:
  explicit CKWGraph(RunContext& ctx);
  virtual ~CKWGraph() = default;
  int series = 0;  // of the last point event
  int point = 0;

  void init();
  // columns: the table's column count, for the series count's default.
  void setChartData(const CellReader& cells, int columns, int rowCount, std::optional<int> labelColumns = std::nullopt,
                    std::optional<int> seriesCount = std::nullopt, const Value& nullMask = Value());
  void setSeriesAttributes(int series, const std::string& legend, const Value& markerFlag, const Value& lineFlag,
                           std::optional<double> colour = std::nullopt, int width = 0,
                           const Value& secondary = Value());
  void setAxisTitle(int axis, const std::string& title);
  void setLegendVisible(const Value& flag);
  void setTitle(const std::string& text);
  // The control's point events.
  void PointSelected(int series, int point, int mouseFlags, bool& cancel);
  void PointActivated(int series, int point, int mouseFlags, bool& cancel);
  // Hooks for screens.
  virtual void pointSelectedEvent() {}
  virtual void pointActivatedEvent() {}

  controls::Chart& control() { return *chart_; }

 private:
  RunContext& ctx_;
  std::unique_ptr<controls::Chart> chart_;
};

}  // namespace quelvo
