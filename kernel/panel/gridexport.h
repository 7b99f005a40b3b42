#pragma once
// The grid export: the columns of the active form's first grid copied into
// the work cursor and handed to the export (kernel/export/xexport.h), to the
// printer, to a file the user names in the export panel (kernel/panel/wexpxls.h)
// or to the spreadsheet application; and the two file routines the panel
// uses.
//
//   xSubfile(ctx);         // the panel asks for file and format
//   xSubfile(ctx, "MSE");  // straight to the spreadsheet application

#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/run_context.h"
#include "platform/ui/forms.h"

namespace quelvo {

class Grid;

// The type list of xgetFile when none is given.
inline constexpr std::string_view kDefaultFileTypes =
    "Microsoft Excel worksheet:XLS;Lotus 1-2-3 revision 2.x spreadsheet:WK1;Lotus 1-2-3 spreadsheet:WKS;"
    "Texto delimitado por tabulaciones:TXT;DBF (dBASE):DBF";

// The select that copies the grid's columns from the table: "select ", per
// column (a comma before all but the first) its data source, " as ", the
// field name xvalatt makes of its header's caption and a blank, then
// "from ", the table and " into cursor micursor". A caption whose field
// name an earlier column took gets "_2", "_3", ... after it.
std::string gridSelect(const Grid& grid, std::string_view table);

// Exports the first grid among the active form's own controls (not those of
// its pages): without a format code the export panel asks for file and
// format (a panel closed without confirming exports nothing); with one, the
// export goes there with an empty file name. The work cursor is made by the
// select over the table current now, described to the layout builder field
// by field, exported, and closed with xuse, and that table is current
// again. No active form or no grid: nothing. A failing select or export is
// thrown (after the work cursor is closed and the table current again).
void xSubfile(RunContext& ctx, std::string_view format = {});

// The pairs of a type list "description:EXT;description:EXT".
std::vector<ui::FileType> fileTypes(std::string_view list);
// The file chooser with the type list (empty: kDefaultFileTypes), the
// caption "Archivo", the button "Seleccionar" and the title "Seleccionar
// archivo"; the chosen file's full path, "" when cancelled.
std::string xgetFile(RunContext& ctx, std::string_view types = {});
// The name trimmed, then "." and the trimmed extension in capitals unless
// the name already ends so (compared without regard to case, whatever the
// extension's length); the name keeps its case, so that the file named is
// the file found. An empty extension leaves the name as it is.
std::string xgetFullName(std::string_view name, std::string_view extension);

}  // namespace quelvo
