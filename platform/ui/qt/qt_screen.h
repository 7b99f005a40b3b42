#pragma once
// The runtime's windows in Qt 6 Widgets: a main window (title, font,
// maximised, background picture tiled over it), the message line as a strip
// docked at its bottom, a small wait window centred on it, modal message
// boxes with the runtime's Spanish buttons, pop-up menus at the mouse
// pointer, and the keyboard buffer, which every key pressed on the main
// window joins.
//
// The program runs its loops without an event loop of its own, so this face
// handles the window's events whenever it is called: takeKey processes what
// is pending and then takes a key, waitKey runs the events until a key comes
// or the time is up, and the texts are painted as they are set.
//
// The text surface is a read-only text area over the main window's central
// area (transparent, so the picture shows through). The keyboard buffer's
// pushed keys are typed into the focused control of the active window when
// that is one of the program's other windows (a form, an editor), and wait
// in the buffer otherwise; while the program waits for a key (waitKey), a
// key pressed in any of its windows is that key.
//
// Handlers of the program that run inside Qt's event handling go through
// guard(), never letting an exception through Qt: a runtime error is shown
// as event_errors.h says before the event returns; anything else (the run's
// end) is held and thrown again by the screen's next call (or by the modal
// loop that the handler ran in).
//
// Makes the QApplication when there is none yet (then it owns it), and loads
// the toolkit's Spanish texts (qtbase_es from the Qt translations) while it lives.

#include <memory>

#include "platform/ui/screen.h"

#include <exception>

class QApplication;
class QEventLoop;
class QLabel;
class QPlainTextEdit;
class QMainWindow;
class QObject;
class QWidget;

namespace quelvo::ui {

class QtScreen : public Screen {
 public:
  QtScreen();
  ~QtScreen() override;

  // The property that marks the top-level widget of a form window.
  static constexpr const char* kFormWindowProperty = "quelvoWindow";

  // The widgets, for whoever needs to place something on them.
  QMainWindow* mainWindow() const;
  QWidget* backgroundWidget() const;  // the central area that carries the picture
  QLabel* messageLineLabel() const;
  QLabel* waitWindowLabel() const;  // a top-level tool window
  QPlainTextEdit* textSurface() const;

  // Runs an event's handler of the program from Qt's event handling: a
  // RuntimeError it throws goes to reportEventError (event_errors.h) before
  // guard returns; anything else it throws is held (the first one, while one
  // is held) and every event loop of the screen's and of the forms' is asked
  // to end. Gives false when the handler threw.
  bool guard(const std::function<void()>& handler);
  // The same for what the face asks of the program while it draws (a grid's
  // cells), where a box would come up again at each repaint: whatever it
  // throws is held.
  bool read(const std::function<void()>& handler);
  void hold(std::exception_ptr e);
  // Throws the held exception, if any, and forgets it.
  void rethrowHeld();
  bool holding() const;
  // The event loops that must end when a handler fails, innermost last:
  // the forms' modal loops register while they run.
  void pushLoop(QEventLoop* loop);
  void popLoop();

  int screenWidth() override;
  void setTitle(std::string_view title) override;
  void setFont(std::string_view name, int points) override;
  void maximise() override;
  // A relative path is taken from the process's current folder.
  void setBackground(std::string_view path) override;
  std::string activeTitle() override;
  void setShutdownHook(std::function<void()> hook) override;
  void setIcon(std::string_view path) override;
  void setScreenOutput(bool on) override;
  bool screenOutput() override;
  void writeOutput(std::string_view text) override;
  void clearOutput() override;
  void showMessageStrip(bool shown) override;
  bool messageStripShown() override;

  void messageLine(std::string_view text) override;
  void waitWindow(std::string_view text) override;

  void messageBox(std::string_view text, std::string_view title, Icon icon) override;
  bool askYesNo(std::string_view text, std::string_view title, bool defaultYes) override;
  bool askOkCancel(std::string_view text, std::string_view title, Icon icon) override;
  Answer askYesNoCancel(std::string_view text, std::string_view title, Answer defaultAnswer) override;
  // A QMenu at the mouse pointer; its keys move among the bars, Enter
  // chooses, Esc or a click outside dismisses it.
  std::optional<int> popUpMenu(const std::vector<std::string>& prompts) override;
  // A modal QDialog "tableWindow" with a read-only QTableView "tableView",
  // movable, resizable, with minimise, maximise and close buttons, placed
  // by the main window's text rows and columns.
  void browseTable(const TableWindow& window, const std::vector<std::string>& headings,
                   const std::vector<std::vector<std::string>>& rows) override;

  std::optional<int> takeKey() override;
  std::optional<int> waitKey(std::chrono::milliseconds timeout) override;
  void pushKeys(const std::vector<int>& keys) override;

  // The runtime's key code of a Qt key press (nullopt for keys that have
  // none, such as Shift alone).
  static std::optional<int> keyCode(int qtKey, const std::u16string& text);
  // The Qt key of a key code of the runtime's; 0 for none.
  static int qtKeyOf(int code);

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace quelvo::ui
