// Pivot tables of the in-process application: the cells each layout gives
// (page fields above, a column per row field, column items across, totals
// last), their moving with inserted rows, and the saved definitions as
// openpyxl and LibreOffice read them.

#include <gtest/gtest.h>

#include "platform/runtime/runtime_error.h"
#include "platform/workbook/in_process.h"
#include "platform/workbook/model.h"
#include "tests/support/facts.h"
#include "tests/support/peers.h"
#include "tests/support/temp_dir.h"

namespace quelvo::workbook {
namespace {

namespace fs = std::filesystem;

class PivotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing::freshDir("workbook-pivot", ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Options o;
    o.folder = dir;
    o.openShown = false;
    app = startInProcess(o);
    book = app->addWorkbook();
    data = app->sheetAt(book, 1);
    app->renameSheet(data, "Datos");
    const char* heads[] = {"REGION", "PROD", "IMPORTE", "CANT"};
    const char* region[] = {"Este", "Oeste", "Este", "Norte", "Oeste", "Este"};
    const char* prod[] = {"A", "B", "B", "A", "A", "A"};
    for (int c = 0; c < 4; ++c) app->setValue(data, {1, c + 1}, std::string(heads[c]));
    for (int r = 0; r < 6; ++r) {
      app->setValue(data, {r + 2, 1}, std::string(region[r]));
      app->setValue(data, {r + 2, 2}, std::string(prod[r]));
      app->setValue(data, {r + 2, 3}, 10.0 * (r + 1));
      app->setValue(data, {r + 2, 4}, static_cast<double>(r + 1));
    }
    app->addName(book, "rango_tabla", data, {1, 1, 7, 4});
    cache = app->createPivotCache(book, kSourceDatabase, "rango_tabla");
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir);
  }

  PivotId table(const char* name = "T") {
    sheet = app->addSheet(book);
    return app->createPivotTable(cache, sheet, {1, 1}, name);
  }
  void orient(PivotId t, const char* field, int o) { app->setOrientation(app->pivotField(t, field), o); }

  // The sheet's cells as text, row by row, without trailing empty cells.
  std::vector<std::string> grid() {
    std::vector<std::string> out;
    const CellRef last = app->lastUsedCell(sheet);
    for (int r = 1; r <= last.row; ++r) {
      std::string line;
      int filled = 0;
      for (int c = 1; c <= last.column; ++c) {
        const CellValue v = app->value(sheet, {r, c});
        if (!isEmpty(v)) filled = c;
      }
      for (int c = 1; c <= filled; ++c) {
        const CellValue v = app->value(sheet, {r, c});
        line += (c > 1 ? "|" : "") + (isEmpty(v) ? std::string() : model::itemName(v));
      }
      out.push_back(line);
    }
    return out;
  }

  fs::path dir;
  std::shared_ptr<Application> app;
  BookId book = 0;
  SheetId data = 0, sheet = 0;
  CacheId cache = 0;
};

