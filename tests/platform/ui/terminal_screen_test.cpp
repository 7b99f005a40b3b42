#include "platform/ui/terminal_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/runtime/runtime_error.h"
#include "platform/ui/esc_check.h"

namespace quelvo::ui {
namespace {

void writeAll(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t n = ::write(fd, s.data(), s.size());
    ASSERT_GT(n, 0);
    s.remove_prefix(static_cast<size_t>(n));
  }
}

// Everything readable on fd now (fd must not block: a pipe or pty master with
// O_NONBLOCK).
std::string drain(int fd) {
  std::string r;
  char buf[512];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    r.append(buf, static_cast<size_t>(n));
  }
  return r;
}

// Standard input of the screen as a pipe, its output as another.
struct PipeRig {
  int in[2];
  int out[2];
  PipeRig() {
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
  }
  ~PipeRig() {
    for (int fd : {in[0], in[1], out[0], out[1]})
      if (fd >= 0) close(fd);
  }
  void type(std::string_view s) { writeAll(in[1], s); }
  void closeInput() {
    close(in[1]);
    in[1] = -1;
  }
  std::string output() { return drain(out[0]); }
};

std::vector<int> allKeys(Screen& s) {
  std::vector<int> r;
  while (auto k = s.takeKey()) r.push_back(*k);
  return r;
}

TEST(TerminalPipe, BytesAreKeys) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<int> keys;
  } cases[] = {
      {"Esc alone", "\033", {kKeyEsc}},
      {"Esc then a letter stays two keys", "\033S", {kKeyEsc, 'S'}},
      {"newline and return are Enter", "a\n\r", {'a', kKeyEnter, kKeyEnter}},
      // Fault caught: a cursor key read as Esc would ask the cancel question.
      {"cursor key", "\033[A\033[D", {kKeyUp, kKeyLeft}},
      {"cursor key with modifier", "\033[1;5C", {kKeyRight}},
      {"function keys", "\033OP\033[15~\033[24~", {functionKey(1), functionKey(5), functionKey(12)}},
      {"page and delete keys", "\033[5~\033[3~", {kKeyPageUp, kKeyDelete}},
      {"unknown sequence skipped", "\033[99~x", {'x'}},
      {"UTF-8 letter is one key", "\xc3\xb1", {241}},
      {"cut sequence is Esc and keys", "\033[", {kKeyEsc, '['}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PipeRig rig;
    rig.type(c.bytes);
    TerminalScreen s(rig.in[0], rig.out[1]);
    EXPECT_FALSE(s.interactive());
    EXPECT_EQ(allKeys(s), c.keys);
  }
}

// Fault caught: a screen without a person that waits for one hangs the run.
TEST(TerminalPipe, NothingWaitingTakesDefaults) {
  for (bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "input closed" : "input open and empty");
    PipeRig rig;
    if (closed) rig.closeInput();
    TerminalScreen s(rig.in[0], rig.out[1]);
    EXPECT_EQ(s.takeKey(), std::nullopt);
    s.messageBox("Malos:        5", "Torvik", Icon::Exclamation);
    EXPECT_FALSE(s.askYesNo("¿Sigue?", "Torvik", false));
    EXPECT_TRUE(s.askYesNo("¿Sigue?", "Torvik", true));
    EXPECT_TRUE(s.askOkCancel("Error:  -206", "Torvik", Icon::Exclamation));
    EXPECT_EQ(s.waitKey(std::chrono::milliseconds(1)), std::nullopt);
    EXPECT_EQ(rig.output(),
              "Torvik: Malos:        5\n"
              "Torvik: ¿Sigue? [s/N] N\n"
              "Torvik: ¿Sigue? [S/n] S\n"
              "Torvik: Error:  -206 [A/c] A\n");
  }
}

