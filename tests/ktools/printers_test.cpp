#include "kernel/printers.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "kernel/rtf2pdf.h"
#include "platform/print/printers.h"
#include "platform/shell/shell.h"
#include "platform/ui/scripted_screen.h"

extern char** environ;
namespace fs = std::filesystem;
using namespace quelvo;

namespace {
// A socket that stands for a printer's port: it takes one job's bytes per
// connection.
struct PortListener {
  int fd = -1;
  int port = 0;
  PortListener() {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd, 4) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port = ntohs(a.sin_port);
  }
  ~PortListener() {
    if (fd >= 0) close(fd);
  }
  std::string uri() const { return "socket://127.0.0.1:" + std::to_string(port); }
  // What one job brought; a minute without one is a failure, not a wait.
  std::string received() {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 60000) != 1) return "<no job>";
    const int c = accept(fd, nullptr, nullptr);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(c, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    close(c);
    return out;
  }
};

// A CUPS server of the test's own with a raw queue per name, each on a
// listener of its own; the first is the default printer.
class PrivateCups {
 public:
  fs::path dir;
  pid_t pid = -1;
  std::map<std::string, PortListener> ports;

  bool start(const std::vector<std::string>& names, std::string* why) {
    dir = fs::path("/tmp") / ("qktools-" + std::to_string(::getpid()) + "-" +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    for (const char* d : {"spool", "tmp", "cache", "state", "log", "root", "home", "work/c/windows/temp"})
      fs::create_directories(dir / d);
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
    for (const auto& n : names) {
      auto& l = ports[n];
      if (l.port == 0 || sh.runAndWait({"lpadmin", "-p", n, "-E", "-v", l.uri(), "-m", "raw"}) != 0) {
        *why = "lpadmin failed for " + n;
        return false;
      }
    }
    if (sh.runAndWait({"lpadmin", "-d", names.front()}) != 0) {
      *why = "lpadmin -d failed";
      return false;
    }
    return true;
  }

  fs::path work() const { return dir / "work"; }

  ~PrivateCups() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

bool haveCups() { return std::system("command -v cupsd >/dev/null 2>&1 && command -v lpadmin >/dev/null 2>&1") == 0; }

#define NEEDS_CUPS() \
  if (!haveCups() || geteuid() != 0) GTEST_SKIP() << "needs cupsd and lpadmin, run as root"
}  // namespace

TEST(SpoolFile, NamesThePortSoThatItCanBeReadBack) {
  struct Case {
    std::string port, file;
  } cases[] = {
      {"socket://127.0.0.1:9100", "c:\\windows\\temp\\mysocket%3A%2F%2F127.0.0.1%3A9100.txt"},
      {"LPT1:", "c:\\windows\\temp\\myLPT1%3A.txt"},
      {"usb://EPSON/TM-T20?serial=X%201", "c:\\windows\\temp\\myusb%3A%2F%2FEPSON%2FTM-T20%3Fserial%3DX%25201.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(spoolFileOf(c.port), c.file);
    EXPECT_EQ(portOfSpoolFile(c.file), c.port);
  }
}

TEST(Printers, ListsTheInstalledPrintersWithTheirPorts) {
  NEEDS_CUPS();
  PrivateCups cups;
  std::string why;
  ASSERT_TRUE(cups.start({"Caja", "Deposito"}, &why)) << why;
  std::map<std::string, std::string> got;
  for (const auto& p : print::Printers::standard().installed()) got[p.name] = p.port;
  EXPECT_EQ(got, (std::map<std::string, std::string>{{"Caja", cups.ports["Caja"].uri()},
                                                     {"Deposito", cups.ports["Deposito"].uri()}}));
}

TEST(XPrint, PortPrinterSpoolsUntilFinishedThenGoesToItsPort) {
  NEEDS_CUPS();
  PrivateCups cups;
  std::string why;
  ASSERT_TRUE(cups.start({"Caja", "Deposito"}, &why)) << why;
  ui::ScriptedScreen screen;
  RunContext ctx(screen, Config(), cups.work());
  // Another letter case and blanks around the name still find the printer;
  // the second printer, not the default, takes the spool.
  xPrint(ctx, "  dePOSito ");
  const std::string spool = spoolFileOf(cups.ports["Deposito"].uri());
  EXPECT_EQ(printerDestination(ctx), spool);
  lpr(ctx, "REMITO 1\r\n");
  lpr(ctx, std::string("\x1b@un mill\xa2n\f", 11));
  const fs::path file = ctx.paths().resolve(spool);
  {
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("REMITO 1\r\n\x1b@un mill\xa2n\f", 21));
  }
  ctx.settings.confirmOverwrite = true;
  xPrint(ctx, "");
  EXPECT_EQ(printerDestination(ctx), "");
  EXPECT_EQ(cups.ports["Deposito"].received(), std::string("REMITO 1\r\n\x1b@un mill\xa2n\f", 21));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(ctx.settings.confirmOverwrite);
  // Routed again, the spool starts empty.
  xPrint(ctx, "Caja");
  lpr(ctx, "B");
  xPrint(ctx, "");
  EXPECT_EQ(cups.ports["Caja"].received(), "B");
}

TEST(XPrint, UnknownNameAndFinishingOnTheDefaultPrintOnTheDefault) {
  NEEDS_CUPS();
  PrivateCups cups;
  std::string why;
  ASSERT_TRUE(cups.start({"Caja", "Deposito"}, &why)) << why;
  ui::ScriptedScreen screen;
  RunContext ctx(screen, Config(), cups.work());
  xPrint(ctx, "Deposito");
  xPrint(ctx, "No existe");  // back to the default printer, and the spool is dropped from the routing
  EXPECT_EQ(printerDestination(ctx), "");
  lpr(ctx, "al defecto");
  EXPECT_EQ(cups.ports["Caja"].received(), "al defecto");
  xPrint(ctx, "");  // nothing to send
  EXPECT_EQ(printerDestination(ctx), "");
  lpr(ctx, "otra vez");
  EXPECT_EQ(cups.ports["Caja"].received(), "otra vez");
}

TEST(XXPrint, PrintsALineEndAndTheTextOnThePrinterPicked) {
  NEEDS_CUPS();
  PrivateCups cups;
  std::string why;
  ASSERT_TRUE(cups.start({"Caja", "Deposito"}, &why)) << why;
  ui::ScriptedScreen screen;
  RunContext ctx(screen, Config(), cups.work());
  std::vector<std::string> names;
  for (const auto& p : print::Printers::standard().installed()) names.push_back(p.name);
  const int deposito = static_cast<int>(std::find(names.begin(), names.end(), "Deposito") - names.begin()) + 1;
  screen.menuChoices = {deposito, std::nullopt};
  xxprint(ctx, "Recibo 12");
  EXPECT_EQ(cups.ports["Deposito"].received(), "\r\nRecibo 12");
  EXPECT_EQ(printerDestination(ctx), "");
  EXPECT_EQ(ctx.output, OutputDevice::Screen);
  // No printer picked: nothing is printed anywhere, so the default printer's
  // next job is the next text sent to it.
  xxprint(ctx, "no va");
  lpr(ctx, "sigue");
  EXPECT_EQ(cups.ports["Caja"].received(), "sigue");
}
