#pragma once
// The spreadsheet import: the first sheet of a spreadsheet file into the
// work cursor micursor. Row 1 names the fields, row 2's values set their
// types, and every row from row 2 on becomes a record until the first row
// that holds nothing (kept as a blank last record) or row 65536.

#include <string_view>

#include "core/value.h"
#include "platform/runtime/run_context.h"

namespace quelvo {

// True after a read and when no file exists at the path (nothing is done
// then); false, after the box "No se pudo abrir Excel", when the file cannot
// be read as a sheet, a workbook damaged anywhere in its first sheet
// included (the work cursor and the layout stay as they were).
bool fromexcel(RunContext& ctx, std::string_view path);

// A value converted to a type letter (C N D T L; other letters give null):
// texts read as numbers, dates or date-times under the run settings,
// numbers as whole-unit texts, dates and date-times as texts in the run's
// form; a pair without a rule gives the letter's empty value.
Value xcast(RunContext& ctx, const Value& v, std::string_view typeLetter);

}  // namespace quelvo