TEST(TerminalPipe, QuestionsReadWaitingKeys) {
  struct Case {
    const char* name;
    std::string bytes;
    bool okCancel;
    bool defaultYes;
    bool answer;
    std::vector<int> left;
  } cases[] = {
      {"S is Yes", "S", false, false, true, {}},
      {"s is Yes", "s", false, false, true, {}},
      {"Y is Yes", "Y", false, false, true, {}},
      {"n is No", "n", false, true, false, {}},
      {"Enter takes the default No", "\n", false, false, false, {}},
      {"Enter takes the default Yes", "\n", false, true, true, {}},
      {"other keys are passed over", "xq S", false, false, true, {}},
      {"one key answers, the rest waits", "Sab", false, false, true, {'a', 'b'}},
      {"undecided keys give the default", "xqz", false, false, false, {}},
      {"C is Cancel", "c", true, false, false, {}},
      {"Esc is Cancel", "\033", true, false, false, {}},
      {"A is OK", "A", true, false, true, {}},
      {"Enter is OK", "\n", true, false, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PipeRig rig;
    rig.type(c.bytes);
    TerminalScreen s(rig.in[0], rig.out[1]);
    bool a = c.okCancel ? s.askOkCancel("¿?", "", Icon::Exclamation) : s.askYesNo("¿?", "", c.defaultYes);
    EXPECT_EQ(a, c.answer);
    EXPECT_EQ(allKeys(s), c.left);
  }
}

TEST(TerminalPipe, YesNoCancelReadsWaitingKeys) {
  struct Case {
    const char* name;
    std::string bytes;
    Answer defaultAnswer;
    Answer answer;
    const char* written;
  } cases[] = {
      {"s is Yes", "s", Answer::No, Answer::Yes, "[s/N/c] S"},
      {"N is No", "N", Answer::Yes, Answer::No, "[S/n/c] N"},
      {"c is Cancel", "c", Answer::No, Answer::Cancel, "[s/N/c] C"},
      // Fault caught: Esc taken as No instead of Cancel.
      {"Esc is Cancel", "\033", Answer::No, Answer::Cancel, "[s/N/c] C"},
      {"Enter takes the default No", "\n", Answer::No, Answer::No, "[s/N/c] N"},
      {"Enter takes the default Cancel", "\n", Answer::Cancel, Answer::Cancel, "[s/n/C] C"},
      {"other keys are passed over", "xqy", Answer::No, Answer::Yes, "[s/N/c] S"},
      {"nothing waiting takes the default", "", Answer::No, Answer::No, "[s/N/c] N"},
      {"a cursor key is not Esc", "\033[A", Answer::No, Answer::No, "[s/N/c] N"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PipeRig rig;
    rig.type(c.bytes);
    TerminalScreen s(rig.in[0], rig.out[1]);
    EXPECT_EQ(s.askYesNoCancel("¿Graba?", "Confirmación de usuario", c.defaultAnswer), c.answer);
    EXPECT_EQ(rig.output(), std::string("Confirmación de usuario: ¿Graba? ") + c.written + "\n");
  }
}

std::vector<std::string> numbered(int n) {
  std::vector<std::string> r;
  for (int i = 1; i <= n; ++i) r.push_back("Opción " + std::to_string(i));
  return r;
}

TEST(TerminalPipe, PopUpMenuTakesTheNumberOfABar) {
  struct Case {
    const char* name;
    int bars;
    std::string bytes;
    std::optional<int> chosen;
    std::vector<int> left;
  } cases[] = {
      {"digit chooses", 3, "2", 2, {}},
      {"last bar", 3, "3", 3, {}},
      {"Esc dismisses", 3, "\0332", std::nullopt, {'2'}},
      // Fault caught: a run without a person must not wait at a menu.
      {"nothing waiting dismisses", 3, "", std::nullopt, {}},
      {"numbers of no bar are passed over", 3, "904x1", 1, {}},
      {"Enter alone chooses nothing", 3, "\n", std::nullopt, {}},
      {"one key chooses, the rest waits", 3, "1ab", 1, {'a', 'b'}},
      {"a cursor key is not Esc", 3, "\033[B3", 3, {}},
      {"two digits on a long menu", 12, "12", 12, {}},
      {"a digit no other can follow", 12, "2", 2, {}},
      {"Enter ends a number that could go on", 12, "1\n", 1, {}},
      {"a number not ended dismisses", 12, "1", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PipeRig rig;
    rig.type(c.bytes);
    TerminalScreen s(rig.in[0], rig.out[1]);
    EXPECT_EQ(s.popUpMenu(numbered(c.bars)), c.chosen);
    EXPECT_EQ(allKeys(s), c.left);
  }
}

TEST(TerminalPipe, PopUpMenuListsNumberedBars) {
  PipeRig rig;
  rig.type("2");
  TerminalScreen s(rig.in[0], rig.out[1]);
  s.messageLine("Procesando");
  EXPECT_EQ(s.popUpMenu({"Listar por impresora", "Exportar a un archivo", "Abrir en Microsoft Excel"}), 2);
  EXPECT_EQ(s.popUpMenu({"Solo\033[2J"}), std::nullopt);
  EXPECT_EQ(s.popUpMenu({}), std::nullopt);  // shows nothing
  EXPECT_EQ(rig.output(),
            "Procesando\n"
            " 1. Listar por impresora\n"
            " 2. Exportar a un archivo\n"
            " 3. Abrir en Microsoft Excel\n"
            "[1-3/Esc] 2\n"
            " 1. Solo?[2J\n"
            "[1/Esc] \n");
}

TEST(TerminalPipe, ClosedInputTakesDefaultsOfTheNewBoxes) {
  PipeRig rig;
  rig.closeInput();
  TerminalScreen s(rig.in[0], rig.out[1]);
  EXPECT_EQ(s.askYesNoCancel("¿?", "", Answer::No), Answer::No);
  EXPECT_EQ(s.askYesNoCancel("¿?", "", Answer::Cancel), Answer::Cancel);
  EXPECT_EQ(s.popUpMenu(numbered(3)), std::nullopt);
}

TEST(TerminalPipe, MessageBoxTakesNoKey) {
  PipeRig rig;
  rig.type("x");
  TerminalScreen s(rig.in[0], rig.out[1]);
  s.messageBox("No se encontró c:\\qox\\malosdef.xls", "Torvik", Icon::Exclamation);
  EXPECT_EQ(s.takeKey(), 'x');
}

TEST(TerminalPipe, LinesAndWaitWindow) {
  PipeRig rig;
  TerminalScreen s(rig.in[0], rig.out[1]);
  s.setTitle("Torvik");
  s.messageLine("Intentando abrir Microsoft Excel...");
  s.messageLine("");
  s.waitWindow("Espere");
  s.messageLine("Creando tabla dinámica 1/3");  // shows in the open wait window
  s.waitWindow("");
  s.messageBox("uno\rdos", "", Icon::None);
  // Fault caught: a database text with control characters would steer the
  // user's terminal.
  s.messageBox("Error:\033[2J -206", "", Icon::None);
  s.messageLine("a\rb\x07");
  EXPECT_EQ(rig.output(),
            "Intentando abrir Microsoft Excel...\n"
            "Espere\n"
            "Creando tabla dinámica 1/3\n"
            "uno\ndos\n"
            "Error:?[2J -206\n"
            "a b?\n");
  EXPECT_EQ(s.activeTitle(), "Torvik");
  EXPECT_EQ(s.screenWidth(), 640);
}

TEST(TerminalPipe, WaitKeyTakesKeyThatIsThere) {
  PipeRig rig;
  TerminalScreen s(rig.in[0], rig.out[1]);
  rig.type("\033");
  EXPECT_EQ(s.waitKey(std::chrono::hours(1)), kKeyEsc);
}

TEST(TerminalPipe, EscThenYesEndsTheCheck) {
  PipeRig rig;
  rig.type("\033S");
  TerminalScreen s(rig.in[0], rig.out[1]);
  s.setTitle("Torvik");
  bool cancel = false;
  escCheck(s, "¿Cancela el programa? (S/N)", "Programa cancelado por el usuario", cancel);
  EXPECT_TRUE(cancel);
  EXPECT_EQ(rig.output(), "Torvik: ¿Cancela el programa? (S/N) [s/N] S\n");
}

// A pseudo-terminal: the test types on the master side, the screen reads the
// slave side as its terminal.
struct PtyRig {
  int master = -1, slave = -1;
  termios original{};
  PtyRig() {
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    fcntl(master, F_SETFL, O_NONBLOCK);
    tcgetattr(slave, &original);
  }
  ~PtyRig() {
    close(master);
    close(slave);
  }
  // Types and waits until the terminal has all of it to give.
  void type(std::string_view s) {
    int before = readable();
    writeAll(master, s);
    while (readable() < before + static_cast<int>(s.size())) {
      pollfd p{slave, POLLIN, 0};
      poll(&p, 1, 10);
    }
  }
  int readable() {
    int n = 0;
    ioctl(slave, FIONREAD, &n);
    return n;
  }
  termios now() {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }
  std::string output() { return drain(master); }
};

TEST(TerminalPty, RawWhileOpenAndRestoredAfter) {
  PtyRig pty;
  ASSERT_TRUE(pty.original.c_lflag & ICANON);
  {
    TerminalScreen s(pty.slave, pty.slave);
    EXPECT_TRUE(s.interactive());
    termios t = pty.now();
    EXPECT_FALSE(t.c_lflag & ICANON);
    EXPECT_FALSE(t.c_lflag & ECHO);
    EXPECT_TRUE(t.c_lflag & ISIG);  // Ctrl-C still ends the program
    EXPECT_EQ(t.c_cc[VMIN], 0);
  }
  termios after = pty.now();
  EXPECT_EQ(after.c_lflag, pty.original.c_lflag);
  EXPECT_EQ(after.c_iflag, pty.original.c_iflag);
  EXPECT_EQ(after.c_cc[VMIN], pty.original.c_cc[VMIN]);
}

TEST(TerminalPty, TakeKeyNeverWaits) {
  PtyRig pty;
  TerminalScreen s(pty.slave, pty.slave);
  EXPECT_EQ(s.takeKey(), std::nullopt);
  pty.type("\033");
  EXPECT_EQ(s.takeKey(), kKeyEsc);
  EXPECT_EQ(s.takeKey(), std::nullopt);
  pty.type("\033[B\r");
  EXPECT_EQ(s.takeKey(), kKeyDown);
  EXPECT_EQ(s.takeKey(), kKeyEnter);
  EXPECT_EQ(s.takeKey(), std::nullopt);
}

// Fault caught: switching the terminal with a flush loses what was typed
// ahead, which is the keyboard buffer.
TEST(TerminalPty, KeysTypedBeforeTheScreenAreKept) {
  PtyRig pty;
  writeAll(pty.master, "\033");
  // Its echo shows the line discipline holds the key, in a line not yet
  // ended, until the screen turns the terminal raw.
  pollfd p{pty.master, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 10000), 1);
  pty.output();
  TerminalScreen s(pty.slave, pty.slave);
  EXPECT_EQ(s.waitKey(std::chrono::seconds(5)), kKeyEsc);
}

TEST(TerminalPty, QuestionsWaitForTheirKeys) {
  PtyRig pty;
  TerminalScreen s(pty.slave, pty.slave);
  pty.type("xs");
  EXPECT_TRUE(s.askYesNo("¿Cancela el programa? (S/N)", "Torvik", false));
  pty.type("\r");
  EXPECT_FALSE(s.askYesNo("¿Cancela el programa? (S/N)", "Torvik", false));
  pty.type("q\033");
  EXPECT_FALSE(s.askOkCancel("Error:", "Torvik", Icon::Exclamation));
  pty.type("z\r");
  s.messageBox("Malos:        0", "Torvik", Icon::Exclamation);
  EXPECT_EQ(s.takeKey(), std::nullopt);  // the box took its keys
  std::string out = pty.output();
  EXPECT_NE(out.find("Torvik: ¿Cancela el programa? (S/N) [s/N] S"), std::string::npos) << out;
  EXPECT_NE(out.find("[s/N] N"), std::string::npos) << out;
  EXPECT_NE(out.find("Torvik: Error: [A/c] C"), std::string::npos) << out;
  EXPECT_NE(out.find("Torvik: Malos:        0 [Aceptar]"), std::string::npos) << out;
}

TEST(TerminalPty, YesNoCancelAndPopUpWaitForTheirKeys) {
  PtyRig pty;
  TerminalScreen s(pty.slave, pty.slave);
  pty.type("xc");
  EXPECT_EQ(s.askYesNoCancel("¿Graba?", "Confirmación de usuario", Answer::No), Answer::Cancel);
  pty.type("\r");
  EXPECT_EQ(s.askYesNoCancel("¿Graba?", "Confirmación de usuario", Answer::No), Answer::No);
  pty.type("\033");
  EXPECT_EQ(s.askYesNoCancel("¿Graba?", "Confirmación de usuario", Answer::Yes), Answer::Cancel);
  pty.type("q\033[A3");
  EXPECT_EQ(s.popUpMenu({"Listar por impresora", "Exportar a un archivo", "Abrir en Microsoft Excel"}), 3);
  pty.type("\033");
  EXPECT_EQ(s.popUpMenu({"uno", "dos"}), std::nullopt);
  EXPECT_EQ(s.takeKey(), std::nullopt);  // the boxes took their keys
  std::string out = pty.output();
  EXPECT_NE(out.find("Confirmación de usuario: ¿Graba? [s/N/c] C"), std::string::npos) << out;
  EXPECT_NE(out.find("[s/N/c] N"), std::string::npos) << out;
  EXPECT_NE(out.find("[S/n/c] C"), std::string::npos) << out;
  // The terminal turns each new line into a carriage return and a new line.
  EXPECT_NE(out.find(" 3. Abrir en Microsoft Excel\r\n[1-3/Esc] 3"), std::string::npos) << out;
  EXPECT_NE(out.find(" 2. dos\r\n[1-2/Esc] \r\n"), std::string::npos) << out;
}

TEST(TerminalPty, MessageLineIsOneTransientLine) {
  PtyRig pty;
  TerminalScreen s(pty.slave, pty.slave);
  s.messageLine("uno");
  s.messageLine("dos");
  s.waitWindow("Espere");
  s.waitWindow("");
  std::string out = pty.output();
  EXPECT_EQ(out, "\r\033[Kuno\r\033[Kdos\r\033[K\033[7m Espere \033[0m\r\033[Kdos");
}

// Runs body in a child whose standard input and output are the given
// descriptors; gives the child's wait status.
int inChild(int in, int out, const std::function<void()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in, 0);
    dup2(out, 1);
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// Fault caught: a program that ends without running destructors (exit) or
// by a signal leaves the user's terminal without echo.
TEST(TerminalPty, TerminalRestoredAtExitAndOnSignal) {
  {
    PtyRig pty;
    int st = inChild(pty.slave, pty.slave, [] {
      new TerminalScreen();  // never destroyed
      std::exit(3);
    });
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 3);
    EXPECT_EQ(pty.now().c_lflag, pty.original.c_lflag);
  }
  {
    PtyRig pty;
    int st = inChild(pty.slave, pty.slave, [] {
      new TerminalScreen();
      raise(SIGTERM);
      _exit(0);
    });
    ASSERT_TRUE(WIFSIGNALED(st));
    EXPECT_EQ(WTERMSIG(st), SIGTERM);
    EXPECT_EQ(pty.now().c_lflag, pty.original.c_lflag);
  }
}

// The run's own standard input: a script's keys, /dev/null, or none at all.
TEST(TerminalStdin, DefaultScreenReadsStandardInput) {
  int out = open("/dev/null", O_WRONLY);
  {
    PipeRig rig;
    rig.type("x\033S");
    rig.closeInput();
    int st = inChild(rig.in[0], out, [] {
      TerminalScreen s;
      bool cancel = false;
      escCheck(s, "¿Cancela el programa? (S/N)", "", cancel);  // takes x
      if (cancel) _exit(10);
      escCheck(s, "¿Cancela el programa? (S/N)", "", cancel);  // Esc, then S
      _exit(cancel ? 0 : 11);
    });
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
  }
  int devnull = open("/dev/null", O_RDONLY);
  for (int in : {devnull, -1}) {
    SCOPED_TRACE(in < 0 ? "stdin closed" : "stdin /dev/null");
    int st = inChild(in < 0 ? out : in, out, [in] {
      if (in < 0) close(0);
      TerminalScreen s;
      if (s.takeKey()) _exit(20);
      if (s.askYesNo("¿?", "", false)) _exit(21);
      if (!s.askOkCancel("¿?", "", Icon::None)) _exit(22);
      _exit(0);
    });
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
  }
  close(devnull);
  close(out);
}

}  // namespace
}  // namespace quelvo::ui

