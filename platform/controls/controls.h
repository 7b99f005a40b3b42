#pragma once
// The runtime's ActiveX controls and small forms that the maker's screen
// classes stand on: a timer, the progress form, a chart, an image list, a
// tree view and a list view in report mode. One interface per control, as
// much of it as the classes use; headless.h holds the implementation for
// runs without a display, qt/qt_controls.h the Qt 6 Widgets one. A Factory
// makes the controls of one face, so that the classes never name a face.
//
// Positions and indexes count from 1; 0 means "none". Tags are whatever
// the class stores (std::any), since the platform does not know its values.
// A control that refuses an operation (an image key it does not hold, a
// position outside its items) throws RuntimeError with the component error
// number kErrOle; the classes turn it into their own errors.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/runtime_error.h"

namespace quelvo::controls {

// How a face runs one of the program's hooks (the events below) from its
// event handling: the run's handling of event errors takes what the hook
// raises before the event returns, so nothing the hook throws gets into
// the face's event loop. Gives false when the hook threw. The program gives
// the screen's own (QtScreen::guard); a face made without one runs a hook
// bare, and what it throws goes on to whoever drives the events.
using EventRunner = std::function<bool(const std::function<void()>& hook)>;

// Raises its event every interval milliseconds while the interval is above
// 0, from the event loop of the face. A headless timer has no event loop and
// never raises it.
class Timer {
 public:
  virtual ~Timer() = default;
  virtual void setInterval(int ms) = 0;
  virtual int interval() const = 0;
  std::function<void()> onTimer;
};

// A small form with one progress bar.
class ProgressForm {
 public:
  virtual ~ProgressForm() = default;
  virtual void setCaption(const std::string& text) = 0;
  virtual std::string caption() const = 0;
  virtual void setMaximum(int max) = 0;
  virtual int maximum() const = 0;
  virtual void setValue(int value) = 0;
  virtual int value() const = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual bool isVisible() const = 0;
};

// A picture as 32-bit ARGB pixels, row by row.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Images held by key, each with a tag.
class ImageList {
 public:
  virtual ~ImageList() = default;
  // Loads a picture file under the key; raises when it cannot be read.
  virtual void load(const std::string& key, const std::string& file) = 0;
  virtual bool contains(const std::string& key) const = 0;
  // Keys in the order the images were added.
  virtual std::vector<std::string> keys() const = 0;
  virtual std::string tag(const std::string& key) const = 0;
  // Draws front over back (both must exist) and adds the result under key.
  virtual void overlay(const std::string& back, const std::string& front, const std::string& key,
                       const std::string& tag) = 0;
  // The image of a key; raises when there is none.
  virtual Image image(const std::string& key) const = 0;
};

// Refuses an image key that a list does not hold (RuntimeError kErrOle
// "Element not found: <key>"); without a list, or for the empty key, any key
// passes.
inline void requireImage(const ImageList* list, const std::string& key) {
  if (list && !key.empty() && !list->contains(key)) throw RuntimeError(kErrOle, "Element not found: " + key);
}

// The data and look of a line chart. The chart shows what the model holds
// once refresh is called.
struct ChartSeries {
  std::string legend;
  bool secondaryAxis = false;
  bool markers = true;
  bool line = true;
  bool guideLine = false;
  int guideStyle = 0, guideWidth = 1;
  uint32_t guideRgb = 0;
  std::optional<uint32_t> penRgb;  // 0xRRGGBB
};
struct ChartAxis {
  bool majorGrid = true;
  int gridStyle = 1;  // pen style: 1 solid, 3 dotted
  int gridWidth = 1;
  uint32_t gridRgb = 0;
  bool axisLine = true;
  std::string title;
  bool titleVisible = false;
};
struct ChartModel {
  int chartType = 0;  // 3: two-dimensional line chart
  int labelColumns = 1;
  int columnLabelCount = 1;
  int rows = 0;
  std::vector<std::vector<std::string>> rowLabels;  // [row][label]
  std::vector<std::vector<double>> values;          // [row][series]
  std::vector<std::vector<bool>> missing;           // [row][series]
  std::vector<ChartSeries> series;
  ChartAxis axes[4];  // X, Y, secondary Y, Z
  bool legendVisible = false;
  std::string title;

