/*
 * Draws the controls with Qt widgets and turns Qt's signals into the program's hooks. A hook
 * passes through fire, which hands it to the control's runner, or calls it directly when there is
 * none. Controls with a widget hold it through a QPointer, because a parent window may delete it
 * first. The tree numbers its nodes in the order they were added; the list leaves its items to a
 * ListModel and makes its rows follow that order. Changes by the program are told from the user's
 * by quiet_ in the tree and hushed_ in the list.
 */
#include "platform/controls/qt/qt_controls.h"

#include <QApplication>
#include <QDialog>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "platform/controls/list_model.h"
#include "platform/qt/qt_text.h"

namespace quelvo::controls {
namespace {

using qt::qs;
using qt::ss;

QImage toQImage(const Image& im) {
  QImage q(im.width, im.height, QImage::Format_ARGB32);
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x) q.setPixel(x, y, im.at(x, y));
  return q;
}

// Gives an empty icon for a missing list, an empty key or an unknown key. The contains test
// matters because QtImageList::image throws for a key it does not hold.
QIcon iconFrom(ImageList* list, const std::string& key) {
  if (!list || key.empty() || !list->contains(key)) return {};
  return QIcon(QPixmap::fromImage(toQImage(list->image(key))));
}

// Mouse button as the runtime numbers it.
int buttonCode(Qt::MouseButton b) { return b == Qt::RightButton ? 2 : b == Qt::MiddleButton ? 4 : 1; }

// Named keys are matched first, as the arrows carry no text of their own. Other keys give their
// first character if it is below 256: "a" gives 97, while the euro sign (8364) gives 0, which the
// tree takes as no key press.
int keyCodeOf(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Escape:
      return 27;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 13;
    case Qt::Key_Tab:
      return 9;
    case Qt::Key_Up:
      return 5;
    case Qt::Key_Down:
      return 24;
    case Qt::Key_Left:
      return 19;
    case Qt::Key_Right:
      return 4;
    default:
      break;
  }
  QString t = e->text();
  if (!t.isEmpty() && t[0].unicode() < 256) return t[0].unicode();
  return 0;
}

// Runs a hook of the program's as the factory's runner has it.
void fire(const EventRunner& run, const std::function<void()>& hook) {
  if (run)
    run(hook);
  else
    hook();
}

// Silences the list's selection hook for the length of a scope. It counts instead of setting a
// flag, so scopes may nest, and the destructor lifts it also when the guarded code throws.
struct Hush {
  explicit Hush(int& n) : n_(n) { ++n_; }
  ~Hush() { --n_; }
  int& n_;
};

// ---------------------------------------------------------------- timer

class QtTimer : public Timer {
 public:
  explicit QtTimer(EventRunner run) : run_(std::move(run)) {
    QObject::connect(&t_, &QTimer::timeout, [this] {
      fire(run_, [this] {
        if (onTimer) onTimer();
      });
    });
  }
  // A positive interval starts the timer, or restarts it if it is running. Zero or less stops it,
  // yet interval() still reports the number that was given.
  void setInterval(int ms) override {
    interval_ = ms;
    if (ms > 0)
      t_.start(ms);
    else
      t_.stop();
  }
  int interval() const override { return interval_; }

 private:
  EventRunner run_;
  QTimer t_;
  int interval_ = 0;
};

// ---------------------------------------------------------------- progress form

class QtProgress : public ProgressForm {
 public:
  // The pointer is null if the main window has already deleted the dialog as its child, and
  // deleting null does nothing.
  ~QtProgress() override { delete form_.data(); }
  QtProgress() { make(); }
  QWidget* widget() { return form(); }
  void setCaption(const std::string& t) override {
    caption_ = qs(t);
    form()->setWindowTitle(caption_);
  }
  std::string caption() const override { return ss(caption_); }
  void setMaximum(int m) override {
    // Called for its effect: it makes a new dialog if the old one is gone, and only then does bar_
    // point to a living bar.
    form();
    bar_->setMaximum(m);
    // Read back from the bar, not taken from the argument, because QProgressBar may adjust its
    // range and reset a value that no longer fits. The copies also let make() restore the state in
    // a new dialog.
    max_ = bar_->maximum();
    value_ = bar_->value();
  }
  int maximum() const override { return max_; }
  void setValue(int v) override {
    form();
    // QProgressBar ignores a value outside its range, so it is clamped first: 130 with a maximum
    // of 100 fills the bar.
    bar_->setValue(std::clamp(v, bar_->minimum(), bar_->maximum()));
    value_ = bar_->value();
  }
  int value() const override { return value_; }
  void show() override {
    // A transient of the main window, whose long task it reports on, so that
    // it stays above that window; centred on that window's screen.
    QWidget* over = mainWindow();
    // The flags are passed along because setParent without them would turn the dialog into a plain
    // child inside the main window. The test avoids a needless reparenting, which hides the
    // widget.
    if (over && form()->parentWidget() != over) form()->setParent(over, form()->windowFlags());
    QScreen* scr = over && over->screen() ? over->screen() : QGuiApplication::primaryScreen();
    if (scr) {
      QRect r = scr->availableGeometry();
      // Half the form's size is taken off the centre point, so a form of 320 by 60 has its corner
      // 160 left of and 30 above the middle.
      form()->move(r.center() - QPoint(form()->width() / 2, form()->height() / 2));
    }
    form()->show();
    form()->raise();
  }
  void hide() override { form()->hide(); }
  // Asks form_ directly, so that a mere question does not create a dialog; a deleted one counts as
  // not visible.
  bool isVisible() const override { return form_ && form_->isVisible(); }

