// The grid export up to the export itself: the file routines, the select
// the columns give, which grid is exported and when nothing is.
#include "kernel/panel/gridexport.h"

#include <gtest/gtest.h>

#include "kernel/forms/form.h"
#include "kernel/forms/formcontrols.h"
#include "kernel/forms/grid.h"
#include "kernel/cursor/micursor.h"
#include "kernel/forms/screenforms.h"
#include "kernel/panel/wexpxls.h"
#include "platform/ui/headless_forms.h"
#include "platform/ui/scripted_screen.h"
#include "tests/support/temp_dir.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;

TEST(GridExportNames, XgetFullNameKeepsTheCaseAndAppendsOnlyWhatIsMissing) {
  struct Case {
    const char* name;
    const char* extension;
    const char* full;
  } cases[] = {
      {"ventas", "xls", "ventas.XLS"},
      {"ventas.xls", "XLS", "ventas.xls"},  // the file named is the file found
      {"VENTAS.XLS", "xls", "VENTAS.XLS"},
      {"a", "txt", "a.TXT"},
      {"  /tmp/Informe Mayo  ", " dbf ", "/tmp/Informe Mayo.DBF"},
      {"libro.xlsx", "xlsx", "libro.xlsx"},  // an extension of any length
      {"libro.xlsx", "xls", "libro.xlsx.XLS"},
      {"ventasxls", "xls", "ventasxls.XLS"},  // ends so, but without the point
      {".xls", "XLS", ".xls"},
      {"", "xls", ".XLS"},
      {"ventas", "", "ventas"},
  };
  for (const auto& c : cases) EXPECT_EQ(xgetFullName(c.name, c.extension), c.full) << c.name << " " << c.extension;
}

TEST(GridExportNames, TypeLists) {
  EXPECT_EQ(fileTypes("Riched Text Format:RTF"), (std::vector<ui::FileType>{{"Riched Text Format", "RTF"}}));
  EXPECT_EQ(fileTypes(" a: X ; ;b:Y;"), (std::vector<ui::FileType>{{"a", "X"}, {"b", "Y"}}));
  const auto def = fileTypes(kDefaultFileTypes);
  ASSERT_EQ(def.size(), 5u);
  EXPECT_EQ(def[1], (ui::FileType{"Lotus 1-2-3 revision 2.x spreadsheet", "WK1"}));
  EXPECT_EQ(def[3], (ui::FileType{"Texto delimitado por tabulaciones", "TXT"}));
}

struct GridExportTest : ::testing::Test {
  GridExportTest() {
    applyRunSettings(ctx.settings);
    auto& e = tableEngine(ctx);
    e.create(2, "clientes", {{"codigo", 'N', 5, 0}, {"nombre", 'C', 20}});
    for (int i = 1; i <= 3; ++i) {
      e.append(2);
      e.replace(2, "codigo", double(i));
      e.replace(2, "nombre", std::string("cliente ") + std::to_string(i));
    }
    e.create(4, "otra", {{"x", 'C', 1}});
    e.select(2);
  }
  ui::HeadlessForms& forms() { return static_cast<ui::HeadlessForms&>(ctx.slot<ui::FormsSlot>().get()); }
  fs::path dir = testing::freshDir("gridexport", ::testing::UnitTest::GetInstance()->current_test_info()->name());
  ui::ScriptedScreen screen;
  RunContext ctx{screen, Config(), dir};
};

struct TwoGrids : Form {
  // A field, then the grids; the second over another table. With a page
  // frame, the first grid sits on its page instead.
  TwoGrids(RunContext& ctx, bool firstInPage) : Form(ctx) {
    add<TextField>("Text1", ui::Rect{0, 0, 80, 20});
    ControlContainer* where = this;
    if (firstInPage) where = &add<PageFrameControl>("Pages", ui::Rect{0, 30, 400, 200}).addPage("Uno");
    first = &where->add<Grid>("GridA", ui::Rect{0, 0, 300, 150});
    first->addColumn("Código", "clientes.codigo");
    first->addColumn("Nombre", "clientes.nombre");
    first->setRecordSource("clientes");
    if (!firstInPage) {
      second = &add<Grid>("GridB", ui::Rect{0, 250, 300, 150});
      second->addColumn("X", "otra.x");
      second->setRecordSource("otra");
    }
  }
  ~TwoGrids() override { Release(); }
  Grid* first;
  Grid* second = nullptr;
};

