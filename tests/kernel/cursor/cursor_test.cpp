/*
 * Exercises the work cursor, the one table that the x-functions build, fill, walk and close
 * without being told an area. xbegin opens a layout, xnewatt adds fields to it and xend makes the
 * cursor from them; the other calls then act on that cursor while the caller's own table stays
 * current. The tests look at both sides: the layout kept for export, and the table engine's areas,
 * fields and records. Later ones cover arrays and DBF files as sources, and what happens when
 * changes cannot be written back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "data003/array.h"
#include "kernel/cursor/micursor.h"
#include "platform/ui/scripted_screen.h"
#include "tests/support/disk_full.h"

namespace fs = std::filesystem;
using namespace quelvo;

namespace {

// Members are built in the order they are declared, and ctx is given screen and dir, so it has to
// come after both.
struct CursorTest : ::testing::Test {
  fs::path dir = [] {
    fs::path d = fs::temp_directory_path() /
                 ("quelvo-cursor-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                  "-" + std::to_string(::getpid()));
    // The name holds the test and the process number, so parallel runs keep apart; a folder left
    // by an earlier process with the same number is cleared first.
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
  }();
  ui::ScriptedScreen screen;
  RunContext ctx{screen, Config(), dir};
  CursorTest() { applyRunSettings(ctx.settings); }
  ~CursorTest() override { fs::remove_all(dir); }

  // Gives the number of the RuntimeError that f raises, or 0 when it raises none. Other exceptions
  // pass through and fail the test.
  int errorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const RuntimeError& e) {
      return e.number();
    }
    return 0;
  }
  // The repair list's four fields.
  void listLayout() {
    xbegin(ctx);
    xnewatt(ctx, "CDOCUTIP", "C", 30);
    xnewatt(ctx, "CDOCUNRO", "N", 14, 4);
    xnewatt(ctx, "PROVEEDOR", "N", 14, 4);
    xnewatt(ctx, "LINEA", "N", 14, 4);
    xend(ctx);
  }
  // Fields are named in lower case although the layout has them in upper case. proveedor and linea
  // keep their empty value, 0.
  void addRow(const char* tip, double nro) {
    xappe(ctx);
    xreplace(ctx, "cdocutip", tip);
    xreplace(ctx, "cdocunro", nro);
  }
};

}  // namespace

TEST_F(CursorTest, BuilderMakesTheCursorAndThePresentation) {
  xbegin(ctx);
  xend(ctx);
  EXPECT_EQ(workCursorArea(ctx), 0);  // no field described: no work cursor

  xbegin(ctx, "x", "p");
  xtitle(ctx, "Titulo");
  xcommentOnCell(ctx, "nota", 3, 4);
  xnewatt(ctx, "IMPORTE", "N", 12, 2, "S", Value());
  xnewatt(ctx, "CANT", "N", 12, 0);
  xnewatt(ctx, "OTRO", "N", 12);
  xnewatt(ctx, "NOMBRE", "C", 20, Value(), Value(), "x");
  const ExportLayout* l = exportLayout(ctx);
  ASSERT_NE(l, nullptr);
  EXPECT_TRUE(l->_magic);
  EXPECT_EQ(l->_mitot, Value("p"));
  EXPECT_EQ(l->_mitit, "Titulo");
  EXPECT_EQ(l->_mirow, 3);
  EXPECT_EQ(l->_mitope, 4);
  struct Row {
    const char* name;
    // The format follows the decimals: 2 give "#,##0.00", an explicit 0 gives "#,##0", and leaving
    // them out gives "0" while still storing 0 decimals. A text field has no format, shown as
    // false.
    Value decimals;
    Value format;
  } rows[] = {{"IMPORTE", 2, "#,##0.00"}, {"CANT", 0, "#,##0"}, {"OTRO", 0, "0"}, {"NOMBRE", 0, false}};
  for (int r = 1; r <= 4; ++r) {
    EXPECT_EQ(l->_miarray.at(r, 1), Value(rows[r - 1].name));
    EXPECT_EQ(l->_miarray.at(r, 4), rows[r - 1].decimals);
    EXPECT_EQ(l->_miarrayx.at(r, 3), rows[r - 1].format) << r;
  }
  EXPECT_EQ(l->_miarrayx.at(1, 1), Value("S"));
  EXPECT_EQ(l->_miarrayx.at(4, 2), Value("x"));

  // Another table is made current before xend, to show that creating the cursor does not change
  // the selection.
  tableEngine(ctx).create(7, "otra", {{"A", 'C', 1}});
  tableEngine(ctx).select(7);
  xend(ctx);
  EXPECT_NE(workCursorArea(ctx), 0);
  EXPECT_EQ(tableEngine(ctx).current(), 7);  // the caller's table stays current
  const auto& f = tableEngine(ctx).fields(workCursorArea(ctx));
  EXPECT_EQ(f[0], (tables::Field{"IMPORTE", 'N', 12, 2}));
  EXPECT_EQ(f[3], (tables::Field{"NOMBRE", 'C', 20, 0}));

  // A new layout starts from nothing but cuts the old rows only as fields come.
  xbegin(ctx);
  EXPECT_FALSE(exportLayout(ctx)->_magic);
  EXPECT_EQ(exportLayout(ctx)->_mitot, Value(false));
  xnewatt(ctx, "X", "C", 5);
  EXPECT_EQ(exportLayout(ctx)->_miarray.rows(), 1);
}

TEST_F(CursorTest, ErrorsGoToTheErrorHandler) {
  // No xbegin has run yet, so there is no layout to add to; the two calls after it fail because
  // there is no work cursor.
  EXPECT_EQ(errorOf([&] { xnewatt(ctx, "A", "C", 1); }), kErrVariableMissing);
  EXPECT_EQ(errorOf([&] { xgoTop(ctx); }), kErrAliasMissing);
  EXPECT_EQ(errorOf([&] { xappe(ctx); }), kErrAliasMissing);
  listLayout();
  EXPECT_EQ(errorOf([&] { xvalue(ctx, "nada"); }), kErrVariableMissing);
  xappe(ctx);
  EXPECT_EQ(errorOf([&] { xreplace(ctx, "cdocunro", "1"); }), kErrTypeMismatch);
  EXPECT_EQ(errorOf([&] { xseek(ctx, 1); }), kErrNoIndexOrder);
  // N 14,4 has 14 places including the point and 4 decimals, which leaves 9 for the whole part;
  // 1e10 needs 11.
  EXPECT_EQ(errorOf([&] { xreplace(ctx, "cdocunro", 1e10); }), 39);
}

TEST_F(CursorTest, NavigationAndFieldAccess) {
  listLayout();
  xgoTop(ctx);
  EXPECT_TRUE(xeof(ctx));  // an empty work cursor
  addRow("FC", 123);
  addRow("NC", 7);
  xgoTop(ctx);
  EXPECT_EQ(xvalue(ctx, "cdocutip"), xvalue(ctx, "CDOCUTIP"));
  // A character field comes back filled to its width: 2 letters and 28 blanks make 30.
  EXPECT_EQ(xvalue(ctx, "cdocutip"), Value("FC" + std::string(28, ' ')));
  EXPECT_EQ(xvalue(ctx, "cdocunro"), Value(123));
  xaddrepl(ctx, "cdocunro", 0.5);
  // Text is added after the trimmed value. Added after the 28 blanks, it would fall outside the
  // field.
  xaddrepl(ctx, "cdocutip", "-X");
  EXPECT_EQ(xvalue(ctx, "cdocunro"), Value(123.5));
  EXPECT_EQ(xvalue(ctx, "cdocutip").text().substr(0, 4), "FC-X");
  xskip(ctx);
  EXPECT_FALSE(xeof(ctx));
  xskip(ctx);
  EXPECT_TRUE(xeof(ctx));
  // Past the last row a field still has a value, the empty one of its type.
  EXPECT_EQ(xvalue(ctx, "linea"), Value(0));

  // The cursor already has rows. They are kept, the new field starts at 0 in them, and the layout
  // gets its fifth row.
  xaddatt(ctx, "NUEVO", "N", 10, 2);
  xgoTop(ctx);
  EXPECT_EQ(xvalue(ctx, "nuevo"), Value(0));
  EXPECT_EQ(exportLayout(ctx)->_miarrayx.at(5, 3), Value("#,##0.00"));

  // findAtt accepts part of a name and gives the full one. assertAtt below wants the whole name,
  // and an empty type there matches any type.
  EXPECT_EQ(findAtt(ctx, "nro"), "CDOCUNRO");
  EXPECT_EQ(findAtt(ctx, "zz"), "");
  EXPECT_TRUE(assertAtt(ctx, "cdocunro", "N"));
  EXPECT_TRUE(assertAtt(ctx, "cdocunro", ""));
  EXPECT_FALSE(assertAtt(ctx, "cdocun", "N"));
  EXPECT_FALSE(assertAtt(ctx, "cdocutip", "N"));
}

TEST_F(CursorTest, IndexTagAndSeek) {
  listLayout();
  addRow("B", 2);
  addRow("A", 3);
  addRow("C", 1);
  xindexon(ctx, "cdocutip");
  xindexon(ctx, "cdocunro", 1);  // replaces the first tag
  const int a = workCursorArea(ctx);
  EXPECT_EQ(tableEngine(ctx).tag(a), "miindice");
  std::string order;
  for (xgoTop(ctx); !xeof(ctx); xskip(ctx)) order += xvalue(ctx, "cdocutip").text().substr(0, 1);
  EXPECT_EQ(order, "ABC");  // descending by number
  // The key is a number because the second index took the place of the first; 1 belongs to row C.
  // A key that is not found leaves the cursor at its end.
  EXPECT_TRUE(xseek(ctx, 1));
  EXPECT_EQ(xvalue(ctx, "cdocutip").text().substr(0, 1), "C");
  EXPECT_FALSE(xseek(ctx, 9));
  EXPECT_TRUE(xeof(ctx));
  EXPECT_EQ(errorOf([&] { xindexon(ctx, "no_such_field"); }), 10);
}

TEST_F(CursorTest, AppendFromAnArrayTakesEveryAllocatedRow) {
  xbegin(ctx);
  xnewatt(ctx, "CODE", "C", 5);
  xnewatt(ctx, "QTY", "N", 8, 2);
  xnewatt(ctx, "DAY", "D", 8);
  xend(ctx);
  auto arr = xarray(ctx, 3, 3);
  xassign(*arr, 1, {"A", 1.5, *Date::fromYmd(2025, 7, 1)});
  // Each value is turned into its field's type: 12 becomes text filled to 5 places, "7.25abc"
  // gives its leading number, and "01/07/25" is read day first as 1 July 2025.
  xassign(*arr, 2, {12, "7.25abc", "01/07/25"});  // kinds that differ from the fields
  // Writing to row 12 of a 3-row array makes it grow, here to 13 rows. xAppendFrom adds all 13,
  // including those never written.
  xset(*arr, 12, 1, "L");
  EXPECT_EQ(arr->rows(), 13);
  xAppendFrom(ctx, *arr);
  EXPECT_EQ(tableEngine(ctx).recordCount(workCursorArea(ctx)), 13);
  xgoTop(ctx);
  EXPECT_EQ(xvalue(ctx, "qty"), Value(1.5));
  xskip(ctx);
  EXPECT_EQ(xvalue(ctx, "code"), Value("12   "));
  EXPECT_EQ(xvalue(ctx, "qty"), Value(7.25));
  EXPECT_EQ(xvalue(ctx, "day"), Value(*Date::fromYmd(2025, 7, 1)));
  xskip(ctx);
  EXPECT_EQ(xvalue(ctx, "code"), Value("     "));  // never-written cells: empty values
}

TEST_F(CursorTest, XuseClosesAndReleasesTheLayoutAndHooks) {
  int released = 0;
  xbegin(ctx);
  // The hook belongs to the layout, so xuse runs it even though no work cursor was ever made.
  onLayoutRelease(ctx, "pivots", [&](RunContext&) { ++released; });
  xuse(ctx);  // no work cursor open: only the layout and the hooks go
  EXPECT_EQ(exportLayout(ctx), nullptr);
  EXPECT_EQ(released, 1);
  xuse(ctx);
  EXPECT_EQ(released, 1);  // hooks run once

  listLayout();
  tableEngine(ctx).select(workCursorArea(ctx));
  xuse(ctx);
  EXPECT_EQ(workCursorArea(ctx), 0);
  EXPECT_EQ(tableEngine(ctx).current(), 0);  // micursor was current: no table now

  // The counterpart of the case above: the table selected is not the work cursor, so closing the
  // cursor leaves it current.
  tableEngine(ctx).create(5, "otra", {{"A", 'C', 1}});
  tableEngine(ctx).select(5);
  listLayout();
  xuse(ctx);
  EXPECT_EQ(tableEngine(ctx).current(), 5);
}

TEST_F(CursorTest, TableFilesThroughDbfToCursorAndXuse) {
  auto& e = tableEngine(ctx);
  fs::create_directories(dir / "c" / "qox");
  e.create(9, "src", {{"COD", 'C', 4}, {"IMP", 'N', 6, 1}});
  for (int i = 1; i <= 4; ++i) {
    e.append(9);
    e.replace(9, "cod", "R" + std::to_string(i));
    // imp takes the values 1.5, 3, 4.5 and 6, so the condition imp > 3 below keeps two rows.
    e.replace(9, "imp", i * 1.5);
  }
  e.writeFile(9, dir / "c" / "qox" / "Datos.DBF");
  e.close(9);

  e.create(3, "mine", {{"A", 'C', 1}});
  e.select(3);
  EXPECT_FALSE(xDBFtoCursor(ctx, "c:\\qox\\nada.dbf"));
  EXPECT_EQ(workCursorArea(ctx), 0);
  EXPECT_TRUE(xDBFtoCursor(ctx, "c:\\QOX\\datos", "imp > 3"));  // found without regard to case
  EXPECT_EQ(e.recordCount(workCursorArea(ctx)), 2);
  EXPECT_EQ(e.current(), 3);
  // The source table is open under this name only during the copy; area 0 means it has been closed
  // again.
  EXPECT_EQ(e.areaOf("mitablaorigen"), 0);
  EXPECT_FALSE(xDBFtoCursor(ctx, "c:\\qox\\datos.dbf", "imp >"));
  EXPECT_EQ(e.recordCount(workCursorArea(ctx)), 2);  // the earlier work cursor stays
  // With true as the last argument the structure is copied without rows: two fields and no
  // records.
  EXPECT_TRUE(xDBFtoCursor(ctx, "c:\\qox\\datos.dbf", "", true));
  EXPECT_EQ(e.recordCount(workCursorArea(ctx)), 0);
  EXPECT_EQ(e.fields(workCursorArea(ctx)).size(), 2u);

  // Opened exclusively under the work cursor's name, changes go to the file.
  xbegin(ctx);
  xuse(ctx, "c:\\qox\\datos.dbf");
  EXPECT_EQ(exportLayout(ctx), nullptr);
  xappe(ctx);
  xreplace(ctx, "cod", "NEW");
  EXPECT_EQ(errorOf([&] { xuse(ctx, "c:\\qox\\falta.dbf"); }), kErrFileMissing);
  xuse(ctx, "c:\\qox\\datos.dbf");  // opened again: the changes so far are in the file
  // The 4 rows of the file and the one just added.
  EXPECT_EQ(e.recordCount(workCursorArea(ctx)), 5);
  // The work cursor holds the file exclusively, so a second opening is refused until xuse closes
  // it.
  EXPECT_EQ(errorOf([&] { e.openFile(8, "other", dir / "c" / "qox" / "Datos.DBF", false); }), kErrFileInUse);
  xuse(ctx);
  e.openFile(4, "check", dir / "c" / "qox" / "Datos.DBF", false);
  EXPECT_EQ(e.recordCount(4), 5);
  // From the first row, 4 steps lead to the fifth, the added one, whose text is filled to 4
  // places.
  e.skip(4, 4);
  EXPECT_EQ(e.value(4, "cod"), tables::Cell(std::string("NEW ")));
}

TEST_F(CursorTest, ChangesThatTheEndOfTheRunCannotWriteBackAreShown) {
  const fs::path file = dir / "c" / "qox" / "lista.dbf";
  fs::create_directories(file.parent_path());
  auto& e = tableEngine(ctx);
  e.create(9, "t", {{"cod", 'C', 200}});
  e.append(9);
  e.writeFile(9, file);
  e.close(9);
  const std::uintmax_t before = fs::file_size(file);
  ui::ScriptedScreen endScreen;
  {
    // Declared before run and so destroyed after it: the limit is still in force when the end of
    // run writes the rows back.
    std::optional<quelvo::testing::DiskFullAt> full;
    RunContext run{endScreen, Config(), dir};
    xuse(run, "c:\\qox\\lista.dbf");
    for (int i = 0; i < 20; ++i) xappe(run);
    // A record takes 201 bytes, the 200 of the field and one deletion mark. There is room for 2
    // more records, while 20 are waiting.
    full.emplace(before + 2 * 201);
  }
  const auto boxes = endScreen.texts("box");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("lista.dbf"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("not saved"), std::string::npos) << boxes[0];
  // The two rows that would have fitted are not left behind: the file has its former size again.
  EXPECT_EQ(fs::file_size(file), before);
}

TEST(Xvalatt, CaptionsToFieldNames) {
  // Blanks at the ends go, letters become capitals, and each other sign becomes one underscore, so
  // ". " gives two. A result that does not start with a letter gets an X in front: "ñu" becomes _U
  // and then X_U, and an empty caption gives X alone.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {" Nro. doc ", "NRO__DOC"},
      {"2024", "X2024"},
      {"", "X"},
      {"cdocutip", "CDOCUTIP"},
      {"Año", "A_O"},
      {"ñu", "X_U"},
      {"a_b-c", "A_B_C"},
      {"Nro. Proveedor", "NRO__PROVEEDOR"},
  };
  for (const auto& c : cases) EXPECT_EQ(xvalatt(c.in), c.out) << c.in;
}
