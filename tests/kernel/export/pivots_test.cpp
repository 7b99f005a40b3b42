// Pivot table definitions and their build inside the workbook export:
// what each definition routine stores, the sheets and their order, the
// header lines and their group, grand totals, freezing, the entries'
// effects, the older application's way, and the definitions' life.

#include "kernel/export/pivots.h"

#include "kernel/export/xexport.h"
#include "tests/kernel/export/export_fixture.h"

namespace quelvo::testing {
namespace {

// The tests call the definition routines, then either read the stored entries directly or export
// as MSE and check facts about the finished workbook. xBeginTable opens a definition and the field
// and item routines that follow add to the one begun last, so their order matters. Definitions
// outlive an export and end with xuse, which also drops the cursor; loops over cases therefore
// call sales() at the start and xuse at the end. Fact keys begin with the sheet's name, which is
// the table's name where it has one.
class PivotsTest : public ExportRun {
 protected:
  void SetUp() override {
    ExportRun::SetUp();
    // A skip inside SetUp also keeps the test's body from running.
    if (!havePythonModule("openpyxl")) GTEST_SKIP() << "no openpyxl";
  }
  // ZONA, MES, PROD, TIPO and IMPORTE over eight records.
  void sales() {
    const char* zona[] = {"Este", "Oeste", "Este", "Norte", "Oeste", "Este", "Norte", "Sur"};
    const char* mes[] = {"01", "02", "02", "01", "01", "03", "03", "02"};
    std::vector<std::vector<Value>> recs;
    // The first record is Este, 01, B, X, 10 and the amounts run to 80. The four zones sort as
    // Este, Norte, Oeste, Sur, and the cell addresses expected below rest on those four rows.
    for (int i = 0; i < 8; ++i)
      recs.push_back(
          {Value(zona[i]), Value(mes[i]), Value(i % 2 ? "A" : "B"), Value(i < 4 ? "X" : "Y"), Value(10.0 * (i + 1))});
    cursor({{"ZONA", "C", 10},
            {"MES", "C", 2},
            {"PROD", "C", 1},
            {"TIPO", "C", 1},
            {"IMPORTE", "N", 12, Value(2), Value("S")}},
           recs);
  }
  std::vector<std::string> entries(int table) {
    std::vector<std::string> out;
    const PivotDefinitions* d = pivotDefinitions(ctx);
    // Column 3 of a definition's row holds its list of entries and column 4 how many are in use.
    // The loop goes by that count because the list can have more rows than entries.
    auto list = std::dynamic_pointer_cast<qoxarray>(d->_qoxtablas->get(table, 3).object());
    for (int k = 1; k <= static_cast<int>(d->_qoxtablas->get(table, 4).number()); ++k) {
      std::string row;
      for (int c = 1; c <= 7; ++c) row += (c > 1 ? "|" : "") + plainText(list->get(k, c), ctx.settings);
      out.push_back(row);
    }
    return out;
  }
};

TEST_F(PivotsTest, WhatTheDefinitionRoutinesStore) {
  EXPECT_EQ(pivotDefinitions(ctx), nullptr);
  try {
    // Without a begun table there is nothing to add to. The error names the routine to call first,
    // and the check after it shows that the refused call created nothing.
    xRowField(ctx, "ZONA");
    ADD_FAILURE() << "a field routine before xBeginTable was taken";
  } catch (const RuntimeError& e) {
    EXPECT_NE(std::string(e.what()).find("xBeginTable"), std::string::npos) << e.what();
  }
  EXPECT_EQ(pivotDefinitions(ctx), nullptr);

  xBeginTable(ctx, "Ventas");
  // Gives every optional argument, where "Ventas" gives none, so the two rows below show the
  // defaults 21, 0, .F., 2 and 1 beside the values 0, 3, N, 4 and 2.
  xBeginTable(ctx, "Otra", Value(0), Value(3), Value("N"), Value(4), Value(2));
  const PivotDefinitions* d = pivotDefinitions(ctx);
  ASSERT_NE(d, nullptr);
  // _qoxtopet counts the tables begun.
  EXPECT_EQ(d->_qoxtopet, Value(2));
  EXPECT_EQ(d->_qoxtablas->columns(), 8);
  auto row = [&](int r) {
    std::string s;
    // Column 3 is an object and has no plain text, so its class name stands in for it.
    for (int c = 1; c <= 8; ++c)
      s += (c > 1 ? "|" : "") + (c == 3 ? d->_qoxtablas->get(r, c).object()->className()
                                        : plainText(d->_qoxtablas->get(r, c), ctx.settings));
    return s;
  };
  EXPECT_EQ(row(1), "Ventas|21|qoxarray|0|0|.F.|2|1");
  EXPECT_EQ(row(2), "Otra|0|qoxarray|0|3|N|4|2");
  auto list = std::dynamic_pointer_cast<qoxarray>(d->_qoxtablas->get(2, 3).object());
  // Six rows are there from the start although no entry is stored. The 18 entries added below make
  // the list grow past them.
  EXPECT_EQ(list->rows(), 6);
  EXPECT_EQ(list->columns(), 7);

  xRowField(ctx, "ZONA", Value("S"), Value("S"));
  xRowField(ctx, "MES");
  xColField(ctx, "PROD", Value(), Value(2));
  xPageField(ctx, "TIPO");
  // The short codes 0 to 4 are stored as the application's constants, 3 as -4136 for one. A value
  // that is already a constant is kept, so 2 and -4112 end up the same.
  const int functions[] = {0, 1, 2, 3, 4, -4112};
  for (int fn : functions) xDataField(ctx, "IMPORTE", Value(fn));
  // The name "data" stands for the data area and not for a field of the cursor.
  xNumberFormat(ctx, "data", "#,##0.00");
  xNumberFormat(ctx, "ZONA", "@", Value(2));
  xFieldText(ctx, "ZONA", "Zona");
  xItemText(ctx, "ZONA", "Este", "East");
  xItemHidden(ctx, "ZONA", "Sur");
  xFieldHidden(ctx, "MES");
  xFieldBlankLine(ctx, "ZONA", Value(true));
  xFieldAlign(ctx, "ZONA", "d");
  // Column 2 is the field's place: 1 row, 2 column, 3 page, 4 data. A 0 there marks a format,
  // caption or other setting, and column 6 then says which kind: 1 number format, 2 caption, 3
  // alignment, 20 item caption, 21 hidden item, 22 hidden field, 23 blank line. For a field,
  // column 6 is the sort order, 2 being descending. The alignment "d" is stored in upper case.
  EXPECT_EQ(entries(2), (std::vector<std::string>{
                            "ZONA|1|0|.T.|.T.|1|.F.",
                            "MES|1|0|.F.|.F.|1|.F.",
                            "PROD|2|0|.F.|.F.|2|.F.",
                            "TIPO|3|.F.|.F.|.F.|1|.F.",
                            "IMPORTE|4|-4157|.F.|.F.|1|.F.",
                            "IMPORTE|4|-4106|.F.|.F.|1|.F.",
                            "IMPORTE|4|-4112|.F.|.F.|1|.F.",
                            "IMPORTE|4|-4136|.F.|.F.|1|.F.",
                            "IMPORTE|4|-4139|.F.|.F.|1|.F.",
                            "IMPORTE|4|-4112|.F.|.F.|1|.F.",
                            "data|0|#,##0.00|.F.|.F.|1|0",
                            "ZONA|0|@|.F.|.F.|1|2",
                            "ZONA|0|Zona|.F.|.F.|2|.F.",
                            "ZONA|0|East|.F.|.F.|20|Este",
                            "ZONA|0||.F.|.F.|21|Sur",
                            "MES|0||.F.|.F.|22|",
                            "ZONA|0||.F.|.T.|23|",
                            "ZONA|0|D|.F.|.F.|3|.F.",
                        }));
  // All the entries went to the table begun last; the first one got none.
  EXPECT_TRUE(entries(1).empty());
  // xuse drops them with the layout.
  xuse(ctx);
  EXPECT_EQ(pivotDefinitions(ctx), nullptr);
  // Back to the state before the first xBeginTable, where a field routine is refused.
  EXPECT_THROW(xDataField(ctx, "IMPORTE"), RuntimeError);
}

TEST_F(PivotsTest, ThreeDefinitionsBuildLastFirstAndStandInTheirOrder) {
  sales();
  for (const char* name : {"A", "B", "C"}) {
    xBeginTable(ctx, name);
    xRowField(ctx, "ZONA");
    xDataField(ctx, "IMPORTE");
  }
  xexport(ctx, "Datos", "MSE");
  const auto f = facts();
  ASSERT_EQ(f.count("error"), 0u) << f.at("error");
  // The tables stand in the order they were defined and before the data sheet, with the first one
  // active.
  EXPECT_EQ(fact(f, "sheets"), "A|B|C|Datos");
  EXPECT_EQ(fact(f, "active"), "A");
  EXPECT_EQ(fact(f, "A.pivot1.name"), "A");
  EXPECT_EQ(fact(f, "C.pivot1.records"), "8");
  EXPECT_EQ(
      screen.texts("line"),
      (std::vector<std::string>{"Intentando abrir Microsoft Excel...", "Enviando información a Microsoft Excel...",
                                "Creando tablas dinámicas...", "Creando tabla dinámica 1/3",
                                "Creando tabla dinámica 2/3", "Creando tabla dinámica 3/3", ""}));
  // Each sheet has its table's name above the table.
  EXPECT_EQ(fact(f, "C!A1.value"), "C");
  // The name is in row 1 and row 2 stays blank, so the table starts at row 3.
  EXPECT_EQ(fact(f, "C!A3.value"), "Suma de IMPORTE");
  // A definition stays for every later export until xuse.
  xexport(ctx, "Datos", "MSE");
  // The same sheets again: the second export neither loses the tables nor doubles them.
  EXPECT_EQ(fact(facts(), "sheets"), "A|B|C|Datos");
}

TEST_F(PivotsTest, HeaderLinesAboveTheTableAndTheirGroup) {
  struct Case {
    const char* what;
    std::function<void()> texts;
    const char* name;
    // The row where the pivot table must begin, below the lines and the blank row.
    int tableRow;
    // The rows that must carry outline level 1; the other rows up to 8 must carry none.
    std::vector<int> grouped;
    std::vector<std::pair<std::string, std::string>> cells;  // cell: value, or cell.font: font
  } cases[] = {
      {"a header, a title and a table name",
       [&] {
         // The header is in row 1, row 2 is blank, the title is in row 3 and the table's name in
         // row 4. Row 5 parts them from the table at row 6 and stays outside the group.
         xheader(ctx, "Empresa");
         xtitle(ctx, "Ventas del mes");
       },
       "Por zona",
       6,
       {1, 2, 3, 4},
       {{"A1", "Empresa"},
        {"A1.font", "Arial|10.0|||theme1"},
        {"A3", "Ventas del mes"},
        {"A3.font", "Arial|11.0|bold||theme1"},
        {"A4", "Por zona"},
        {"A4.font", "Arial|10.0|bold|italic|theme1"},
        {"A6", "Suma de IMPORTE"}}},
      {"the name alone takes a row of its own",
       [&] {},
       "Por zona",
       3,
       {1},
       {{"A1", "Por zona"}, {"A3", "Suma de IMPORTE"}}},
      {"a comment of two lines after the title, none for the name",
       [&] {
         // The title is in row 1 and the two comment lines in rows 3 and 4, one row for each line
         // of the text. With no name to follow, row 5 is the blank one.
         xtitle(ctx, "T");
         xcomment(ctx, "uno\ndos");
       },
       "",
       6,
       {1, 2, 3, 4},
       {{"A1", "T"}, {"A3", "uno"}, {"A4", "dos"}}},
      {"a comment on a cell below the lines ends the group, no blank row after it",
       [&] {
         // The arguments are row 4 and column 2, so the note lands in B4. The group stretches down
         // to that row, over the empty rows 2 and 3, and the table follows at once in row 5.
         xheader(ctx, "E");
         xcommentOnCell(ctx, "nota", 4, 2);
       },
       "",
       5,
       {1, 2, 3, 4},
       {{"A1", "E"}, {"B4", "nota"}, {"B4.font", "Arial|9.0|bold||theme1"}, {"A5", "Suma de IMPORTE"}}},
      {"no lines: the table from row 1", [&] {}, "", 1, {}, {{"A1", "Suma de IMPORTE"}}},
      {"texts and a name of blanks are no lines",
       [&] {
         // Blank texts must take no row at all. With the table at row 1, its two heading rows and
         // the four zones put "Sur" in A6, which shows that nothing was pushed down.
         xheader(ctx, "   ");
         xtitle(ctx, " \t ");
         xcomment(ctx, "  ");
         xcommentOnCell(ctx, " ", 4, 2);
       },
       "   ",
       1,
       {},
       {{"A1", "Suma de IMPORTE"}, {"A6", "Sur"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sales();
    c.texts();
    xBeginTable(ctx, c.name);
    xRowField(ctx, "ZONA");
    xDataField(ctx, "IMPORTE");
    xexport(ctx, "Datos", "MSE");
    const auto f = facts();
    ASSERT_EQ(f.count("error"), 0u) << f.at("error");
    // Some cases have an empty or blank table name, so the sheet's name is not known beforehand.
    // The pivot sheet stands first, so the text before the first bar is its name.
    const std::string sheet = fact(f, "sheets").substr(0, fact(f, "sheets").find('|'));
    // Two characters are enough for column A and a row of one digit, as in these cases; a table at
    // row 10 or below would need a longer piece.
    EXPECT_EQ(fact(f, sheet + ".pivot1.location").substr(0, 2), "A" + std::to_string(c.tableRow));
    for (int r = 1; r <= 8; ++r) {
      const bool grouped = std::find(c.grouped.begin(), c.grouped.end(), r) != c.grouped.end();
      EXPECT_EQ(fact(f, sheet + ".outline." + std::to_string(r)), grouped ? "1" : "<none>") << "row " << r;
    }
    for (const auto& [cell, want] : c.cells) {
      // A cell's font has a key of its own, while its text is found under ".value".
      const bool font = cell.find(".font") != std::string::npos;
      EXPECT_EQ(fact(f, sheet + "!" + cell + (font ? "" : ".value")), want) << cell;
    }
    // Drops the header, title and comments too, which would otherwise appear in the next case.
    xuse(ctx);
  }
}

TEST_F(PivotsTest, GrandTotalsFreezingAndTheEntriesEffects) {
  struct Case {
    const char* what;
    std::function<void()> define;
    std::vector<std::pair<std::string, std::string>> facts;  // key under the pivot sheet, want
  } cases[] = {
      {"grand totals 1: column grand totals only, the last row",
       [&] {
         // The table starts at row 3 under its name, so the four zones fill rows 5 to 8 and the
         // total falls in row 9. Columns B and C are the two products, and D must stay empty.
         xBeginTable(ctx, "T", Value(), Value(1));
         xRowField(ctx, "ZONA"), xColField(ctx, "PROD"), xDataField(ctx, "IMPORTE");
       },
       {{".pivot1.grand", "True,False"}, {"!A9.value", "Total general"}, {"!D4.value", "<none>"}}},
      {"grand totals 2: row grand totals only, the last column",
       [&] {
         // The mirror of the case before: the total takes column D, and row 9 is not there.
         xBeginTable(ctx, "T", Value(), Value(2));
         xRowField(ctx, "ZONA"), xColField(ctx, "PROD"), xDataField(ctx, "IMPORTE");
       },
       {{".pivot1.grand", "False,True"}, {"!D4.value", "Total general"}, {"!A9.value", "<none>"}}},
      {"grand totals 7 leaves the application's own",
       [&] {
         xBeginTable(ctx, "T", Value(), Value(7));
         xRowField(ctx, "ZONA"), xColField(ctx, "PROD"), xDataField(ctx, "IMPORTE");
       },
       {{".pivot1.grand", "True,True"}}},
      {"grand totals empty: none",
       [&] {
         xBeginTable(ctx, "T");
         xRowField(ctx, "ZONA"), xDataField(ctx, "IMPORTE");
       },
       {{".pivot1.grand", "False,False"}}},
      {"three row fields and no freeze value: frozen at the data body",
       [&] {
         // Three row fields fill columns A to C and the headings end at row 4, so the first data
         // cell is D5.
         xBeginTable(ctx, "T");
         xRowField(ctx, "ZONA"), xRowField(ctx, "MES"), xRowField(ctx, "PROD"), xDataField(ctx, "IMPORTE");
       },
       {{".freeze", "D5"}}},
      {"four row fields: not frozen",
       [&] {
         // One row field more than the case above, which is where freezing by default stops.
         xBeginTable(ctx, "T");
         xRowField(ctx, "ZONA"), xRowField(ctx, "MES"), xRowField(ctx, "PROD"), xRowField(ctx, "TIPO");
         xDataField(ctx, "IMPORTE");
       },
       {{".freeze", ""}}},
      {"N never freezes",
       [&] {
         // A single row field would be frozen by default, so the N is what prevents it.
         xBeginTable(ctx, "T", Value(), Value(), Value("N"));
         xRowField(ctx, "ZONA"), xDataField(ctx, "IMPORTE");
       },
       {{".freeze", ""}}},
      {"S always does",
       [&] {
         // The same four row fields that are left unfrozen by default; S freezes them all the
         // same, one column further right at E5.
         xBeginTable(ctx, "T", Value(), Value(), Value("S"));
         for (const char* f : {"ZONA", "MES", "PROD", "TIPO"}) xRowField(ctx, f);
         xDataField(ctx, "IMPORTE");
       },
       {{".freeze", "E5"}}},
      {"a descending column field, the maximum, a count passed as the constant",
       [&] {
         // Value(2) is the descending order, hence B before A. The data fields take 3, a short
         // code, and -4112, a constant, and both must reach the right function.
         xBeginTable(ctx, "T");
         xRowField(ctx, "ZONA"), xColField(ctx, "PROD", Value(), Value(2));
         xDataField(ctx, "IMPORTE", Value(3)), xDataField(ctx, "IMPORTE", Value(-4112));
       },
       {{".pivot1.items.PROD", "B,A"},  // no subtotal flag: no automatic subtotal
        {".pivot1.data", "Máx. de IMPORTE:max:IMPORTE:|Cuenta de IMPORTE:count:IMPORTE:"}}},
      {"captions, a hidden item, an item the field lacks, the data area's format",
       [&] {
         // Settings for an item or a field that does not exist are mixed in with good ones, and
         // the export must pass over them and still apply the rest.
         xBeginTable(ctx, "T");
         xRowField(ctx, "ZONA"), xDataField(ctx, "IMPORTE");
         xFieldText(ctx, "ZONA", "Zona");
         xItemText(ctx, "ZONA", "Este", "East");
         xItemHidden(ctx, "ZONA", "Sur");
         xItemHidden(ctx, "ZONA", "Centro");  // no such item: nothing changes
         xItemText(ctx, "NOEXISTE", "x", "y");
         xNumberFormat(ctx, "data", "#,##0.00");
       },
       {{".pivot1.field.ZONA", "axisRow|Zona|nosub|||"},
        {".pivot1.items.ZONA", "Este[East],Norte,Oeste,Sur(hidden)"},
        {"!A1.value", "T"},  // the table's name, then a blank row
        {"!A4.value", "Zona"},
        {"!A5.value", "East"},
        {"!B5.numfmt", "#,##0.00"}}},
      {"a hidden field hides its whole worksheet column",
       [&] {
         // MES is the second row field and so stands in column B, the one to be hidden.
         xBeginTable(ctx, "T");
         xRowField(ctx, "ZONA"), xRowField(ctx, "MES"), xDataField(ctx, "IMPORTE");
         xFieldHidden(ctx, "MES");
       },
       {{".hidden.B", "1"}, {".hidden.A", "<none>"}}},
      {"blank lines and page breaks after items",
       [&] {
         // The first S asks for subtotals, so "nosub" is missing from the fact, and the second
         // asks for the page break.
         xBeginTable(ctx, "T");
         xRowField(ctx, "ZONA", Value("S"), Value("S")), xRowField(ctx, "MES"), xDataField(ctx, "IMPORTE");
         xFieldBlankLine(ctx, "ZONA", Value(true));
       },
       {{".pivot1.field.ZONA", "axisRow||||blank|break"}}},
      {"a page field",
       [&] {
         // The page field takes row 3, where the table would otherwise start, and shows the entry
         // for all items.
         xBeginTable(ctx, "T");
         xPageField(ctx, "TIPO"), xRowField(ctx, "ZONA"), xDataField(ctx, "IMPORTE");
       },
       {{".pivot1.pages", "TIPO"}, {"!A3.value", "TIPO"}, {"!B3.value", "(Todas)"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sales();
    c.define();
    xexport(ctx, "Datos", "MSE");
    const auto f = facts();
    ASSERT_EQ(f.count("error"), 0u) << f.at("error");
    // "T" is both the table's name and its sheet's, so each key is completed with it.
    for (const auto& [key, want] : c.facts) EXPECT_EQ(fact(f, "T" + key), want) << key;
    xuse(ctx);
  }
}

TEST_F(PivotsTest, TheOlderApplicationsWay) {
  // Comes before the export, which chooses its way of building by the application's version.
  useVersion("8.0");
  sales();
  xtitle(ctx, "Ventas");
  xBeginTable(ctx, "T");
  xRowField(ctx, "ZONA", Value(), Value("S"));
  // Code 3 gives the maximum in the newer way, as a case above shows. Here it is passed to show
  // that the older way still sums.
  xDataField(ctx, "IMPORTE", Value(3));
  xFieldText(ctx, "ZONA", "Zona");
  xFieldBlankLine(ctx, "ZONA", Value(true));
  xexport(ctx, "Datos", "MSE");
  const auto f = facts();
  ASSERT_EQ(f.count("error"), 0u) << f.at("error");
  // Its own cache, the default function, no page break or blank line; the
  // caption set as the field's name; the title in the cell's own font.
  EXPECT_EQ(fact(f, "T.pivot1.data"), "Suma de IMPORTE:sum:IMPORTE:");
  EXPECT_EQ(fact(f, "T.pivot1.field.ZONA"), "axisRow|Zona|nosub|||");
  EXPECT_EQ(fact(f, "T!A1.value"), "Ventas");
  // In the newer way the title would be Arial 11 bold; here the cell's font is left as it was.
  EXPECT_EQ(fact(f, "T!A1.font"), "Calibri|11.0|||theme1");
}

TEST_F(PivotsTest, ADefinitionWithoutANameKeepsTheApplicationsSheetName) {
  sales();
  // With an empty name, both the sheet and the pivot table keep the names the application gave
  // them.
  xBeginTable(ctx, "");
  xRowField(ctx, "ZONA");
  xDataField(ctx, "IMPORTE");
  xexport(ctx, "Datos", "MSE");
  const auto f = facts();
  EXPECT_EQ(fact(f, "sheets"), "Hoja2|Datos");
  EXPECT_EQ(fact(f, "Hoja2.pivot1.name"), "TablaDinámica1");
}

}  // namespace
}  // namespace quelvo::testing
