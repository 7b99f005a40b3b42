#pragma once
// Two small interface classes of xkernel: `qoxtimer`, which types a key
// sequence once after a delay, and `CKWGraph`, a line chart drawn from an
// `array` object of categories and series, with titles, a legend and value
// axes labelled on a rounded scale.

#include <memory>
#include <optional>
#include <string>

#include "core/value.h"
#include "data003/array.h"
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

class CKWGraph {
 public:
  explicit CKWGraph(RunContext& ctx);
  virtual ~CKWGraph() = default;
  int series = 0;  // of the last point event
  int point = 0;

  void init();
  // The chart's data from rows 1 to rowCount of the array object: each
  // row's labels from its first labelColumns columns (1 when not given),
  // then one value per series (not a number: 0); the series count is,
  // when not given, the array's columns less the label columns, less 1
  // with a null mask, whose column after the last series holds in bit k-1
  // whether series k's value is missing. A row or column the array does
  // not hold raises the array's error.
  void setChartData(array& data, int rowCount, std::optional<int> labelColumns = std::nullopt,
                    std::optional<int> seriesCount = std::nullopt, const Value& nullMask = Value());
  void setSeriesAttributes(int series, const std::string& legend, const Value& markerFlag, const Value& lineFlag,
                           std::optional<double> colour = std::nullopt, int width = 0,
                           const Value& secondary = Value());
  // Sets and shows the title of an axis (0 X, 1 Y, 2 secondary Y, 3 Z,
  // which a two-dimensional chart does not draw); an empty title hides it.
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
