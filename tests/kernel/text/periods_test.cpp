/*
 * Checks the date period arithmetic: the overlap of two periods, the split of a period into weeks,
 * the days covered by several periods, and the difference between two dates in years, months and
 * days. Periods include both their first and last day. The day counter keeps state between calls,
 * so its tests add periods in order and check the total after each step, while the other routines
 * are checked call by call.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "kernel/text/datediff.h"
#include "kernel/text/periods.h"
#include "platform/ui/scripted_screen.h"

using namespace quelvo;

namespace {
Date ymd(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

// The screen must stand before the context, since members are built in the order they are declared
// and the context is built from the screen.
struct Ctx {
  ui::ScriptedScreen screen;
  RunContext ctx{screen, Config(), std::filesystem::temp_directory_path()};
};
}  // namespace

TEST(Periods, Overlap) {
  const Date none;
  // wd and wh are the wanted bounds: the later start and the earlier end. An empty Date is an open
  // side, and the other period's bound then decides. When both ends are open the result is empty
  // on both sides, although the periods do meet.
  struct Case {
    Date d1, h1, d2, h2, wd, wh;
  } cases[] = {
      {ymd(2025, 3, 1), ymd(2025, 3, 31), ymd(2025, 3, 15), ymd(2025, 4, 10), ymd(2025, 3, 15), ymd(2025, 3, 31)},
      {ymd(2025, 3, 1), ymd(2025, 3, 10), ymd(2025, 3, 11), ymd(2025, 3, 20), none, none},
      {ymd(2025, 3, 1), none, ymd(2025, 3, 15), ymd(2025, 3, 20), ymd(2025, 3, 15), ymd(2025, 3, 20)},
      {none, ymd(2025, 3, 10), ymd(2025, 3, 5), none, ymd(2025, 3, 5), ymd(2025, 3, 10)},
      {ymd(2025, 3, 1), none, ymd(2025, 3, 15), none, none, none},
      {ymd(2025, 3, 10), ymd(2025, 3, 10), ymd(2025, 3, 10), ymd(2025, 3, 10), ymd(2025, 3, 10), ymd(2025, 3, 10)},
  };
  for (const auto& c : cases) {
    // Starting from a date that no row wants shows that an empty result is written, not just left
    // alone.
    Date rd = ymd(1999, 1, 1), rh = ymd(1999, 1, 1);
    periodoEnPeriodo(c.d1, c.h1, c.d2, c.h2, rd, rh);
    EXPECT_EQ(rd, c.wd) << c.d1.isoText() << " " << c.d2.isoText();
    EXPECT_EQ(rh, c.wh) << c.d1.isoText() << " " << c.d2.isoText();
  }
}

TEST(Periods, Weeks) {
  using Week = std::pair<Date, Date>;
  // Weekday 2 starts weeks on Monday. A week is also cut where the month changes: the one from 28
  // July to 3 August 2025 becomes 28 to 31 July and 1 to 3 August. A period that ends before it
  // starts gives no weeks, but still a list.
  struct Case {
    Date first, last;
    int weekday;
    std::vector<Week> want;
  } cases[] = {
      {ymd(2025, 7, 1),
       ymd(2025, 7, 20),
       2,
       {{ymd(2025, 7, 1), ymd(2025, 7, 6)}, {ymd(2025, 7, 7), ymd(2025, 7, 13)}, {ymd(2025, 7, 14), ymd(2025, 7, 20)}}},
      {ymd(2025, 7, 28),
       ymd(2025, 8, 10),
       2,
       {{ymd(2025, 7, 28), ymd(2025, 7, 31)}, {ymd(2025, 8, 1), ymd(2025, 8, 3)}, {ymd(2025, 8, 4), ymd(2025, 8, 10)}}},
      {ymd(2025, 12, 29),
       ymd(2026, 1, 2),
       1,
       {{ymd(2025, 12, 29), ymd(2025, 12, 31)}, {ymd(2026, 1, 1), ymd(2026, 1, 2)}}},
      {ymd(2025, 7, 20), ymd(2025, 7, 1), 2, {}},
  };
  for (const auto& c : cases) {
    Ctx k;
    std::shared_ptr<array> weeks;
    int count = -1;
    semanasPeriodo(k.ctx, c.first, c.last, c.weekday, weeks, count);
    ASSERT_TRUE(weeks);
    // Has to stop the test on a mismatch, because the loop below uses count to index the wanted
    // weeks.
    ASSERT_EQ(count, static_cast<int>(c.want.size())) << c.first.isoText();
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(weeks->get(i + 1, 1), Value(c.want[static_cast<size_t>(i)].first)) << i;
      EXPECT_EQ(weeks->get(i + 1, 2), Value(c.want[static_cast<size_t>(i)].second)) << i;
    }
    // Rows are allotted ten at a time, so rows() is the room in the list and count tells how many
    // rows are filled.
    EXPECT_EQ(weeks->rows(), 10);
  }
  // Twelve weeks grow the list by 10 rows.
  Ctx k;
  std::shared_ptr<array> weeks;
  int count = 0;
  // 6 January to 30 March is twelve weeks from Monday to Sunday. The changes to February and to
  // March each fall inside a week and split it, which makes 14 entries, more than the first ten
  // rows hold.
  semanasPeriodo(k.ctx, ymd(2025, 1, 6), ymd(2025, 3, 30), 2, weeks, count);
  EXPECT_EQ(count, 14);
  EXPECT_EQ(weeks->rows(), 20);
}

TEST(Periods, DaysCovered) {
  using P = std::pair<Date, Date>;
  // The base is March 2025 in every row, and after[i] is the running total once added[i] is in, so
  // both lists need the same length. Without the sum flag a day counts once: 1 to 10 March gives
  // 10, and 5 to 15 March adds only the 11th to the 15th. With it, each period adds its full part
  // inside the base.
  struct Case {
    bool sum;
    std::vector<P> added;
    std::vector<int> after;
    const char* fault;
  } cases[] = {
      {false,
       {{ymd(2025, 3, 1), ymd(2025, 3, 10)}, {ymd(2025, 3, 5), ymd(2025, 3, 15)}},
       {10, 15},
       "overlap counted twice"},
      {false,
       {{ymd(2025, 3, 1), ymd(2025, 3, 10)}, {ymd(2025, 3, 1), ymd(2025, 3, 10)}},
       {10, 10},
       "same period twice"},
      {true, {{ymd(2025, 3, 1), ymd(2025, 3, 10)}, {ymd(2025, 3, 1), ymd(2025, 3, 10)}}, {10, 20}, "sum flag"},
      {false, {{ymd(2025, 4, 1), ymd(2025, 4, 10)}}, {0}, "outside the base"},
      {false, {{ymd(2025, 2, 20), ymd(2025, 3, 3)}}, {3}, "cut at the base"},
      // Two kept periods that overlap each other cover 9 and 10 March once:
      // subtracting each kept period's overlap would count 3 new days.
      {false,
       {{ymd(2025, 3, 1), ymd(2025, 3, 10)}, {ymd(2025, 3, 5), ymd(2025, 3, 15)}, {ymd(2025, 3, 9), ymd(2025, 3, 20)}},
       {10, 15, 20},
       "kept periods overlapping each other"},
      {false,
       {{ymd(2025, 3, 1), ymd(2025, 3, 5)}, {ymd(2025, 3, 10), ymd(2025, 3, 12)}, {ymd(2025, 3, 1), ymd(2025, 3, 31)}},
       {5, 8, 31},
       "a period over two kept ones"},
  };
  for (const auto& c : cases) {
    Ctx k;
    // A fresh object per row, because kept periods and the total carry over from one call to the
    // next.
    auto o = diasEnPeriodo(k.ctx, ymd(2025, 3, 1), ymd(2025, 3, 31), c.sum);
    for (size_t i = 0; i < c.added.size(); ++i) {
      agregarPeriodo(*o, c.added[i].first, c.added[i].second);
      EXPECT_EQ(diasPeriodo(*o), c.after[i]) << c.fault << " step " << i;
    }
  }
  Ctx k;
  auto o = diasEnPeriodo(k.ctx, ymd(2025, 3, 1), ymd(2025, 3, 31));
  agregarPeriodo(*o, ymd(2025, 4, 1), ymd(2025, 4, 10));
  // A period wholly outside the base is not kept, so topep stays at zero.
  EXPECT_EQ(o->topep, 0);
  agregarPeriodo(*o, ymd(2025, 3, 1), ymd(2025, 3, 10));
  agregarPeriodo(*o, ymd(2025, 3, 5), ymd(2025, 3, 15));
  EXPECT_EQ(o->topep, 2);
  EXPECT_EQ(o->periodos->get(2, 1), Value(ymd(2025, 3, 5)));  // the overlap is kept, not the remainder

  // A second init starts a new list: the kept periods are gone, so the same
  // period counts again instead of reading rows the new list does not have.
  o->init(ymd(2025, 3, 1), ymd(2025, 3, 31));
  EXPECT_EQ(o->topep, 0);
  agregarPeriodo(*o, ymd(2025, 3, 1), ymd(2025, 3, 10));
  EXPECT_EQ(o->topep, 1);
  // init empties the list but not the total: 15 days from before plus 10 counted anew.
  EXPECT_EQ(diasPeriodo(*o), 25);
}

TEST(DateDiff, YearsMonthsDays) {
  // Whole months are counted first, then the days left over. From 15 March 2020 eleven months
  // reach 15 February 2021, and 23 days more reach 10 March. A day the month lacks falls back to
  // its last one: 31 January 2020 plus a month is 29 February, one day before 1 March.
  struct Case {
    Date a, b;
    int y, m, d;
  } cases[] = {
      {ymd(2020, 5, 15), ymd(2021, 3, 20), 0, 10, 5},  {ymd(2020, 3, 10), ymd(2021, 3, 10), 1, 0, 0},
      {ymd(2020, 3, 15), ymd(2021, 3, 10), 0, 11, 23}, {ymd(2020, 1, 31), ymd(2020, 3, 1), 0, 1, 1},
      {ymd(2020, 1, 15), ymd(2020, 3, 10), 0, 1, 24},  {ymd(2019, 12, 20), ymd(2020, 1, 5), 0, 0, 16},
      {ymd(2020, 2, 29), ymd(2024, 2, 28), 3, 11, 30}, {ymd(2000, 6, 1), ymd(2025, 6, 1), 25, 0, 0},
  };
  for (const auto& c : cases) {
    int y = -1, m = -1, d = -1;
    xaammdd(c.a, c.b, y, m, d);
    EXPECT_EQ(y, c.y) << c.a.isoText() << ".." << c.b.isoText();
    EXPECT_EQ(m, c.m) << c.a.isoText() << ".." << c.b.isoText();
    EXPECT_EQ(d, c.d) << c.a.isoText() << ".." << c.b.isoText();
    // These return one part of the same split, not a total: over exactly 25 years xdifmeses is 0,
    // not 300.
    EXPECT_EQ(xdifanios(c.a, c.b), c.y);
    EXPECT_EQ(xdifmeses(c.a, c.b), c.m);
    EXPECT_EQ(xdifdias(c.a, c.b), c.d);
  }
  // When the second date comes first, xaammdd leaves its outputs untouched, hence 789, while the
  // three single-part functions return 0.
  int y = 7, m = 8, d = 9;
  xaammdd(ymd(2021, 1, 1), ymd(2020, 1, 1), y, m, d);
  EXPECT_EQ(y * 100 + m * 10 + d, 789);
  EXPECT_EQ(xdifanios(ymd(2021, 1, 1), ymd(2020, 1, 1)), 0);
  EXPECT_EQ(xdifmeses(ymd(2021, 1, 1), ymd(2020, 1, 1)), 0);
  EXPECT_EQ(xdifdias(ymd(2021, 1, 1), ymd(2020, 1, 1)), 0);
}
