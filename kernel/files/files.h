#pragma once
// Files and facts about the running program: renaming to a backup, copying,
// opening with the desktop, running programs, the program's name, version
// and file date, directory listings into array objects, the locale's
// monetary separators and the report output's document name. Paths are the
// program's own texts, resolved through the run's path map.

#include <memory>
#include <string>
#include <string_view>

#include "core/value.h"
#include "data003/array.h"

namespace quelvo {

class RunContext;

// Renames the file to the same name with its extension (the part after the
// last point of the file name; none: appended) replaced by ".bak". An
// existing ".bak" is never overwritten: the file then stays as it is and the
// result is 0. 1 when the file was renamed and the ".bak" exists.
int xrename(RunContext& ctx, std::string_view path);

// Copies the file, replacing an existing target; 0 on success, 1 on failure.
int copyfile(RunContext& ctx, std::string_view source, std::string_view target);

// When the file exists, has the desktop open it with its associated program
// and gives 1; otherwise 0.
int xShellOpen(RunContext& ctx, std::string_view file);

// Runs the command line (split into a program and its arguments, never
// given to a shell) and waits until it ends; its exit code, -1 when it could
// not be started. A program named by a Windows path is resolved.
int xrun(RunContext& ctx, std::string_view commandLine);

// The running program's file name without folder and extension, lower case:
// programNameOf the program file's path.
std::string getprogramname();
// The file name of a path (after its last slash or backslash) without its own
// extension (from its last point), in lower case; a point in a folder's name
// is kept out: "/opt/rel.2024/Quelvo.bin" gives "quelvo".
std::string programNameOf(std::string_view path);
// The program file's product version: "" here, where program files carry no
// version resource.
std::string xGetVersion();
// The program file's date of last change in the run's date form, a blank
// and its time "hh:mm:ss"; "" when the file is not found.
std::string xGetExeDate(RunContext& ctx);

// A new 1-by-5 array whose row 1 holds the program file's directory row:
// name in capitals, size, date, time "hh:mm:ss", attribute letters.
std::shared_ptr<array> xdir(RunContext& ctx);
// One row per file matching the pattern ("*" and "?", without regard to
// case) in rows 1..n of the array, sorted by name, columns 1 to 4 as in
// xdir; n, 0 when none (the array is then unchanged).
int xadir(RunContext& ctx, std::string_view pattern, array& rows);

// The monetary decimal and thousands separators of the system's default
// locale; "," and "." where it gives none.
void regionalSettings(std::string& decimal, std::string& thousands);
// The same for a named locale (the system's default is read from
// /etc/default/locale, else the environment's).
void regionalSettings(const std::string& locale, std::string& decimal, std::string& thousands);

// The document name and format of the report output: an empty name is
// "dummy", an empty format "KWR"; "KWR" is code 0 and "RTF" code 1 (any
// other format takes the report engine's own, 0).
struct ReportOutput {
  std::string document;
  int format = 0;
};
void outputfile(RunContext& ctx, std::string_view name, std::string_view format);

}  // namespace quelvo