 private:
  static QWidget* mainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QMainWindow*>(w) && w->isVisible()) return w;
    return nullptr;
  }
  // The dialog goes with the window it stands over; a new one, showing
  // what the old one showed, takes its place.
  QDialog* form() {
    if (!form_) make();
    return form_;
  }
  // Builds the dialog from caption_, max_ and value_, which outlive it. The bar belongs to the
  // dialog and dies with it, so bar_ may be used only after form() has been called.
  void make() {
    form_ = new QDialog;
    form_->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    form_->setWindowTitle(caption_);
    auto* lay = new QVBoxLayout(form_);
    bar_ = new QProgressBar(form_);
    bar_->setRange(0, max_);
    bar_->setValue(value_);
    lay->addWidget(bar_);
    form_->resize(320, 60);
  }
  QPointer<QDialog> form_;
  QProgressBar* bar_ = nullptr;  // form_'s
  QString caption_ = "Form1";
  int max_ = 100, value_ = 0;
};

// ---------------------------------------------------------------- chart

class ChartWidget : public QWidget {
 public:
  // Keeps references to the chart and to its runner, so the widget must not outlive the chart; the
  // QtChart destructor sees to that.
  ChartWidget(Chart& c, const EventRunner& run) : chart_(c), run_(run) { resize(480, 320); }
  QSize sizeHint() const override { return {480, 320}; }
  QSize minimumSizeHint() const override { return {160, 120}; }