TEST_F(GridExportTest, TheSelectAsTheColumnsGiveIt) {
  struct G : Form {
    explicit G(RunContext& ctx) : Form(ctx), grid(add<Grid>("Grid1", ui::Rect{0, 0, 300, 150})) {}
    ~G() override { Release(); }
    Grid& grid;
  };
  G a(ctx);
  a.grid.addColumn("Codigo", "clientes.codigo");
  a.grid.addColumn("Nombre", "clientes.nombre");
  EXPECT_EQ(gridSelect(a.grid, "clientes"),
            "select clientes.codigo as CODIGO ,clientes.nombre as NOMBRE from clientes into cursor micursor");
  G b(ctx);
  b.grid.addColumn("Código", "codigo");
  b.grid.addColumn("1er nombre", "nombre");
  b.grid.addColumn("Nombre", "nombre");
  b.grid.addColumn("nombre", "upper(nombre)");
  b.grid.addColumn("Nombre_2", "codigo");
  // Captions that give a field name taken already get a distinct one.
  EXPECT_EQ(gridSelect(b.grid, "clientes"),
            "select codigo as C_DIGO ,nombre as X1ER_NOMBRE ,nombre as NOMBRE ,upper(nombre) as NOMBRE_2 ,"
            "codigo as NOMBRE_2_2 from clientes into cursor micursor");
  // The select runs on the table engine as it stands.
  auto& e = tableEngine(ctx);
  e.selectInto(gridSelect(b.grid, "clientes"));
  std::vector<std::string> names;
  for (const auto& f : e.fields(workCursorArea(ctx))) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"C_DIGO", "X1ER_NOMBRE", "NOMBRE", "NOMBRE_2", "NOMBRE_2_2"}));
  xuse(ctx);
}

TEST_F(GridExportTest, NothingHappensWithoutAGridOfTheFormsOwnOrWhenThePanelIsClosed) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<Form>()> make;
    std::string format;
    bool panelShown;
  };
  std::vector<Case> cases = {
      {"no active form", [] { return nullptr; }, "", false},
      {"a form without a grid",
       [&] {
         struct NoGrid : Form {
           explicit NoGrid(RunContext& c) : Form(c) { add<TextField>("Text1", ui::Rect{0, 0, 80, 20}); }
           ~NoGrid() override { Release(); }
         };
         return std::make_unique<NoGrid>(ctx);
       },
       "MSE", false},
      {"the grid inside a page frame", [&] { return std::make_unique<TwoGrids>(ctx, true); }, "", false},
      {"the panel closed", [&] { return std::make_unique<TwoGrids>(ctx, false); }, "", true},
  };
  for (auto& c : cases) {
    xbegin(ctx);
    xtitle(ctx, "de quien llama");
    auto form = c.make();
    if (form) form->Show();
    const size_t before = forms().fileRequests.size();
    forms().steps.push_back([this] { forms().press(ui::kKeyEsc); });
    xSubfile(ctx, c.format);
    forms().steps.clear();
    EXPECT_EQ(workCursorArea(ctx), 0) << c.name;
    EXPECT_EQ(tableEngine(ctx).current(), 2) << c.name;
    ASSERT_NE(exportLayout(ctx), nullptr) << c.name << ": a caller's layout touched";
    EXPECT_EQ(exportLayout(ctx)->_mitit, "de quien llama") << c.name;
    EXPECT_EQ(forms().fileRequests.size(), before) << c.name;
    if (form) form->Release();
    xuse(ctx);
  }
}

TEST_F(GridExportTest, AFailingSelectLeavesNothingBehind) {
  TwoGrids f(ctx, false);
  f.first->addColumn("Sin fuente", "");
  f.Show();
  xbegin(ctx);
  try {
    xSubfile(ctx, "TXT");
    ADD_FAILURE() << "a select that cannot run reported as done";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), 10);
  }
  EXPECT_EQ(workCursorArea(ctx), 0);
  EXPECT_EQ(tableEngine(ctx).current(), 2);
  EXPECT_EQ(exportLayout(ctx), nullptr);  // nothing outlives a grid export
}

}  // namespace
}  // namespace quelvo
