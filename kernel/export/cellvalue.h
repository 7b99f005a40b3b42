#pragma once
// A value of the program as a workbook cell holds it, for the export, the
// cell routines and the older spreadsheet formats.

#include "core/value.h"
#include "platform/workbook/cell_value.h"

namespace quelvo {

// Numbers, texts, logicals, dates and dates with times as themselves; an
// empty date or date and time, and a null or an object, as an empty cell.
workbook::CellValue cellValueOf(const Value& v);

}  // namespace quelvo
