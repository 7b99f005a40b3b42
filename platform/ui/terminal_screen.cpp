#include "platform/ui/terminal_screen.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <thread>

#include "platform/ui/event_errors.h"

namespace quelvo::ui {
namespace {

// The terminals this process has changed, so that an exit or a fatal signal
// that skips the screen's destructor still hands the user a working
// terminal. This is the process's terminal state, not run state: a signal
// handler can reach nothing else.
struct Restore {
  volatile sig_atomic_t used = 0;
  int fd = -1;
  termios saved{};
};
constexpr int kRestoreSlots = 4;
Restore restoreTable[kRestoreSlots];
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction previousAction[std::size(kSignals)];
bool handlersInstalled = false;

void restoreAll() {
  for (auto& r : restoreTable)
    if (r.used) tcsetattr(r.fd, TCSANOW, &r.saved);
}

void onFatalSignal(int sig) {
  restoreAll();
  signal(sig, SIG_DFL);
  raise(sig);
}

void installHandlers() {
  static std::once_flag atExit;
  std::call_once(atExit, [] { std::atexit(restoreAll); });
  if (handlersInstalled) return;
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    sigaction(kSignals[i], nullptr, &previousAction[i]);
    // A handler the program set for itself stays; only the default end is
    // taken over.
    if (previousAction[i].sa_handler != SIG_DFL) continue;
    struct sigaction sa {};
    sa.sa_handler = onFatalSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(kSignals[i], &sa, nullptr);
  }
  handlersInstalled = true;
}

void removeHandlersWhenUnused() {
  for (auto& r : restoreTable)
    if (r.used) return;
  if (!handlersInstalled) return;
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    struct sigaction now {};
    sigaction(kSignals[i], nullptr, &now);
    if (now.sa_handler == onFatalSignal) sigaction(kSignals[i], &previousAction[i], nullptr);
  }
  handlersInstalled = false;
}

long long nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

struct TerminalScreen::TimerRegistry {
  struct Entry {
    controls::Timer* timer;
    long long due;
  };
  std::vector<Entry> running;
};

namespace {

// A timer raised by its terminal screen; it forgets the screen's registry
// when it goes, and a registry that has gone raises nothing.
class TerminalTimer : public controls::Timer {
 public:
  explicit TerminalTimer(std::weak_ptr<TerminalScreen::TimerRegistry> r) : registry_(std::move(r)) {}
  ~TerminalTimer() override { setInterval(0); }
  void setInterval(int ms) override {
    interval_ = ms;
    auto r = registry_.lock();
    if (!r) return;
    auto& v = r->running;
    v.erase(std::remove_if(v.begin(), v.end(), [this](const auto& e) { return e.timer == this; }), v.end());
    if (ms > 0) v.push_back({this, nowMs() + ms});
  }
  int interval() const override { return interval_; }

 private:
  std::weak_ptr<TerminalScreen::TimerRegistry> registry_;
  int interval_ = 0;
};

// Cursor and function keys as terminals send them after ESC '[' (with the
// parameter text) or ESC 'O'.
std::optional<int> mapSequence(char intro, std::string_view params, char final) {
  if (final >= 'A' && final <= 'D' && (intro == 'O' || params.empty() || params.find(';') != std::string_view::npos)) {
    static constexpr int arrows[] = {kKeyUp, kKeyDown, kKeyRight, kKeyLeft};
    return arrows[final - 'A'];
  }
  if (final == 'H') return kKeyHome;
  if (final == 'F') return kKeyEnd;
  if (intro == 'O' && final >= 'P' && final <= 'S') return functionKey(final - 'P' + 1);
  if (intro == '[' && final == '~') {
    int n = std::atoi(std::string(params.substr(0, params.find(';'))).c_str());
    switch (n) {
      case 1:
      case 7:
        return kKeyHome;
      case 4:
      case 8:
        return kKeyEnd;
      case 2:
        return kKeyInsert;
      case 3:
        return kKeyDelete;
      case 5:
        return kKeyPageUp;
      case 6:
        return kKeyPageDown;
      case 11:
      case 12:
      case 13:
      case 14:
      case 15:
        return functionKey(n - 10);
      case 17:
      case 18:
      case 19:
      case 20:
      case 21:
        return functionKey(n - 11);
      case 23:
      case 24:
        return functionKey(n - 12);
      default:
        break;
    }
  }
  return std::nullopt;
}

// What a text may put on the terminal: boxes show the runtime's line breaks
// (a carriage return) as new lines, a single line shows them as blanks, and
// other control characters show as '?', so that a text from the database
// can never steer the terminal.
std::string printable(std::string_view text, bool multiline) {
  std::string r;
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '\r' || c == '\n') {
      r += multiline ? '\n' : ' ';
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\t') {
      r += '\t';
    } else if (c < 0x20 || c == 0x7f) {
      r += '?';
    } else {
      r += text[i];
    }
  }
  return r;
}

}  // namespace

