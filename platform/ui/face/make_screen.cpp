#include "platform/ui/face/make_screen.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/base/text.h"
#include "platform/runtime/run_context.h"
#include "platform/ui/headless_forms.h"
#include "platform/ui/terminal_screen.h"
#ifdef QUELVO_UI_HAVE_QT
#include "platform/controls/qt/qt_controls.h"
#include "platform/ui/qt/qt_forms.h"
#include "platform/ui/qt/qt_screen.h"
#endif

namespace quelvo::ui {
namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

bool isSocket(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool x11Available(const DisplayEnv& e) {
  const std::string& d = e.display;
  auto colon = d.rfind(':');
  if (colon == std::string::npos) return false;
  std::string host = d.substr(0, colon);
  std::string rest = d.substr(colon + 1);
  std::string number = rest.substr(0, rest.find('.'));
  if (number.empty()) return false;
  for (char c : number)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  // A path form (launchd-style "/path/to/socket:0") names the socket itself.
  if (!host.empty() && host[0] == '/') return isSocket(host);
  if (!host.empty() && host != "unix") return true;
  return isSocket(e.x11SocketDir / ("X" + number));
}

bool waylandAvailable(const DisplayEnv& e) {
  if (e.waylandDisplay.empty()) return false;
  std::filesystem::path p = e.waylandDisplay;
  if (p.is_relative()) {
    if (e.runtimeDir.empty()) return false;
    p = std::filesystem::path(e.runtimeDir) / p;
  }
  return isSocket(p);
}

}  // namespace

DisplayEnv DisplayEnv::fromProcess() {
  DisplayEnv e;
  e.display = env("DISPLAY");
  e.waylandDisplay = env("WAYLAND_DISPLAY");
  e.runtimeDir = env("XDG_RUNTIME_DIR");
  return e;
}

bool displayAvailable(const DisplayEnv& env) { return x11Available(env) || waylandAvailable(env); }

Face chooseFace(std::string_view setting, const DisplayEnv& env, bool* unknown) {
  std::string s = text::lower(setting);
  if (unknown) *unknown = false;
  if (s == "terminal") return Face::Terminal;
  if (s == "qt") return Face::Qt;
  if (!s.empty() && unknown) *unknown = true;
  return displayAvailable(env) ? Face::Qt : Face::Terminal;
}

bool qtFaceBuilt() {
#ifdef QUELVO_UI_HAVE_QT
  return true;
#else
  return false;
#endif
}

RunFaces makeFaces(const Config& config) {
  RunFaces f;
  f.screen = makeScreen(config);
#ifdef QUELVO_UI_HAVE_QT
  if (auto* qt = dynamic_cast<QtScreen*>(f.screen.get())) {
    // The controls' events go through the screen's guard, as the forms' do.
    f.controls =
        std::make_unique<controls::QtFactory>([qt](const std::function<void()>& hook) { return qt->guard(hook); });
    f.forms = std::make_unique<QtForms>(*qt);
    return f;
  }
#endif
  if (auto* t = dynamic_cast<TerminalScreen*>(f.screen.get())) f.controls = std::make_unique<TerminalControls>(*t);
  f.forms = std::make_unique<HeadlessForms>(*f.screen);
  return f;
}

void RunFaces::install(RunContext& ctx) {
  if (controls) ctx.slot<controls::ControlsSlot>().factory = controls.get();
  if (forms) ctx.slot<FormsSlot>().face = forms.get();
}

std::unique_ptr<Screen> makeScreen(const Config& config) {
  std::string setting = config.get("ui", "");
  bool unknown = false;
  Face face = chooseFace(setting, DisplayEnv::fromProcess(), &unknown);
  if (unknown)
    std::fprintf(stderr, "quelvo: setting ui=%s is neither terminal nor qt; choosing by the display\n",
                 setting.c_str());
#ifdef QUELVO_UI_HAVE_QT
  if (face == Face::Qt) return std::make_unique<QtScreen>();
#else
  if (face == Face::Qt && text::lower(setting) == "qt")
    std::fprintf(stderr, "quelvo: this build has no Qt face; using the terminal\n");
#endif
  return std::make_unique<TerminalScreen>();
}

}  // namespace quelvo::ui
