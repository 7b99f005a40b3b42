#pragma once
// The spreadsheet application driven cell by cell through the run-wide
// object oleapp: xcreate starts a new application (never an attached one)
// with an empty workbook, xceldas writes into its active sheet, xshow
// makes it visible (the workbook is saved in the workbook folder and
// opened, platform/workbook/spreadsheet.h), xquit quits it. oleapp stays
// defined from xcreate to the end of the run. None of them handles an
// error: the application's errors, and using oleapp before any xcreate,
// reach the caller as RuntimeError.

#include <memory>

#include "core/value.h"
#include "platform/runtime/run_context.h"
#include "platform/workbook/spreadsheet.h"

namespace quelvo {

struct OleAppSlot {
  std::shared_ptr<workbook::Application> oleapp;  // null until xcreate
};

void xcreate(RunContext& ctx);
// Writes the value into the cell of the active sheet; an empty date writes
// nothing, any other value (an empty text too) is written.
void xceldas(RunContext& ctx, int row, int column, const Value& value);
void xshow(RunContext& ctx);
void xquit(RunContext& ctx);

}  // namespace quelvo
