#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "kernel/rtf2pdf.h"
#include "kernel/value.h"
#include "platform/runtime/run_context.h"
#include "platform/shell/shell.h"
#include "platform/ui/scripted_screen.h"

extern char** environ;
namespace fs = std::filesystem;
using namespace quelvo;

namespace {
// A CUPS server of the test's own, whose one printer is an AppSocket
// (port 9100 style) queue that sends jobs to a socket the test listens on.
class PrivateCups {
 public:
  fs::path dir;
  pid_t pid = -1;
  int listener = -1;
  int port = 0;

  bool start(std::string* why) {
    dir = fs::path("/tmp") / ("qlpr-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    for (const char* d : {"spool", "tmp", "cache", "state", "log", "root", "home"}) fs::create_directories(dir / d);
    std::ofstream(dir / "cupsd.conf") << "Listen " << (dir / "cups.sock").string() << "\n"
                                      << "LogLevel warn\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                                      << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                      << "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    std::ofstream(dir / "cups-files.conf") << "ServerRoot " << (dir / "root").string() << "\nRequestRoot "
                                           << (dir / "spool").string() << "\nTempDir " << (dir / "tmp").string()
                                           << "\nCacheDir " << (dir / "cache").string() << "\nStateDir "
                                           << (dir / "state").string() << "\nErrorLog " << (dir / "log/error_log").string()
                                           << "\nAccessLog " << (dir / "log/access_log").string()
                                           << "\nPageLog " << (dir / "log/page_log").string() << "\n";
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      *why = "cannot listen";
      return false;
    }
    port = ntohs(a.sin_port);
    std::vector<std::string> args = {"cupsd", "-f", "-c", (dir / "cupsd.conf").string(), "-s",
                                     (dir / "cups-files.conf").string()};
    std::vector<char*> argv;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid, "cupsd", nullptr, nullptr, argv.data(), environ) != 0) {
      *why = "cupsd did not start";
      return false;
    }
    for (int i = 0; i < 200 && !fs::exists(dir / "cups.sock"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!fs::exists(dir / "cups.sock")) {
      *why = "cupsd made no socket";
      return false;
    }
    setenv("CUPS_SERVER", (dir / "cups.sock").c_str(), 1);
    setenv("HOME", (dir / "home").c_str(), 1);
    unsetenv("PRINTER");
    unsetenv("LPDEST");
    auto& sh = shell::Shell::standard();
    if (sh.runAndWait({"lpadmin", "-p", "quelvo", "-E", "-v", "socket://127.0.0.1:" + std::to_string(port), "-m", "raw"}) != 0 ||
        sh.runAndWait({"lpadmin", "-d", "quelvo"}) != 0) {
      *why = "lpadmin failed";
      return false;
    }
    return true;
  }

  // What the printer received for one job.
  std::string received() {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, 60000) != 1) return "<no connection>";
    const int c = accept(listener, nullptr, nullptr);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(c, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    close(c);
    return out;
  }

  ~PrivateCups() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    if (listener >= 0) close(listener);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

bool haveCups() { return std::system("command -v cupsd >/dev/null 2>&1 && command -v lpadmin >/dev/null 2>&1") == 0; }
}  // namespace

TEST(Lpr, SendsTheTextRawToTheCurrentPrinter) {
  if (!haveCups() || geteuid() != 0) GTEST_SKIP() << "needs cupsd and lpadmin, run as root";
  PrivateCups cups;
  std::string why;
  ASSERT_TRUE(cups.start(&why)) << why;
  ui::ScriptedScreen screen;
  RunContext ctx(screen, Config(), cups.dir);
  // Printer control codes and bytes of the DOS code page pass untouched.
  const std::string text = std::string("\x1b@RECIBO N\xa7 12\r\nun mill\xa2n\x0c", 27);
  lpr(ctx, text);
  EXPECT_EQ(cups.received(), text);
}

TEST(Lpr, NoPrinterIsThePrinterNotReadyError) {
  setenv("CUPS_SERVER", "/tmp/quelvo-no-such-cups.sock", 1);
  ui::ScriptedScreen screen;
  RunContext ctx(screen, Config(), fs::temp_directory_path());
  try {
    lpr(ctx, "x");
    FAIL() << "printed without a printer";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), 125);
  }
}
