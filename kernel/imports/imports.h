#pragma once
// Payroll and time-keeping routines on local table files: rebuilding a
// table's indexes through the program that the table `xtabind` names for it,
// importing a time clock's punches into the table `reloj`, and reading
// employees' hours from the fixed-column file "hliq.txt" or from an hours
// table into an array object.
//
// Table files are opened through the run's table engine; a file that is
// missing (1), in use (108, also when the caller has a table open under its
// alias) or no table raises the engine's error as a RuntimeError.

#include <memory>
#include <string_view>

#include "data003/array.h"
#include "platform/base/date.h"

namespace quelvo {

class RunContext;

// The setting that names the hours table, read on the given drive.
inline constexpr std::string_view kHoursTableSetting = "hours.table";
inline constexpr std::string_view kHoursTableDefault = "hliq.dbf";

// Runs the program that `xtabind` names for the table, with the argument
// "false", under a wait window; nothing when the table is open in some work
// area or `xtabind` names no program for it, and nothing at all (no setting,
// no table opened) in pass-through mode (kernel/tools/passthru.h, isdbf). The program is a plain file
// name found in the working folder and run directly, never through a shell;
// a name with a path or other characters raises error 11, a program that is
// not there or cannot be started raises error 1, and one that ends with
// another code than 0 raises error 1098. Turns overwrite confirmation off,
// and screen output off while it works, so that what the program writes
// never reaches the main window's text surface; screen output is on again
// when it returns, however it ends.
void xIndex(RunContext& ctx, std::string_view table);

// As xIndex, but also for a table that is open: its changes are written to
// its file first, so that the program works on them; no wait window, and
// what the program writes goes to the main window's text surface, which is
// cleared at the end. `xtabind` is closed afterwards in every case. Nothing
// at all in pass-through mode.
void xPaIndex(RunContext& ctx, std::string_view table);

// Empties `reloj` and fills it with the punches of
// "<drive>:\synel\comm\sintdata.trn" dated from first to last (both
// included), through the work table `xstr24`; both are opened exclusively
// in work areas 41 and 42 (closing what the caller had there) and closed at
// the end. Nothing when the transaction file does not exist. Sets the date
// form to day/month/year and overwrite confirmation off.
void xRImport(RunContext& ctx, const Date& first, const Date& last, char drive);

// Reads "<drive>:\hliq.txt" into rows (a new 500-by-4 array): one row of
// (date, employee, concept, hours) per line whose employee lies from first
// to last; count is the number of rows. error 1, with a message box, when
// the file is missing (rows and count untouched), else 0.
void xintrlj(RunContext& ctx, const Date& date, int first, int last, char drive, std::shared_ptr<array>& rows,
             int& count, int& error);

// Reads the hours table (setting hours.table, on the drive) into rows: for
// each record dated from firstDate to lastDate whose employee lies from
// firstEmployee to lastEmployee, a row of concept 4 when h_4 is above 0 and
// then one of concept 5 when h_5 is. error 1, silently, when the table file
// is missing (rows and count untouched), else 0. Sets the date form to
// day/month/year and overwrite confirmation off.
void xIntHRl(RunContext& ctx, const Date& firstDate, const Date& lastDate, int firstEmployee, int lastEmployee,
             char drive, std::shared_ptr<array>& rows, int& count, int& error);

}  // namespace quelvo
