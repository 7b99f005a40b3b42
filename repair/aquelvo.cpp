#include "repair/aquelvo.h"

#include <string>
#include <vector>

#include "kernel/forms/screenforms.h"
#include "platform/base/text.h"
#include "platform/runtime/settings_file.h"
#include "platform/ui/screen.h"
#include "repair/connection.h"
#include "repair/error_handler.h"

namespace quelvo {
namespace {

constexpr int kExitByShutdownHook = 0;

void open(const StartupLibraries::Open& lib, RunContext& ctx) {
  if (lib) lib(ctx);
}

bool isFile(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

// Anything of that name, a link that leads nowhere included.
bool isThere(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::symlink_status(p, ec).type() != std::filesystem::file_type::not_found;
}

}  // namespace

int fontPoints(int w) { return w > 1000 ? 13 : w > 700 ? 11 : 8; }

void openLibraries(RunContext& ctx, const StartupLibraries& libs) {
  open(libs.officeFileShell, ctx);
  open(libs.xcrypto5, ctx);
  open(libs.xsdtclasses, ctx);
  open(libs.decpki, ctx);
  open(libs.xqr, ctx);
}

bool restoreVariables(RunContext& ctx, const std::filesystem::path& file, std::string* error) {
  std::vector<std::string> lines;
  if (!readSettingsFile(file, "saved-variables file", false, lines, error)) return false;
  for (const std::string& line : lines) {
    std::string t = text::trim(line);
    if (t.empty() || t[0] == '#' || t[0] == ';') continue;
    auto eq = t.find('=');
    if (eq == std::string::npos) continue;
    std::string name = text::lower(text::trim(t.substr(0, eq)));
    if (name.empty()) continue;
    ctx.variables[name] = text::trim(t.substr(eq + 1));
  }
  return true;
}

void aquelvo(RunContext& ctx, const StartupLibraries& libs, const RepairLoop& repairLoop) {
  Frame f(ctx);
  auto& screen = ctx.screen();
  if (f.isEntry()) {
    // Closing the main window closes every form and quits; a form's exit
    // command quits the same way.
    screen.setShutdownHook([&ctx] {
      releaseAllForms(ctx);
      throw RunEnded("main window closed", kExitByShutdownHook);
    });
    ctx.slot<ScreenForms>().quit = [&ctx] {
      releaseAllForms(ctx);
      throw RunEnded("the program was quit", kExitByShutdownHook);
    };
    openLibraries(ctx, libs);
    ctx.dateFormName = "BRITISH";
    ctx.output = OutputDevice::Screen;
    ctx.msglanguage = "spa";
    ctx.dbs.dbconnected = false;
    f.dberror = 0;
    connectOnce(ctx);
    ctx.dbs.errorHook.clear();
    ctx.dbs.lastErrorNumber = 0;
    ctx.dbs.lastErrorText.clear();
    ctx.dbs.dbretry = 0;
    ctx.windowTitle = "Torvik";
    ctx.programName = "AQUELVO";
    ctx.settings.fieldBorders = false;
    if (ctx.settings.point != '.') {
      ctx.settings.point = '.';
      ctx.settings.separator = ',';
    }
    f.usercancel = false;
    screen.setFont("MS Sans serif", fontPoints(screen.screenWidth()));
    screen.setTitle(ctx.windowTitle);
    if (auto saved = ctx.paths().resolve("KW_vorad.DAT"); isThere(saved)) {
      std::string why;
      if (!restoreVariables(ctx, saved, &why)) {
        screen.messageBox(why, screen.activeTitle(), ui::Icon::Exclamation);
        throw RunEnded(why, kExitSettingsUnusable);
      }
    }
    installErrorHandler(ctx);
    if (auto help = ctx.paths().resolve("APPHLP.CHM"); isFile(help)) ctx.helpFile = help.string();
    applyRunSettings(ctx.settings);
  }
  screen.maximise();
  screen.setBackground(ctx.paths().resolve("qoxlogo8.gif").string());
  open(libs.qox, ctx);
  open(libs.imagegallery, ctx);
  open(libs.xkernel, ctx);
  open(libs.xqox, ctx);
  open(libs.xqoxmod, ctx);
  // The repair loop begins with its check that the repair list exists.
  if (repairLoop) repairLoop(f);
  f.exitRoutine();
}

}  // namespace quelvo