 protected:
  // Paints from the model and from the drawing that refresh() prepared. The margins are worked out
  // first, since pointX and pointY place everything by the plot rectangle that is left.
  void paintEvent(QPaintEvent*) override {
    const ChartModel& m = chart_.model();
    const ChartDrawing& d = chart_.drawing();
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QFontMetrics fm = p.fontMetrics();
    const int line = fm.height();
    auto widest = [&](const std::vector<std::string>& labels) {
      int w = 0;
      for (const auto& l : labels) w = std::max(w, fm.horizontalAdvance(qs(l)));
      return w;
    };
    // Room for each axis's labels and title beside the plot.
    const int left = std::max(50, 4 + (d.valueTitle.empty() ? 0 : line + 4) + widest(d.values.labels) + 6);
    const int right =
        d.secondary ? 4 + (d.secondaryTitle.empty() ? 0 : line + 4) + widest(d.secondary->labels) + 6 : 20;
    const int below = 40 + (d.categoryTitle.empty() ? 0 : line + 2);
    QRect plot = rect().adjusted(left, d.title.empty() ? 10 : 30, -right, -below);
    // A widget too small for a plot draws only its white background. plot_ then keeps its last
    // usable rectangle, because it is set after this test.
    if (plot.width() < 1 || plot.height() < 1) return;
    // Must be set before the first pointX or pointY call, as both read it; the mouse handlers use
    // it later to find the point under the pointer.
    plot_ = plot;
    if (!d.title.empty()) p.drawText(QRect(0, 0, width(), 28), Qt::AlignCenter, qs(d.title));

    const ChartAxis& y = m.axes[1];
    if (y.majorGrid) {
      p.setPen(QPen(QColor::fromRgb(y.gridRgb), y.gridWidth, y.gridStyle == 3 ? Qt::DotLine : Qt::SolidLine));
      for (double t : d.values.ticks) {
        const int yy = static_cast<int>(std::lround(pointY(t, d.values)));
        p.drawLine(plot.left(), yy, plot.right(), yy);
      }
    }
    p.setPen(Qt::black);
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    p.drawLine(plot.bottomLeft(), plot.topLeft());
    if (d.secondary && m.axes[2].axisLine) p.drawLine(plot.bottomRight(), plot.topRight());

    // The value labels at their ticks, the titles along their axes.
    for (size_t k = 0; k < d.values.ticks.size(); ++k) {
      const int yy = static_cast<int>(std::lround(pointY(d.values.ticks[k], d.values)));
      // The box is one line high and centred on the tick, and ends 6 pixels left of the axis, so
      // labels of different widths align at their right edge.
      p.drawText(QRect(0, yy - line / 2, plot.left() - 6, line), Qt::AlignRight | Qt::AlignVCenter,
                 qs(d.values.labels[k]));
    }
    if (d.secondary)
      for (size_t k = 0; k < d.secondary->ticks.size(); ++k) {
        const int yy = static_cast<int>(std::lround(pointY(d.secondary->ticks[k], *d.secondary)));
        p.drawText(QRect(plot.right() + 6, yy - line / 2, width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                   qs(d.secondary->labels[k]));
      }
    if (!d.valueTitle.empty()) {
      // The painter is moved to the left edge and turned, so that the text runs upwards and is
      // centred on the plot's height. Without save and restore everything drawn later would be
      // turned too.
      p.save();
      p.translate(4, plot.center().y());
      p.rotate(-90);
      p.drawText(QRect(-plot.height() / 2, 0, plot.height(), line), Qt::AlignCenter, qs(d.valueTitle));
      p.restore();
    }
    if (d.secondary && !d.secondaryTitle.empty()) {
      p.save();
      p.translate(width() - 4, plot.center().y());
      // Turned the other way from the left title: the text runs downwards and its line extends
      // left from the widget's right edge.
      p.rotate(90);
      p.drawText(QRect(-plot.height() / 2, 0, plot.height(), line), Qt::AlignCenter, qs(d.secondaryTitle));
      p.restore();
    }
    // Stops at the shorter of rows and category labels. Each label gets a box 80 wide, centred
    // under its point.
    for (int r = 0; r < m.rows && r < static_cast<int>(d.categories.size()); ++r)
      p.drawText(QRect(static_cast<int>(pointX(r)) - 40, plot.bottom() + 4, 80, 16), Qt::AlignCenter,
                 qs(d.categories[r]));
    if (!d.categoryTitle.empty())
      p.drawText(QRect(plot.left(), plot.bottom() + 22, plot.width(), line), Qt::AlignCenter, qs(d.categoryTitle));

    static const QColor defaults[] = {Qt::blue, Qt::red, Qt::darkGreen, Qt::magenta, Qt::darkCyan};
    for (size_t s = 0; s < m.series.size(); ++s) {
      const ChartSeries& cs = m.series[s];
      const ChartScale& scale = cs.secondaryAxis && d.secondary ? *d.secondary : d.values;
      // A series without a colour of its own takes one by its index, and the sixth (index 5)
      // starts again at blue. The legend makes the same choice, so the two must be changed
      // together.
      QColor col = cs.penRgb ? QColor::fromRgb(*cs.penRgb) : defaults[s % 5];
      QPainterPath path;
      // Tells whether the next point continues the line. With rows 0, 1, 3 and 4 present and row 2
      // missing, the path has two pieces, 0 to 1 and 3 to 4. A point alone between two gaps adds
      // no line and shows only by its marker or guide line.
      bool open = false;
      for (int r = 0; r < m.rows; ++r) {
        if (m.missing[r][s]) {
          open = false;
          continue;
        }
        QPointF pt(pointX(r), pointY(m.values[r][s], scale));
        if (cs.guideLine) {
          p.setPen(QPen(QColor::fromRgb(cs.guideRgb), cs.guideWidth, cs.guideStyle == 3 ? Qt::DotLine : Qt::SolidLine));
          p.drawLine(pt, QPointF(pt.x(), plot.bottom()));
        }
        if (open)
          path.lineTo(pt);
        else
          path.moveTo(pt), open = true;
        if (cs.markers) p.fillRect(QRectF(pt.x() - 3, pt.y() - 3, 6, 6), col);
      }
      if (cs.line) {
        // Set again here because the guide lines may have changed the painter's pen.
        p.setPen(QPen(col, 2));
        p.drawPath(path);
      }
    }
    if (!d.legend.empty()) {
      int x = plot.left();
      for (size_t s = 0; s < m.series.size() && s < d.legend.size(); ++s) {
        const ChartSeries& cs = m.series[s];
        p.fillRect(x, height() - 14, 10, 10, cs.penRgb ? QColor::fromRgb(*cs.penRgb) : defaults[s % 5]);
        p.setPen(Qt::black);
        p.drawText(x + 14, height() - 4, qs(d.legend[s]));
        // The text starts 14 after the swatch's left edge, so a step of 20 plus the text width
        // leaves 6 pixels before the next swatch: a text 50 wide moves x by 70.
        x += 20 + p.fontMetrics().horizontalAdvance(qs(d.legend[s]));
      }
    }
  }
  void mousePressEvent(QMouseEvent* e) override {
    auto [s, r] = nearest(e->position());
    fire(run_, [&] {
      // Series 0 means that no point was near enough. The test sits inside the hook, so the runner
      // is called for such a click as well.
      if (s && chart_.onPointSelected) chart_.onPointSelected(s, r);
    });
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    auto [s, r] = nearest(e->position());
    fire(run_, [&] {
      if (s && chart_.onPointActivated) chart_.onPointActivated(s, r);
    });
  }

 private:
  // Each row gets an equal slice and its point sits in the middle. With 4 rows on a plot 400 wide
  // starting at 50, row 0 is at 100 and row 3 at 400. Counting at least one row keeps the divisor
  // above zero.
  double pointX(int r) const {
    int n = std::max(chart_.model().rows, 1);
    return plot_.left() + (r + 0.5) * plot_.width() / n;
  }
  // Maps the low end of the scale to the plot's bottom and larger values upwards. On a scale from
  // 0 to 10, with the bottom at 279 and a height of 250, the value 5 lands at 154. It relies on
  // high and low being different.
  double pointY(double v, const ChartScale& scale) const {
    return plot_.bottom() - (v - scale.low) / (scale.high - scale.low) * plot_.height();
  }
  // Series and point (from 1) of the data point nearest to a position, within 8 pixels.
  std::pair<int, int> nearest(QPointF at) const {
    const ChartModel& m = chart_.model();
    const ChartDrawing& d = chart_.drawing();
    std::pair<int, int> best{0, 0};
    // A squared distance, 8 times 8, which saves the square root: offsets of 5 and 6 give 61 and
    // hit, 6 and 6 give 72 and miss. It shrinks to the best distance so far.
    double bd = 64;
    for (int r = 0; r < m.rows; ++r)
      for (size_t s = 0; s < m.series.size(); ++s) {
        if (m.missing[r][s]) continue;
        const ChartScale& scale = m.series[s].secondaryAxis && d.secondary ? *d.secondary : d.values;
        double dx = pointX(r) - at.x(), dy = pointY(m.values[r][s], scale) - at.y();
        // With "less or equal" the later point wins a tie, so where two series share a spot the
        // one with the higher number is reported.
        if (dx * dx + dy * dy <= bd) bd = dx * dx + dy * dy, best = {static_cast<int>(s) + 1, r + 1};
      }
    return best;
  }
  Chart& chart_;
  const EventRunner& run_;  // the chart's
  mutable QRect plot_{0, 0, 1, 1};
};

class QtChart : public Chart {
 public:
  // run_ is declared before w_ and so already exists when the widget takes its reference to it.
  explicit QtChart(EventRunner run) : run_(std::move(run)), w_(new ChartWidget(*this, run_)) {}
  ~QtChart() override { delete w_.data(); }
  QWidget* widget() { return w_; }
  // Changes to the model show only after this call, because painting reads the prepared drawing.
  // update() merely schedules the paint, so several refreshes in a row may end in one repaint.
  void refresh() override {
    drawing_ = chartDrawing(model_);
    if (w_) w_->update();
  }

