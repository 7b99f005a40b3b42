#pragma once
// The runtime's windows as the program uses them: the main window, the
// message line, the wait window, message boxes, questions, pop-up menus and
// the keyboard buffer. One implementation per face (terminal_screen.h, qt/qt_screen.h)
// and a scripted one for tests (scripted_screen.h); face/make_screen.h picks
// the face of a run. The program talks only to this interface. Texts are
// UTF-8 and shown as plain text; a carriage return in a box's text breaks
// the line, as in the runtime.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/codepage.h"

namespace quelvo {
class RuntimeError;
}

namespace quelvo::ui {

// Key codes as the runtime numbers them: printable keys by their character
// (letters beyond ASCII by their Latin-1 code, so 'ñ' is 241), the others as
// below. Faces map their own key events to these, so that an arrow key is
// never taken for Esc.
inline constexpr int kKeyEsc = 27;
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyTab = 9;
inline constexpr int kKeyBackspace = 127;
inline constexpr int kKeyUp = 5;
inline constexpr int kKeyDown = 24;
inline constexpr int kKeyLeft = 19;
inline constexpr int kKeyRight = 4;
inline constexpr int kKeyHome = 1;
inline constexpr int kKeyEnd = 6;
inline constexpr int kKeyPageUp = 18;
inline constexpr int kKeyPageDown = 3;
inline constexpr int kKeyInsert = 22;
inline constexpr int kKeyDelete = 7;
// F1 is 28, F2 to F10 are -1 to -9, F11 and F12 are 133 and 134.
constexpr int functionKey(int n) { return n == 1 ? 28 : n <= 10 ? 1 - n : 122 + n; }

// The key codes that type a UTF-8 text into the keyboard buffer: each
// character by its Latin-1 code; one beyond Latin-1 has no key and is left
// out.
inline std::vector<int> keyCodesOf(std::string_view utf8) {
  std::vector<int> keys;
  for (size_t i = 0; i < utf8.size();) {
    char32_t c;
    i += text::utf8Next(utf8, i, c);
    if (c < 0x100) keys.push_back(static_cast<int>(c));
  }
  return keys;
}

enum class Icon { None, Exclamation, Question, Information, Stop };

// The answer of a Yes/No/Cancel question.
enum class Answer { Yes, No, Cancel };

class Screen {
 public:
  Screen() = default;
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;
  virtual ~Screen() = default;

  // Main window. Width in pixels of the screen the window is on.
  virtual int screenWidth() = 0;
  virtual void setTitle(std::string_view title) = 0;
  virtual void setFont(std::string_view name, int points) = 0;
  virtual void maximise() = 0;
  // Background picture; a path that does not exist leaves the window plain.
  virtual void setBackground(std::string_view path) = 0;
  // Title of the active window (the main window's when no form is active).
  virtual std::string activeTitle() = 0;
  // The shutdown hook, run when the user closes the main window. It runs at
  // the next call of the screen after the close, never from inside the
  // window system's event handling, so it may end the run by throwing.
  // Without a hook the close is refused. A face without a window to close
  // keeps the hook and never runs it.
  virtual void setShutdownHook(std::function<void()> hook) {}
  // The main window's icon, from a picture file; a file that cannot be read
  // leaves the icon as it was. A face without a window keeps the name only.
  virtual void setIcon(std::string_view path) {}

  // The main window's text surface: what the runtime itself writes on the
  // main window (the output of the programs it runs). While screen output
  // is off, what is written is dropped; clearing empties the surface. Screen
  // output is on at start.
  virtual void setScreenOutput(bool on) {}
  virtual bool screenOutput() { return true; }
  virtual void writeOutput(std::string_view text) {}
  virtual void clearOutput() {}

  // Non-modal message line (a strip at the bottom of the main window, or the
  // wait window while that is open, the strip then keeping its own text).
  // An empty text clears it.
  virtual void messageLine(std::string_view text) = 0;
  // Small centred wait window; an empty text closes it.
  virtual void waitWindow(std::string_view text) = 0;
  // Shows or hides the message strip; it keeps its text while hidden. Shown
  // at start.
  virtual void showMessageStrip(bool shown) {}
  virtual bool messageStripShown() { return true; }

  // Modal box with one OK button; returns when the user has answered (a face
  // without a user returns at once).
  virtual void messageBox(std::string_view text, std::string_view title, Icon icon) = 0;
  // Yes/No question; true for Yes. defaultYes chooses the default button,
  // which a face without a user takes.
  virtual bool askYesNo(std::string_view text, std::string_view title, bool defaultYes) = 0;
  // OK/Cancel box; true for OK (the default, which a face without a user
  // takes).
  virtual bool askOkCancel(std::string_view text, std::string_view title, Icon icon) = 0;
  // Yes/No/Cancel question with the question icon. defaultAnswer is the
  // default button, which Enter and a face without a user take; Esc, or
  // closing the box, gives Cancel.
  virtual Answer askYesNoCancel(std::string_view text, std::string_view title, Answer defaultAnswer) = 0;

  // Pop-up menu at the mouse position, one bar per prompt in order, shown as
  // plain text. Waits until the user chooses a bar, giving its number (the
  // first is 1), or dismisses the menu (Esc, a click elsewhere), giving
  // nullopt. A face without a user dismisses it; without prompts nothing is
  // shown and the result is nullopt.
  virtual std::optional<int> popUpMenu(const std::vector<std::string>& prompts) = 0;

  // One waiting key from the keyboard buffer, taken without waiting; nullopt
  // when none is waiting.
  virtual std::optional<int> takeKey() = 0;
  // Waits up to timeout for a key; nullopt when none came.
  virtual std::optional<int> waitKey(std::chrono::milliseconds timeout) = 0;
  // Puts key codes at the end of the keyboard buffer, to be read as if
  // typed. A face without a buffer of its own drops them.
  virtual void pushKeys(const std::vector<int>& keys) {}

  // A read-only window over a table (no editing, appending or deleting):
  // one column per heading, the rows' texts as given, in the window's font.
  // Returns when the user has closed it; a face without a user returns at
  // once.
  struct TableWindow {
    std::string title;
    // Where it stands, in text rows and columns of the main window.
    int top = 5, left = 5, bottom = 30, right = 60;
    std::string fontName = "Courier New";
    int fontPoints = 9;
  };
  virtual void browseTable(const TableWindow& window, const std::vector<std::string>& headings,
                           const std::vector<std::vector<std::string>>& rows) {}

  // The error handler in force for runtime errors raised inside the
  // program's event handlers (event_errors.h): true when it has dealt with
  // the error, false to leave it to the runtime's box; it may end the run
  // by throwing. Empty: none, the box shows every such error.
  std::function<bool(const RuntimeError&)> eventErrorHandler;
};

}  // namespace quelvo::ui
