#pragma once
// The forms for runs without a user, and the person at the keyboard of the
// tests: windows and controls hold what they are given, and the actions
// below stand for what a user does, raising the same events, in the same
// order, as the Qt face does for the same keys and clicks.
//
// Keys pressed (press) go to the face's onKey (the key bindings), then to
// the active window's onKey, then to the focused widget's onKey; what is
// left does what the key does there: Tab and Enter in a text field or a
// drop-down list, and Tab elsewhere, move the focus on (reason Tab),
// Shift+Tab back (Backtab); Alt and a letter presses the button whose
// access key it is, or else opens the menu pad of that key (nothing is
// chosen); a printable key types its character into a text field or an
// edit area; Backspace rubs one out.
//
// Each action below is one event of the user's: a runtime error that a
// handler raises inside it goes to the runtime's handling of event errors
// (event_errors.h) when the action returns, and the run goes on.
//
// A modal window runs the steps queued in `steps`, in order, one at a time,
// while it stays open; a step that opens another modal window has that one
// take the next steps. When no step is left and the window is still open,
// the user uses its close box, and a window that stays open even then is
// closed. Activation follows showing and closing: the window shown last and
// still open is the active one.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/ui/forms.h"

namespace quelvo::ui {

class HeadlessForms : public FormsFace {
 public:
  explicit HeadlessForms(Screen& screen);
  ~HeadlessForms() override;

  std::unique_ptr<FormWindow> form() override;
  MenuBar& menuBar() override;
  // Takes the next of fileChoices ("" cancels), or cancels when none is
  // left; records the request.
  std::string chooseFile(const std::vector<FileType>& types, std::string_view fileCaption,
                         std::string_view buttonCaption, std::string_view title) override;

  std::deque<std::function<void()>> steps;
  std::deque<std::string> fileChoices;
  struct FileRequest {
    std::vector<FileType> types;
    std::string fileCaption, buttonCaption, title;
  };
  std::vector<FileRequest> fileRequests;

  // The window that is active, nullptr when none is open.
  FormWindow* activeWindow() const;
  // A key pressed in the active window (nothing without one).
  void press(Key key);
  void press(int code, int shift = 0) { press(Key{code, shift}); }
  // Each character typed as a key.
  void type(std::string_view text);
  // A click on the widget: the focus comes by the mouse when it can take
  // it; a button is then pressed, a drop-down list opened (nothing chosen).
  // Nothing at all for a disabled or hidden widget.
  void click(Widget& widget);
  // The user picks an item of a drop-down list with the mouse: the focus
  // comes by the mouse, then onChange when the item is another one.
  void choose(ComboBox& list, int position);
  // The user moves to a row of a grid: the focus comes by the mouse, then
  // onRowChange when the row is another one.
  void chooseRow(Grid& grid, int row);
  void clickHeader(Grid& grid, int column);
  void rightClickHeader(Grid& grid, int column);
  // The user edits a grid cell; false when the source refused it.
  bool editCell(Grid& grid, int row, int column, const std::string& text);
  // The window's close box.
  void closeBox(FormWindow& window);
  // The window becomes active (the user clicks on it), or another window or
  // a box takes the activation from it.
  void activate(FormWindow& window);
  void deactivate(FormWindow& window);
  // Chooses an entry of a menu-bar pad, both by caption; false when the bar
  // has no such entry.
  bool chooseMenu(std::string_view pad, std::string_view entry);
  // The pad that Alt and its key opened last ("" for none).
  std::string openedPad() const;
  // The user at a control of the controls' face (a tree view, a list view,
  // a chart), raising what the Qt face raises for the same click. Nothing
  // for a node, item or point that is not there.
  // A click of a mouse button (1 left, 2 right, 4 middle) on a node:
  // onMouseDown (at 0, 0: a headless tree has no places), then onNodeClick.
  void clickNode(controls::TreeControl& tree, int node, int button = 1);
  // A click on a node's check box, when the tree shows them: the check turns
  // over, then onNodeCheck.
  void checkNode(controls::TreeControl& tree, int node);
  // A click on an item of a list view: it alone is selected, and current;
  // onSelectionChange when that changed the selection.
  void clickItem(controls::ListControl& list, int position);
  // A click on a list view's column header (from 1): onColumnClick.
  void clickColumn(controls::ListControl& list, int column);
  // A click, and a double click, on a data point of a chart (series and
  // point from 1): onPointSelected, onPointActivated.
  void clickPoint(controls::Chart& chart, int series, int point);
  void doubleClickPoint(controls::Chart& chart, int series, int point);
  // The keys waiting in the screen's keyboard buffer, typed into the
  // focused widget of the active window, as an event loop delivers them.
  void deliverTypedKeys();

  struct Impl;

 private:
  std::unique_ptr<Impl> d_;
};

}  // namespace quelvo::ui
