#pragma once
// The export of the work cursor to a new workbook of the spreadsheet
// application ("MSE"): toExcel finds or starts the application, toExcelOld
// fills the workbook as a report (header, title and comment lines, a styled
// header row, typed data cells, a totals row of SUBTOTAL formulas, frozen
// panes, the named, filtered and fitted range rango_tabla, pivot tables on
// sheets of their own) from the layout of micursor.h.
//
// While the workbook is filled, a step the application refuses is skipped
// and the fill goes on: the steps run under an error hook, as the
// runtime's ON ERROR would run them, each call of the application through
// HookedApplication (hookedapp.h). The hooks are the four below; the
// application object, the saved hook and the pivot build's not-found flag
// live in ctx.slot<ToExcelState>().
//
// The workbook is saved in the workbook folder and opened with the
// desktop's spreadsheet program when the application is made visible
// (platform/workbook/spreadsheet.h); a workbook that cannot be saved is
// told to the user in a box titled "QOX".

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.h"
#include "platform/runtime/run_context.h"
#include "platform/workbook/spreadsheet.h"

namespace quelvo {

enum class ExcelHook { None, Create, Cancel, NotFound, AnyError };

struct ToExcelState {
  ExcelHook handler = ExcelHook::None;  // the hook in force
  ExcelHook saved = ExcelHook::None;    // the one toExcel put aside
  bool notFound = false;                // set by toExcelNotFound
  std::shared_ptr<workbook::Application> app;
};

// Opens the application (attaching to a running one, else starting one)
// and fills a new workbook; the field list is accepted and not used. A
// work cursor of more records than fit the sheet around the layout's rows
// is refused first, as the older formats refuse theirs: RuntimeError
// (kErrInvalidArgument) naming the records and the limit, with nothing
// opened and no workbook made.
void toExcel(RunContext& ctx, std::string_view sheetName, std::string_view fieldList = {});
// The fill step, with the application that toExcel holds.
void toExcelOld(RunContext& ctx, std::string_view sheetName, std::string_view fieldList = {});

// The hooks. toExcelCreate: no running application, start one (under
// toExcelCancel). toExcelCancel: none could be started: the saved hook is
// put back and the box "Imposible abrir aplicación Microsoft Excel" shown.
// toExcelNotFound: a pivot field or item is missing: the not-found flag is
// raised and toExcelAnyError installed. toExcelAnyError: nothing; the
// failing step is skipped.
void toExcelCreate(RunContext& ctx);
void toExcelCancel(RunContext& ctx);
void toExcelNotFound(RunContext& ctx);
void toExcelAnyError(RunContext& ctx);

// Runs one step of the automation: an error it raises goes to the hook in
// force, and with no hook in force it goes on to the caller.
void underHook(RunContext& ctx, const std::function<void()>& step);

// The lines of a layout's comment, split at every CR, LF or CR LF, each
// without blanks at either end; empty lines stay.
std::vector<std::string> commentLines(std::string_view comment);

// The numeric value of the application's version text ("16.0" is 16).
double versionNumber(const std::string& version);

}  // namespace quelvo
