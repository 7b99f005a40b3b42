#pragma once
// Pivot tables over the exported work cursor: a caller describes them
// before a workbook export, and the export builds each on a sheet of its
// own from the range rango_tabla, with the layout's header lines above it.
//
//   xBeginTable(ctx, "Ventas por zona");
//   xRowField(ctx, "ZONA");
//   xColField(ctx, "MES", Value(), 2);      // descending
//   xDataField(ctx, "IMPORTE");              // a sum
//   xNumberFormat(ctx, "data", "#,##0.00");  // the whole data area
//   xexport(ctx, "Ventas", "MSE");
//
// The definitions are the run-wide _qoxtopet (their count) and _qoxtablas
// (a qoxarray of 8 columns: name, automatic format, field list, entry
// count, grand totals, freeze, autofit rows, header column; each field list
// a qoxarray of 7 columns: field, orientation, argument, subtotal flag,
// flag, sort order or kind, item). They live from the first xBeginTable
// until xuse drops them. A field routine without an xBeginTable before it
// raises RuntimeError.

#include <memory>

#include "core/value.h"
#include "data003/array.h"
#include "kernel/export/hookedapp.h"
#include "platform/runtime/run_context.h"
#include "platform/workbook/spreadsheet.h"

namespace quelvo {

struct PivotDefinitions {
  Value _qoxtopet;  // false until the first xBeginTable
  std::shared_ptr<qoxarray> _qoxtablas;
};

// The definitions, or nullptr while none exists.
const PivotDefinitions* pivotDefinitions(RunContext& ctx);
// _qoxtopet when it is a number, else 0.
int pivotDefinitionCount(RunContext& ctx);

void xBeginTable(RunContext& ctx, const Value& name, const Value& autoFormat = Value(),
                 const Value& grandTotals = Value(), const Value& freeze = Value(), const Value& autofitRows = Value(),
                 const Value& headerColumn = Value());
void xNewField(RunContext& ctx, const Value& field, const Value& orientation, const Value& argument = Value(),
               const Value& subtotal = Value(), const Value& flag = Value(), const Value& orderOrKind = Value(),
               const Value& item = Value());

void xRowField(RunContext& ctx, const Value& field, const Value& subtotal = Value(), const Value& pageBreak = Value());
void xColField(RunContext& ctx, const Value& field, const Value& subtotal = Value(), const Value& sortOrder = Value());
void xPageField(RunContext& ctx, const Value& field);
// Function: empty (0) sum, 1 average, 2 count, 3 maximum, 4 minimum; any
// other value is taken as the application's own constant.
void xDataField(RunContext& ctx, const Value& field, const Value& function = Value());
void xNumberFormat(RunContext& ctx, const Value& field, const Value& format, const Value& mode = Value());
void xFieldText(RunContext& ctx, const Value& field, const Value& caption);
void xItemText(RunContext& ctx, const Value& field, const Value& item, const Value& caption);
void xItemHidden(RunContext& ctx, const Value& field, const Value& item);
void xFieldHidden(RunContext& ctx, const Value& field);
void xFieldBlankLine(RunContext& ctx, const Value& field, const Value& flag);
void xFieldAlign(RunContext& ctx, const Value& field, const Value& code);

// Builds every defined table, the last defined first, on new sheets of the
// workbook whose data sheet holds rango_tabla. Runs inside the workbook
// export, on its application under the hooks (hookedapp.h): a step the
// application refuses is skipped.
void createPivotTables(RunContext& ctx, HookedApplication& app, workbook::BookId book, workbook::SheetId dataSheet);

}  // namespace quelvo