namespace quelvo::ui {
namespace {

TEST(TerminalKeys, PushedKeysComeAfterTheTypedOnes) {
  PipeRig rig;
  TerminalScreen s(rig.in[0], rig.out[1]);
  rig.type("ab");
  s.pushKeys({'x', kKeyEnter});
  rig.type("c");
  // Fault caught: pushed keys dropped, or read before keys typed earlier.
  EXPECT_EQ(allKeys(s), (std::vector<int>{'a', 'b', 'x', kKeyEnter, 'c'}));
}

TEST(TerminalKeys, TimersFireWhileTheProgramWaitsForKeys) {
  PtyRig pty;
  TerminalScreen s(pty.slave, pty.slave);
  auto t = s.timer();
  int fired = 0;
  t->onTimer = [&] {
    ++fired;
    t->setInterval(0);
    s.pushKeys({'q'});
  };
  t->setInterval(30);
  // A wait far longer than the timer ends early with the key it typed.
  EXPECT_EQ(s.waitKey(std::chrono::seconds(20)), 'q');
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(s.waitKey(std::chrono::milliseconds(100)), std::nullopt);
  EXPECT_EQ(fired, 1);

  // Stopped before it is due, it types nothing.
  t->setInterval(30);
  t->setInterval(0);
  EXPECT_EQ(s.waitKey(std::chrono::milliseconds(150)), std::nullopt);
  EXPECT_EQ(fired, 1);

  // A timer that outlives its screen is harmless.
  auto late = std::make_unique<TerminalScreen>(pty.slave, pty.slave);
  auto orphan = late->timer();
  late.reset();
  orphan->setInterval(10);
  EXPECT_EQ(orphan->interval(), 10);
}

// A runtime error that a timer's event raises goes to the error handler in
// force, and the wait goes on to the key that comes after it.
TEST(TerminalKeys, ATimersErrorReachesTheErrorHandlerAndTheWaitGoesOn) {
  PipeRig rig;
  TerminalScreen s(rig.in[0], rig.out[1]);
  std::vector<std::string> seen;
  s.eventErrorHandler = [&](const RuntimeError& e) {
    seen.push_back(e.what());
    return true;
  };
  auto t = s.timer();
  auto typist = s.timer();
  t->onTimer = [&] {
    t->setInterval(0);
    typist->setInterval(20);
    throw RuntimeError(kErrWrite, "Error writing to file.");
  };
  typist->onTimer = [&] {
    typist->setInterval(0);
    s.pushKeys({'z'});
  };
  t->setInterval(20);
  EXPECT_EQ(s.waitKey(std::chrono::seconds(20)), 'z');
  EXPECT_EQ(seen, std::vector<std::string>{"Error writing to file."});
}

TEST(TerminalKeys, TimersFireOnClosedInputToo) {
  PipeRig rig;
  rig.closeInput();
  TerminalScreen s(rig.in[0], rig.out[1]);
  auto t = s.timer();
  t->onTimer = [&] {
    t->setInterval(0);
    s.pushKeys({'z'});
  };
  t->setInterval(20);
  EXPECT_EQ(s.waitKey(std::chrono::seconds(20)), 'z');
}

TEST(TerminalKeys, TextSurfaceAndMessageStrip) {
  PipeRig rig;
  TerminalScreen s(rig.in[0], rig.out[1]);
  s.writeOutput("indexando emp");
  s.setScreenOutput(false);
  EXPECT_FALSE(s.screenOutput());
  s.writeOutput("oculto");
  s.setScreenOutput(true);
  s.writeOutput("uno\ndos\n");
  s.clearOutput();  // nothing to clear on a pipe
  s.showMessageStrip(false);
  EXPECT_FALSE(s.messageStripShown());
  s.messageLine("guardado");
  s.showMessageStrip(true);
  EXPECT_EQ(rig.output(), "indexando emp\nuno\ndos\nguardado\n");
}

TEST(TerminalKeys, ClearingTheSurfaceClearsTheTerminal) {
  PtyRig pty;
  TerminalScreen s(pty.slave, pty.slave);
  s.writeOutput("x");
  s.clearOutput();
  EXPECT_EQ(pty.output(), "x\r\n\033[H\033[2J");
}

}  // namespace
}  // namespace quelvo::ui