 private:
  EventRunner run_;
  QPointer<ChartWidget> w_;
};

// ---------------------------------------------------------------- image list

class QtImageList : public ImageList {
  struct Entry {
    QImage image;
    std::string tag;
  };

 public:
  void load(const std::string& key, const std::string& file) override {
    QImage im(qs(file));
    if (im.isNull()) throw RuntimeError(kErrOle, "Cannot read picture " + file);
    // One pixel format for all entries: QPainter cannot paint on every format a file may bring,
    // and overlay paints on a copy of an entry. A reload under the same key also drops the old
    // tag.
    put(key, {im.convertToFormat(QImage::Format_ARGB32), ""});
  }
  bool contains(const std::string& key) const override { return images_.count(key) > 0; }
  std::vector<std::string> keys() const override { return order_; }
  std::string tag(const std::string& key) const override { return get(key).tag; }
  void overlay(const std::string& back, const std::string& front, const std::string& key,
               const std::string& tag) override {
    // Works on a copy, so the back picture stays as it was even when the result is stored under
    // another key. The result has the back's size, and any part of the front beyond it is cut off.
    QImage out = get(back).image.copy();
    QPainter p(&out);
    p.drawImage(0, 0, get(front).image);
    // The painter must let go of the image before it is passed on.
    p.end();
    put(key, {out, tag});
  }
  Image image(const std::string& key) const override {
    const QImage& q = get(key).image;
    Image im{q.width(), q.height(), {}};
    im.pixels.reserve(static_cast<size_t>(q.width()) * q.height());
    // Row by row from the top, so the pixel at x, y is number y * width + x.
    for (int y = 0; y < q.height(); ++y)
      for (int x = 0; x < q.width(); ++x) im.pixels.push_back(q.pixel(x, y));
    return im;
  }

 private:
  const Entry& get(const std::string& key) const {
    auto it = images_.find(key);
    if (it == images_.end()) throw RuntimeError(kErrOle, "Element not found: " + key);
    return it->second;
  }
  void put(const std::string& key, Entry e) {
    // Replacing a picture keeps the key's first place in the order and does not list it twice.
    if (!images_.count(key)) order_.push_back(key);
    images_[key] = std::move(e);
  }
  std::map<std::string, Entry> images_;
  std::vector<std::string> order_;
};

// ---------------------------------------------------------------- tree

// Drag and drop and the raw mouse and key events of a tree widget, handed
// to the callbacks of its owner.
class DndTree : public QTreeWidget {
 public:
  std::function<void(QMouseEvent*)> mouseDown;
  // A right or middle click on an item: pressed and released over it.
  // Qt's own clicked signal is the left button's only.
  std::function<void(QTreeWidgetItem*)> otherClick;
  std::function<void(QKeyEvent*)> keyDown;
  std::function<std::string()> dragText;
  std::function<void()> dragEnd;
  std::function<void(QPoint)> dragOver;
  std::function<void(QPoint, const std::string&)> dropped;
  bool source = false, target = false;

  // The mode follows both flags: source alone gives DragOnly, target alone DropOnly. The viewport
  // must accept drops too, because that is where an item view receives them.
  void setDnd(bool s, bool t) {
    source = s, target = t;
    setDragEnabled(s);
    setAcceptDrops(t);
    viewport()->setAcceptDrops(t);
    setDragDropMode(s && t ? DragDrop : s ? DragOnly : t ? DropOnly : NoDragDrop);
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    const QPoint at = e->position().toPoint();
    const QModelIndex under = indexAt(at);
    // indexAt can name an item in a row whose own rectangle does not reach the pointer, so the
    // rectangle is tested too. Left presses are left out, since Qt's own signal reports those.
    const bool other = e->button() != Qt::LeftButton && visualRect(under).contains(at);
    // A persistent index, not an item pointer, because the mouseDown hook called next may remove
    // the item; the index then turns invalid instead of dangling.
    pressed_ = other ? QPersistentModelIndex(under) : QPersistentModelIndex();
    if (mouseDown) mouseDown(e);
    QTreeWidget::mousePressEvent(e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    const QPoint at = e->position().toPoint();
    // Taken and cleared at once, so that one press can give no more than one click.
    const QPersistentModelIndex was = std::exchange(pressed_, QPersistentModelIndex());
    QTreeWidget::mouseReleaseEvent(e);
    // It counts as a click only if the item still exists and the pointer is still over that same
    // item.
    if (e->button() == Qt::LeftButton || !was.isValid() || indexAt(at) != was || !visualRect(was).contains(at)) return;
    if (otherClick) otherClick(itemFromIndex(was));
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (keyDown) keyDown(e);
    QTreeWidget::keyPressEvent(e);
  }
  void startDrag(Qt::DropActions) override {
    if (!source) return;
    auto* mime = new QMimeData;
    mime->setText(qs(dragText ? dragText() : std::string()));
    auto* drag = new QDrag(this);
    // The drag takes ownership of the data, and Qt disposes of the drag object itself.
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction);
    // exec has returned by now, so the end is reported after the drop or the cancelling, whichever
    // came.
    if (dragEnd) dragEnd();
  }
  void dragEnterEvent(QDragEnterEvent* e) override {
    if (target && e->mimeData()->hasText())
      e->acceptProposedAction();
    else
      e->ignore();
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    if (!target) return e->ignore();
    e->acceptProposedAction();
    if (dragOver) dragOver(e->position().toPoint());
  }
  // The base class is not called, so Qt moves or inserts no items by itself; what a drop does to
  // the tree or list is up to the hook.
  void dropEvent(QDropEvent* e) override {
    if (!target) return e->ignore();
    e->acceptProposedAction();
    if (dropped) dropped(e->position().toPoint(), ss(e->mimeData()->text()));
  }

