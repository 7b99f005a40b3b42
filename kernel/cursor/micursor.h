#pragma once
// The work cursor `micursor`: the kernel's one work table for list-shaped
// data, kept in the local table engine under that name, with the layout
// builder that describes its fields and the presentation the exports read,
// record-by-record navigation and field access by name, the copy of a table
// file into it, and xuse, which opens a table file as the work cursor or
// closes it, dropping the layout and whatever else hangs on it (the pivot
// definitions register there).
//
//   fromexcel(ctx, "c:\\qox\\malosdef.xls");
//   for (xgoTop(ctx); !xeof(ctx); xskip(ctx)) {
//     Value tip = xvalue(ctx, "cdocutip");
//     ...
//   }
//   xuse(ctx);
//
// Errors that the runtime's error handler would receive (a missing field, a
// value of the wrong kind, no work cursor) are thrown as RuntimeError.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/value.h"
#include "core/value_table.h"
#include "platform/runtime/run_context.h"
#include "platform/tables/table_engine.h"

namespace quelvo {

class array;

inline constexpr std::string_view kWorkCursor = "micursor";
inline constexpr std::string_view kWorkCursorTag = "miindice";

// The layout builder's run-wide variables, from xbegin until xuse.
struct ExportLayout {
  int _mitope = 0;
  ValueTable _miarray{1, 4};   // name, type letter, width, decimals
  ValueTable _miarrayx{1, 3};  // total operation, freeze flag, number format
  std::string _micab, _mitit, _mitxt, _mitxtcell, _mipie;
  int _mirow = 0, _micol = 0;
  bool _magic = false;
  Value _mitot;  // as given to xbegin; false when not given
};

// The run's local table engine. Changes that it cannot write back to a
// table file when the run ends are shown by showLostChanges.
tables::Engine& tableEngine(RunContext& ctx);
// Shows a failed write-back of a table file where no caller can be told of
// it (the end of the run, a close on the way out by another error), as the
// runtime shows an error that no handler takes: a box with its text.
void showLostChanges(RunContext& ctx, const RuntimeError& e);
// Closes a work area of the run's engine on the way out by another error: a
// failed write-back cannot be raised then, and is shown by showLostChanges.
void closeOnTheWayOut(RunContext& ctx, int area);
// Closes a work area at the end of the work in it: close() raises a failed
// write-back; on the way out by another error the destructor closes the
// area as closeOnTheWayOut does.
struct AreaCloser {
  RunContext& ctx;
  int area;
  bool closed = false;
  void close();
  ~AreaCloser();
};
// The work area of the work cursor, 0 when none is open.
int workCursorArea(RunContext& ctx);
// A value as the table engine takes it for a field (null as null); an
// object raises 9.
tables::Cell toCell(const Value& v);
// The kind letter of the values a field of a type holds: N for every number
// type (N, F, I, B, Y), D, T and L as they are, C for the rest.
char valueLetter(char fieldType);
// The layout, or nullptr while none exists.
const ExportLayout* exportLayout(RunContext& ctx);
// State that lives as long as the layout: xuse calls every release hook
// (once each, then forgets them). The pivot definitions register here under
// their own key; registering a key again replaces its hook.
void onLayoutRelease(RunContext& ctx, const std::string& key, std::function<void(RunContext&)> release);

// Layout builder.
void xbegin(RunContext& ctx, const Value& magia = Value(), const Value& totales = Value());
void xheader(RunContext& ctx, std::string_view text);
void xtitle(RunContext& ctx, std::string_view text);
void xcomment(RunContext& ctx, std::string_view text);
void xfoot(RunContext& ctx, std::string_view text);
void xcommentOnCell(RunContext& ctx, std::string_view text, int row, int column);
// Describes the next field. Decimals not given (false) or not a number:
// stored 0 and, for type N, the format "0".
void xnewatt(RunContext& ctx, std::string_view name, std::string_view type, int width, const Value& decimals = Value(),
             const Value& operation = Value(), const Value& freeze = Value());
// Adds the field to the work cursor (every record gets its empty value),
// then describes it as xnewatt does.
void xaddatt(RunContext& ctx, std::string_view name, std::string_view type, int width, const Value& decimals = Value(),
             const Value& operation = Value(), const Value& freeze = Value());
// Makes a new, empty work cursor from the described fields; nothing when
// none is described. The caller's current table stays current.
void xend(RunContext& ctx);

// Navigation and field access on the work cursor.
void xgoTop(RunContext& ctx);
void xskip(RunContext& ctx);
bool xeof(RunContext& ctx);
void xappe(RunContext& ctx);
Value xvalue(RunContext& ctx, std::string_view name);
void xreplace(RunContext& ctx, std::string_view name, const Value& v);
// Adds to the field: numbers add; a text is joined to the stored text
// (its trailing blanks aside) and cut to the width; a date takes days.
void xaddrepl(RunContext& ctx, std::string_view name, const Value& v);
// Builds the tag miindice on an SQL expression over the fields (replacing
// an earlier one); ascending for direction 0 (or not a number).
void xindexon(RunContext& ctx, std::string_view expression, const Value& direction = Value());
bool xseek(RunContext& ctx, const Value& key);
// One record per row of the cell table, the k-th cell to the k-th field;
// a cell of another kind than its field is converted by xcast (a
// never-written false gives the field's empty value).
void xAppendFrom(RunContext& ctx, const ValueTable& cells);
// The same for an array object: one record per allocated row of its cells
// (its rows, which may exceed tope).
void xAppendFrom(RunContext& ctx, const array& o);

// Copies a table file's records that meet the condition (an SQL expression
// over its fields; all when empty), or only its structure, into a new work
// cursor. Never raises: false on any failure, the old work cursor kept.
bool xDBFtoCursor(RunContext& ctx, std::string_view file, std::string_view condition = {},
                  const Value& structureOnly = Value());
std::string findAtt(RunContext& ctx, std::string_view pattern);
bool assertAtt(RunContext& ctx, std::string_view name, std::string_view typeLetter);
std::string xvalatt(std::string_view caption);
// With a file: opens it exclusively as the work cursor (its changes go to
// the file). Without one: closes the work cursor. Both drop the layout and
// run the release hooks.
void xuse(RunContext& ctx, std::string_view file = {});

}  // namespace quelvo
