#pragma once
// A run for the export tests: the scripted screen, the run's applications
// started in the test's own folder (never opened on the desktop), each one
// wrapped in a layer that records the calls the export makes and can
// refuse some of them, and a work cursor made through the layout builder.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "kernel/cursor/micursor.h"
#include "platform/runtime/runtime_error.h"
#include "platform/ui/scripted_screen.h"
#include "platform/workbook/in_process.h"
#include "tests/support/peers.h"
#include "tests/support/temp_dir.h"

namespace quelvo::testing {

// Passes every call on; records the formulas and the sheet names given,
// and refuses the calls named in `refuse` as the application would.
class RecordingApp : public workbook::ForwardingApplication {
 public:
  using ForwardingApplication::ForwardingApplication;
  std::vector<std::string> formulas;  // "R,C: formula"
  std::set<std::string> refuse;       // "font", "border", "freeze", "name", "visible"

  void setFormulaR1C1(workbook::SheetId s, workbook::CellRef c, std::string_view f) override {
    formulas.push_back(std::to_string(c.row) + "," + std::to_string(c.column) + ": " + std::string(f));
    ForwardingApplication::setFormulaR1C1(s, c, f);
  }
  void setFontName(workbook::SheetId s, const workbook::Area& a, std::string_view n) override {
    check("font");
    ForwardingApplication::setFontName(s, a, n);
  }
  void setBorder(workbook::SheetId s, const workbook::Area& a, int e, int st, int w) override {
    check("border");
    ForwardingApplication::setBorder(s, a, e, st, w);
  }
  void freezePanes(workbook::SheetId s) override {
    check("freeze");
    ForwardingApplication::freezePanes(s);
  }
  void addName(workbook::BookId b, std::string_view n, workbook::SheetId s, const workbook::Area& a) override {
    check("name");
    ForwardingApplication::addName(b, n, s, a);
  }
  void setVisible(bool on) override {
    check("visible");
    ForwardingApplication::setVisible(on);
  }

 private:
  void check(const char* what) {
    if (refuse.count(what)) throw RuntimeError(kErrOle, std::string("refused: ") + what);
  }
};

class ExportRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = freshDir("export", ::testing::UnitTest::GetInstance()->current_test_info()->name());
    applyRunSettings(ctx.settings);
    useVersion("16.0");
  }
  void TearDown() override {
    if (!HasFailure()) std::filesystem::remove_all(dir);
  }

  // Applications of this version; each start is recorded.
  void useVersion(const std::string& version) {
    ctx.slot<workbook::Applications>().setStarter([this, version](const workbook::Options& given) {
      workbook::Options o = given;
      o.folder = dir / "libros";
      o.openShown = false;
      o.version = version;
      auto app = std::make_shared<RecordingApp>(workbook::startInProcess(o));
      app->refuse = refuse;
      apps.push_back(app);
      return std::shared_ptr<workbook::Application>(app);
    });
  }

  // A work cursor of the fields (name, type, width, decimals, operation,
  // freeze) and the records (one value per field).
  struct Field {
    std::string name, type;
    int width = 10;
    Value decimals{}, operation{}, freeze{};
  };
  void cursor(const std::vector<Field>& fields, const std::vector<std::vector<Value>>& records,
              const Value& magic = Value(), const Value& totals = Value()) {
    xbegin(ctx, magic, totals);
    for (const auto& f : fields) xnewatt(ctx, f.name, f.type, f.width, f.decimals, f.operation, f.freeze);
    xend(ctx);
    for (const auto& r : records) {
      xappe(ctx);
      for (size_t i = 0; i < r.size(); ++i)
        if (!r[i].isNull()) xreplace(ctx, fields[i].name, r[i]);
    }
  }

  // The workbook the last export showed, and what openpyxl reads from it.
  std::filesystem::path shownFile() {
    if (apps.empty() || apps.back()->shownFiles().empty()) return {};
    return apps.back()->shownFiles().back();
  }
  std::map<std::string, std::string> facts() {
    const auto f = shownFile();
    if (f.empty()) return {{"error", "no workbook was shown"}};
    return workbookFacts(f);
  }
  static std::string fact(const std::map<std::string, std::string>& f, const std::string& key) {
    auto it = f.find(key);
    return it == f.end() ? "<none>" : it->second;
  }

  std::filesystem::path dir;
  ui::ScriptedScreen screen;
  RunContext ctx{screen, Config(), freshDir("export-work", "ctx")};
  std::vector<std::shared_ptr<RecordingApp>> apps;
  std::set<std::string> refuse;
};

}  // namespace quelvo::testing
