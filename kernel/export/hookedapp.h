#pragma once
// The spreadsheet application as the workbook export fills it: every call
// is a step under the export's error hook (underHook, toexcel.h), as the
// runtime's ON ERROR runs each statement of the fill.
//
//   HookedApplication app(ctx, ctx.slot<ToExcelState>().app);
//   app.setBold(sheet, area, true);   // refused: the hook runs, the fill goes on
//   workbook::PivotFieldRef f;
//   if (!app.step([&] { f = app.pivotField(pt, "ZONA"); })) return;  // no such field
//
// A call the application refuses with a RuntimeError goes to the hook in
// force at that moment (ctx.slot<ToExcelState>().handler):
// - with none in force (ExcelHook::None) the error goes on to the caller
//   unchanged, and the export stops there;
// - with one, that hook runs (toexcel.h says what each does: it may put
//   another hook in force, raise the not-found flag or show a box) and the
//   error goes no further: the call is skipped, hands back its result
//   type's default (ForwardingApplication::around), and the next call runs.
// Errors of other types are never caught. A call whose failure must not be
// skipped (showing the workbook, which the user must be told about) goes
// to the application itself, not through this layer.

#include <functional>
#include <memory>

#include "platform/runtime/run_context.h"
#include "platform/workbook/spreadsheet.h"

namespace quelvo {

class HookedApplication : public workbook::ForwardingApplication {
 public:
  HookedApplication(RunContext& ctx, std::shared_ptr<workbook::Application> target);

  // Runs calls as one step: the application's calls inside it go straight
  // to the application, and the first RuntimeError, theirs or the step's
  // own, goes to the hook as a refused call's does, the rest of the step
  // skipped. True when the step ran to its end, false when the hook took
  // its error. Calls that make sense only together, and a call whose
  // refusal the caller must tell from its answer, run in a step.
  bool step(const std::function<void()>& calls);

 protected:
  void around(const std::function<void()>& call) override;

 private:
  RunContext& ctx_;
  int inStep_ = 0;
};

}  // namespace quelvo
