// The grid export end to end on the headless face: a form with two grids
// over a table of 300 rows, the right click on a header, a bar of the
// shortcut menu, the panel filled by keys, and what the export wrote, read
// back by LibreOffice, openpyxl or a printer's port.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "data003/gridmenu/gridmenu.h"
#include "kernel/forms/form.h"
#include "kernel/forms/formcontrols.h"
#include "kernel/forms/grid.h"
#include "kernel/cursor/micursor.h"
#include "kernel/panel/wexpxls.h"
#include "platform/base/codepage.h"
#include "platform/ui/headless_forms.h"
#include "platform/ui/scripted_screen.h"
#include "tests/support/peers.h"
#include "tests/support/private_cups.h"
#include "tests/support/temp_dir.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;
constexpr int kRows = 300;

std::string nameOf(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "Cliente ñ %03d", i);
  return buf;
}

struct Export : ::testing::Test {
  Export() {
    applyRunSettings(ctx.settings);
    registerGridMenu(ctx);
    auto& e = tableEngine(ctx);
    e.create(3, "clientes", {{"codigo", 'N', 6, 0}, {"nombre", 'C', 30}, {"saldo", 'N', 10, 2}});
    {
      tables::Engine::Batch batch(e);
      for (int i = 1; i <= kRows; ++i) {
        e.append(3);
        e.replace(3, "codigo", double(i));
        e.replace(3, "nombre", nameOf(i));
        e.replace(3, "saldo", i * 1.25);
      }
    }
    e.create(4, "otra", {{"x", 'C', 1}});
    e.append(4);
    e.goTop(3);
    e.select(3);
  }
  ui::HeadlessForms& forms() { return static_cast<ui::HeadlessForms&>(ctx.slot<ui::FormsSlot>().get()); }

  fs::path dir = testing::freshDir("gridexport", ::testing::UnitTest::GetInstance()->current_test_info()->name());
  ui::ScriptedScreen screen;
  RunContext ctx{screen, Config(), dir};
};

// The first grid shows clientes; the second, whose header the user clicks,
// another table: the export takes the first grid of the form all the same.
struct TwoGrids : Form {
  explicit TwoGrids(RunContext& ctx) : Form(ctx) {
    first = &add<Grid>("Grid1", ui::Rect{0, 0, 400, 200});
    first->addColumn("Código", "clientes.codigo");
    first->addColumn("Nombre", "clientes.nombre");
    first->addColumn("Saldo", "clientes.saldo");
    first->setRecordSource("clientes");
    second = &add<Grid>("Grid2", ui::Rect{0, 210, 400, 100});
    second->addColumn("X", "otra.x");
    second->setRecordSource("otra");
  }
  ~TwoGrids() override { Release(); }
  Grid* first;
  Grid* second;
};

// Tab to the format list and down to the format (from the first, XLS).
std::vector<std::function<void()>> panelKeys(ui::HeadlessForms& f, std::string name, int downs) {
  std::vector<std::function<void()>> steps{[&f, name] { f.type(name); }, [&f] { f.press(ui::kKeyTab); }};
  for (int i = 0; i < downs; ++i) steps.push_back([&f] { f.press(ui::kKeyDown); });
  steps.push_back([&f] { f.press(ui::kKeyTab); });  // out of the list: confirms
  return steps;
}

