// The table browser, the format editor and its item picker, driven on the
// headless face as a user drives them, on table files and on both database
// engines through the pass-through connection.
#include "kernel/tools/tabletools.h"

#include <gtest/gtest.h>

#include "kernel/forms/browsewindow.h"
#include "kernel/cursor/micursor.h"
#include "kernel/tools/passthru.h"
#include "kernel/forms/screenforms.h"
#include "platform/ui/headless_forms.h"
#include "platform/ui/key_bindings.h"
#include "tests/support/disk_full.h"
#include "tests/support/raises.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_db.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;
using testing::Engine;
using testing::RawConnection;
using testing::TestDatabase;
using testing::TestRun;

ui::HeadlessForms& forms(RunContext& ctx) { return static_cast<ui::HeadlessForms&>(ctx.slot<ui::FormsSlot>().get()); }

// The grid of the browse window that is up.
Grid& browseGrid(RunContext& ctx) {
  auto* b = dynamic_cast<BrowseWindow*>(activeForm(ctx));
  if (!b) throw std::logic_error("no browse window up");
  return b->grid();
}

TextEditorWindow& editor(RunContext& ctx) {
  auto* e = dynamic_cast<TextEditorWindow*>(activeForm(ctx));
  if (!e) throw std::logic_error("no editor up");
  return *e;
}

// The item catalogue of the format files: the code, a description, a
// group, and the width in characters.
const std::vector<tables::Field> kItems = {
    {"codigo", 'N', 4, 0}, {"descrip", 'C', 20}, {"grupo", 'C', 2}, {"ancho", 'N', 3, 0}};

void writeItems(const fs::path& file, std::vector<std::pair<double, double>> rows) {
  tables::Engine e;
  e.create(1, "items", kItems);
  for (auto [code, width] : rows) {
    e.append(1);
    e.replace(1, "codigo", code);
    e.replace(1, "descrip", std::string("item ") + std::to_string(int(code)));
    e.replace(1, "ancho", width);
  }
  e.writeFile(1, file);
}

struct ToolsTest : ::testing::Test {
  ToolsTest() { applyRunSettings(ctx.settings); }
  fs::path dir = testing::freshDir("tools", ::testing::UnitTest::GetInstance()->current_test_info()->name());
  ui::ScriptedScreen screen;
  RunContext ctx{screen, Config(), dir};
};

TEST_F(ToolsTest, BrowseChangesReachTheTableFile) {
  writeItems(dir / "items.dbf", {{12, 6}, {7, 3}});
  auto& f = forms(ctx);
  f.steps = {[&] {
               Grid& g = browseGrid(ctx);
               EXPECT_EQ(activeForm(ctx)->caption(), "ITEMS");
               EXPECT_EQ(g.columns().size(), 4u);
               EXPECT_TRUE(f.editCell(g.view(), 2, 2, "cambiado"));
               EXPECT_FALSE(f.editCell(g.view(), 2, 4, "ancho"));  // not a number: refused
             },
             [&] { f.press(ui::kKeyEsc); }};
  xbrowse(ctx, "  items ");
  auto& e = tableEngine(ctx);
  EXPECT_EQ(e.aliasOf(e.current()), "");  // the area it used is current and empty
  tables::Engine check;
  check.openFile(1, "items", dir / "items.dbf", false);
  check.skip(1);
  EXPECT_EQ(std::get<std::string>(check.value(1, "descrip")).substr(0, 8), "cambiado");
  EXPECT_EQ(std::get<double>(check.value(1, "ancho")), 3);
}

// Fault caught: a browse ended by an error that drops the user's changes
// without a word when they cannot be written back.
TEST_F(ToolsTest, ABrowseEndedByAnErrorShowsChangesItCouldNotWriteBack) {
  writeItems(dir / "items.dbf", {{12, 6}, {7, 3}});
  const std::uintmax_t before = fs::file_size(dir / "items.dbf");
  auto& f = forms(ctx);
  std::optional<testing::DiskFullAt> full;
  f.steps = {[&] {
    EXPECT_TRUE(f.editCell(browseGrid(ctx).view(), 2, 2, "cambiado"));
    full.emplace(before / 2);
    throw RuntimeError(kErrProgramFailed, "el paso falla");
  }};
  EXPECT_THAT([&] { xbrowse(ctx, "items"); }, testing::raises(kErrProgramFailed));
  full.reset();
  const auto boxes = screen.texts("box");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("items.dbf"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("not saved"), std::string::npos) << boxes[0];
  EXPECT_EQ(fs::file_size(dir / "items.dbf"), before);
  EXPECT_EQ(tableEngine(ctx).areaOf("items"), 0);
}