 private:
  QPersistentModelIndex pressed_;  // the item under a right or middle press
};

// A twip is 1/1440 inch. At 96 dpi 1440 twips make 96 pixels and 100 twips make 6.67, rounded to
// 7. Each axis uses its own resolution.
QPoint twipsToPixels(const QWidget* w, double x, double y) {
  return QPoint(static_cast<int>(std::lround(x * w->logicalDpiX() / 1440.0)),
                static_cast<int>(std::lround(y * w->logicalDpiY() / 1440.0)));
}

class QtTree : public TreeControl {
 public:
  ~QtTree() override { delete w_.data(); }
  explicit QtTree(EventRunner run) : run_(std::move(run)), w_(new DndTree) {
    w_->setHeaderHidden(true);
    w_->setColumnCount(1);
    QObject::connect(w_, &QTreeWidget::itemClicked, [this](QTreeWidgetItem* i, int) {
      raise([&] {
        if (onNodeClick) onNodeClick(indexOf(i));
      });
    });
    w_->otherClick = [this](QTreeWidgetItem* i) {
      raise([&] {
        if (onNodeClick) onNodeClick(indexOf(i));
      });
    };
    QObject::connect(w_, &QTreeWidget::itemCollapsed, [this](QTreeWidgetItem* i) {
      raise([&] {
        if (onCollapse) onCollapse(indexOf(i));
      });
    });
    QObject::connect(w_, &QTreeWidget::itemExpanded, [this](QTreeWidgetItem* i) {
      raise([&] {
        if (onExpand) onExpand(indexOf(i));
      });
    });
    QObject::connect(w_, &QTreeWidget::itemDoubleClicked, [this](QTreeWidgetItem*, int) {
      raise([&] {
        if (onDblClick) onDblClick();
      });
    });
    // Qt sends this signal for changes of text, icon, font and background too, not just for the
    // check box. Comparing with the state remembered in checks_ filters those out; an item without
    // an entry counts as unchecked.
    QObject::connect(w_, &QTreeWidget::itemChanged, [this](QTreeWidgetItem* i, int) {
      if (quiet_ || !checkBoxes_) return;
      bool on = i->checkState(0) == Qt::Checked;
      auto& was = checks_[i];
      if (was == on) return;
      was = on;
      raise([&] {
        if (onNodeCheck) onNodeCheck(indexOf(i));
      });
    });
    w_->mouseDown = [this](QMouseEvent* e) {
      const QPoint at = e->position().toPoint();
      raise([&] {
        // These are pixels in the widget, whereas hitTest expects twips.
        if (onMouseDown) onMouseDown(buttonCode(e->button()), at.x(), at.y());
      });
    };
    w_->keyDown = [this](QKeyEvent* e) {
      const int k = keyCodeOf(e);
      raise([&] {
        if (onKeyDown) onKeyDown();
        // Both hooks run within one call of the runner, the key-down first. Keys without a code
        // raise only that one.
        if (k && onKeyPress) onKeyPress(k);
      });
    };
    w_->dragText = [this] {
      std::string t;
      raise([&] {
        if (onDragStart) t = onDragStart();
      });
      return t;
    };
    w_->dragEnd = [this] {
      raise([&] {
        if (onDragEnd) onDragEnd();
      });
    };
    w_->dragOver = [this](QPoint p) {
      raise([&] {
        if (onDragOver) onDragOver(p.x(), p.y());
      });
    };
    w_->dropped = [this](QPoint p, const std::string& t) {
      raise([&] {
        if (onDrop) onDrop(p.x(), p.y(), t);
      });
    };
  }
  QWidget* widget() { return w_; }

