/*
 * Keeps the started application in the run's slot, from which the other routines fetch it through
 * one lookup that throws while the slot is null.
 */
#include "kernel/export/oleapp.h"

#include "kernel/export/cellvalue.h"

namespace quelvo {

namespace {

workbook::Application& oleapp(RunContext& ctx) {
  auto& s = ctx.slot<OleAppSlot>();
  if (!s.oleapp) throw RuntimeError(kErrVariableMissing, "Variable 'OLEAPP' is not found.");
  return *s.oleapp;
}

}  // namespace

void xcreate(RunContext& ctx) {
  auto app = ctx.slot<workbook::Applications>().start();
  // Stored before the workbook is added, so oleapp is defined even when addWorkbook throws.
  ctx.slot<OleAppSlot>().oleapp = app;
  app->addWorkbook();
}

void xceldas(RunContext& ctx, int row, int column, const Value& value) {
  if (value.isDate() && value.date().empty()) return;
  workbook::Application& app = oleapp(ctx);
  app.setValue(app.activeSheet(app.activeWorkbook()), {row, column}, cellValueOf(value));
}

void xshow(RunContext& ctx) { oleapp(ctx).setVisible(true); }

void xquit(RunContext& ctx) { oleapp(ctx).quit(); }

}  // namespace quelvo
