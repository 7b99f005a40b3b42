#pragma once
// The program's main procedure: start-up (run settings, libraries, the
// connection, the error handler, the main window), the repair loop, the
// exit routine.

#include <filesystem>
#include <functional>
#include <string>

#include "platform/runtime/run_context.h"
#include "repair/frame/frame.h"

namespace quelvo {

// What opening each library of the start-up lists does for the run. Each
// library's own area fills its entry where the program is wired (app/); an
// empty entry means the library needs nothing done to be open.
struct StartupLibraries {
  using Open = std::function<void(RunContext&)>;
  // openLibraries, in this order.
  Open officeFileShell;  // office automation, file dialog and shell procedures and functions
  Open xcrypto5;
  Open xsdtclasses;
  Open decpki;  // binds the PKI toolkit
  Open xqr;
  // Once the main window is ready, in this order.
  Open qox;
  Open imagegallery;
  Open xkernel;
  Open xqox;
  Open xqoxmod;
};

// The repair loop; it runs in the main procedure's frame.
using RepairLoop = std::function<void(Frame& main)>;

// Runs start-up, the repair loop (when there is one) and the exit routine.
// The run ends early only by RunEnded: FatalDbError on a fatal database
// result, the error handler or shutdown hook, or a saved-variables file
// that cannot be used (its box shown, kExitSettingsUnusable); a runtime
// error that no handler took goes up as RuntimeError.
void aquelvo(RunContext& ctx, const StartupLibraries& libs, const RepairLoop& repairLoop);

// The start-up include list.
void openLibraries(RunContext& ctx, const StartupLibraries& libs);

// Points of the screen font for a screen width in pixels: 13 above 1000,
// 11 above 700, else 8.
int fontPoints(int screenWidth);

// Restores run-wide variables from a saved-variables file: one "name=value"
// a line; names are trimmed and taken without regard to case, values are
// trimmed; blank lines and lines starting with '#' or ';' are skipped, as is
// a line without '='; a UTF-8 byte-order mark at the start is dropped. A
// name already set takes the file's value. False, with *error naming the
// file and why and nothing restored, when it cannot be used: not readable,
// or not a regular file (readSettingsFile). Start-up then shows that in a
// box and ends the run with kExitSettingsUnusable; a file that is not there
// at all is passed over.
bool restoreVariables(RunContext& ctx, const std::filesystem::path& file, std::string* error = nullptr);

}  // namespace quelvo
