// The in-process application's workbooks as other programs read them:
// openpyxl for the cells' styles, names, filter, panes and outline, and
// LibreOffice for the values, SUBTOTAL results included. Also what the
// application refuses, and where shown workbooks go.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/runtime/runtime_error.h"
#include "platform/ui/scripted_screen.h"
#include "platform/workbook/in_process.h"
#include "platform/workbook/sheet_stream.h"
#include "tests/support/facts.h"
#include "tests/support/peers.h"
#include "tests/support/temp_dir.h"

namespace quelvo::workbook {
namespace {

namespace fs = std::filesystem;
using testing::freshDir;

Date ymd(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

class XlsxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = freshDir("workbook", ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Options o;
    o.folder = dir / "shown";
    o.openShown = false;
    app = startInProcess(o);
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path dir;
  std::shared_ptr<Application> app;
};

// A data sheet as the export lays one out: header row, typed data, a
// totals row of SUBTOTAL formulas.
TEST_F(XlsxTest, CellsStylesNamesAndPanesReadBack) {
  if (!testing::havePythonModule("openpyxl") || !testing::haveLibreOffice()) GTEST_SKIP() << "no openpyxl or soffice";
  const BookId b = app->addWorkbook();
  const SheetId s = app->sheetAt(b, 1);
  app->renameSheet(s, "Ventas");
  app->setValue(s, {1, 1}, std::string("Informe"));
  app->setFontName(s, Area::cell(1, 1), "Arial");
  app->setFontSize(s, Area::cell(1, 1), 11);
  app->setBold(s, Area::cell(1, 1), true);
  app->setItalic(s, Area::cell(1, 1), true);
  const char* heads[] = {"CODIGO", "IMPORTE", "FECHA"};
  for (int c = 1; c <= 3; ++c) {
    app->setValue(s, {3, c}, std::string(heads[c - 1]));
    app->setFontColor(s, Area::cell(3, c), 0xFFFFFF);
    app->setFillColor(s, Area::cell(3, c), 0x000000);
    app->setBorder(s, Area::cell(3, c), kEdgeTop, kLineContinuous, 3);
    app->setBorder(s, Area::cell(3, c), kEdgeBottom, kLineContinuous, 0);
  }
  const double amounts[] = {1234.5, 10, 2.25};
  for (int r = 0; r < 3; ++r) {
    app->setValue(s, {4 + r, 1}, std::string(r == 1 ? "=1+1" : "FC-" + std::to_string(r)));
    app->setHorizontalAlignment(s, Area::cell(4 + r, 1), kAlignLeft);
    app->setValue(s, {4 + r, 2}, amounts[r]);
    app->setHorizontalAlignment(s, Area::cell(4 + r, 2), kAlignRight);
    app->setNumberFormat(s, Area::cell(4 + r, 2), "#,##0.00");
    app->setValue(s, {4 + r, 3}, ymd(2025, 7, 1 + r));
  }
  app->setBorder(s, {6, 1, 6, 3}, kEdgeBottom, kLineContinuous, 3);
  app->setFormulaR1C1(s, {8, 2}, "= subtotal(9, R[-4]C:R[-2]C)");
  app->setFormulaR1C1(s, {8, 3}, "= subtotal(1, R[-4]C[-1]:R[-2]C[-1])");
  app->addName(b, "rango_tabla", s, {3, 1, 6, 3});
  app->autoFilter(s, {3, 1, 6, 3});
  app->autoFitColumns(s, {3, 1, 6, 3});
  app->select(s, Area::cell(4, 2));
  app->freezePanes(s);
  app->groupRows(s, 1, 2);
  app->hideColumns(s, 5, 5);
  const fs::path file = dir / "ventas.xlsx";
  app->saveAs(b, file);

  const auto f = testing::workbookFacts(file);
  ASSERT_EQ(f.count("error"), 0u) << f.at("error");
  const testing::FactCase cases[] = {
      {"sheets", "Ventas"},
      {"name.rango_tabla", "'Ventas'!$A$3:$C$6"},
      {"Ventas.filter", "A3:C6"},
      {"Ventas.freeze", "B4"},
      {"Ventas.outline.1", "1"},
      {"Ventas.outline.2", "1"},
      {"Ventas.hidden.E", "1"},
      {"Ventas!A1.font", "Arial|11.0|bold|italic|theme1"},
      // The theme colour of the fonts resolves in the package's own theme:
      // text black, background white.
      {"theme.part", "/xl/theme/theme1.xml|application/vnd.openxmlformats-officedocument.theme+xml"},
      {"theme.dk1", "000000"},
      {"theme.lt1", "FFFFFF"},
      {"Ventas!A3.font", "Calibri|11.0|||FFFFFFFF"},
      {"Ventas!A3.fill", "FF000000"},
      {"Ventas!A3.top", "medium"},
      {"Ventas!A3.bottom", "thin"},
      {"Ventas!C6.bottom", "medium"},
      {"Ventas!B4.numfmt", "#,##0.00"},
      {"Ventas!B4.align", "right"},
      {"Ventas!A4.align", "left"},
      {"Ventas!B4.value", "1234.5"},
      {"Ventas!C4.value", "2025-07-01 00:00:00"},
      {"Ventas!C4.numfmt", "dd/mm/yyyy"},
      // A text that begins with "=" stays a text.
      {"Ventas!A5.value", "=1+1"},
      {"Ventas!A5.type", "s"},
      {"Ventas!B8.value", "=SUBTOTAL(9,B4:B6)"},
      {"Ventas!C8.value", "=SUBTOTAL(1,B4:B6)"},
  };
  ASSERT_NO_FATAL_FAILURE(testing::expectFacts(f, cases));
  // Columns fitted to their widest text: "CODIGO" and "1,234.50" in bold-free 11 points.
  EXPECT_GT(std::stod(f.at("Ventas.width.A")), 6);
  EXPECT_GT(std::stod(f.at("Ventas.width.B")), 8);

  const auto sheets = testing::libreOfficeSheets(file, dir);
  ASSERT_EQ(sheets.size(), 1u);
  const testing::Csv& v = sheets.begin()->second;
  ASSERT_GE(v.size(), 8u);
  EXPECT_EQ(v[4][0], "=1+1");  // shown as the text, not computed
  EXPECT_EQ(v[7][1], "1246.75");
  EXPECT_EQ(v[7][2], "415.583333333333");
}

TEST_F(XlsxTest, RefusedStepsRaiseAndChangeNothing) {
  const BookId b = app->addWorkbook();
  const SheetId s = app->sheetAt(b, 1);
  const SheetId other = app->addSheet(b);
  app->renameSheet(other, "Otra");
  struct Case {
    const char* what;
    std::function<void()> step;
  } cases[] = {
      {"an empty sheet name", [&] { app->renameSheet(s, ""); }},
      {"a sheet name of 32 characters", [&] { app->renameSheet(s, std::string(32, 'a')); }},
      {"a sheet name with a slash", [&] { app->renameSheet(s, "a/b"); }},
      {"a sheet name with brackets", [&] { app->renameSheet(s, "[x]"); }},
      {"a quoted sheet name", [&] { app->renameSheet(s, "'x"); }},
      {"another sheet's name", [&] { app->renameSheet(s, "OTRA"); }},
      {"a name that reads as a cell",
       [&] {
         app->addName(b, "A1", s, {1, 1, 2, 2});
       }},
      {"a name with a blank",
       [&] {
         app->addName(b, "rango tabla", s, {1, 1, 2, 2});
       }},
      {"a border weight of 7", [&] { app->setBorder(s, Area::cell(1, 1), kEdgeTop, kLineContinuous, 7); }},
      {"a border edge of 9", [&] { app->setBorder(s, Area::cell(1, 1), 9, kLineContinuous, 2); }},
      {"an unknown alignment", [&] { app->setHorizontalAlignment(s, Area::cell(1, 1), 5); }},
      {"a colour index of 57", [&] { app->setFillColorIndex(s, Area::cell(1, 1), 57); }},
      {"a formula that does not read",
       [&] {
         app->setFormulaR1C1(s, {1, 1}, "= subtotal(9, R[3]C:R[12]C");
       }},
      {"a cache over a name the workbook lacks", [&] { app->createPivotCache(b, kSourceDatabase, "rango_tabla"); }},
      {"no sheet at position 3", [&] { app->sheetAt(b, 3); }},
      {"a row 0", [&] { app->insertRow(s, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.step();
      ADD_FAILURE() << "not refused";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), kErrOle) << e.what();
    }
  }
  EXPECT_EQ(app->sheetName(s), "Hoja1");
  EXPECT_EQ(app->lastUsedCell(s), (CellRef{1, 1}));
  EXPECT_TRUE(isEmpty(app->value(s, {1, 1})));
}

TEST_F(XlsxTest, SheetsAreAddedBeforeTheActiveOneAndRowsMoveWhatIsBelow) {
  const BookId b = app->addWorkbook();
  const SheetId data = app->sheetAt(b, 1);
  const SheetId second = app->addSheet(b);
  const SheetId third = app->addSheet(b);
  EXPECT_EQ(app->sheetAt(b, 1), third);
  EXPECT_EQ(app->sheetAt(b, 2), second);
  EXPECT_EQ(app->sheetAt(b, 3), data);
  EXPECT_EQ(app->activeSheet(b), third);
  EXPECT_EQ(app->sheetName(third), "Hoja3");

  app->setValue(data, {1, 1}, std::string("a"));
  app->setValue(data, {2, 1}, std::string("b"));
  app->setNumberFormat(data, Area::cell(2, 2), "0.00");
  app->addName(b, "rango", data, {2, 1, 3, 2});
  app->insertRow(data, 2);
  EXPECT_EQ(app->value(data, {1, 1}), CellValue(std::string("a")));
  EXPECT_TRUE(isEmpty(app->value(data, {2, 1})));
  EXPECT_EQ(app->value(data, {3, 1}), CellValue(std::string("b")));
  EXPECT_EQ(app->lastUsedCell(data), (CellRef{3, 2}));  // a format counts as use
}

TEST_F(XlsxTest, ShownWorkbooksAreSavedInTheFolderAndOpened) {
  // A desktop opener of the test's own records what it was asked to open.
  const fs::path bin = dir / "bin";
  testing::put(bin / "xdg-open", "#!/bin/sh\necho \"$1\" >> \"" + (dir / "opened.txt").string() + "\"\n");
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const std::string path = std::getenv("PATH");
  setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
  Options o;
  o.folder = dir / "docs";
  auto shown = startInProcess(o);
  const BookId a = shown->addWorkbook();
  shown->renameSheet(shown->sheetAt(a, 1), "Ventas 2025");
  const BookId hidden = shown->addWorkbook();
  shown->setWindowsVisible(hidden, false);
  const BookId b = shown->addWorkbook();
  shown->renameSheet(shown->sheetAt(b, 1), "Ventas 2025_");
  shown->renameSheet(shown->sheetAt(b, 1), "Ventas 2025");  // a sheet of another workbook may bear the name
  shown->setVisible(true);
  setenv("PATH", path.c_str(), 1);
  const auto files = shown->shownFiles();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0], o.folder / "Ventas 2025.xlsx");
  EXPECT_EQ(files[1], o.folder / "Ventas 2025 (2).xlsx");
  for (const auto& f : files) EXPECT_EQ(fileKind(f), FileKind::ZipPackage);
  // The opener is started without waiting for it.
  for (int i = 0; i < 100 && testing::slurp(dir / "opened.txt").size() < 10; ++i) usleep(20000);
  usleep(100000);
  const std::string opened = testing::slurp(dir / "opened.txt");
  EXPECT_NE(opened.find("Ventas 2025.xlsx"), std::string::npos) << opened;
  EXPECT_NE(opened.find("Ventas 2025 (2).xlsx"), std::string::npos) << opened;
  // Shown once: showing again saves nothing more.
  shown->setVisible(true);
  EXPECT_EQ(shown->shownFiles().size(), 2u);
  shown->quit();
  EXPECT_FALSE(shown->isRunning());
  EXPECT_THROW(shown->addWorkbook(), RuntimeError);
  EXPECT_TRUE(fs::exists(files[0]));  // the file stays
}

TEST_F(XlsxTest, AWorkbookThatCannotBeSavedIsRefused) {
  Options o;
  o.folder = dir / "not-a-folder";
  testing::put(o.folder, "a file where the folder should be");
  o.openShown = false;
  auto shown = startInProcess(o);
  shown->addWorkbook();
  EXPECT_THROW(shown->setVisible(true), RuntimeError);
  EXPECT_TRUE(shown->shownFiles().empty());
  const BookId b = app->addWorkbook();
  testing::put(dir / "old.xlsx", "old");
  EXPECT_THROW(app->saveAs(b, dir / "missing" / "x.xlsx"), RuntimeError);
  EXPECT_EQ(testing::slurp(dir / "old.xlsx"), "old");
}

TEST(Applications, TheRunningInstanceIsTheLastStartedThatHasNotQuit) {
  const fs::path dir = freshDir("workbook", "apps");
  Config config;
  config.set("workbook.folder", "temp");
  config.set("workbook.version", "8.0");
  ui::ScriptedScreen screen;
  RunContext ctx(screen, config, dir);
  auto& apps = ctx.slot<Applications>();
  EXPECT_EQ(apps.running(), nullptr);
  auto first = apps.start();
  EXPECT_EQ(first->version(), "8.0");  // the setting
  auto second = apps.start();
  EXPECT_EQ(apps.running(), second);
  second->quit();
  EXPECT_EQ(apps.running(), first);
  first->quit();
  EXPECT_EQ(apps.running(), nullptr);
  apps.setStarter([](const Options&) -> std::shared_ptr<Application> { return nullptr; });
  EXPECT_THROW(apps.start(), RuntimeError);
  fs::remove_all(dir);
}

TEST(Applications, WhereShownWorkbooksGoBySettings) {
  const fs::path dir = freshDir("workbook", "settings");
  const char* home = std::getenv("HOME");
  const std::string savedHome = home ? home : "";
  setenv("HOME", dir.c_str(), 1);
  unsetenv("XDG_DOCUMENTS_DIR");
  unsetenv("XDG_CONFIG_HOME");
  struct Case {
    const char* what;
    std::function<void()> prepare;
    const char* folderSetting;
    const char* open;
    fs::path folder;
    bool opens;
  } cases[] = {
      {"no Documents folder: the home folder", [] {}, nullptr, nullptr, dir, true},
      {"~/Documents", [&] { fs::create_directories(dir / "Documents"); }, "documents", "yes", dir / "Documents", true},
      {"the folder user-dirs.dirs names",
       [&] { testing::put(dir / ".config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Escritorio/Docs\"\n"); },
       "documents", "no", dir / "Escritorio" / "Docs", false},
      {"the temporary folder", [] {}, "temp", "NO", fs::temp_directory_path(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    Config config;
    if (c.folderSetting) config.set("workbook.folder", c.folderSetting);
    if (c.open) config.set("workbook.open", c.open);
    const Options o = optionsFrom(config);
    EXPECT_EQ(o.folder, c.folder);
    EXPECT_EQ(o.openShown, c.opens);
    EXPECT_EQ(o.version, "16.0");
  }
  setenv("HOME", savedHome.c_str(), 1);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quelvo::workbook