TEST_F(PivotTest, LayoutsOfTheClassicForm) {
  struct Case {
    const char* what;
    std::function<void(PivotId)> define;
    std::vector<std::string> cells;
  } cases[] = {
      {"one row field",
       [&](PivotId t) { orient(t, "REGION", kOrientRow), orient(t, "IMPORTE", kOrientData); },
       {"Suma de IMPORTE", "REGION|Total", "Este|100", "Norte|40", "Oeste|70", "Total general|210"}},
      {"a row and a column field",
       [&](PivotId t) {
         orient(t, "REGION", kOrientRow), orient(t, "PROD", kOrientColumn), orient(t, "IMPORTE", kOrientData);
       },
       {"Suma de IMPORTE|PROD", "REGION|A|B|Total general", "Este|70|30|100", "Norte|40||40", "Oeste|50|20|70",
        "Total general|160|50|210"}},
      {"grand totals for columns only (the last row)",
       [&](PivotId t) {
         orient(t, "REGION", kOrientRow), orient(t, "PROD", kOrientColumn), orient(t, "IMPORTE", kOrientData);
         app->setRowGrand(t, false);
       },
       {"Suma de IMPORTE|PROD", "REGION|A|B", "Este|70|30", "Norte|40", "Oeste|50|20", "Total general|160|50"}},
      {"grand totals for rows only (the last column)",
       [&](PivotId t) {
         orient(t, "REGION", kOrientRow), orient(t, "PROD", kOrientColumn), orient(t, "IMPORTE", kOrientData);
         app->setColumnGrand(t, false);
       },
       {"Suma de IMPORTE|PROD", "REGION|A|B|Total general", "Este|70|30|100", "Norte|40||40", "Oeste|50|20|70"}},
      {"grand totals for rows without a column field: none",
       [&](PivotId t) {
         orient(t, "REGION", kOrientRow), orient(t, "IMPORTE", kOrientData);
         app->setColumnGrand(t, false);
       },
       {"Suma de IMPORTE", "REGION|Total", "Este|100", "Norte|40", "Oeste|70"}},
      {"no grand totals",
       [&](PivotId t) {
         orient(t, "REGION", kOrientRow), orient(t, "IMPORTE", kOrientData);
         app->setColumnGrand(t, false), app->setRowGrand(t, false);
       },
       {"Suma de IMPORTE", "REGION|Total", "Este|100", "Norte|40", "Oeste|70"}},
      {"two row fields with the outer one's subtotals",
       [&](PivotId t) {
         orient(t, "REGION", kOrientRow), orient(t, "PROD", kOrientRow), orient(t, "IMPORTE", kOrientData);
       },
       {"Suma de IMPORTE", "REGION|PROD|Total", "Este|A|70", "|B|30", "Total Este||100", "Norte|A|40",
        "Total Norte||40", "Oeste|A|50", "|B|20", "Total Oeste||70", "Total general||210"}},
      {"subtotals off, blank lines after items",
       [&](PivotId t) {
         orient(t, "REGION", kOrientRow), orient(t, "PROD", kOrientRow), orient(t, "IMPORTE", kOrientData);
         app->setAutoSubtotal(app->pivotField(t, "REGION"), false);
         app->setBlankLine(app->pivotField(t, "REGION"), true);
         app->setColumnGrand(t, false);
       },
       {"Suma de IMPORTE", "REGION|PROD|Total", "Este|A|70", "|B|30", "", "Norte|A|40", "", "Oeste|A|50", "|B|20"}},
      {"a hidden item leaves the totals too; an item's caption",
       [&](PivotId t) {
         orient(t, "REGION", kOrientRow), orient(t, "IMPORTE", kOrientData);
         const PivotFieldRef f = app->pivotField(t, "region");
         app->setItemVisible(app->pivotItem(f, "NORTE"), false);
         app->setItemCaption(app->pivotItem(f, "Este"), "East");
       },
       {"Suma de IMPORTE", "REGION|Total", "East|100", "Oeste|70", "Total general|170"}},
      {"a column field sorted descending, a field caption",
       [&](PivotId t) {
         orient(t, "REGION", kOrientRow), orient(t, "PROD", kOrientColumn), orient(t, "IMPORTE", kOrientData);
         app->autoSort(app->pivotField(t, "PROD"), kSortDescending, "PROD");
         app->setFieldCaption(app->pivotField(t, "REGION"), "Zona");
       },
       {"Suma de IMPORTE|PROD", "Zona|B|A|Total general", "Este|30|70|100", "Norte||40|40", "Oeste|20|50|70",
        "Total general|50|160|210"}},
      {"the five functions",
       [&](PivotId t) {
         orient(t, "REGION", kOrientRow);
         const int fns[] = {kFunctionSum, kFunctionAverage, kFunctionCount, kFunctionMax, kFunctionMin};
         for (int fn : fns) {
           orient(t, "IMPORTE", kOrientData);
           app->setFunction(app->pivotField(t, "IMPORTE"), fn);
         }
         app->setColumnGrand(t, false);
       },
       {"|Datos", "REGION|Suma de IMPORTE|Promedio de IMPORTE|Cuenta de IMPORTE|Máx. de IMPORTE|Mín. de IMPORTE",
        "Este|100|33.3333333333333|3|60|10", "Norte|40|40|1|40|40", "Oeste|70|35|2|50|20"}},
      {"two data fields under a column field",
       [&](PivotId t) {
         orient(t, "PROD", kOrientColumn), orient(t, "IMPORTE", kOrientData), orient(t, "CANT", kOrientData);
       },
       {"|PROD|Datos", "|A||B||Total Suma de IMPORTE|Total Suma de CANT",
        "|Suma de IMPORTE|Suma de CANT|Suma de IMPORTE|Suma de CANT", "Total|160|16|50|5|210|21"}},
      {"a page field showing one item",
       [&](PivotId t) {
         orient(t, "REGION", kOrientPage), orient(t, "PROD", kOrientRow), orient(t, "IMPORTE", kOrientData);
         const PivotFieldRef f = app->pivotField(t, "REGION");
         app->setItemVisible(app->pivotItem(f, "Norte"), false);
         app->setItemVisible(app->pivotItem(f, "Oeste"), false);
       },
       {"REGION|Este", "", "Suma de IMPORTE", "PROD|Total", "A|70", "B|30", "Total general|100"}},
      {"a text field as data is counted",
       [&](PivotId t) { orient(t, "PROD", kOrientRow), orient(t, "REGION", kOrientData); },
       {"Cuenta de REGION", "PROD|Total", "A|4", "B|2", "Total general|6"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const PivotId t = table(("T" + std::to_string(++n)).c_str());
    c.define(t);
    EXPECT_EQ(grid(), c.cells);
  }
}

// A sum or an average keeps the 15 significant digits a spreadsheet keeps,
// not the binary noise of its additions (0.1 + 0.2 + 0.4).
TEST_F(PivotTest, ComputedNumbersAreStoredAtFifteenDigits) {
  const double amounts[] = {0.1, 1, 0.2, 1, 1, 0.4};
  for (int r = 0; r < 6; ++r) app->setValue(data, {r + 2, 3}, amounts[r]);
  cache = app->createPivotCache(book, kSourceDatabase, "rango_tabla");
  const PivotId t = table();
  orient(t, "REGION", kOrientRow), orient(t, "IMPORTE", kOrientData), orient(t, "IMPORTE", kOrientData);
  app->setFunction(app->pivotField(t, "IMPORTE"), kFunctionAverage);
  const fs::path file = dir / "digits.xlsx";
  app->saveAs(book, file);
  if (!testing::havePythonModule("openpyxl")) GTEST_SKIP() << "no openpyxl";
  const auto f = testing::workbookFacts(file);
  ASSERT_EQ(f.count("error"), 0u) << f.at("error");
  const testing::FactCase cases[] = {
      {"Hoja2!A3.value", "Este"},
      {"Hoja2!B3.value", "0.7"},
      {"Hoja2!C3.value", "0.233333333333333"},
      {"Hoja2!B6.value", "3.7"},
  };
  ASSERT_NO_FATAL_FAILURE(testing::expectFacts(f, cases));
}

TEST_F(PivotTest, WhereTheTableStandsAndWhatMovesIt) {
  const PivotId t = table();
  orient(t, "REGION", kOrientRow), orient(t, "PROD", kOrientColumn), orient(t, "IMPORTE", kOrientData);
  EXPECT_EQ(app->dataLabelRange(t), Area::cell(1, 1));
  EXPECT_EQ(app->dataBodyRange(t), (Area{3, 2, 6, 4}));
  EXPECT_EQ(app->tableRange(t), (Area{1, 1, 6, 4}));
  EXPECT_EQ(app->fieldDataRange(app->pivotField(t, "REGION")), (Area{3, 1, 5, 1}));
  EXPECT_EQ(app->lastUsedCell(sheet), (CellRef{6, 4}));
  // Rows inserted above move it; a row inside it is refused.
  app->insertRow(sheet, 1);
  app->insertRow(sheet, 1);
  EXPECT_EQ(app->dataBodyRange(t), (Area{5, 2, 8, 4}));
  EXPECT_EQ(app->value(sheet, {5, 1}), CellValue(std::string("Este")));
  EXPECT_THROW(app->insertRow(sheet, 5), RuntimeError);
  EXPECT_THROW(app->setValue(sheet, {5, 2}, 1.0), RuntimeError);
  app->setValue(sheet, {1, 1}, std::string("Informe"));
  // The whole data area selected, its number format stays with the table.
  app->pivotSelect(t, "", kSelectDataOnly);
  EXPECT_EQ(app->selection(sheet), (Area{5, 2, 8, 4}));
  app->setSelectionNumberFormat(sheet, "#,##0.00");
  app->setAutoSubtotal(app->pivotField(t, "PROD"), false);  // laid out again
  const fs::path file = dir / "pivot.xlsx";
  app->saveAs(book, file);
  if (!testing::havePythonModule("openpyxl")) GTEST_SKIP() << "no openpyxl";
  const auto f = testing::workbookFacts(file);
  ASSERT_EQ(f.count("error"), 0u) << f.at("error");
  EXPECT_EQ(f.at("Hoja2!B5.numfmt"), "#,##0.00");
  EXPECT_EQ(f.at("Hoja2!A1.value"), "Informe");
  EXPECT_EQ(f.at("Hoja2.pivot1.location"), "A3:D8");
}

TEST_F(PivotTest, SavedDefinitionsReadBack) {
  if (!testing::havePythonModule("openpyxl") || !testing::haveLibreOffice()) GTEST_SKIP() << "no openpyxl or soffice";
  PivotId t = table("Por zona");
  app->renameSheet(sheet, "Zonas");
  orient(t, "REGION", kOrientRow), orient(t, "PROD", kOrientColumn), orient(t, "IMPORTE", kOrientData);
  app->setFunction(app->pivotField(t, "IMPORTE"), kFunctionMax);
  app->setFieldCaption(app->pivotField(t, "IMPORTE"), "Mayor importe");
  app->setItemCaption(app->pivotItem(app->pivotField(t, "REGION"), "Este"), "East");
  app->setItemVisible(app->pivotItem(app->pivotField(t, "REGION"), "Norte"), false);
  app->autoSort(app->pivotField(t, "PROD"), kSortDescending, "PROD");
  app->setAutoSubtotal(app->pivotField(t, "PROD"), false);
  app->applyAutoFormat(t, 3);
  app->setColumnGrand(t, true), app->setRowGrand(t, false);
  PivotId u = table("Paginas");
  orient(u, "REGION", kOrientPage), orient(u, "PROD", kOrientRow), orient(u, "CANT", kOrientData),
      orient(u, "IMPORTE", kOrientData);
  app->setBlankLine(app->pivotField(u, "PROD"), true);
  const fs::path file = dir / "pivots.xlsx";
  app->saveAs(book, file);

  const auto f = testing::workbookFacts(file);
  ASSERT_EQ(f.count("error"), 0u) << f.at("error");
  const testing::FactCase cases[] = {
      {"sheets", "Hoja3|Zonas|Datos"},
      {"Zonas.pivot1.name", "Por zona"},
      {"Zonas.pivot1.location", "A1:C5"},
      {"Zonas.pivot1.header", "1,2,1"},
      {"Zonas.pivot1.rows", "REGION"},
      {"Zonas.pivot1.cols", "PROD"},
      {"Zonas.pivot1.data", "Mayor importe:max:IMPORTE:"},
      {"Zonas.pivot1.grand", "True,False"},
      {"Zonas.pivot1.autoformat", "3"},
      {"Zonas.pivot1.items.REGION", "Este[East],Norte(hidden),Oeste,<default>"},
      {"Zonas.pivot1.items.PROD", "B,A"},
      {"Zonas.pivot1.field.PROD", "axisCol||nosub|descending||"},
      {"Zonas.pivot1.rowitems", "data/0/0 data/0/2 grand/0/0"},
      {"Zonas.pivot1.colitems", "data/0/0/0 data/0/0/1"},
      {"Zonas.pivot1.records", "6"},
      {"Zonas!A3.value", "East"},
      {"Zonas!B3.value", "30"},
      {"Zonas!C3.value", "60"},
      // Grand totals for columns only: a last row, no last column, as
      // Excel draws a file with rowGrandTotals="0".
      {"Zonas!A5.value", "Total general"},
      {"Zonas!B5.value", "30"},
      {"Zonas!C5.value", "60"},
      {"Hoja3.pivot1.pages", "REGION"},
      {"Hoja3.pivot1.cols", "Datos"},
      {"Hoja3.pivot1.data", "Suma de CANT:sum:CANT:|Suma de IMPORTE:sum:IMPORTE:"},
      {"Hoja3.pivot1.field.PROD", "axisRow||||blank|"},
      {"Hoja3.pivot1.colitems", "data/0/0/0 data/0/1/1"},
      {"Hoja3.pivot1.rowitems", "data/0/0 blank/0/0 data/0/1 blank/0/1 grand/0/0"},
  };
  ASSERT_NO_FATAL_FAILURE(testing::expectFacts(f, cases));
  EXPECT_EQ(f.count("Zonas!D2.value"), 0u);

  // LibreOffice shows the tables filled on open: it lays them out again
  // from the cache, in its own words (and without item captions), so only
  // the values are compared.
  const auto sheets = testing::libreOfficeSheets(file, dir);
  ASSERT_EQ(sheets.count("Zonas"), 1u);
  auto first3 = [](const testing::Csv& csv, const std::string& label) -> std::vector<std::string> {
    for (const auto& row : csv)
      if (row.size() >= 3 && row[0] == label) return {row[0], row[1], row[2]};
    return {};
  };
  const testing::Csv& z = sheets.at("Zonas");
  auto all = [](const testing::Csv& csv, const std::string& label) -> std::vector<std::string> {
    for (const auto& row : csv)
      if (!row.empty() && row[0] == label) return row;
    return {};
  };
  // LibreOffice reads the two flags the other way round: from
  // rowGrandTotals="0" it draws a last column and no last row.
  EXPECT_EQ(all(z, "Este"), (std::vector<std::string>{"Este", "30", "60", "60"}));
  EXPECT_EQ(all(z, "Oeste"), (std::vector<std::string>{"Oeste", "20", "50", "50"}));
  EXPECT_TRUE(first3(z, "Norte").empty());
  const testing::Csv& p = sheets.at("Hoja3");
  EXPECT_EQ(first3(p, "A"), (std::vector<std::string>{"A", "16", "160"}));
  EXPECT_EQ(first3(p, "B"), (std::vector<std::string>{"B", "5", "50"}));
}

}  // namespace
}  // namespace quelvo::workbook