TEST_F(ToolsTest, TableNamesAreNamesOnly) {
  writeItems(dir / "items.dbf", {{1, 4}});
  for (const char* bad : {"../items", "/etc/passwd", "items;drop", "it ems", "", "a.b"}) {
    try {
      xbrowse(ctx, bad);
      ADD_FAILURE() << bad << " taken as a table";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), kErrInvalidArgument) << bad;
    }
  }
  try {
    xbrowse(ctx, "noexiste");
    ADD_FAILURE();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), kErrFileMissing);
  }
}

// The steps of one pick in the editor: F4, the row, Enter (or Esc) in the
// browse, the answer key waiting, then the typed keys delivered.
struct Pick {
  int row;
  bool esc;
  int answer;  // 0: no key comes
  const char* typed;
};

TEST_F(ToolsTest, ThePickerTypesThePlaceholderAtTheCursor) {
  writeItems(dir / "items.dbf", {{12, 6}, {12, 3}, {7, 8}});
  testing::put(dir / "factura.fmt", "A:B");
  auto& keys = ctx.slot<ui::KeyBindings>();
  int f9 = 0;
  keys.bind("F9", [&] { ++f9; });
  struct Case {
    Pick pick;
    const char* fault;
  } cases[] = {
      {{1, false, 's', "[12  ]"}, "the always-print placeholder"},
      {{1, false, 'B', "(12  )"}, "the blank-paper placeholder"},
      {{2, false, 'S', "[12]"}, "a width below 4 gives the bare number"},
      {{2, false, 'x', "(12)"}, "any other answer is blank paper"},
      {{3, false, 's', "[7     ]"}, "the record chosen in the browse not the one used"},
      {{1, true, 's', ""}, "Esc in the browse inserted something"},
      {{1, false, 0, ""}, "no answer at all still typed"},
  };
  auto& f = forms(ctx);
  for (const auto& c : cases) {
    testing::put(dir / "factura.fmt", "A:B");
    screen.keys.clear();
    if (c.pick.answer) screen.keys.push_back(c.pick.answer);
    f.steps = {
        [&] { editor(ctx).edit().setCursorPosition(2); },
        [&] {
          f.press(ui::functionKey(4));  // the browse runs the next two steps
          EXPECT_TRUE(keys.assigned("F4")) << c.fault << ": F4 not given back to the picker";
          EXPECT_FALSE(keys.assigned("ENTER")) << c.fault;
        },
        [&] { f.chooseRow(browseGrid(ctx).view(), c.pick.row); },
        [&] { f.press(c.pick.esc ? ui::kKeyEsc : ui::kKeyEnter); },
        [&] {
          if (c.pick.esc) {
            // Left with Esc: no question, so the answer key is still waiting.
            EXPECT_EQ(screen.keys.size(), 1u) << c.fault;
            screen.keys.clear();
          }
          f.deliverTypedKeys();
        },
        [&] { f.press('w', ui::kCtrlKey); },  // writes and closes
    };
    xEditFmt(ctx, " factura ", "items");
    EXPECT_EQ(testing::slurp(dir / "factura.fmt"), std::string("A:") + c.pick.typed + "B") << c.fault;
    EXPECT_FALSE(keys.assigned("F4")) << c.fault;
    EXPECT_TRUE(keys.assigned("F9")) << c.fault << ": the caller's keys not put back";
    EXPECT_EQ(tableEngine(ctx).areaOf("items"), 0) << c.fault << ": the catalogue left open";
  }
  std::vector<std::string> waits = screen.texts("wait");
  EXPECT_EQ(waits.front(), "Siempre o sólo papel Blanco (S|B) -> ");
  EXPECT_EQ(f9, 0);
}

TEST_F(ToolsTest, AnOpenCatalogueStaysOpen) {
  writeItems(dir / "items.dbf", {{5, 4}});
  auto& e = tableEngine(ctx);
  e.openFile(7, "items", dir / "items.dbf", false);
  e.select(1);
  forms(ctx).steps = {[&] { EXPECT_EQ(tableEngine(ctx).current(), 7); }};
  xEditFmt(ctx, "nuevo", "items");
  EXPECT_EQ(e.areaOf("items"), 7);
  EXPECT_FALSE(fs::exists(dir / "nuevo.fmt"));  // nothing typed, nothing written
}

