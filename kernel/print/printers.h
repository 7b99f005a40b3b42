#pragma once
// Where printer output goes: the default printer, a printer's port, or the
// spool file of a printer that sits on a port, which is sent to that port
// when the printing is finished.
//
//   xPrint(ctx, "Caja");   // output of the printer "Caja" collects in its spool file
//   lpr(ctx, ticket);
//   xPrint(ctx, "");       // the spool file goes to the printer's port and is deleted
//
// The spool file of a port name ("LPT1:") is "c:\windows\temp\my" + the
// name before its ":" + ".txt" (myLPT1.txt), and the port read back from it
// is that name (LPT1, which addresses the same port). On CUPS a printer's
// port is its device URI, so every installed printer sits on a port; a URI
// is written whole into the file's name, its characters other than letters,
// digits, '.', '-' and '_' as %XX, so that it reads back exactly and never
// gives the name of a port name's file (which holds no '%').

#include <string>
#include <string_view>

#include "platform/runtime/run_context.h"

namespace quelvo {

inline constexpr std::string_view kSpoolPrefix = "c:\\windows\\temp\\my";

struct PrinterRouting {
  // The program's path of the current destination; "" for the default
  // printer; a printer's name while queued.
  std::string destination;
  // Output for a printer chosen by name is held until the routing changes,
  // then sent as one job.
  bool queued = false;
  std::string held;
};

// The current printer-output destination ("" for the default printer).
std::string printerDestination(RunContext& ctx);

// Writes to the current destination: the default printer takes the bytes
// as one raw job, a file or port takes them at its end. A destination that
// cannot take them raises "Printer is not ready" (125).
void printerOutput(RunContext& ctx, std::string_view bytes);

// The spool file of a port, and the port read back from a spool file's name.
std::string spoolFileOf(std::string_view port);
std::string portOfSpoolFile(std::string_view file);

// With a name (blanks at both ends aside): routes printer output to the
// installed printer of that name (case-blind), through its spool file when
// its port holds ":", else to the port itself; to the default printer when
// none bears the name. With an empty name: routes output back to the default
// printer and sends a spool file that was being written to its port, then
// deletes it; errors of that sending and deleting are ignored.
void xPrint(RunContext& ctx, std::string_view name);

// Prints a line end and the text on a printer the user picks from the
// installed ones; nothing when the user picks none. A printer that refuses
// the output raises "Printer is not ready" (125).
void xxprint(RunContext& ctx, std::string_view text);

}  // namespace quelvo