  // Sizes the data grid; values 0, nothing missing, series as they were up
  // to the new count.
  void resize(int labelCols, int colLabels, int rowCount, int seriesCount);
};

// A value axis as it is drawn: from low to high in equal steps of 1, 2 or
// 5 times a power of ten, a labelled tick at each step.
struct ChartScale {
  double low = 0, high = 1, step = 0.2;
  std::vector<double> ticks;        // low, low + step, ... high
  std::vector<std::string> labels;  // each tick with the decimals its step needs
};

// The scale for values from lo to hi, the step the round number nearest a
// fifth of their range: it starts at 0
// when the values are of one sign and spread over more than a sixth of
// their largest size (it ends at 0 for negative values), else at the step
// below the lowest value, so that no point but a 0 sits on the axis line.
ChartScale chartScale(double lo, double hi);

// What a chart shows of its model. Both faces draw this; refresh keeps it.
struct ChartDrawing {
  std::string title;
  std::string categoryTitle;            // the X axis title, "" when hidden
  std::string valueTitle;               // the Y axis title, "" when hidden
  std::string secondaryTitle;           // the secondary Y axis title, "" when hidden
  std::vector<std::string> categories;  // each row's first label
  ChartScale values;                    // the Y axis, for the series on it
  std::optional<ChartScale> secondary;  // only when a series is on the secondary axis
  std::vector<std::string> legend;      // the series' legends, when the legend is shown
};
ChartDrawing chartDrawing(const ChartModel& model);

class Chart {
 public:
  virtual ~Chart() = default;
  ChartModel& model() { return model_; }
  const ChartModel& model() const { return model_; }
  // Shows what the model holds now.
  virtual void refresh() = 0;
  // What the last refresh showed.
  const ChartDrawing& drawing() const { return drawing_; }
  // Series and data point (from 1) of a click and a double click.
  std::function<void(int series, int point)> onPointSelected;
  std::function<void(int series, int point)> onPointActivated;

 protected:
  ChartModel model_;
  ChartDrawing drawing_;
};

// A tree of nodes. A node's index is its place in the order of adding
// among the nodes that are there (a removal moves the later ones up); its
// identity (nodeId) stays the same while its index changes.
class TreeControl {
 public:
  virtual ~TreeControl() = default;
  // Images of the nodes; nullptr for none. Without a list any image key is
  // taken as it is; with one, a key the list does not hold is refused.
  virtual void setImageList(ImageList* list) = 0;
  virtual ImageList* imageList() const = 0;
  virtual int add(int parent, const std::string& text, const std::string& image) = 0;
  virtual void remove(int index) = 0;
  virtual void clear() = 0;
  virtual int count() const = 0;
  // The identity of the node at an index: above 0, never given to another
  // node of this control, kept while the node's index changes.
  virtual int nodeId(int index) const = 0;
  // The index of the node of an identity; 0 once that node is removed.
  virtual int indexOfNode(int id) const = 0;
  virtual std::string text(int index) const = 0;
  virtual void setText(int index, const std::string& text) = 0;
  virtual std::string image(int index) const = 0;
  virtual std::any tag(int index) const = 0;
  virtual void setTag(int index, std::any tag) = 0;
  virtual void setBold(int index, bool bold) = 0;
  virtual bool bold(int index) const = 0;
  virtual bool checked(int index) const = 0;
  virtual void setChecked(int index, bool on) = 0;
  virtual int parent(int index) const = 0;  // 0 for a top-level node
  virtual int childCount(int index) const = 0;
  virtual int firstChild(int index) const = 0;   // 0 when none
  virtual int nextSibling(int index) const = 0;  // 0 when none
  virtual void expand(int index) = 0;
  virtual void collapse(int index) = 0;
  virtual bool expanded(int index) const = 0;
  virtual void ensureVisible(int index) = 0;
  // The highlighted (selected) node; 0 for none.
  virtual void select(int index) = 0;
  virtual int selected() const = 0;
  virtual void setDropHighlight(int index) = 0;
  virtual int dropHighlight() const = 0;
  virtual void setCheckBoxes(bool on) = 0;
  virtual bool checkBoxes() const = 0;
  virtual void setLabelEditManual(bool manual) = 0;
  virtual void setFont(const std::string& name, int points, bool bold) = 0;
  virtual void setSize(int width, int height) = 0;
  // Drag starts by itself when source; drops reach onDrop when target.
  virtual void setDragDrop(bool source, bool target) = 0;
  // Scrolls one line: -1 up, 1 down.
  virtual void scrollLine(int direction) = 0;
  // The node at a point given in twips; 0 for none.
  virtual int hitTest(double xTwips, double yTwips) const = 0;
  // Logical pixels per inch of the screen, across and down.
  virtual int logicalDpiX() const = 0;
  virtual int logicalDpiY() const = 0;

