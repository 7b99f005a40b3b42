#pragma once
// The kernel's two modes: local table files, or pass-through SQL on a
// connection of its own to the data source "qox" (apart from the repair
// run's). The mode is pass-through from the first xconnect to the end of
// the run, whatever the connect gave; pass-through queries fill the work
// cursor `micursor`.
//
//   if (xconnect(ctx) > 0 && execSQL(ctx, "select * from vmes") > 0)
//     for (xgoTop(ctx); !xeof(ctx); xskip(ctx)) ...
//
// The database user and password are the settings db.user and db.password,
// as for the repair run's connection.

#include <optional>
#include <string>
#include <string_view>

#include "core/value.h"
#include "platform/odbc/passthrough.h"
#include "platform/runtime/run_context.h"

namespace quelvo {

inline constexpr std::string_view kPassThroughDsn = "qox";

struct PassThroughState {
  // xhandler: absent until the first xconnect, never released.
  std::optional<int> xhandler;
  odbc::PassThrough conn;
};

// Connects and stores the handle in xhandler; on failure turns the driver's
// messages on, tries once more and turns them off again. The handle (above
// 0) or the negative failure code.
int xconnect(RunContext& ctx);
// Disconnects when xhandler is above 0; the mode stays pass-through.
void xdisconn(RunContext& ctx);
// True while xhandler does not exist (local-table mode).
bool isdbf(RunContext& ctx);

// Prepares the statement, whose rows a later execSQL("") puts in micursor.
// 1, or negative on failure.
int prepareSQL(RunContext& ctx, std::string_view sql);
// An empty text runs the statement prepared last; any other text runs that
// text. A statement that returns rows replaces the work cursor with them; a
// failure keeps the old one. 1 when done, negative on failure.
int execSQL(RunContext& ctx, std::string_view sql);

// Runs the statement; the rows it returns make a work table under the
// alias in that work area (whatever the area held is closed). 1 when done,
// negative on failure (nothing made then).
int execSQLInto(RunContext& ctx, std::string_view sql, std::string_view alias, int area);

// "begin work", then read uncommitted when the flag is empty, else read
// committed. Results are not examined.
void beginWork(RunContext& ctx, const Value& readCommitted = Value());
// "commit work"; its result is not examined.
void commitWork(RunContext& ctx);

// Empties the table vmes for good: in local-table mode the table file, opened
// exclusively in the current work area (which is left empty); in
// pass-through mode with "delete from vmes". A table file that cannot be
// opened raises the engine's error.
void xzapvmes(RunContext& ctx);

// The placeholder that the format editor's item picker types for an item:
// width 4 or more, the code as text padded with blanks to the width less 2;
// below 4, the code as a number without blanks; in "[" "]" for the answer S
// (either case), else in "(" ")".
std::string selitemPlaceholder(RunContext& ctx, const Value& code, const Value& width, int answerKey);

}  // namespace quelvo