  void setImageList(ImageList* l) override { images_ = l; }
  ImageList* imageList() const override { return images_; }
  int add(int parent, const std::string& text, const std::string& image) override {
    // The image key and the parent are both checked before anything is created, so a throw leaves
    // the tree unchanged.
    requireImage(images_, image);
    QTreeWidgetItem* p = parent ? at(parent) : nullptr;
    quiet_ = true;
    auto* i = p ? new QTreeWidgetItem(p) : new QTreeWidgetItem(w_);
    i->setText(0, qs(text));
    // The key is stored beside the icon because a QIcon cannot say which key it came from; image()
    // reads it back.
    i->setData(0, Qt::UserRole, qs(image));
    i->setIcon(0, iconFrom(images_, image));
    i->setData(0, kIdRole, ++lastId_);
    if (checkBoxes_) i->setCheckState(0, Qt::Unchecked);
    quiet_ = false;
    order_.push_back(i);
    return count();
  }
  void remove(int index) override {
    QTreeWidgetItem* i = at(index);
    // The lists must be cleaned while the items still exist, as isBelow walks their parents. With
    // A, its child B, and C added in that order, remove(1) drops A and B, and C becomes index 1.
    std::erase_if(order_, [&](QTreeWidgetItem* n) { return n == i || isBelow(n, i); });
    // Entries are keyed by address, so one left behind could be taken for that of a later item
    // created at the same address.
    for (auto it = tags_.begin(); it != tags_.end();)
      it = std::find(order_.begin(), order_.end(), it->first) == order_.end() ? tags_.erase(it) : std::next(it);
    for (auto it = checks_.begin(); it != checks_.end();)
      it = std::find(order_.begin(), order_.end(), it->first) == order_.end() ? checks_.erase(it) : std::next(it);
    if (drop_ == i || (drop_ && isBelow(drop_, i))) drop_ = nullptr;
    // Last, because it also destroys all the children.
    delete i;
  }
  void clear() override {
    order_.clear();
    tags_.clear();
    checks_.clear();
    drop_ = nullptr;
    w_->clear();
  }
  int count() const override { return static_cast<int>(order_.size()); }
  int nodeId(int i) const override { return at(i)->data(0, kIdRole).toInt(); }
  // Ids stay with their nodes while indexes shift on removal, so an id is the lasting way to refer
  // to a node. The search is linear, and 0 means not found.
  int indexOfNode(int id) const override {
    if (id <= 0) return 0;
    for (size_t k = 0; k < order_.size(); ++k)
      if (order_[k]->data(0, kIdRole).toInt() == id) return static_cast<int>(k) + 1;
    return 0;
  }
  std::string text(int i) const override { return ss(at(i)->text(0)); }
  void setText(int i, const std::string& t) override { at(i)->setText(0, qs(t)); }
  std::string image(int i) const override { return ss(at(i)->data(0, Qt::UserRole).toString()); }
  std::any tag(int i) const override {
    auto it = tags_.find(at(i));
    return it == tags_.end() ? std::any() : it->second;
  }
  void setTag(int i, std::any t) override { tags_[at(i)] = std::move(t); }
  void setBold(int i, bool b) override {
    QFont f = at(i)->font(0);
    f.setBold(b);
    at(i)->setFont(0, f);
  }
  bool bold(int i) const override { return at(i)->font(0).bold(); }
  bool checked(int i) const override { return at(i)->checkState(0) == Qt::Checked; }
  void setChecked(int i, bool on) override {
    quiet_ = true;
    at(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    // Kept in step with the item, so that a later change of text or font is not mistaken for a
    // click on the box.
    checks_[at(i)] = on;
    quiet_ = false;
  }
  int parent(int i) const override { return indexOf(at(i)->parent()); }
  int childCount(int i) const override { return at(i)->childCount(); }
  int firstChild(int i) const override { return at(i)->childCount() ? indexOf(at(i)->child(0)) : 0; }
  // Past the last sibling Qt returns null, which indexOf turns into 0.
  int nextSibling(int i) const override {
    QTreeWidgetItem* n = at(i);
    QTreeWidgetItem* p = n->parent();
    int k = p ? p->indexOfChild(n) : w_->indexOfTopLevelItem(n);
    QTreeWidgetItem* s = p ? p->child(k + 1) : w_->topLevelItem(k + 1);
    return indexOf(s);
  }
  void expand(int i) override { at(i)->setExpanded(true); }
  void collapse(int i) override { at(i)->setExpanded(false); }
  bool expanded(int i) const override { return at(i)->isExpanded(); }
  void ensureVisible(int i) override { w_->scrollToItem(at(i)); }
  void select(int i) override {
    if (!i) {
      w_->setCurrentItem(nullptr);
      return;
    }
    w_->setCurrentItem(at(i));
  }
  int selected() const override { return indexOf(w_->currentItem()); }
  void setDropHighlight(int i) override {
    // The old mark is removed first, so at most one node is coloured. The signals this causes
    // raise no check hook, as the check state has not changed.
    if (drop_) drop_->setBackground(0, QBrush());
    drop_ = i ? at(i) : nullptr;
    if (drop_) drop_->setBackground(0, w_->palette().highlight());
  }
  int dropHighlight() const override { return indexOf(drop_); }
  // Removing the check data makes the box disappear, while checks_ keeps the states, so switching
  // the boxes on again brings the ticks back.
  void setCheckBoxes(bool on) override {
    checkBoxes_ = on;
    quiet_ = true;
    for (auto* i : order_) {
      if (on)
        i->setCheckState(0, checks_[i] ? Qt::Checked : Qt::Unchecked);
      else
        i->setData(0, Qt::CheckStateRole, QVariant());
    }
    quiet_ = false;
  }
  bool checkBoxes() const override { return checkBoxes_; }
  void setLabelEditManual(bool manual) override {
    w_->setEditTriggers(manual ? QAbstractItemView::NoEditTriggers : QAbstractItemView::DoubleClicked);
  }
  void setFont(const std::string& name, int points, bool b) override {
    QFont f(qs(name), points);
    f.setBold(b);
    w_->setFont(f);
  }
  void setSize(int width, int height) override { w_->resize(width, height); }
  void setDragDrop(bool s, bool t) override { w_->setDnd(s, t); }
  void scrollLine(int direction) override {
    auto* bar = w_->verticalScrollBar();
    bar->setValue(bar->value() + (direction < 0 ? -bar->singleStep() : bar->singleStep()));
  }
  int hitTest(double x, double y) const override { return indexOf(w_->itemAt(twipsToPixels(w_, x, y))); }
  int logicalDpiX() const override { return w_->logicalDpiX(); }
  int logicalDpiY() const override { return w_->logicalDpiY(); }

 private:
  // The hooks passed here refer to local variables, and some fill in a result such as the drag
  // text, so the runner has to call them before it returns.
  void raise(const std::function<void()>& hook) { fire(run_, hook); }
  // Strict: an item is not below itself, which is why remove tests for equality separately.
  static bool isBelow(QTreeWidgetItem* n, QTreeWidgetItem* top) {
    for (auto* p = n->parent(); p; p = p->parent())
      if (p == top) return true;
    return false;
  }
  QTreeWidgetItem* at(int i) const {
    if (i < 1 || i > count()) throw RuntimeError(kErrOle, "Index out of bounds");
    return order_[i - 1];
  }
  int indexOf(QTreeWidgetItem* i) const {
    auto it = std::find(order_.begin(), order_.end(), i);
    return i && it != order_.end() ? static_cast<int>(it - order_.begin()) + 1 : 0;
  }
  // A node's identity rides on its item.
  static constexpr int kIdRole = Qt::UserRole + 1;
  EventRunner run_;
  QPointer<DndTree> w_;
  // Index i is element i - 1, in the order of adding and not as seen on screen: a child added late
  // to the first node still has the highest index.
  std::vector<QTreeWidgetItem*> order_;
  int lastId_ = 0;
  std::map<QTreeWidgetItem*, std::any> tags_;
  std::map<QTreeWidgetItem*, bool> checks_;
  QTreeWidgetItem* drop_ = nullptr;
  ImageList* images_ = nullptr;
  bool checkBoxes_ = false, quiet_ = false;
};

// ---------------------------------------------------------------- list

// The items are the model's; the widget shows them in the model's order,
// one row each, and holds the selection, which the user changes there.
class QtList : public ListControl {
 public:
  ~QtList() override { delete w_.data(); }
  explicit QtList(EventRunner run)
      : model_([](const std::string& a, const std::string& b) { return qs(a).toLower() < qs(b).toLower(); }),
        run_(std::move(run)),
        w_(new DndTree) {
    w_->setRootIsDecorated(false);
    // Without this the header sends no sectionClicked signal.
    w_->header()->setSectionsClickable(true);
    w_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    w_->setSelectionBehavior(QAbstractItemView::SelectRows);
    w_->setColumnCount(1);
    w_->setHeaderLabels({""});
    QObject::connect(w_->header(), &QHeaderView::sectionClicked, [this](int section) {
      raise([&] {
        // Qt counts sections from 0, the program counts columns from 1.
        if (onColumnClick) onColumnClick(section + 1);
      });
    });
    QObject::connect(w_, &QTreeWidget::itemSelectionChanged, [this] {
      // Only the user's changes count; the program's own are hushed.
      if (hushed_) return;
      raise([&] {
        if (onSelectionChange) onSelectionChange();
      });
    });
    w_->dragText = [this] {
      std::string t;
      raise([&] {
        if (onDragStart) t = onDragStart();
      });
      return t;
    };
    w_->dragOver = [this](QPoint p) {
      raise([&] {
        if (onDragOver) onDragOver(p.x(), p.y());
      });
    };
    w_->dropped = [this](QPoint p, const std::string& t) {
      raise([&] {
        if (onDrop) onDrop(p.x(), p.y(), t);
      });
    };
  }
  QWidget* widget() { return w_; }