TerminalScreen::TerminalScreen(int inFd, int outFd)
    : in_(inFd), out_(outFd), timers_(std::make_shared<TimerRegistry>()) {
  outTty_ = isatty(out_) == 1;
  termios t{};
  if (isatty(in_) != 1 || tcgetattr(in_, &t) != 0) return;
  for (int i = 0; i < kRestoreSlots; ++i) {
    if (restoreTable[i].used) continue;
    restoreTable[i].fd = in_;
    restoreTable[i].saved = t;
    restoreTable[i].used = 1;
    registration_ = i;
    break;
  }
  installHandlers();
  termios raw = t;
  raw.c_lflag &= ~(ICANON | ECHO | ECHONL | IEXTEN);
  raw.c_iflag &= ~(ICRNL | INLCR | IGNCR);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  // TCSANOW keeps the keys typed ahead: they are the keyboard buffer.
  tty_ = tcsetattr(in_, TCSANOW, &raw) == 0;
  if (!tty_ && registration_ >= 0) {
    restoreTable[registration_].used = 0;
    registration_ = -1;
  }
}

TerminalScreen::~TerminalScreen() {
  endTransient();
  if (registration_ >= 0) {
    tcsetattr(in_, TCSANOW, &restoreTable[registration_].saved);
    restoreTable[registration_].used = 0;
    removeHandlersWhenUnused();
  }
}

