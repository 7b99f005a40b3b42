#pragma once
// The export of the whole work cursor `micursor` to a destination named by
// a format code, upper-cased and matched by its beginning in this order:
//   "TXT"  tab-delimited text in the Windows code page
//   "TXB"  the same with the fields separated by a blank
//   "DBF"  a table file
//   "PRN"  a listing on a printer the user picks
//   "SCR"  a read-only window titled "Reporte"
//   "MSE"  a new workbook in the spreadsheet application (toExcel)
// Any other code goes to the table engine's export to the older spreadsheet
// formats: "XL5" (Excel 5.0/95, also for an empty code), "XLS" (Excel 2.x),
// "WK1" (Lotus 1-2-3 rev. 2), "WKS" (Lotus 1-2-3 rev. 1A); "DAT" writes
// fixed-width text and "RTF" a simple RTF table.
//
//   xexport(ctx, "c:\\temp\\ventas.xls", "XL5", "codigo,nombre");
//
// fileName is the target file (for "MSE" the data sheet's name; "PRN" and
// "SCR" ignore it). fieldList, a comma-separated list of the work cursor's
// field names, limits every branch but "MSE" to those fields in that order.
// Files are written over without a question. The work cursor is the current
// table during the export; the caller's current table is current again
// afterwards (none when there was none). Errors other than the workbook's
// (which its hooks swallow) are thrown as RuntimeError: no work cursor, a
// field the work cursor lacks, a file that cannot be written, a printer
// that refuses the listing, a text or a list that does not fit a format.

#include <string_view>

#include "platform/runtime/run_context.h"

namespace quelvo {

void xexport(RunContext& ctx, std::string_view fileName, std::string_view format = {}, std::string_view fieldList = {});

}  // namespace quelvo