  void setImageList(ImageList* l) override {
    model_.setImageList(l);
    for (int p = 1; p <= count(); ++p) row(p)->setIcon(0, iconFrom(l, model_.at(p).icon));
  }
  ImageList* imageList() const override { return model_.imageList(); }
  int insert(int position, const std::string& text, const std::string& icon) override {
    Hush h(hushed_);
    // The model goes first: it throws on a bad position or icon key before the widget has been
    // touched. In a sorted list p may differ from the position asked for.
    int p = model_.insert(position, text, icon);
    auto* w = new QTreeWidgetItem;
    rows_[model_.at(p).id] = w;
    // The row goes in where the caller asked, which in a sorted list may be the wrong place until
    // reorder() has run below.
    w_->insertTopLevelItem(position - 1, w);
    show(p);
    if (model_.sorted()) reorder();
    return p;
  }
  void remove(int p) override {
    Hush h(hushed_);
    // The id and the row are fetched before the model forgets the item; afterwards p would mean
    // the one behind it.
    int id = model_.at(p).id;
    QTreeWidgetItem* w = row(p);
    model_.remove(p);
    rows_.erase(id);
    delete w;
  }
  void clear() override {
    Hush h(hushed_);
    w_->clear();
    model_.clear();
    rows_.clear();
  }
  int count() const override { return model_.count(); }
  std::string text(int p) const override { return model_.at(p).text; }
  std::string icon(int p) const override { return model_.at(p).icon; }
  std::any tag(int p) const override { return model_.at(p).tag; }
  void setTag(int p, std::any t) override { model_.at(p).tag = std::move(t); }
  std::string subItem(int p, int c) const override { return model_.subItem(p, c); }
  void setSubItem(int p, int c, const std::string& t) override {
    model_.setSubItem(p, c, t);
    show(p);
  }
  void setPicture(int p, const std::string& file) override {
    model_.at(p).picture = file;
    QImage im(qs(file));
    row(p)->setIcon(0, im.isNull() ? QIcon() : QIcon(QPixmap::fromImage(im)));
  }
  void addColumn(int position, const std::string& text, int width, int alignment) override {
    model_.addColumn(position, text, width, alignment);
    QStringList labels;
    // All labels, widths and texts are set again, because a column put in the middle shifts those
    // to its right.
    for (int c = 1; c <= columnCount(); ++c) labels << qs(model_.column(c).text);
    w_->setColumnCount(columnCount());
    w_->setHeaderLabels(labels);
    for (int c = 1; c <= columnCount(); ++c)
      w_->setColumnWidth(c - 1, twipsToPixels(w_, model_.column(c).width, 0).x());
    for (int p = 1; p <= count(); ++p) show(p);
  }
  int columnCount() const override { return model_.columnCount(); }
  std::string columnText(int p) const override { return model_.column(p).text; }
  int columnAlignment(int p) const override { return model_.column(p).alignment; }
  bool selected(int p) const override { return row(p)->isSelected(); }
  void setSelected(int p, bool on) override {
    Hush h(hushed_);
    row(p)->setSelected(on);
  }
  int current() const override {
    QTreeWidgetItem* c = w_->currentItem();
    // Qt can have a current item that is not selected; here that counts as none.
    return c && c->isSelected() ? posOf(c) : 0;
  }
  void setCurrent(int p) override {
    Hush h(hushed_);
    if (!p) {
      // NoUpdate clears the current item but leaves the selection alone.
      w_->setCurrentItem(nullptr, 0, QItemSelectionModel::NoUpdate);
      return;
    }
    // Select adds the row to the selection without clearing the other rows.
    w_->setCurrentItem(row(p), 0, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  void sortBy(int column) override {
    Hush h(hushed_);
    model_.sortBy(column);
    reorder();
  }
  void setHeadersHidden(bool h) override { w_->setHeaderHidden(h); }
  bool headersHidden() const override { return w_->isHeaderHidden(); }
  void setLook(const Look& look) override {
    QFont f(qs(look.fontName), look.fontSize);
    f.setBold(look.bold);
    w_->setFont(f);
    // A hidden selection: the highlight takes the base colour without focus.
    QPalette pal = w_->palette();
    if (look.hideSelection) {
      pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Inactive, QPalette::Base));
      pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Inactive, QPalette::Text));
    } else {
      // The unfocused selection gets the focused colour, which also undoes an earlier hiding of
      // the highlight.
      pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    }
    w_->setPalette(pal);
  }
  void setDragDrop(bool s, bool t) override { w_->setDnd(s, t); }
  int hitTest(double x, double y) const override { return posOf(w_->itemAt(twipsToPixels(w_, x, y))); }
  void setDropHighlight(int p) override {
    // The old row is looked up and cleared before the model moves its mark. The background belongs
    // to single cells, hence the loop over the columns.
    if (int was = model_.dropHighlight())
      for (int c = 0; c < w_->columnCount(); ++c) row(was)->setBackground(c, QBrush());
    model_.setDropHighlight(p);
    if (p)
      for (int c = 0; c < w_->columnCount(); ++c) row(p)->setBackground(c, w_->palette().highlight());
  }
  int dropHighlight() const override { return model_.dropHighlight(); }
  int logicalDpiX() const override { return w_->logicalDpiX(); }
  int logicalDpiY() const override { return w_->logicalDpiY(); }

