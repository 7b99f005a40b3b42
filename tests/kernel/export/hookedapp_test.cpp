// The application under the export's hooks: what a refused call does with
// each hook in force, what it hands back, and how a step of several calls
// ends at its first refusal. On the in-process application, with fonts
// refused by the recording layer.

#include "kernel/export/hookedapp.h"

#include <stdexcept>

#include "kernel/export/toexcel.h"
#include "tests/kernel/export/export_fixture.h"

namespace quelvo::testing {
namespace {

using workbook::Area;
using workbook::SheetId;

// Each case puts a hook in force, runs a few calls through HookedApplication and then checks four
// things: the error that escaped, the text left in A1, the hook afterwards and the notFound flag.
// Setting a font is the call that fails, while setting a value works, so A1 shows which calls were
// reached. The hook and the flag live in a ToExcelState slot of ctx shared by the cases and are
// set anew for each one.
TEST_F(ExportRun, TheHookedApplicationRunsEachCallUnderTheHookInForce) {
  refuse = {"font"};
  // Kept beside the wrapper so that cells can be prepared and read back without passing through a
  // hook.
  const std::shared_ptr<workbook::Application> raw = ctx.slot<workbook::Applications>().start();
  auto text = [](const std::string& t) { return workbook::CellValue(t); };
  struct Case {
    const char* what;
    ExcelHook hook;
    std::function<void(HookedApplication&, SheetId)> calls;
    std::string raised;  // "" none, "runtime" a RuntimeError, "other" another error
    std::string a1;      // the text left in A1
    ExcelHook after;
    bool notFound = false;
  } cases[] = {
      {"no hook in force: the refusal goes on to the caller and the fill stops", ExcelHook::None,
       [&](HookedApplication& app, SheetId s) {
         app.setFontName(s, Area::cell(1, 1), "Arial");
         app.setValue(s, {1, 1}, text("after"));
       },
       "runtime", "", ExcelHook::None},
      {"AnyError: the refused call is skipped, the next one runs", ExcelHook::AnyError,
       [&](HookedApplication& app, SheetId s) {
         app.setFontName(s, Area::cell(1, 1), "Arial");
         app.setValue(s, {1, 1}, text("after"));
       },
       "", "after", ExcelHook::AnyError},
      {"NotFound: the flag rises and AnyError takes over", ExcelHook::NotFound,
       [&](HookedApplication& app, SheetId s) {
         // Two refusals in a row: the first is met by NotFound, which raises the flag and gives
         // way; the second is already met by AnyError.
         app.setFontName(s, Area::cell(1, 1), "Arial");
         app.setFontName(s, Area::cell(1, 1), "Arial");
         app.setValue(s, {1, 1}, text("after"));
       },
       "", "after", ExcelHook::AnyError, true},
      {"a refused call hands back its type's default", ExcelHook::AnyError,
       [&](HookedApplication& app, SheetId s) {
         // No table 999 exists, so both calls are refused. The reference comes back as 0,0 and the
         // area with top and right at 1, and the code after them can still run on those values.
         const workbook::PivotFieldRef f = app.pivotField(999, "ZONA");
         const Area a = app.tableRange(999);
         app.setValue(s, {1, 1},
                      text(std::to_string(f.table) + "," + std::to_string(f.field) + "," + std::to_string(a.top) + "," +
                           std::to_string(a.right)));
       },
       "", "0,0,1,1", ExcelHook::AnyError},
      {"a step ends at its first refusal and says so", ExcelHook::AnyError,
       [&](HookedApplication& app, SheetId s) {
         // The result tells the outcomes apart: a step that ran on and reported success would
         // leave "inside" in A1, while "skipped" appears only if it returned false.
         const bool ended = app.step([&] {
           app.setFontName(s, Area::cell(1, 1), "Arial");
           app.setValue(s, {1, 1}, text("inside"));
         });
         if (!ended) app.setValue(s, {1, 1}, text("skipped"));
       },
       "", "skipped", ExcelHook::AnyError},
      {"a step that runs to its end says so", ExcelHook::AnyError,
       [&](HookedApplication& app, SheetId s) {
         // "ended" replaces "inside" only if the step returned true, so the final text proves both
         // the run and the result.
         if (app.step([&] { app.setValue(s, {1, 1}, text("inside")); })) app.setValue(s, {1, 1}, text("ended"));
       },
       "", "ended", ExcelHook::AnyError},
      {"a step's own RuntimeError goes to the hook as well", ExcelHook::AnyError,
       [&](HookedApplication& app, SheetId s) {
         // Thrown by the step's own code, not by a call on the application, yet treated the same
         // way.
         if (!app.step([&] { throw RuntimeError(kErrSubscript, "Subscript is outside defined range."); }))
           app.setValue(s, {1, 1}, text("skipped"));
       },
       "", "skipped", ExcelHook::AnyError},
      {"an error of another type is never caught", ExcelHook::AnyError,
       [&](HookedApplication& app, SheetId s) {
         // The logic_error leaves the step and the whole case, so the write after it is not
         // reached and A1 stays empty.
         app.step([&] { throw std::logic_error("not the application's"); });
         app.setValue(s, {1, 1}, text("after"));
       },
       "other", "", ExcelHook::AnyError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto& st = ctx.slot<ToExcelState>();
    st.handler = c.hook;
    st.notFound = false;
    // A new workbook for each case, so A1 starts empty and cannot show an earlier case's text.
    const workbook::BookId book = raw->addWorkbook();
    const SheetId sheet = raw->sheetAt(book, 1);
    HookedApplication app(ctx, raw);
    std::string raised;
    try {
      c.calls(app, sheet);
    } catch (const RuntimeError&) {
      raised = "runtime";
    } catch (const std::exception&) {
      raised = "other";
    }
    EXPECT_EQ(raised, c.raised);
    const workbook::CellValue a1 = raw->value(sheet, {1, 1});
    // A cell that holds no text counts as "", which is what the cases expect when the write was
    // not reached.
    EXPECT_EQ(std::holds_alternative<std::string>(a1) ? std::get<std::string>(a1) : "", c.a1);
    EXPECT_EQ(st.handler, c.after);
    EXPECT_EQ(st.notFound, c.notFound);
  }
}

}  // namespace
}  // namespace quelvo::testing
