#include <gtest/gtest.h>

#include <functional>

#include "data003/array.h"
#include "platform/ui/scripted_screen.h"

using namespace quelvo;

namespace {

struct ArrayTest : ::testing::Test {
  ui::ScriptedScreen screen;
  RunContext ctx{screen, Config(), std::filesystem::temp_directory_path()};
  ArrayTest() { applyRunSettings(ctx.settings); }

  // Raises the diagnostic error of the call and returns its text.
  template <class F>
  std::string diagnostic(F f) {
    try {
      f();
    } catch (const ArrayError& e) {
      return e.what();
    }
    ADD_FAILURE() << "no ArrayError";
    return "";
  }
};

Date ymd(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

}  // namespace

TEST_F(ArrayTest, MadeWithoutArgumentsAndGrowthBySteps) {
  auto a = xarray(ctx);
  EXPECT_EQ(a->rows(), 1);
  EXPECT_EQ(a->columns(), 1);
  EXPECT_EQ(a->tope(), 0);
  EXPECT_EQ(xget(*a, 1), Value(false));
  xset(*a, 2, 1, "x");
  EXPECT_EQ(a->rows(), 11);
  EXPECT_EQ(a->tope(), 2);

  struct Case {
    int made, row, rows;
  } cases[] = {{5, 6, 15}, {5, 16, 25}, {5, 5, 5}, {1, 2, 11}, {0, 1, 1}};
  for (const auto& c : cases) {
    auto b = xarray(ctx, c.made, 2);
    b->checksize(c.row);
    EXPECT_EQ(b->rows(), c.rows) << c.made << " at " << c.row;
    EXPECT_EQ(b->tope(), c.row);
  }
}

TEST_F(ArrayTest, AssignGrowsKeepsRowsAndFillsFalse) {
  auto a = xarray(ctx, 5, 6);
  for (int r = 1; r <= 5; ++r) xassign(*a, r, {r, "r" + std::to_string(r)});
  xassign(*a, 7, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(a->rows(), 15);
  EXPECT_EQ(a->tope(), 7);
  for (int r = 1; r <= 5; ++r) {
    EXPECT_EQ(xget(*a, r, 1), Value(r));
    EXPECT_EQ(xget(*a, r, 2), Value("r" + std::to_string(r)));
    EXPECT_EQ(xget(*a, r, 3), Value(false));  // columns not given
  }
  for (int r = 8; r <= 15; ++r)
    for (int c = 1; c <= 6; ++c) EXPECT_EQ(xget(*a, r, c), Value(false));
  xassign(*a, 7, {"a", "b", "c"});
  for (int c = 4; c <= 6; ++c) EXPECT_EQ(xget(*a, 7, c), Value(false));

  auto wide = xarray(ctx, 1, 20);
  xset(*wide, 1, 20, "keep");
  std::vector<Value> nineteen(19, Value(9));
  wide->assign(1, nineteen);
  EXPECT_EQ(xget(*wide, 1, 19), Value(9));
  EXPECT_EQ(xget(*wide, 1, 20), Value("keep"));

  // More values than columns would lose data: the diagnostic error.
  auto narrow = xarray(ctx, 1, 2);
  EXPECT_NE(diagnostic([&] { xassign(*narrow, 1, {1, 2, 3}); }).find(" fila = 1"), std::string::npos);
  EXPECT_EQ(narrow->rows(), 1);
}

TEST_F(ArrayTest, DiagnosticErrorText) {
  auto a = xarray(ctx, 5, 6);
  xassign(*a, 7, {1, 2, 3, 4, 5, 6});
  xset(*a, 1, 1, "A");
  const std::string t = diagnostic([&] { xget(*a, 16, 2); });
  EXPECT_EQ(t.rfind("Subscript is outside defined range.\n\nArray dimensions: 15 x 6\n"
                    "Array parameters: fila = 16 columna = 2\n\nArray dump:\n01: A; .F.; .F.; .F.; .F.; .F.; \n",
                    0),
            0u)
      << t;
  EXPECT_NE(t.find("\n07: 1; 2; 3; 4; 5; 6; \n"), std::string::npos);
  EXPECT_EQ(t.find("11: "), std::string::npos);  // ten rows at most

  struct Case {
    const char* what;
    std::function<void()> call;
    const char* params;
    int number;
  } cases[] = {
      {"set beyond columns", [&] { xset(*a, 2, 7, 1); }, "Array parameters: fila = 2 columna = 7\n", kErrSubscript},
      {"cprow from nowhere", [&] { xcprow(*a, 40, 2); }, "Array parameters: fila = 40\n", kErrSubscript},
      {"find among false", [&] { xfind(*a, 1.0, 2); }, "Array parameters: columna = 2\n", kErrOperandMismatch},
      {"addto text to false", [&] { xaddto(*a, 3, 1, "x"); }, "fila = 3 columna = 1\n", kErrOperandMismatch},
      {"delcol outside", [&] { xdelcol(*a, 9); }, "Array parameters: columna = 9\n", kErrSubscript},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what;
    } catch (const ArrayError& e) {
      EXPECT_NE(std::string(e.what()).find(c.params), std::string::npos) << c.what << ": " << e.what();
      EXPECT_EQ(e.number(), c.number) << c.what;
    }
  }
}

TEST_F(ArrayTest, FindExactVersusQoxarrayLoose) {
  auto a = xarray(ctx, 6, 1);
  for (int r = 1; r <= 6; ++r) xset(*a, r, 1, r == 2 ? "ABC" : (r == 5 ? "AB  " : "zz"));
  EXPECT_EQ(xfind(*a, "AB", 1, 3), 0);  // no prefix match, row 5 beyond the limit
  EXPECT_EQ(xfind(*a, "AB"), 5);        // trailing blanks aside, up to tope
  EXPECT_EQ(xfind(*a, "ABC "), 2);
  xatope(*a, 0);
  EXPECT_EQ(xfind(*a, "ABC"), 0);
  EXPECT_EQ(xfind(*a, "ABC", 0, 6), 2);  // column 0 counts as 1

  qoxarray q(6, 1);
  for (int r = 1; r <= 6; ++r) q.set(r, 1, r == 2 ? "ABC" : "zz");
  EXPECT_EQ(q.find("AB"), 2);
  EXPECT_EQ(q.find(""), 1);
  EXPECT_EQ(q.find("ABCD"), 0);
  EXPECT_EQ(q.find("zz", 1, 1), 1);

  auto n = xarray(ctx, 3, 1);
  xset(*n, 1, 1, 4);
  xset(*n, 2, 1, 7);
  EXPECT_EQ(xfind(*n, 7), 2);
  EXPECT_EQ(xfind(*n, ymd(2025, 1, 1), 1, 0), 0);
}

TEST_F(ArrayTest, QoxarrayLetsTheUnderlyingErrorThrough) {
  qoxarray q;
  EXPECT_EQ(q.get(1), Value(""));  // first cell made as ""
  try {
    q.get(3, 1);
    FAIL();
  } catch (const ArrayError&) {
    FAIL() << "qoxarray has no diagnostic";
  } catch (const RuntimeError& e) {
    EXPECT_STREQ(e.what(), "Subscript is outside defined range.");
  }
  q.assign(12, {"x"});
  EXPECT_EQ(q.rows(), 21);
  EXPECT_EQ(q.tope(), 12);
}

TEST_F(ArrayTest, SortWrittenRowsOrAllRows) {
  auto a = xarray(ctx, 5, 2);
  const int keys[] = {3, 1, 2};
  for (int r = 1; r <= 3; ++r) xassign(*a, r, {"row" + std::to_string(r), keys[r - 1]});
  auto b = xclone(*a);
  xsort(*a, 2, a->tope());
  EXPECT_EQ(xget(*a, 1, 1), Value("row2"));
  EXPECT_EQ(xget(*a, 2, 1), Value("row3"));
  EXPECT_EQ(xget(*a, 3, 1), Value("row1"));
  EXPECT_EQ(xget(*a, 4, 2), Value(false));

  xsort(*b, 2);  // all five rows: the never-written false rows sort first
  EXPECT_EQ(xget(*b, 1, 2), Value(false));
  EXPECT_EQ(xget(*b, 2, 2), Value(false));
  EXPECT_EQ(xget(*b, 3, 1), Value("row2"));
  EXPECT_EQ(xget(*b, 5, 1), Value("row1"));

  xsort(*b, 2, std::nullopt, 1);
  EXPECT_EQ(xget(*b, 1, 1), Value("row1"));
  EXPECT_EQ(xget(*b, 5, 2), Value(false));

  auto mixed = xarray(ctx, 6, 1);
  const Value cells[] = {"b", 2, ymd(2025, 1, 2), Value::null(), true, "a"};
  for (int r = 1; r <= 6; ++r) xset(*mixed, r, 1, cells[r - 1]);
  xsort(*mixed, 1);
  const Value want[] = {Value::null(), true, 2, ymd(2025, 1, 2), "a", "b"};
  for (int r = 1; r <= 6; ++r) EXPECT_EQ(xget(*mixed, r), want[r - 1]) << r;

  auto c = xclone(*a);
  xsort(*c, 2, 0);  // a count of 0 sorts nothing
  EXPECT_EQ(c->cells(), a->cells());
}

TEST_F(ArrayTest, CloneCopyColumnsAndAddto) {
  auto a = xarray(ctx, 5, 3);
  xassign(*a, 7, {"a", "b", "c"});
  auto c = xclone(*a);
  EXPECT_EQ(c->tope(), 0);
  EXPECT_EQ(c->rows(), 15);
  EXPECT_EQ(c->cells(), a->cells());

  xinscol(*a, 2);
  EXPECT_EQ(a->columns(), 4);
  EXPECT_EQ(xget(*a, 7, 4), Value("c"));
  EXPECT_EQ(xget(*a, 7, 2), Value(false));
  xdelcol(*a, 1);
  EXPECT_EQ(a->columns(), 3);
  EXPECT_EQ(xget(*a, 7, 3), Value("c"));

  ValueTable t(2, 2);
  t.at(2, 2) = 5;
  xcopy(*a, t);
  EXPECT_EQ(a->rows(), 2);
  EXPECT_EQ(a->columns(), 2);
  EXPECT_EQ(a->tope(), 7);  // copy leaves the top
  EXPECT_EQ(xget(*a, 2, 2), Value(5));

  xset(*a, 1, 1, 1.5);
  xaddto(*a, 1, 1, 2);
  EXPECT_EQ(xget(*a, 1, 1), Value(3.5));
  xset(*a, 1, 2, "ab");
  xaddto(*a, 1, 2, "cd");
  EXPECT_EQ(xget(*a, 1, 2), Value("abcd"));
  xset(*a, 2, 1, ymd(2025, 7, 1));
  xaddto(*a, 2, 1, 31);
  EXPECT_EQ(xget(*a, 2, 1), Value(ymd(2025, 8, 1)));
  xcprow(*a, 1, 4);
  EXPECT_EQ(xget(*a, 4, 2), Value("abcd"));
  EXPECT_EQ(a->rows(), 12);
}

TEST_F(ArrayTest, DumpShowsTenRowsAtMost) {
  auto a = xarray(ctx, 25, 2);
  xassign(*a, 1, {"A", 7});
  const std::string d = a->dump();
  EXPECT_EQ(d.substr(0, 10), "01: A; 7; ");
  EXPECT_EQ(d.substr(10, 1), "\n");
  EXPECT_NE(d.find("\n10: .F.; .F.; \n"), std::string::npos);
  EXPECT_EQ(d.find("11: "), std::string::npos);
  xset(*a, 2, 1, Value(std::static_pointer_cast<Object>(xarray(ctx))));
  EXPECT_NE(a->dump().find("02: object; .F.; "), std::string::npos);
}