TEST_F(ToolsTest, TheEditorAsksBeforeDroppingChanges) {
  writeItems(dir / "items.dbf", {{5, 4}});
  struct Case {
    std::deque<ui::Answer> answers;
    const char* file;
    size_t questions;
  } cases[] = {
      {{ui::Answer::Yes}, "xy", 1},
      {{ui::Answer::No}, "y", 1},
      {{ui::Answer::Cancel, ui::Answer::Yes}, "xy", 2},  // Cancel goes on editing
  };
  auto& f = forms(ctx);
  for (const auto& c : cases) {
    testing::put(dir / "f.fmt", "y");
    screen.yesNoCancelAnswers = c.answers;
    f.steps = {[&] { f.type("x"); }};
    for (size_t i = 0; i < c.answers.size(); ++i) f.steps.push_back([&] { f.closeBox(editor(ctx).window()); });
    xEditFmt(ctx, "f", "items");
    EXPECT_EQ(testing::slurp(dir / "f.fmt"), c.file);
    EXPECT_EQ(screen.texts("yesnocancel").size(), c.questions);
    EXPECT_EQ(screen.texts("yesnocancel").front(), "¿Desea guardar los cambios en f.fmt?");
    screen.shown.clear();
  }
}

class ToolsEngines : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override { QUELVO_SKIP_UNLESS_AVAILABLE(GetParam()); }
};

TEST_P(ToolsEngines, PassThroughBrowseChangesOnlyTheLocalCopy) {
  TestDatabase db(GetParam());
  db.runScript(
      "CREATE TABLE items (codigo INTEGER, descrip CHAR(20), grupo CHAR(2), ancho INTEGER);"
      "INSERT INTO items VALUES (12, 'doce', 'A', 6)");
  TestRun run(db);
  ASSERT_GT(xconnect(run.ctx), 0);
  auto& f = forms(run.ctx);
  f.steps = {[&] {
               Grid& g = browseGrid(run.ctx);
               EXPECT_TRUE(f.editCell(g.view(), 1, 2, "cambiado"));
               EXPECT_EQ(g.source().text(1, 2), "cambiado");
             },
             [&] { f.press(ui::kKeyEsc); }};
  xbrowse(run.ctx, "items");
  EXPECT_EQ(RawConnection(db).scalar("SELECT descrip FROM items").substr(0, 4), "doce");
  EXPECT_EQ(tableEngine(run.ctx).areaOf("items"), 0);
  EXPECT_THROW(xbrowse(run.ctx, "no_such_table"), RuntimeError);
}

TEST_P(ToolsEngines, PassThroughCatalogueQueriedInCodeOrder) {
  TestDatabase db(GetParam());
  db.runScript(
      "CREATE TABLE items (codigo INTEGER, descrip CHAR(20), grupo CHAR(2), ancho INTEGER);"
      "INSERT INTO items VALUES (30, 'treinta', 'A', 6);"
      "INSERT INTO items VALUES (4, 'cuatro', 'A', 3)");
  TestRun run(db, db.folder());
  ASSERT_GT(xconnect(run.ctx), 0);
  testing::put(db.folder() / "p.fmt", "");
  run.screen.keys = {'s'};
  auto& f = forms(run.ctx);
  f.steps = {[&] { f.press(ui::functionKey(4)); }, [&] { f.press(ui::kKeyEnter); },  // the first row: code 4
             [&] { f.deliverTypedKeys(); }, [&] { f.press('w', ui::kCtrlKey); }};
  xEditFmt(run.ctx, "p", "items");
  EXPECT_EQ(testing::slurp(db.folder() / "p.fmt"), "[4]");
}

TEST_P(ToolsEngines, AFailedCatalogueQueryIsShownAndTheKeysPutBack) {
  TestDatabase db(GetParam());
  TestRun run(db, db.folder());
  ASSERT_GT(xconnect(run.ctx), 0);
  auto& keys = run.ctx.slot<ui::KeyBindings>();
  keys.bind("F4", [] {});
  keys.swallow("F3");
  xEditFmt(run.ctx, "p", "sin_tabla");
  ASSERT_EQ(run.screen.texts("box"), std::vector<std::string>{"No se pudo traer la información"});
  EXPECT_EQ(run.screen.shown.back().title, "xEditFmt");
  EXPECT_TRUE(keys.assigned("F4"));
  EXPECT_FALSE(keys.swallowed("F4"));
  EXPECT_TRUE(keys.swallowed("F3"));
  EXPECT_EQ(activeForm(run.ctx), nullptr);  // no editor opened
}

INSTANTIATE_TEST_SUITE_P(Engines, ToolsEngines, QUELVO_ENGINES, quelvo::testing::engineParamName);

}  // namespace
}  // namespace quelvo
