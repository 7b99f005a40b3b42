// The quelvo executable: the settings (quelvo.conf in the working folder and
// the environment), a screen, the statement layer on unixODBC, then the
// main procedure. Exit status: 0 after a normal end, 1 after a fatal
// database error (nothing committed), 2 when the user ended the run through
// the error handler, 3 when a settings file (quelvo.conf, the saved
// variables of KW_vorad.DAT) cannot be used, 4 on an error that nothing
// handled, 5 when the repair list is there but could not be
// read or is empty (nothing done).

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "data003/gridmenu/gridmenu.h"
#include "einvoice/xcrypto5/pki.h"
#include "platform/mail/face/make_profile_dialog.h"
#include "platform/mail/mail_slot.h"
#include "platform/odbc/unixodbc_layer.h"
#include "platform/runtime/config.h"
#include "platform/runtime/run_context.h"
#include "platform/runtime/run_ended.h"
#include "platform/runtime/runtime_error.h"
#include "platform/runtime/settings_file.h"
#include "platform/ui/face/make_screen.h"
#include "repair/aquelvo.h"
#include "repair/error_handler.h"
#include "repair/repair_loop.h"

int main() {
  using namespace quelvo;
  std::error_code ec;
  std::filesystem::path workdir = std::filesystem::current_path(ec);
  if (ec) {
    std::fprintf(stderr, "quelvo: no working folder: %s\n", ec.message().c_str());
    return kExitSettingsUnusable;
  }
  Config config;
  // Anything of that name is read or refused: only a name that is not
  // there at all means no settings file.
  if (auto file = workdir / "quelvo.conf";
      std::filesystem::symlink_status(file, ec).type() != std::filesystem::file_type::not_found) {
    std::string error;
    if (!config.loadFile(file.string(), &error)) {
      std::fprintf(stderr, "quelvo: %s\n", error.c_str());
      return kExitSettingsUnusable;
    }
  }
  ui::RunFaces faces = ui::makeFaces(config);
  // The mail client's profile dialog goes with the screen's face; it must
  // outlive the run's mail clients.
  auto mailDialog = mail::makeProfileDialog(*faces.screen);
  RunContext ctx(*faces.screen, config, workdir);
  faces.install(ctx);
  ctx.slot<mail::MailSlot>().dialog = mailDialog.get();
  // The menu modules that the runtime would find in the program's folders.
  registerGridMenu(ctx);
  odbc::UnixOdbcLayer layer;
  ctx.setDb(layer);

  // Each library's area fills its entry as it comes to need start-up work.
  StartupLibraries libraries;
  libraries.decpki = decpki;
  RepairLoop loop = repairLoop;

  constexpr int kExitListUnreadable = 5;
  try {
    aquelvo(ctx, libraries, loop);
    if (ctx.slot<RepairListOutcome>().unreadable) return kExitListUnreadable;
  } catch (const RunEnded& e) {
    // A fatal database result (its box shown, the statement layer shut down
    // without a commit), the error handler or the main window's shutdown hook.
    return e.status();
  } catch (const RuntimeError& e) {
    std::fprintf(stderr, "quelvo: error %d: %s\n", e.number(), e.what());
    return 4;
  } catch (const std::exception& e) {
    // Not part of the error contract: a fault of the program itself.
    std::fprintf(stderr, "quelvo: %s\n", e.what());
    return 4;
  }
  return 0;
}
