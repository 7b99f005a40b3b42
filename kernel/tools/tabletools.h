#pragma once
// The table tools that honour the kernel's mode (local table files or
// pass-through SQL, kernel/tools/passthru.h): the table browser `xbrowse`, the
// editor of print-format files `xEditFmt` and its item picker `selitem`.
//
// A table's name is taken only as a name: letters, digits and "_", with an
// owner and a point before it in pass-through mode; any other name is
// refused (error 11) before it reaches a statement or a file.

#include <string_view>

#include "platform/runtime/run_context.h"

namespace quelvo {

// Shows the table in an editable browse window and waits until it is
// closed: in local-table mode the table file, opened shared, whose changes
// reach the file; in pass-through mode the rows of "select * from " and the
// name, in a local work table of that name, whose changes stay there. The
// table is closed afterwards and the work area it used is left current and
// empty. A query that fails raises error 13 (no such table to show).
void xbrowse(RunContext& ctx, std::string_view table);

// Edits the format file (the trimmed name and ".fmt") in the text editor
// with F4 running `selitem` over the item catalogue `table`: a table already
// open is used as it is, else it is opened (local-table mode: the table file,
// shared; pass-through mode: "select * from " the name " order by codigo"
// into a work table of that name) and closed afterwards. The key assignments
// are saved first and put back at the end. A catalogue query that fails
// shows "No se pudo traer la información" (title "xEditFmt", stop icon) and
// returns.
void xEditFmt(RunContext& ctx, std::string_view format, std::string_view table);

// The item picker that F4 runs in the format editor: the current table (the
// catalogue) in a read-only browse where Enter closes keeping the record;
// left with Esc, nothing happens. Otherwise it asks in the wait window
// "Siempre o sólo papel Blanco (S|B) -> ", takes one key, and types the
// placeholder of the record's first field (the code) and fourth field (the
// width) into the editor at the cursor through the keyboard buffer (no key
// at all: nothing typed). F4 is assigned to the picker again at its end.
void selitem(RunContext& ctx);

}  // namespace quelvo