void TerminalScreen::write(std::string_view s) {
  while (!s.empty()) {
    ssize_t n = ::write(out_, s.data(), s.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // output gone: nothing left to show it on
    s.remove_prefix(static_cast<size_t>(n));
  }
}

int TerminalScreen::screenWidth() {
  winsize ws{};
  if (ioctl(out_, TIOCGWINSZ, &ws) == 0 || ioctl(in_, TIOCGWINSZ, &ws) == 0) {
    if (ws.ws_xpixel > 0) return ws.ws_xpixel;
    if (ws.ws_col > 0) return ws.ws_col * 8;
  }
  return 640;
}

void TerminalScreen::setTitle(std::string_view title) {
  title_ = std::string(title);
  if (outTty_) write("\033]0;" + printable(title_, false) + "\007");
}

void TerminalScreen::setFont(std::string_view name, int points) {
  fontName_ = std::string(name);
  fontPoints_ = points;
}

void TerminalScreen::showTransient(std::string_view text, bool reverse) {
  if (!outTty_) {
    if (!text.empty()) write(printable(text, false) + "\n");
    return;
  }
  std::string s = "\r\033[K";
  std::string t = printable(text, false);
  if (!text.empty()) s += reverse ? "\033[7m " + t + " \033[0m" : t;
  write(s);
  lineOpen_ = !text.empty();
}

void TerminalScreen::endTransient() {
  if (lineOpen_) write("\n");
  lineOpen_ = false;
}

std::unique_ptr<controls::Timer> TerminalScreen::timer() { return std::make_unique<TerminalTimer>(timers_); }

int TerminalScreen::runTimers() {
  // A timer's event may start, stop or make timers: each round takes the
  // first due one afresh.
  for (;;) {
    const long long now = nowMs();
    auto& v = timers_->running;
    auto due = std::find_if(v.begin(), v.end(), [now](const auto& e) { return e.due <= now; });
    if (due == v.end()) break;
    controls::Timer* t = due->timer;
    due->due = now + std::max(t->interval(), 1);
    runEvent(*this, [t] {
      if (t->onTimer) t->onTimer();
    });
  }
  long long next = -1;
  for (const auto& e : timers_->running) next = next < 0 ? e.due : std::min(next, e.due);
  return next < 0 ? -1 : static_cast<int>(std::clamp<long long>(next - nowMs(), 0, 1 << 30));
}

void TerminalScreen::writeOutput(std::string_view text) {
  if (!output_ || text.empty()) return;
  endTransient();
  std::string t = printable(text, true);
  if (t.back() != '\n') t += '\n';
  write(t);
}

void TerminalScreen::clearOutput() {
  if (!outTty_) return;
  endTransient();
  write("\033[H\033[2J");
}

void TerminalScreen::showMessageStrip(bool shown) {
  if (shown == strip_) return;
  strip_ = shown;
  if (!shown && waitText_.empty() && lineOpen_)
    showTransient("", false);
  else if (shown && waitText_.empty() && !lineText_.empty())
    showTransient(lineText_, false);
}

void TerminalScreen::messageLine(std::string_view text) {
  if (!waitText_.empty()) {
    // The wait window, while open, is where the message line shows; the
    // strip keeps its own text for when the window closes.
    if (!text.empty()) {
      waitText_ = std::string(text);
      showTransient(waitText_, true);
    }
    return;
  }
  lineText_ = std::string(text);
  if (strip_) showTransient(lineText_, false);
}

void TerminalScreen::waitWindow(std::string_view text) {
  waitText_ = std::string(text);
  if (!waitText_.empty()) {
    showTransient(waitText_, true);
  } else if (outTty_) {
    showTransient(strip_ ? lineText_ : std::string(), false);
  }
}

void TerminalScreen::heading(std::string_view text, std::string_view title) {
  endTransient();
  std::string s;
  if (!title.empty()) s = printable(title, false) + ": ";
  s += printable(text, true);
  write(s);
}

bool TerminalScreen::fill(Wait wait, int timeoutMs) {
  if (inputEnded_) return false;
  long long deadline = nowMs() + timeoutMs;
  for (;;) {
    int t = wait == Wait::None ? 0 : wait == Wait::Forever ? -1 : static_cast<int>(std::max(0LL, deadline - nowMs()));
    pollfd p{in_, POLLIN, 0};
    int r = poll(&p, 1, t);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    if (!(p.revents & POLLIN)) {
      // Hung up, closed or not open: no key can come any more.
      inputEnded_ = true;
      return false;
    }
    char buf[64];
    ssize_t n = ::read(in_, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n > 0) {
      pending_.append(buf, static_cast<size_t>(n));
      return true;
    }
    // A terminal in non-waiting mode reads 0 when nothing is there; any
    // other input reads 0 only at its end.
    if (!tty_ || n < 0 || (p.revents & (POLLHUP | POLLERR))) {
      inputEnded_ = true;
      return false;
    }
    if (wait == Wait::None) return false;
  }
}

std::optional<int> TerminalScreen::parseKey() {
  for (;;) {
    if (pending_.empty()) return std::nullopt;
    auto b = static_cast<unsigned char>(pending_[0]);
    if (b == 0x1b) {
      if (pending_.size() == 1) fill(Wait::None);
      if (pending_.size() >= 2 && (pending_[1] == '[' || pending_[1] == 'O')) {
        char intro = pending_[1];
        size_t i = 2;
        while (i < pending_.size() && static_cast<unsigned char>(pending_[i]) >= 0x20 &&
               static_cast<unsigned char>(pending_[i]) < 0x40)
          ++i;
        if (i < pending_.size()) {
          std::string params = pending_.substr(2, i - 2);
          char final = pending_[i];
          pending_.erase(0, i + 1);
          if (auto k = mapSequence(intro, params, final)) return k;
          continue;  // a key the runtime has no code for
        }
      }
      pending_.erase(0, 1);
      return kKeyEsc;
    }
    if (b == '\r' || b == '\n') {
      pending_.erase(0, 1);
      return kKeyEnter;
    }
    if (b >= 0xc2 && b <= 0xf4) {
      size_t len = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : 2;
      if (pending_.size() < len) fill(Wait::None);
      bool whole = pending_.size() >= len;
      for (size_t i = 1; whole && i < len; ++i)
        if ((static_cast<unsigned char>(pending_[i]) & 0xc0) != 0x80) whole = false;
      if (whole) {
        int cp = b & (0x7f >> len);
        for (size_t i = 1; i < len; ++i) cp = (cp << 6) | (static_cast<unsigned char>(pending_[i]) & 0x3f);
        pending_.erase(0, len);
        return cp;
      }
    }
    pending_.erase(0, 1);
    return b;
  }
}

std::optional<int> TerminalScreen::takeKey() {
  runTimers();
  if (!keys_.empty()) {
    int k = keys_.front();
    keys_.pop_front();
    return k;
  }
  if (pending_.empty()) fill(Wait::None);
  return parseKey();
}

void TerminalScreen::pushKeys(const std::vector<int>& keys) {
  // The keys typed so far come first.
  while (fill(Wait::None)) {
  }
  while (auto k = parseKey()) keys_.push_back(*k);
  keys_.insert(keys_.end(), keys.begin(), keys.end());
}

std::optional<int> TerminalScreen::waitKey(std::chrono::milliseconds timeout) {
  long long deadline = nowMs() + timeout.count();
  for (;;) {
    if (auto k = takeKey()) return k;
    int left = static_cast<int>(std::min<long long>(deadline - nowMs(), 1 << 30));
    if (left <= 0) return std::nullopt;
    const int next = runTimers();
    if (next >= 0) left = std::min(left, std::max(next, 1));
    if (inputEnded_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(left));
      continue;
    }
    fill(Wait::Timeout, left);
  }
}

