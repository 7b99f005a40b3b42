#pragma once
// What one sheet holds, and the refusal of an export that would not fit
// it: every format refuses a list longer than its sheet before the file is
// touched, never writing part of it.

#include <string_view>

#include "platform/runtime/runtime_error.h"

namespace quelvo::workbook {

// Rows of a worksheet of the workbooks the program builds (.xlsx).
inline constexpr long kWorkbookRows = 1048576;

// The error that refuses a list of more records than a sheet of the format
// takes: kErrInvalidArgument naming the format and the records that fit,
// and the records the list has when they are known (records above 0).
RuntimeError tooManyRecords(std::string_view format, long fit, long records = 0);

}  // namespace quelvo::workbook