TEST_F(Export, ToAFileNamedInThePanelReadBackByLibreOffice) {
  if (!testing::haveLibreOffice()) GTEST_SKIP() << "no soffice";
  struct Case {
    const char* format;
    int downs;  // places below XLS in the format list
    const char* file;
  } cases[] = {{"XLS", 0, "ventas.XLS"}, {"XL5", 1, "ventas.XLS"}, {"WK1", 2, "ventas.WK1"}, {"DBF", 5, "ventas.DBF"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    fs::remove(dir / c.file);
    TwoGrids form(ctx);
    form.Show();
    screen.menuChoices = {2};  // "Exportar a un archivo"
    for (auto& s : panelKeys(forms(), (dir / "ventas").string(), c.downs)) forms().steps.push_back(s);
    forms().rightClickHeader(form.second->view(), 1);
    ASSERT_TRUE(fs::exists(dir / c.file));
    EXPECT_EQ(workCursorArea(ctx), 0);  // closed after the export
    EXPECT_EQ(exportLayout(ctx), nullptr);
    EXPECT_EQ(tableEngine(ctx).current(), 3);  // the table is current again
    const auto sheets = testing::libreOfficeSheets(dir / c.file, dir);
    ASSERT_EQ(sheets.size(), 1u);
    const testing::Csv& v = sheets.begin()->second;
    ASSERT_EQ(v.size(), static_cast<size_t>(kRows + 1));
    ASSERT_EQ(v[0].size(), 3u);
    if (std::string(c.format) == "DBF") {
      // LibreOffice heads a table file's columns with the fields'
      // descriptions, and reads its texts in a DOS code page of its own.
      EXPECT_EQ(v[0], (std::vector<std::string>{"C_DIGO,N,6,0", "NOMBRE,C,30", "SALDO,N,10,2"}));
      EXPECT_EQ(v[1][1].substr(0, 8), "Cliente ");
      EXPECT_EQ(v[1][0] + " " + v[1][2], "1 1.25");
      EXPECT_EQ(v[kRows][0] + " " + v[kRows][2], "300 375");
      continue;
    }
    EXPECT_EQ(v[0], (std::vector<std::string>{"C_DIGO", "NOMBRE", "SALDO"}));
    EXPECT_EQ(v[1], (std::vector<std::string>{"1", "Cliente ñ 001", "1.25"}));
    EXPECT_EQ(v[kRows], (std::vector<std::string>{"300", "Cliente ñ 300", "375"}));
  }
}

TEST_F(Export, ToTabDelimitedText) {
  TwoGrids form(ctx);
  form.Show();
  screen.menuChoices = {2};
  for (auto& s : panelKeys(forms(), (dir / "lista").string(), 4)) forms().steps.push_back(s);
  forms().rightClickHeader(form.first->view(), 2);
  const std::string text = text::decodeCp1252(testing::slurp(dir / "lista.TXT"));
  std::vector<std::string> lines;
  for (size_t b = 0, e; b < text.size(); b = e + 1) {
    e = text.find('\n', b);
    if (e == std::string::npos) e = text.size();
    std::string l = text.substr(b, e - b);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (!l.empty()) lines.push_back(l);
  }
  // One line a record, the grid's columns in their order, no header line.
  ASSERT_EQ(lines.size(), static_cast<size_t>(kRows));
  EXPECT_EQ(lines[0], "1\tCliente ñ 001\t1.25");
  EXPECT_EQ(lines[kRows - 1], "300\tCliente ñ 300\t375.00");
}

TEST_F(Export, ThePanelClosedExportsNothing) {
  TwoGrids form(ctx);
  form.Show();
  screen.menuChoices = {2};
  forms().steps = {[this] { forms().type("ventas"); }, [this] { forms().press(ui::kKeyEsc); }};
  forms().rightClickHeader(form.first->view(), 1);
  EXPECT_FALSE(fs::exists(dir / "ventas.XLS"));
  EXPECT_EQ(workCursorArea(ctx), 0);
  EXPECT_EQ(tableEngine(ctx).current(), 3);
}

TEST_F(Export, OpenInTheSpreadsheetApplication) {
  if (!testing::havePythonModule("openpyxl")) GTEST_SKIP() << "no openpyxl";
  setenv("XDG_DOCUMENTS_DIR", dir.c_str(), 1);
  ctx.config().set("workbook.open", "no");
  TwoGrids form(ctx);
  form.Show();
  screen.menuChoices = {3};  // "Abrir en Microsoft Excel"
  forms().rightClickHeader(form.first->view(), 1);
  unsetenv("XDG_DOCUMENTS_DIR");
  fs::path book;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".xlsx") book = e.path();
  ASSERT_FALSE(book.empty()) << "no workbook left";
  auto facts = testing::workbookFacts(book);
  ASSERT_EQ(facts.count("error"), 0u) << facts["error"];
  const std::string sheet = facts["sheets"];
  EXPECT_EQ(sheet.find('|'), std::string::npos) << sheet;  // one sheet, the application's name for it
  EXPECT_EQ(facts["name.rango_tabla"], "'" + sheet + "'!$A$1:$C$301");
  EXPECT_EQ(facts[sheet + ".filter"], "A1:C301");
  EXPECT_EQ(facts[sheet + ".freeze"], "A2");        // the header row frozen, no column
  EXPECT_EQ(facts[sheet + "!A1.value"], "C_DIGO");  // no header, title or totals above it
  EXPECT_EQ(facts[sheet + "!B2.value"], "Cliente ñ 001");
  EXPECT_EQ(facts[sheet + "!C301.value"], "375");
  EXPECT_EQ(facts.count(sheet + "!A302.value"), 0u);  // no totals row
}

TEST_F(Export, ListedOnAPrinter) {
  if (!testing::haveCups() || geteuid() != 0) GTEST_SKIP() << "needs cupsd and lpadmin, run as root";
  testing::PrivateCups cups;
  std::string why;
  ASSERT_TRUE(cups.start({"Caja"}, &why)) << why;
  TwoGrids form(ctx);
  form.Show();
  screen.menuChoices = {1, 1};  // "Listar por impresora", then the printer
  forms().rightClickHeader(form.first->view(), 1);
  EXPECT_EQ(screen.texts("popup").size(), 2u);  // the printer choice came first
  const std::string listing = text::decodeCp1252(cups.ports.at("Caja").received());
  EXPECT_NE(listing.find("C_DIGO"), std::string::npos);
  EXPECT_NE(listing.find("Cliente ñ 001"), std::string::npos);
  EXPECT_NE(listing.find("Cliente ñ 300"), std::string::npos);
  EXPECT_EQ(workCursorArea(ctx), 0);
}

}  // namespace
}  // namespace quelvo