std::optional<int> TerminalScreen::boxKey() {
  if (!tty_) return takeKey();
  for (;;) {
    if (auto k = takeKey()) return k;
    if (inputEnded_) return std::nullopt;
    const int next = runTimers();
    if (next < 0)
      fill(Wait::Forever);
    else
      fill(Wait::Timeout, std::max(next, 1));
  }
}

void TerminalScreen::messageBox(std::string_view text, std::string_view title, Icon) {
  heading(text, title);
  if (!tty_) {
    write("\n");
    return;
  }
  write(" [Aceptar] ");
  for (;;) {
    auto k = boxKey();
    if (!k || *k == kKeyEnter || *k == kKeyEsc || *k == ' ' || *k == 'A' || *k == 'a') break;
  }
  write("\n");
}

bool TerminalScreen::askYesNo(std::string_view text, std::string_view title, bool defaultYes) {
  heading(text, title);
  write(defaultYes ? " [S/n] " : " [s/N] ");
  bool answer = defaultYes;
  for (;;) {
    auto k = boxKey();
    if (!k || *k == kKeyEnter) break;
    if (*k == 'S' || *k == 's' || *k == 'Y' || *k == 'y') {
      answer = true;
      break;
    }
    if (*k == 'N' || *k == 'n') {
      answer = false;
      break;
    }
  }
  write(answer ? "S\n" : "N\n");
  return answer;
}

bool TerminalScreen::askOkCancel(std::string_view text, std::string_view title, Icon) {
  heading(text, title);
  write(" [A/c] ");
  bool answer = true;
  for (;;) {
    auto k = boxKey();
    if (!k || *k == kKeyEnter) break;
    if (*k == 'A' || *k == 'a' || *k == 'O' || *k == 'o') {
      answer = true;
      break;
    }
    if (*k == 'C' || *k == 'c' || *k == kKeyEsc) {
      answer = false;
      break;
    }
  }
  write(answer ? "A\n" : "C\n");
  return answer;
}

