// Currency conversion through the US dollar rate, case by case.

#include "posting/posting.h"
#include "tests/posting/posting_db.h"

namespace quelvo::testing {
namespace {

// The conversion date; rows are dated by days before it.
const Date kDay = ymd(2024, 3, 15);

std::string rate(int cur, int daysBefore, double imp, double arb = 0, double idx = 0) {
  return "INSERT INTO COTIZA VALUES (" + std::to_string(cur) + ", '" + kDay.plusDays(-daysBefore).isoText() + "', " +
         std::to_string(imp) + ", " + std::to_string(arb) + ", " + std::to_string(idx) + ");";
}

struct Case {
  const char* name;
  std::string rows;  // besides MONEDA 1 and 2
  double imp, morig, mdest;
  std::string crit;
  double ret0;
  double want;
};

TEST_P(PostingDb, ExchangeCases) {
  const std::string dollar40 = rate(2, 0, 40);
  const std::string m3 = "INSERT INTO MONEDA VALUES (3);";
  const Case cases[] = {
      {"100 from 2 to 1", dollar40, 100, 2, 1, "<", 0, 4000},
      {"4000 from 1 to 2", dollar40, 4000, 1, 2, "<", 0, 100},
      {"rate 0 on the day gives way to an older row", rate(2, 0, 0) + rate(2, 10, 40.5), 100, 2, 1, "<", 0, 4050},
      {"row 60 days before counts", rate(2, 60, 40), 100, 2, 1, "<", 0, 4000},
      {"row 61 days before does not", rate(2, 61, 40), 100, 2, 1, "<", 0, 0},
      {"'=' with a row of the day before only", rate(2, 1, 40), 100, 2, 1, "=", 0, 0},
      {"'=' with a row of the day", rate(2, 0, 40) + rate(2, 1, 30), 100, 2, 1, "=", 0, 4000},
      {"'C' takes Arbitraje_ of the dollar rows", rate(2, 0, 40, 41, 42), 100, 2, 1, "<C", 0, 4100},
      {"'V' takes MoneIndice of the dollar rows", rate(2, 0, 40, 41, 42), 100, 2, 1, "<V", 0, 4200},
      {"any other letter takes Imp_cotiz", rate(2, 0, 40, 41, 42), 100, 2, 1, "<X", 0, 4000},
      {"no dollar row in the window", rate(2, 70, 40), 100, 2, 1, "<", 0, 0},
      {"dollar rows without the dollar in MONEDA are not read", "DELETE FROM MONEDA WHERE Cod_moneda = 2;" + dollar40,
       100, 2, 1, "<", 0, 0},
      {"source 3: only its newest row counts", m3 + dollar40 + rate(3, 0, 0, 0) + rate(3, 5, 20), 100, 3, 1, "<", 0, 0},
      {"source 3 by arbitrage to dollars", m3 + dollar40 + rate(3, 0, 0, 2), 100, 3, 2, "<", 0, 50},
      {"source 3 by rate to national", m3 + dollar40 + rate(3, 0, 20), 100, 3, 1, "<", 0, 2000},
      {"target 4 without MONEDA row stays in dollars", dollar40, 4000, 1, 4, "<", 0, 100},
      {"target 4 by arbitrage", dollar40 + "INSERT INTO MONEDA VALUES (4);" + rate(4, 0, 0, 3), 4000, 1, 4, "<", 0,
       300},
      {"target 4 by rate", dollar40 + "INSERT INTO MONEDA VALUES (4);" + rate(4, 0, 20), 4000, 1, 4, "<", 0, 200},
      {"target 4 without a rate row in the window", m3 + dollar40 + rate(3, 0, 20) + "INSERT INTO MONEDA VALUES (4);",
       100, 3, 4, "<", 0, 0},
      {"source 3 without MONEDA row: result 0 as passed", dollar40 + rate(3, 0, 20), 100, 3, 1, "<", 0, 0},
      {"source 3 without MONEDA row: the passed value goes on", dollar40 + rate(3, 0, 20), 100, 3, 1, "<", 7, 280},
      {"the '=' window does not narrow the other currency's", m3 + rate(2, 0, 40) + rate(3, 30, 20), 100, 3, 1, "=", 0,
       2000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sql("DELETE FROM COTIZA; DELETE FROM MONEDA;"
        "INSERT INTO MONEDA VALUES (1); INSERT INTO MONEDA VALUES (2);");
    sql(c.rows);
    double imp = c.imp, morig = c.morig, mdest = c.mdest, ret = c.ret0;
    Date fecha = kDay;
    std::string crit = c.crit;
    PXchange(ctx(), imp, morig, mdest, fecha, crit, ret);
    EXPECT_NEAR(ret, c.want, 1e-9);
    // Only the result is assigned.
    EXPECT_EQ(imp, c.imp);
    EXPECT_EQ(morig, c.morig);
    EXPECT_EQ(mdest, c.mdest);
    EXPECT_EQ(fecha, kDay);
    EXPECT_EQ(crit, c.crit);
  }
  EXPECT_TRUE(screen().shown.empty());
}

// Equal currencies and a zero amount need no table: with both tables gone a
// statement would report a missing table in a box.
TEST_P(PostingDb, ExchangeShortcutRunsNoStatement) {
  sql("DROP TABLE COTIZA; DROP TABLE MONEDA;");
  struct {
    double imp, morig, mdest, want;
  } cases[] = {{4000, 1, 1, 4000}, {12.5, 3, 3, 12.5}, {0, 1, 2, 0}, {0, 3, 4, 0}};
  for (auto c : cases) {
    double ret = 99;
    Date fecha = kDay;
    std::string crit = "<";
    PXchange(ctx(), c.imp, c.morig, c.mdest, fecha, crit, ret);
    EXPECT_EQ(ret, c.want);
  }
  EXPECT_TRUE(screen().shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, PostingDb, QUELVO_ENGINES, engineParamName);

}  // namespace
}  // namespace quelvo::testing
