#pragma once
// The runtime's windows on a text terminal, for runs without a display.
//
// Output: every text goes to the output descriptor. On a terminal the
// message line and the wait window are one transient line that the next of
// them overwrites (the wait window in reverse video); boxes and questions
// start on a line of their own, as "title: text" (or the text alone when the
// title is empty). Elsewhere each shown text is one line. The main window's
// font, state and background have nothing to show on a terminal; they are
// kept and given back only. The screen width is the terminal's width in
// pixels when it reports one, else its columns times 8, else 640 (80
// columns).
//
// Input, when it is a terminal: the terminal is put in non-canonical mode
// without echo and with reads that never wait (VMIN 0), signals kept, for
// the life of the screen; it is put back when the screen goes, when the
// process exits and on SIGINT, SIGTERM, SIGHUP and SIGQUIT (then the signal
// goes on to its default end). A message box waits for Enter, Space, Esc or
// A; a Yes/No question for S, s, Y or y (Yes) or N or n (No), Enter taking
// the default; a Yes/No/Cancel question for those and C, c or Esc (Cancel),
// Enter taking the default; an OK/Cancel box for A, a, O or o (OK), C, c or
// Esc (Cancel), Enter taking OK. A pop-up menu lists its bars numbered from
// 1, one a line, and takes the number of a bar: one digit key, or with more
// than nine bars the digits of the number, ended by Enter while one more
// digit could still make a bar; Esc dismisses it. Other keys are ignored
// there.
//
// Input, when it is not a terminal (a pipe, a file, /dev/null, closed): the
// screen never waits for a person. The bytes already waiting on the input
// are the keys that were typed, so a script feeds a run through standard
// input:
//   - each byte is one key: "\033" is Esc, "\n" and "\r" are Enter, a UTF-8
//     letter is one key; ESC followed at once by '[' or 'O' is a cursor or
//     function key sequence (as a terminal sends it), taken as one key;
//   - takeKey takes the next of them, or gives nothing when none is waiting;
//   - a question reads the waiting bytes by the same keys as on a terminal,
//     skipping the ones it ignores, and takes its default when none decides
//     (nothing waiting, or the input closed); a pop-up menu does the same
//     and is dismissed when no waiting key chooses a bar;
//   - a message box takes no byte and returns at once.
//   So `printf '\033S' | quelvo` answers the first Esc check with Yes.
//   The answer a question took is written after it ("S", "N", "A", "C"),
//   the number of the bar chosen after a pop-up menu.
// waitKey waits up to its timeout on either kind of input, and lets the
// timeout pass also when no key can come (closed input), so that a caller
// that retries after it keeps its pace.
//
// The keyboard buffer: pushKeys puts keys after the ones already typed (the
// bytes waiting on the input are read first), and takeKey, waitKey and the
// boxes take them in that order.
//
// Timers: a terminal run has no event loop, so the screen raises the events
// of its timers (timer(), and TerminalControls for the classes) while the
// program is in one of its calls that take or wait for keys: a due timer
// fires before the input is looked at, and a wait ends early for it, so a
// timer that types keys has them read by the same wait. A runtime error
// that a timer's event raises goes to event_errors.h's handling there and
// the call goes on.
//
// The text surface is the terminal itself: what is written shows on lines of
// its own while screen output is on, and clearing it clears the terminal
// (nothing on other output). While the message strip is hidden, message-line
// texts are kept, not shown.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/controls/headless.h"
#include "platform/ui/screen.h"

namespace quelvo::ui {

class TerminalScreen : public Screen {
 public:
  // inFd and outFd stay open and owned by the caller.
  explicit TerminalScreen(int inFd = 0, int outFd = 1);
  ~TerminalScreen() override;

  // True when the input is a terminal (and so now in non-waiting mode).
  bool interactive() const { return tty_; }

  int screenWidth() override;
  void setTitle(std::string_view title) override;
  void setFont(std::string_view name, int points) override;
  void maximise() override { maximised_ = true; }
  void setBackground(std::string_view path) override { background_ = std::string(path); }
  std::string activeTitle() override { return title_; }

  void messageLine(std::string_view text) override;
  void waitWindow(std::string_view text) override;

  void messageBox(std::string_view text, std::string_view title, Icon icon) override;
  bool askYesNo(std::string_view text, std::string_view title, bool defaultYes) override;
  bool askOkCancel(std::string_view text, std::string_view title, Icon icon) override;
  Answer askYesNoCancel(std::string_view text, std::string_view title, Answer defaultAnswer) override;
  std::optional<int> popUpMenu(const std::vector<std::string>& prompts) override;
  // The title, the headings and the rows in columns; on a terminal a page
  // at a time (Enter or any key goes on, Esc ends the listing) and a last
  // key to close it; elsewhere all of it at once.
  void browseTable(const TableWindow& window, const std::vector<std::string>& headings,
                   const std::vector<std::vector<std::string>>& rows) override;

  std::optional<int> takeKey() override;
  std::optional<int> waitKey(std::chrono::milliseconds timeout) override;
  void pushKeys(const std::vector<int>& keys) override;

  void setIcon(std::string_view path) override { icon_ = std::string(path); }
  void setScreenOutput(bool on) override { output_ = on; }
  bool screenOutput() override { return output_; }
  void writeOutput(std::string_view text) override;
  void clearOutput() override;
  void showMessageStrip(bool shown) override;
  bool messageStripShown() override { return strip_; }

  // A timer whose event this screen raises in its calls (see above). It may
  // outlive the screen; its event is then never raised again.
  std::unique_ptr<controls::Timer> timer();

  struct TimerRegistry;

 private:
  enum class Wait { None, Timeout, Forever };
  // Reads what is waiting on the input into pending_, waiting as asked;
  // false when nothing came.
  bool fill(Wait wait, int timeoutMs = 0);
  // The next whole key from pending_, reading more when a sequence is cut.
  std::optional<int> parseKey();
  // A key for a box: waits on a terminal, takes only waiting ones elsewhere.
  std::optional<int> boxKey();
  void write(std::string_view s);
  void showTransient(std::string_view text, bool reverse);
  void endTransient();
  void heading(std::string_view text, std::string_view title);

  int in_, out_;
  bool tty_ = false;     // input is a terminal, now in non-waiting mode
  bool outTty_ = false;  // output is a terminal
  bool inputEnded_ = false;
  bool lineOpen_ = false;  // the cursor stands after a transient line
  std::string pending_;    // bytes read but not yet taken as keys
  std::string title_, fontName_, background_, lineText_, waitText_;
  int fontPoints_ = 0;
  bool maximised_ = false;
  std::string icon_;
  bool output_ = true;
  bool strip_ = true;
  std::deque<int> keys_;  // keys taken from the input or pushed, not yet read
  std::shared_ptr<TimerRegistry> timers_;
  // Raises the events of the due timers; the milliseconds to the next one
  // after that, -1 when none is running.
  int runTimers();
  int registration_ = -1;  // slot of this terminal in the restore-on-exit table
};

// The controls of a terminal run: the headless ones, with timers that the
// terminal screen raises. The screen must outlive the factory's use.
class TerminalControls : public controls::HeadlessFactory {
 public:
  explicit TerminalControls(TerminalScreen& screen) : screen_(screen) {}
  std::unique_ptr<controls::Timer> timer() override { return screen_.timer(); }

 private:
  TerminalScreen& screen_;
};

}  // namespace quelvo::ui
