#pragma once
// The controls in Qt 6 Widgets: QTimer, a dialog with a QProgressBar, a
// line chart painted with QPainter, an image list of QImages, a QTreeWidget
// for the tree and a QTreeWidget in report mode for the list. Events come
// from the Qt event loop; the widgets are top-level until a screen puts them
// in a parent, but the progress form, once shown, is a transient of the
// program's main window (a QMainWindow). Needs a QApplication.

#include <QWidget>

#include <utility>

#include "platform/controls/controls.h"

namespace quelvo::controls {

// The widget that shows a control made by QtFactory (nullptr for a timer or
// a control of another face).
QWidget* widgetOf(Timer&);
QWidget* widgetOf(ProgressForm& c);
QWidget* widgetOf(Chart& c);
QWidget* widgetOf(TreeControl& c);
QWidget* widgetOf(ListControl& c);

// Every event of its controls runs the control's hook through the runner
// given here (the screen's guard).
class QtFactory : public Factory {
 public:
  explicit QtFactory(EventRunner run = {}) : run_(std::move(run)) {}
  std::unique_ptr<Timer> timer() override;
  std::unique_ptr<ProgressForm> progressForm() override;
  std::unique_ptr<Chart> chart() override;
  std::unique_ptr<ImageList> imageList() override;
  std::unique_ptr<TreeControl> tree() override;
  std::unique_ptr<ListControl> list() override;

 private:
  EventRunner run_;
};

}  // namespace quelvo::controls
