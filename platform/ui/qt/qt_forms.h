#pragma once
// The forms in Qt 6 Widgets, on the Qt face's main window: a form window is
// a dialog-style top-level window over the main window, its controls placed
// at their pixel positions (QLabel, QLineEdit, QPlainTextEdit, QComboBox,
// QPushButton, QTableView on a model over the grid's source, QTabWidget);
// the menu bar is the main window's QMenuBar; the file chooser is Qt's own
// file dialog (not the desktop's, so that its captions are the program's).
//
// Keys pressed in a form window go, in this order, to the face's onKey (the
// key bindings), the window's onKey, the focused widget's onKey, and then
// to Qt. Enter in a text field or a drop-down list moves the focus on as
// Tab does; Alt and a letter presses the button of that access key, or else
// opens the menu-bar pad of that key. A window's activation moves no focus
// as far as the program hears: only Tab, Shift+Tab, clicks, the program's
// setFocus and a window's first showing (its first focusable widget) raise
// the widgets' focus events.
//
// A modal run is a local event loop with the window application-modal and
// a transient of the window it blocks (the active form window, else the
// main window): the window manager keeps it above that one, and no other
// window takes clicks or keys until it closes; Alt and a pad's key still
// opens the main window's menu-bar pads from it.
// Handlers run through QtScreen::guard: a runtime error they raise is shown
// when the event returns and the run goes on; anything else they throw ends
// the modal run and is thrown by runModal (or by the screen's next call).

#include <memory>

#include "platform/ui/forms.h"

class QWidget;

namespace quelvo::ui {

class QtScreen;

class QtForms : public FormsFace {
 public:
  explicit QtForms(QtScreen& screen);
  ~QtForms() override;

  std::unique_ptr<FormWindow> form() override;
  MenuBar& menuBar() override;
  std::string chooseFile(const std::vector<FileType>& types, std::string_view fileCaption,
                         std::string_view buttonCaption, std::string_view title) override;

  // The Qt widget of a window or a widget of this face (nullptr for one of
  // another face): for tests and screen grabs.
  static QWidget* qtWidget(FormWindow& window);
  static QWidget* qtWidget(Widget& widget);

  struct Impl;

 private:
  std::unique_ptr<Impl> d_;
};

}  // namespace quelvo::ui
