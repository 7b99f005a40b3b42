// The export of the work cursor to a workbook ("MSE"): the rows where the
// layout puts each part, the totals row's formulas and values, the header
// row's style, the merged "Valor" column, frozen panes, the named and
// filtered range, the sheet name, the hooks that skip refused steps, and
// where the workbook goes. Read back with openpyxl and LibreOffice.

#include "kernel/export/toexcel.h"
#include "kernel/export/oleapp.h"
#include "kernel/export/xexport.h"
#include "tests/kernel/export/export_fixture.h"
#include "tests/support/facts.h"

namespace quelvo::testing {
namespace {
namespace fs = std::filesystem;

// The day must exist in the calendar: the result of fromYmd is dereferenced at once.
Date ymd(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

class ToExcelTest : public ExportRun {
 protected:
  void SetUp() override {
    ExportRun::SetUp();
    // A skip here also keeps the test body from running; the facts are read back with openpyxl.
    if (!havePythonModule("openpyxl")) GTEST_SKIP() << "no openpyxl";
  }
  // CODIGO C(10) and IMPORTE N(12,2) summed, n records.
  void list(int n, const Value& totals = Value(), const Value& op = Value("S")) {
    // Record i holds "C" plus i and i * 1.5, so n = 10 gives C1 to C10 with amounts 1.5 to 15.
    // totals is the position of the totals row and op the operation on IMPORTE; an empty op asks
    // for none.
    std::vector<std::vector<Value>> recs;
    for (int i = 1; i <= n; ++i) recs.push_back({Value("C" + std::to_string(i)), Value(i * 1.5)});
    cursor({{"CODIGO", "C", 10}, {"IMPORTE", "N", 12, Value(2), op}}, recs, Value(), totals);
  }
};

// The rows of each part, as the layout's texts and totals position place
// them, and the totals row's formula.
TEST_F(ToExcelTest, WhereEachPartOfTheLayoutGoes) {
  // One layout and what the export must make of it. A formula is recorded as "row,column: text"
  // with offsets from its own cell. With totals above and ten records, totals take row 1, row 2 is
  // blank and the header row is 3; "1,2: = subtotal(9, R[3]C:R[12]C)" then stands in B1 and covers
  // rows 4 to 13.
  struct Case {
    const char* what;
    std::function<void()> layout;
    int records;
    int header;             // H
    std::string formula;    // as given to the application, "" for none
    std::string rangeName;  // rango_tabla
    std::string freeze;
    std::vector<std::pair<std::string, std::string>> cells;  // cell, value
    std::string first = "CODIGO";                            // the header row's first name
  } cases[] = {
      {"totals above, nothing else",
       [&] { list(10, Value("C")); },
       10,
       3,
       "1,2: = subtotal(9, R[3]C:R[12]C)",
       "'Hoja1'!$A$3:$B$13",
       "A4",
       {{"A3", "CODIGO"}, {"A4", "C1"}, {"B13", "15"}, {"B1", "=SUBTOTAL(9,B4:B13)"}}},
      {"totals below, then the footer after a blank row",
       [&] {
         // Header row in 1, records in 2 to 11, totals in 12, a blank 13 and the footer in 14;
         // from row 12, R[-10] is row 2 and R[-1] row 11. The lower-case position works like "P".
         list(10, Value("p"));
         xfoot(ctx, "Fin del informe");
       },
       10,
       1,
       "12,2: = subtotal(9, R[-10]C:R[-1]C)",
       "'Hoja1'!$A$1:$B$11",
       "A2",
       {{"B12", "=SUBTOTAL(9,B2:B11)"}, {"A14", "Fin del informe"}}},
      {"no totals: the footer right after the data",
       [&] {
         list(10);
         xfoot(ctx, "Fin");
       },
       10,
       1,
       "",
       "'Hoja1'!$A$1:$B$11",
       "A2",
       {{"A12", "Fin"}}},
      {"header, title, two comment lines and totals above",
       [&] {
         // Header in row 1, title in 3, comment lines in 5 and 6, totals in 8, header row in 10
         // and records in 11 and 12, with a blank row between the parts. Operation "P" becomes
         // function 1, the average, where "S" becomes 9, the sum.
         list(2, Value("c"), Value("P"));
         xheader(ctx, "Empresa");
         xtitle(ctx, "Ventas");
         xcomment(ctx, " primera \r\nsegunda");
       },
       2,
       10,
       "8,2: = subtotal(1, R[3]C:R[4]C)",
       "'Hoja1'!$A$10:$B$12",
       "A11",
       {{"A1", "Empresa"}, {"A3", "Ventas"}, {"A5", "primera"}, {"A6", "segunda"}, {"B8", "=SUBTOTAL(1,B11:B12)"}}},
      {"a totals position other than C or P places none",
       [&] { list(3, Value("X")); },
       3,
       1,
       "",
       "'Hoja1'!$A$1:$B$4",
       "A2",
       {}},
      {"a comment on a cell below the rows written pushes the header down",
       [&] {
         list(1);
         // Two lines from row 4, column 2, fill B4 and B5, and the header row takes the very next
         // row, 6.
         xcommentOnCell(ctx, "nota 1\nnota 2", 4, 2);
       },
       1,
       6,
       "",
       "'Hoja1'!$A$6:$B$7",
       "A7",
       {{"B4", "nota 1"}, {"B5", "nota 2"}}},
      {"texts of blanks are no lines: the header row stays in row 1",
       [&] {
         // Blank texts must take no rows: the records end in row 3 and nothing follows them. B3
         // holds 2 * 1.5 = 3.
         list(2);
         xheader(ctx, "   ");
         xtitle(ctx, " \t ");
         xcomment(ctx, "  ");
         xcommentOnCell(ctx, " ", 3, 2);
         xfoot(ctx, "    ");
       },
       2,
       1,
       "",
       "'Hoja1'!$A$1:$B$3",
       "A2",
       {{"A2", "C1"}, {"A4", "<none>"}, {"A5", "<none>"}, {"B3", "3"}}},
      {"the first field with a freeze flag is the last column frozen",
       [&] {
         // The sixth value of a field is its freeze flag. It stands on B, so the split is at C2:
         // row 1 and columns A and B stay in place.
         cursor({{"A", "C", 5}, {"B", "C", 5, Value(), Value(), Value("S")}, {"C", "N", 5}}, {{"x", "y", 1}});
       },
       1,
       1,
       "",
       "'Hoja1'!$A$1:$C$2",
       "C2",
       {},
       "A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.layout();
    // An export can reuse the application started by an earlier case, whose recorded formulas
    // would otherwise still come first in the list.
    for (auto& a : apps) a->formulas.clear();
    xexport(ctx, "", "MSE");
    ASSERT_FALSE(apps.empty());
    EXPECT_EQ(apps.back()->formulas.empty() ? "" : apps.back()->formulas[0], c.formula);
    const auto f = facts();
    // The streamed message is evaluated only when the assertion fails, so at() is not reached on a
    // good read.
    ASSERT_EQ(f.count("error"), 0u) << f.at("error");
    EXPECT_EQ(fact(f, "Hoja1!A" + std::to_string(c.header) + ".value"), c.first);
    EXPECT_EQ(fact(f, "Hoja1!A" + std::to_string(c.header) + ".fill"), "FF000000");
    EXPECT_EQ(fact(f, "name.rango_tabla"), c.rangeName);
    EXPECT_EQ(fact(f, "Hoja1.freeze"), c.freeze);
    for (const auto& [cell, value] : c.cells) EXPECT_EQ(fact(f, "Hoja1!" + cell + ".value"), value) << cell;
    xuse(ctx);
  }
}

TEST_F(ToExcelTest, HeaderRowDataCellsAndTotalsAsTheyAreStyled) {
  if (!haveLibreOffice()) GTEST_SKIP() << "no soffice";
  // The totals can be checked by hand: IMPORTE with "S" gives 1234.5 + 10.25 = 1244.75 and CANT
  // with "P" gives (3 + 4) / 2 = 3.5. FECHA has no operation, and its second date is empty to test
  // the empty cell.
  cursor({{"CODIGO", "C", 10},
          {"IMPORTE", "N", 12, Value(2), Value("S")},
          {"FECHA", "D", 8},
          {"CANT", "N", 5, Value(0), Value("P")}},
         {{Value("=1+1   "), Value(1234.5), Value(ymd(2025, 7, 1)), Value(3)},
          {Value("  dos"), Value(10.25), Value(Date()), Value(4)}},
         Value(), Value("P"));
  xexport(ctx, "Ventas", "MSE");
  const auto f = facts();
  ASSERT_EQ(f.count("error"), 0u) << f.at("error");
  const testing::FactCase cases[] = {
      {"sheets", "Ventas"},
      {"Ventas!A1.font", "Calibri|10.0|bold||FFFFFFFF"},
      {"Ventas!A1.fill", "FF000000"},
      {"Ventas!A1.top", "medium"},
      {"Ventas!A1.bottom", "thin"},
      {"Ventas!A2.value", "=1+1"},  // trailing blanks go; a text stays a text
      {"Ventas!A2.type", "s"},
      {"Ventas!A2.align", "left"},
      {"Ventas!A3.value", "  dos"},  // leading blanks stay
      {"Ventas!B2.numfmt", "#,##0.00"},
      {"Ventas!B2.align", "right"},
      {"Ventas!D2.numfmt", "#,##0"},
      {"Ventas!C2.value", "2025-07-01 00:00:00"},
      {"Ventas!C3.value", ""},  // an empty date is an empty cell
      {"Ventas!A3.bottom", "medium"},
      {"Ventas!D3.bottom", "medium"},
      {"Ventas!B4.value", "=SUBTOTAL(9,B2:B3)"},
      {"Ventas!B4.numfmt", "#,##0.00"},
      {"Ventas!D4.value", "=SUBTOTAL(1,D2:D3)"},
      {"Ventas!A4.fill", "FF000000"},
      {"Ventas.filter", "A1:D3"},
      {"Ventas.freeze", "A2"},
  };
  for (const auto& c : cases) EXPECT_EQ(fact(f, c.key), c.want) << c.key;
  // openpyxl reads the formulas as written; LibreOffice calculates them. Indexes count from 0, so
  // v[3][1] is cell B4, and "=1+1" coming back unchanged shows that it was stored as text.
  const auto sheets = libreOfficeSheets(shownFile(), dir);
  ASSERT_EQ(sheets.size(), 1u);
  const Csv& v = sheets.begin()->second;
  ASSERT_GE(v.size(), 4u);
  EXPECT_EQ(v[1][0], "=1+1");
  EXPECT_EQ(v[3][1], "1244.75");
  EXPECT_EQ(v[3][3], "3.5");
}

TEST_F(ToExcelTest, TheMergedValueColumn) {
  // The fourth argument of cursor, "S", joins IMPORTE and TEXTO in one column: a number other than
  // zero is written, otherwise the text. So 5 wins over "x", and 0 gives way to "  y ", padded to
  // the field's ten characters. Position "C" still keeps two rows above the header row, although
  // no totals are written.
  cursor(
      {{"NOMBRE", "C", 10}, {"IMPORTE", "N", 10, Value(2)}, {"TEXTO", "C", 10}},
      {{Value(" a "), Value(5), Value("x")}, {Value("b"), Value(0), Value("  y ")}, {Value("c"), Value(0), Value("")}},
      Value("S"), Value("C"));
  xexport(ctx, "", "MSE");
  EXPECT_TRUE(apps.back()->formulas.empty());  // no totals with the merged column
  const auto f = facts();
  ASSERT_EQ(f.count("error"), 0u) << f.at("error");
  const testing::FactCase cases[] = {
      {"Hoja1!A3.value", "NOMBRE"},
      {"Hoja1!B3.value", "Valor"},
      {"Hoja1!B3.fill", "FF000000"},
      {"Hoja1!C3.value", "<none>"},
      {"Hoja1!A4.value", "a"},
      {"Hoja1!B4.value", "5"},
      {"Hoja1!B4.align", "right"},
      {"Hoja1!B4.numfmt", "General"},
      {"Hoja1!B5.value", "  y       "},  // unchanged: the field's width, blanks and all
      {"Hoja1!B5.align", "left"},
      {"Hoja1!B6.value", ""},
      {"name.rango_tabla", "'Hoja1'!$A$3:$B$6"},
  };
  for (const auto& c : cases) EXPECT_EQ(fact(f, c.key), c.want) << c.key;
}

TEST_F(ToExcelTest, AnEmptyWorkCursor) {
  // With no records the header row still goes to row 3 and is frozen, but there is no range to
  // name or filter.
  list(0, Value("C"));
  xexport(ctx, "", "MSE");
  const auto f = facts();
  ASSERT_EQ(f.count("error"), 0u) << f.at("error");
  EXPECT_EQ(fact(f, "Hoja1!A3.value"), "CODIGO");
  EXPECT_EQ(fact(f, "Hoja1.freeze"), "A4");
  EXPECT_EQ(fact(f, "name.rango_tabla"), "<none>");
  EXPECT_EQ(fact(f, "Hoja1.filter"), "");
  EXPECT_EQ(fact(f, "Hoja1!A1.value"), "<none>");  // the totals row reserved, nothing in it
  EXPECT_TRUE(apps.back()->formulas.empty());
}

TEST_F(ToExcelTest, SheetNamesAreCleanedToWhatWorkbooksTake) {
  // Colon, backslash, square brackets and question mark each become an underscore, quotes at the
  // ends go, and the name is cut to 31 characters: the accented letter counts as one, so the last
  // name ends in "lar". An empty name falls back to "Hoja1".
  struct Case {
    const char* given;
    const char* sheet;
  } cases[] = {{"", "Hoja1"},
               {"Ventas", "Ventas"},
               {"c:\\temp\\ventas.xls", "c__temp_ventas.xls"},
               {"[Enero]: ¿total?", "_Enero__ ¿total_"},
               {"'citado'", "citado"},
               {"Un nombre de hoja mucho más largo que treinta y un caracteres", "Un nombre de hoja mucho más lar"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    list(1);
    xexport(ctx, c.given, "MSE");
    EXPECT_EQ(fact(facts(), "sheets"), c.sheet);
    xuse(ctx);
  }
}

TEST_F(ToExcelTest, MessagesAndWhereTheWorkbookGoes) {
  list(2);
  xexport(ctx, "Resumen", "mse");
  // An empty text follows the two progress messages once the export is done. The format was given
  // in lower case and must be taken like "MSE".
  EXPECT_EQ(screen.texts("line"), (std::vector<std::string>{"Intentando abrir Microsoft Excel...",
                                                            "Enviando información a Microsoft Excel...", ""}));
  EXPECT_EQ(shownFile(), dir / "libros" / "Resumen.xlsx");
  EXPECT_TRUE(apps.back()->visible());
  // A second export adds its workbook to the running application.
  xexport(ctx, "Resumen", "MSE");
  EXPECT_EQ(apps.size(), 1u);
  EXPECT_EQ(shownFile(), dir / "libros" / "Resumen (2).xlsx");
}

TEST_F(ToExcelTest, NoApplicationCanBeStarted) {
  // Makes the start fail as an unregistered class would. The failure must end in one message box,
  // with no second progress line and the hook back at None.
  ctx.slot<workbook::Applications>().setStarter([](const workbook::Options&) -> std::shared_ptr<workbook::Application> {
    throw RuntimeError(kErrOleClass, "OLE error code 0x80040154: Class not registered.");
  });
  list(1);
  xexport(ctx, "", "MSE");
  ASSERT_EQ(screen.texts("box").size(), 1u);
  EXPECT_EQ(screen.shown.back().text, "Imposible abrir aplicación Microsoft Excel");
  EXPECT_EQ(screen.shown.back().title, "QOX");
  EXPECT_EQ(screen.texts("line"), std::vector<std::string>{"Intentando abrir Microsoft Excel..."});
  EXPECT_EQ(ctx.slot<ToExcelState>().handler, ExcelHook::None);
}

TEST_F(ToExcelTest, RefusedStepsAreSkippedAndTheFillGoesOn) {
  // Set before the export, so that these four steps are refused. The header text puts the header
  // row in row 3 and the records in 4 to 6: the values and the filter must still arrive, while the
  // border, the frozen panes and the name are absent.
  refuse = {"font", "border", "freeze", "name"};
  list(3, Value(), Value());
  xheader(ctx, "Empresa");
  xexport(ctx, "Ventas", "MSE");
  const auto f = facts();
  ASSERT_EQ(f.count("error"), 0u) << f.at("error");
  EXPECT_EQ(fact(f, "Ventas!A1.value"), "Empresa");
  EXPECT_EQ(fact(f, "Ventas!A3.top"), "");
  EXPECT_EQ(fact(f, "Ventas!A6.value"), "C3");
  EXPECT_EQ(fact(f, "Ventas.freeze"), "");
  EXPECT_EQ(fact(f, "name.rango_tabla"), "<none>");
  EXPECT_EQ(fact(f, "Ventas.filter"), "A3:B6");  // the steps after the refused ones
  EXPECT_EQ(ctx.slot<ToExcelState>().handler, ExcelHook::None);
  EXPECT_TRUE(screen.texts("box").empty());
}

TEST_F(ToExcelTest, AWorkbookThatCannotBeShownIsToldToTheUser) {
  refuse = {"visible"};
  list(1);
  xexport(ctx, "", "MSE");
  ASSERT_EQ(screen.texts("box").size(), 1u);
  EXPECT_NE(screen.shown.back().text.find("No se pudo guardar ni abrir el libro de Excel."), std::string::npos);
  EXPECT_EQ(screen.shown.back().title, "QOX");
}

TEST_F(ToExcelTest, TheOlderApplicationWritesTheCommentOnACellInItsDefaultFont) {
  for (const char* version : {"16.0", "8.0"}) {
    SCOPED_TRACE(version);
    apps.clear();
    // The next export would attach to a running application, so that one has to quit for the new
    // version to take effect.
    if (auto running = ctx.slot<workbook::Applications>().running()) running->quit();
    useVersion(version);
    list(1);
    xcommentOnCell(ctx, "nota", 1, 3);
    xexport(ctx, "", "MSE");
    const auto f = facts();
    EXPECT_EQ(fact(f, "Hoja1!C1.value"), "nota");
    EXPECT_EQ(fact(f, "Hoja1!C1.font"),
              std::string(version) == "16.0" ? "Arial|9.0|bold||theme1" : "Calibri|11.0|||theme1");
    xuse(ctx);
  }
}

// A work cursor of one narrow field and n records, appended many to a step.
void narrowList(RunContext& ctx, long n, const Value& totals = Value()) {
  xbegin(ctx, Value(), totals);
  xnewatt(ctx, "C", "C", 1);
  xend(ctx);
  auto& e = tableEngine(ctx);
  const std::vector<std::vector<tables::Cell>> batch(65536, {tables::Cell(std::string("x"))});
  // The last step appends only what is left: 1,048,577 records take sixteen full batches and one
  // of a single record.
  for (long left = n; left > 0; left -= static_cast<long>(batch.size()))
    e.appendRecords(workCursorArea(ctx), batch, static_cast<size_t>(std::min<long>(left, batch.size())));
}

// A list longer than the sheet, with the rows the layout puts above and
// below the records, is refused before anything is opened, as the older
// formats refuse theirs, and no workbook is made; one that just fits puts
// its last row on the sheet's last row. The comment on a cell far down
// pushes the header row to row 1,048,001, so that the edge is met with a
// few hundred records.
TEST_F(ToExcelTest, AListLongerThanTheSheetIsRefusedBeforeAnythingIsOpened) {
  // With the header row in 1,048,001, 575 rows are left; totals above take two of them (573
  // records fit), and totals, a blank row and a footer below take three (572).
  auto far = [&] { xcommentOnCell(ctx, "nota", 1048000, 3); };
  struct Case {
    const char* what;
    long records;
    Value totals;
    std::function<void()> layout;
    // The sheet's rows less those that the layout takes: with only the header row, 1,048,576 - 1 =
    // 1,048,575.
    long fit;                  // records that fit: the refusal names them
    std::string lastRowValue;  // what row 1,048,576 holds when it fits
  };
  const Case cases[] = {
      {"1,048,577 records", 1048577, Value(), [] {}, 1048575, ""},
      {"and a header, a title and two comment lines above them", 1048577, Value(),
       [&] {
         // These texts end in row 6 and a blank row follows, so the header row is row 8 and
         // 1,048,576 - 8 = 1,048,568 records fit.
         xheader(ctx, "Empresa");
         xtitle(ctx, "Ventas");
         xcomment(ctx, "primera\nsegunda");
       },
       1048568, ""},
      {"and a footer below them", 1048577, Value(), [&] { xfoot(ctx, "Fin"); }, 1048574, ""},
      {"below a comment far down: the last record on the last row", 575, Value(), far, 575, "x"},
      {"below a comment far down: one more", 576, Value(), far, 575, ""},
      {"totals above take two rows", 574, Value("C"), far, 573, ""},
      {"totals above: the last record on the last row", 573, Value("C"), far, 573, "x"},
      {"totals and a footer below take three rows", 573, Value("P"),
       [&] {
         far();
         xfoot(ctx, "Fin");
       },
       572, ""},
      {"totals and a footer below: the footer on the last row", 572, Value("P"),
       [&] {
         far();
         xfoot(ctx, "Fin");
       },
       572, "Fin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    narrowList(ctx, c.records, c.totals);
    c.layout();
    screen.shown.clear();
    // Counted before the export, so that a refusal can be seen to start no application and add no
    // workbook; the folder may not exist yet.
    const size_t started = apps.size();
    const auto books = dir / "libros";
    const size_t made = fs::exists(books) ? static_cast<size_t>(std::distance(fs::directory_iterator(books), {})) : 0;
    if (c.records > c.fit) {
      try {
        xexport(ctx, "Ventas", "MSE");
        ADD_FAILURE() << "exported";
      } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), kErrInvalidArgument);
        EXPECT_EQ(std::string(e.what()), "El formato MSE admite " + std::to_string(c.fit) +
                                             " registros por hoja; la lista tiene " + std::to_string(c.records) +
                                             ". No se exportó.");
      }
      // No progress line either: the refusal comes before the first message.
      EXPECT_TRUE(screen.shown.empty()) << screen.shown.front().text;
      EXPECT_EQ(apps.size(), started);
      EXPECT_EQ(fs::exists(books) ? static_cast<size_t>(std::distance(fs::directory_iterator(books), {})) : 0, made);
    } else {
      xexport(ctx, "Ventas", "MSE");
      // Prints just the first cell of the sheet's last row; if the sheet ends earlier, last stays
      // None and the comparison fails.
      const auto f = pythonFacts(R"(
import sys, warnings
warnings.simplefilter("ignore")
import openpyxl
ws = openpyxl.load_workbook(sys.argv[1], read_only=True)["Ventas"]
last = None
for row in ws.iter_rows(min_row=1048576, max_row=1048576, max_col=1, values_only=True):
    last = row[0]
print("last=%s" % last)
)",
                                 {shownFile().string()});
      EXPECT_EQ(fact(f, "last"), c.lastRowValue);
    }
    xuse(ctx);
  }
}

TEST_F(ToExcelTest, DirectCellRoutines) {
  EXPECT_THROW(xceldas(ctx, 1, 1, Value("x")), RuntimeError);  // no oleapp yet
  xcreate(ctx);
  xceldas(ctx, 1, 1, Value("Código"));
  xceldas(ctx, 2, 1, Value(12.5));
  xceldas(ctx, 3, 1, Value(Date()));  // nothing
  xceldas(ctx, 4, 1, Value(""));
  xceldas(ctx, 5, 2, Value(ymd(2025, 7, 1)));
  xshow(ctx);
  ASSERT_EQ(apps.size(), 1u);
  const auto f = facts();
  EXPECT_EQ(fact(f, "Hoja1!A1.value"), "Código");
  EXPECT_EQ(fact(f, "Hoja1!A2.value"), "12.5");
  EXPECT_EQ(fact(f, "Hoja1!A3.value"), "<none>");
  EXPECT_EQ(fact(f, "Hoja1!B5.value"), "2025-07-01 00:00:00");
  xquit(ctx);
  // Quitting drops the application, so a direct write fails again as it did before xcreate.
  EXPECT_THROW(xceldas(ctx, 1, 1, Value("x")), RuntimeError);
  // xcreate never attaches: a second one starts another application.
  xcreate(ctx);
  xcreate(ctx);
  // The list keeps the application that has quit: one from the first xcreate and two from these.
  EXPECT_EQ(apps.size(), 3u);
}

}  // namespace
}  // namespace quelvo::testing
