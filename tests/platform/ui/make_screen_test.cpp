#include "platform/ui/face/make_screen.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/ui/terminal_screen.h"

namespace quelvo::ui {
namespace {

namespace fs = std::filesystem;

// A folder with listening-style socket files, as display servers leave them.
struct SocketDir {
  fs::path dir;
  SocketDir() {
    dir = fs::temp_directory_path() / ("quelvo-ui-face-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~SocketDir() { fs::remove_all(dir); }
  void socketAt(const fs::path& p) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", p.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    close(fd);
  }
};

TEST(FaceChoice, Cases) {
  SocketDir sd;
  sd.socketAt(sd.dir / "X7");
  sd.socketAt(sd.dir / "wayland-1");
  std::ofstream(sd.dir / "X8") << "not a socket";

  struct Case {
    const char* name;
    const char* setting;
    const char* display;
    const char* wayland;
    bool runtimeDir;
    Face face;
    bool unknown;
  } cases[] = {
      {"no display", "", "", "", true, Face::Terminal, false},
      {"local X server there", "", ":7", "", true, Face::Qt, false},
      {"local X server with screen number", "", ":7.0", "", true, Face::Qt, false},
      {"unix host form", "", "unix:7", "", true, Face::Qt, false},
      // Fault caught: a stale DISPLAY would start a Qt face that cannot open.
      {"local X server gone", "", ":9", "", true, Face::Terminal, false},
      {"not a socket", "", ":8", "", true, Face::Terminal, false},
      {"remote X server", "", "host.example:10.0", "", true, Face::Qt, false},
      {"malformed DISPLAY", "", "seven", "", true, Face::Terminal, false},
      {"Wayland socket there", "", "", "wayland-1", true, Face::Qt, false},
      {"Wayland socket gone", "", "", "wayland-2", true, Face::Terminal, false},
      {"Wayland without runtime folder", "", "", "wayland-1", false, Face::Terminal, false},
      {"forced terminal", "terminal", ":7", "", true, Face::Terminal, false},
      {"forced Qt, any case", "Qt", "", "", true, Face::Qt, false},
      {"unknown setting goes by display", "gtk", ":7", "", true, Face::Qt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DisplayEnv e;
    e.display = c.display;
    e.waylandDisplay = c.wayland;
    e.runtimeDir = c.runtimeDir ? sd.dir.string() : "";
    e.x11SocketDir = sd.dir;
    bool unknown = false;
    EXPECT_EQ(chooseFace(c.setting, e, &unknown), c.face);
    EXPECT_EQ(unknown, c.unknown);
  }
}

TEST(FaceChoice, SettingTerminalMakesTerminalScreen) {
  Config config;
  config.set("ui", "terminal");
  auto screen = makeScreen(config);
  EXPECT_NE(dynamic_cast<TerminalScreen*>(screen.get()), nullptr);
}

}  // namespace
}  // namespace quelvo::ui