Answer TerminalScreen::askYesNoCancel(std::string_view text, std::string_view title, Answer defaultAnswer) {
  heading(text, title);
  write(defaultAnswer == Answer::Yes ? " [S/n/c] " : defaultAnswer == Answer::No ? " [s/N/c] " : " [s/n/C] ");
  Answer answer = defaultAnswer;
  for (;;) {
    auto k = boxKey();
    if (!k || *k == kKeyEnter) break;
    if (*k == 'S' || *k == 's' || *k == 'Y' || *k == 'y') {
      answer = Answer::Yes;
      break;
    }
    if (*k == 'N' || *k == 'n') {
      answer = Answer::No;
      break;
    }
    if (*k == 'C' || *k == 'c' || *k == kKeyEsc) {
      answer = Answer::Cancel;
      break;
    }
  }
  write(answer == Answer::Yes ? "S\n" : answer == Answer::No ? "N\n" : "C\n");
  return answer;
}

std::optional<int> TerminalScreen::popUpMenu(const std::vector<std::string>& prompts) {
  if (prompts.empty()) return std::nullopt;
  endTransient();
  const int bars = static_cast<int>(prompts.size());
  std::string list;
  for (int i = 0; i < bars; ++i) list += " " + std::to_string(i + 1) + ". " + printable(prompts[i], false) + "\n";
  list += bars == 1 ? "[1/Esc] " : "[1-" + std::to_string(bars) + "/Esc] ";
  write(list);
  std::string typed;
  std::optional<int> chosen;
  for (;;) {
    auto k = boxKey();
    if (!k || *k == kKeyEsc) break;
    if (*k >= '0' && *k <= '9') {
      std::string t = typed + static_cast<char>(*k);
      int n = std::stoi(t);
      if (n < 1 || n > bars) continue;  // no bar has that number
      typed = t;
      write(std::string(1, static_cast<char>(*k)));
      // Taken at once when no further digit could make another bar.
      if (n * 10 > bars) {
        chosen = n;
        break;
      }
    } else if (*k == kKeyEnter && !typed.empty()) {
      chosen = std::stoi(typed);
      break;
    }
  }
  write("\n");
  return chosen;
}

namespace {
size_t columnsOf(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}
}  // namespace

void TerminalScreen::browseTable(const TableWindow& window, const std::vector<std::string>& headings,
                                 const std::vector<std::vector<std::string>>& rows) {
  endTransient();
  // Each column as wide as its widest text, the columns two blanks apart.
  std::vector<size_t> widths(headings.size());
  for (size_t c = 0; c < headings.size(); ++c) widths[c] = columnsOf(printable(headings[c], false));
  for (const auto& r : rows)
    for (size_t c = 0; c < r.size() && c < widths.size(); ++c)
      widths[c] = std::max(widths[c], columnsOf(printable(r[c], false)));
  auto line = [&](const std::vector<std::string>& cells) {
    std::string l;
    for (size_t c = 0; c < widths.size(); ++c) {
      const std::string t = c < cells.size() ? printable(cells[c], false) : "";
      l += (c ? "  " : "") + t;
      if (c + 1 < widths.size()) l += std::string(widths[c] - columnsOf(t), ' ');
    }
    return l + "\n";
  };
  write(printable(window.title, false) + "\n");
  write(line(headings));
  // On a terminal the listing goes a page at a time.
  int page = 22;
  winsize ws{};
  if (outTty_ && ioctl(out_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 4) page = ws.ws_row - 3;
  int shownOnPage = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    write(line(rows[i]));
    if (!tty_ || ++shownOnPage < page || i + 1 == rows.size()) continue;
    write("-- Más: Enter sigue, Esc termina --");
    auto k = boxKey();
    write("\n");
    if (!k || *k == kKeyEsc) return;
    shownOnPage = 0;
  }
  if (!tty_) return;
  write("-- Fin: Enter cierra --");
  boxKey();
  write("\n");
}

}  // namespace quelvo::ui