  // Events, raised by the face when the user acts.
  // A click of any button on a node, after its onMouseDown.
  std::function<void(int index)> onNodeClick;
  std::function<void(int index)> onCollapse;
  std::function<void(int index)> onExpand;
  std::function<void()> onDblClick;
  std::function<void(int button, int xPixels, int yPixels)> onMouseDown;
  std::function<void()> onKeyDown;
  std::function<void(int key)> onKeyPress;
  std::function<void(int index)> onNodeCheck;
  std::function<std::string()> onDragStart;  // the dragged text
  std::function<void(int xPixels, int yPixels)> onDragOver;
  std::function<void(int xPixels, int yPixels, const std::string& text)> onDrop;
  std::function<void()> onDragEnd;
};

// A list view in report mode: items at positions 1..count, each with a
// text, an icon key, a tag and sub-items (the further columns, from 1).
class ListControl {
 public:
  virtual ~ListControl() = default;
  virtual void setImageList(ImageList* list) = 0;
  virtual ImageList* imageList() const = 0;
  // Inserts at a position from 1 to count + 1; returns the position.
  virtual int insert(int position, const std::string& text, const std::string& icon) = 0;
  virtual void remove(int position) = 0;
  virtual void clear() = 0;
  virtual int count() const = 0;
  virtual std::string text(int position) const = 0;
  virtual std::string icon(int position) const = 0;
  virtual std::any tag(int position) const = 0;
  virtual void setTag(int position, std::any tag) = 0;
  virtual std::string subItem(int position, int column) const = 0;
  virtual void setSubItem(int position, int column, const std::string& text) = 0;
  virtual void setPicture(int position, const std::string& file) = 0;
  // The width in twips, as the hit test takes its points.
  virtual void addColumn(int position, const std::string& text, int width, int alignment) = 0;
  virtual int columnCount() const = 0;
  virtual std::string columnText(int position) const = 0;
  virtual int columnAlignment(int position) const = 0;
  virtual bool selected(int position) const = 0;
  virtual void setSelected(int position, bool on) = 0;
  // The selected item that the control names as its current one; 0 for none.
  virtual int current() const = 0;
  virtual void setCurrent(int position) = 0;
  // Sorted ascending by a column (0 the item texts), texts without regard
  // to case.
  virtual void sortBy(int column) = 0;
  virtual void setHeadersHidden(bool hidden) = 0;
  virtual bool headersHidden() const = 0;
  struct Look {
    std::string fontName;
    int fontSize = 9;
    bool bold = false;
    bool hideSelection = false;
  };
  virtual void setLook(const Look& look) = 0;
  virtual void setDragDrop(bool source, bool target) = 0;
  virtual int hitTest(double xTwips, double yTwips) const = 0;
  virtual void setDropHighlight(int position) = 0;
  virtual int dropHighlight() const = 0;
  virtual int logicalDpiX() const = 0;
  virtual int logicalDpiY() const = 0;

  std::function<void(int column)> onColumnClick;  // column from 1
  std::function<std::string()> onDragStart;
  std::function<void(int xPixels, int yPixels)> onDragOver;
  std::function<void(int xPixels, int yPixels, const std::string& text)> onDrop;
  std::function<void()> onSelectionChange;
};

// Makes the controls of one face.
class Factory {
 public:
  virtual ~Factory() = default;
  virtual std::unique_ptr<Timer> timer() = 0;
  virtual std::unique_ptr<ProgressForm> progressForm() = 0;
  virtual std::unique_ptr<Chart> chart() = 0;
  // nullptr when the face cannot hold pictures.
  virtual std::unique_ptr<ImageList> imageList() = 0;
  virtual std::unique_ptr<TreeControl> tree() = 0;
  virtual std::unique_ptr<ListControl> list() = 0;
};

// The run-wide choice of face for the controls (ctx.slot<ControlsSlot>());
// without one the classes use the headless face.
class ControlsSlot {
 public:
  Factory* factory = nullptr;  // set by the program; not owned
  Factory& get();

 private:
  std::unique_ptr<Factory> headless_;
};

// The small icons that the run's screens share (ctx.slot<SharedIcons>()),
// published by whoever makes the run's image list; nullptr while there is
// none.
struct SharedIcons {
  ImageList* smallicons = nullptr;
};

}  // namespace quelvo::controls