 private:
  void raise(const std::function<void()>& hook) { fire(run_, hook); }
  // Goes from position to id to row, so it finds the right row even while the widget's order lags
  // behind the model's.
  QTreeWidgetItem* row(int p) const { return rows_.at(model_.at(p).id); }
  // Reads the position from the widget, so it is right only while the rows stand in the model's
  // order.
  int posOf(QTreeWidgetItem* w) const { return w ? w_->indexOfTopLevelItem(w) + 1 : 0; }
  void show(int p) {
    const ListModel::Item& i = model_.at(p);
    QTreeWidgetItem* w = row(p);
    // A list without columns still has one widget column, filled with the item text. The alignment
    // is skipped then, because column() would throw.
    int n = std::max(columnCount(), 1);
    for (int c = 1; c <= n; ++c) {
      w->setText(c - 1, qs(model_.shownText(i, c)));
      if (columnCount()) {
        int a = model_.column(c).alignment;
        w->setTextAlignment(c - 1, (a == 1   ? Qt::AlignRight
                                    : a == 2 ? Qt::AlignHCenter
                                             : Qt::AlignLeft) |
                                       Qt::AlignVCenter);
      }
    }
    w->setIcon(0, iconFrom(model_.imageList(), i.icon));
  }
  // Puts the rows in the model's order, each keeping its selection, the
  // current one staying current.
  void reorder() {
    QTreeWidgetItem* cur = w_->currentItem();
    std::vector<bool> sel;
    // Selections are noted before any row is taken out, since a row loses its selection on leaving
    // the widget.
    for (int p = 1; p <= count(); ++p) sel.push_back(row(p)->isSelected());
    for (int p = 1; p <= count(); ++p) w_->takeTopLevelItem(w_->indexOfTopLevelItem(row(p)));
    for (int p = 1; p <= count(); ++p) {
      w_->addTopLevelItem(row(p));
      // Only after the row is back in the widget, because an item outside a tree cannot be
      // selected.
      row(p)->setSelected(sel[p - 1]);
    }
    // Taking rows out moves Qt's current item, so it is set again, without changing the selections
    // just restored.
    if (cur) w_->setCurrentItem(cur, 0, QItemSelectionModel::NoUpdate);
  }
  ListModel model_;
  EventRunner run_;
  QPointer<DndTree> w_;
  std::map<int, QTreeWidgetItem*> rows_;  // by item id
  int hushed_ = 0;
};

}  // namespace

// A timer has nothing to show. The other overloads return null for a control that is not of this
// file's Qt class.
QWidget* widgetOf(Timer&) { return nullptr; }
QWidget* widgetOf(ProgressForm& c) {
  auto* q = dynamic_cast<QtProgress*>(&c);
  return q ? q->widget() : nullptr;
}
QWidget* widgetOf(Chart& c) {
  auto* q = dynamic_cast<QtChart*>(&c);
  return q ? q->widget() : nullptr;
}
QWidget* widgetOf(TreeControl& c) {
  auto* q = dynamic_cast<QtTree*>(&c);
  return q ? q->widget() : nullptr;
}
QWidget* widgetOf(ListControl& c) {
  auto* q = dynamic_cast<QtList*>(&c);
  return q ? q->widget() : nullptr;
}

// Controls that raise hooks are given the runner and keep their own copy; the progress form and
// the image list raise none and get none.
std::unique_ptr<Timer> QtFactory::timer() { return std::make_unique<QtTimer>(run_); }
std::unique_ptr<ProgressForm> QtFactory::progressForm() { return std::make_unique<QtProgress>(); }
std::unique_ptr<Chart> QtFactory::chart() { return std::make_unique<QtChart>(run_); }
std::unique_ptr<ImageList> QtFactory::imageList() { return std::make_unique<QtImageList>(); }
std::unique_ptr<TreeControl> QtFactory::tree() { return std::make_unique<QtTree>(run_); }
std::unique_ptr<ListControl> QtFactory::list() { return std::make_unique<QtList>(run_); }

}  // namespace quelvo::controls
