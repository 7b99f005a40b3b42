// The customer and colour switches, the workstation's user and the
// imputation currency, on a real database.

#include <chrono>

#include "platform/runtime/workstation.h"
#include "posting/posting.h"
#include "tests/posting/posting_db.h"

namespace quelvo::testing {
namespace {

Date today() {
  auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  localtime_r(&now, &tm);
  return ymd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

struct SwitchCase {
  const char* name;
  std::string folder;  // rows of FOLDER
  double dravo, ulmen, color;
};

TEST_P(PostingDb, SwitchesFollowTheFolderRows) {
  const std::string t = today().isoText(), tomorrow = today().plusDays(1).isoText(),
                    yesterday = today().plusDays(-1).isoText();
  const SwitchCase cases[] = {
      {"no rows: all off", "", 0, 0, 0},
      {"DRV row 2 only: first customer off", "INSERT INTO FOLDER VALUES ('DRV', 2, '" + yesterday + "');", 0, 0, 0},
      {"DRV without colour date: colours off", "INSERT INTO FOLDER VALUES ('DRV', 1, '0001-01-01');", 1, 0, 0},
      {"colour date today: on", "INSERT INTO FOLDER VALUES ('DRV', 1, '" + t + "');", 1, 0, 1},
      {"colour date tomorrow: off", "INSERT INTO FOLDER VALUES ('DRV', 1, '" + tomorrow + "');", 1, 0, 0},
      {"stored with a trailing blank", "INSERT INTO FOLDER VALUES ('DRV ', 1, '" + yesterday + "');", 1, 0, 1},
      {"second customer", "INSERT INTO FOLDER VALUES ('ULMN', 1, '0001-01-01');", 0, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sql("DELETE FROM FOLDER;");
    if (!c.folder.empty()) sql(c.folder);
    // The caller's variable is set even when it held something else.
    double dravo = 7, ulmen = 7, color = 7;
    PesDravo(ctx(), dravo);
    PesUlmen(ctx(), ulmen);
    PhayColor(ctx(), color);
    EXPECT_EQ(dravo, c.dravo);
    EXPECT_EQ(ulmen, c.ulmen);
    EXPECT_EQ(color, c.color);
  }
  EXPECT_TRUE(screen().shown.empty());
}

TEST_P(PostingDb, WorkstationUserByNameCutOrPaddedToTen) {
  sql("INSERT INTO LOGIN VALUES ('TORVIK-CAJ', 5);"
      "INSERT INTO LOGIN VALUES ('PC1', 6);"
      "INSERT INTO USUARI VALUES (5, 'ANA');"
      "INSERT INTO USUARI VALUES (6, 'BRUNO');"
      "INSERT INTO USUARI VALUES (9, 'CARLA');"
      "INSERT INTO LOGIN VALUES ('PC7', 7);"
      "INSERT INTO LOGIN VALUES ('PC0', NULL);"
      "INSERT INTO USUARI VALUES (0, 'CERO');");
  struct Case {
    const char* name;
    std::string wkst;
    double ucodIn;
    std::string unomIn;
    double ucod;
    std::string unom;
  } cases[] = {
      {"longer name looked up by its first 10", "TORVIK-CAJA-2", 0, "x", 5, "ANA       "},
      {"shorter name padded with blanks", "PC1", 0, "x", 6, "BRUNO     "},
      {"unknown workstation keeps the code and still finds its user", "OTHER", 9, "x", 9, "CARLA     "},
      {"unknown workstation and unknown user keep both", "OTHER", 42, "keep", 42, "keep"},
      {"workstation whose user is unknown gives its code and keeps the name", "PC7", 0, "keep", 7, "keep"},
      {"workstation without a user code looks up user 0", "PC0", 9, "x", 0, "CERO      "},
      {"a caller's code beyond a short is not looked up with a workstation", "PC1", 70000, "x", 6, "BRUNO     "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ctx().slot<Workstation>().name = c.wkst;
    double ucod = c.ucodIn;
    std::string unom = c.unomIn;
    PGetUsua(ctx(), ucod, unom);
    EXPECT_EQ(ucod, c.ucod);
    EXPECT_EQ(unom, c.unom);
  }
}

TEST(WorkstationName, MachineNameIsCutToTheLengthAskedFor) {
  Workstation w;
  const std::string full = w.get(128);
  EXPECT_FALSE(full.empty());
  EXPECT_EQ(w.get(3), full.substr(0, 3));
  w.name = "ABCDEFGHIJKLMN";
  EXPECT_EQ(w.get(10), "ABCDEFGHIJ");
  EXPECT_EQ(w.get(128), "ABCDEFGHIJKLMN");
}

TEST_P(PostingDb, ImputationCurrencyFromItsHeading) {
  struct Case {
    const char* name;
    std::string rows;
    double imputa;
    double moneda;
  } cases[] = {
      {"no rows: national currency", "", 1.5, 1},
      {"heading's currency", "INSERT INTO IMPUTA VALUES (1.5, 7); INSERT INTO RUBROS VALUES (7, 3);", 1.5, 3},
      {"unknown imputation takes heading 0", "INSERT INTO RUBROS VALUES (0, 4);", 1.5, 4},
      {"currency 0 is kept, not the default", "INSERT INTO IMPUTA VALUES (1.5, 7); INSERT INTO RUBROS VALUES (7, 0);",
       1.5, 0},
      {"imputation with three decimals", "INSERT INTO IMPUTA VALUES (12.125, 8); INSERT INTO RUBROS VALUES (8, 2);",
       12.125, 2},
      {"imputation without a heading takes heading 0",
       "INSERT INTO IMPUTA VALUES (1.5, NULL); INSERT INTO RUBROS VALUES (0, 4);", 1.5, 4},
      {"unknown heading: national currency, not heading 0's",
       "INSERT INTO IMPUTA VALUES (1.5, 7); INSERT INTO RUBROS VALUES (0, 4);", 1.5, 1},
      {"heading 0 named by the imputation", "INSERT INTO IMPUTA VALUES (1.5, 0); INSERT INTO RUBROS VALUES (0, 4);",
       1.5, 4},
      {"heading without a currency gives 0",
       "INSERT INTO IMPUTA VALUES (1.5, 7); INSERT INTO RUBROS VALUES (7, NULL); INSERT INTO RUBROS VALUES (0, 4);",
       1.5, 0},
      {"another imputation's heading is not taken",
       "INSERT INTO IMPUTA VALUES (2.5, 7); INSERT INTO RUBROS VALUES (7, 3); INSERT INTO RUBROS VALUES (0, 4);", 1.5,
       4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sql("DELETE FROM IMPUTA; DELETE FROM RUBROS;");
    if (!c.rows.empty()) sql(c.rows);
    double imp = c.imputa, mon = 99;
    PGetMone(ctx(), imp, mon);
    EXPECT_EQ(mon, c.moneda);
    EXPECT_EQ(imp, c.imputa);
  }
}

// A lookup of two tables whose statement fails (here a table gone, which
// a box reports and the program goes on from) still gives the answer that
// the two lookups give one after the other. On PostgreSQL the failure ends
// the open transaction, so no lookup could follow it there.
TEST_P(PostingDb, ALookupWhoseTableIsGoneGivesTheAnswerOfTheTwoLookups) {
  if (engine() != Engine::SQLite) GTEST_SKIP() << "a failed statement ends the transaction";
  sql("INSERT INTO LOGIN VALUES ('PC7', 7); DROP TABLE USUARI;"
      "INSERT INTO RUBROS VALUES (0, 4); DROP TABLE IMPUTA;");
  ctx().slot<Workstation>().name = "PC7";
  double ucod = 0;
  std::string unom = "keep";
  PGetUsua(ctx(), ucod, unom);
  EXPECT_EQ(ucod, 7);
  EXPECT_EQ(unom, "keep");

  double imp = 1.5, mon = 99;
  PGetMone(ctx(), imp, mon);
  EXPECT_EQ(mon, 4);
  EXPECT_FALSE(screen().shown.empty());
}

// None of the lookups commits: the program's open work stays invisible to a
// second connection until a transfer posting commits it.
TEST_P(PostingDb, LookupsNeverCommit) {
  sql("INSERT INTO FOLDER VALUES ('DRV', 1, '2020-01-01');"
      "INSERT INTO LOGIN VALUES ('PC1', 6); INSERT INTO USUARI VALUES (6, 'BRUNO');"
      "INSERT INTO RUBROS VALUES (0, 2);"
      "INSERT INTO MONEDA VALUES (2); INSERT INTO COTIZA VALUES (2, '2024-03-01', 40, 0, 0);"
      "INSERT INTO PALLETS VALUES (12, 2);");
  programWrite("UPDATE PALLETS SET PallDepo = 7");
  ctx().slot<Workstation>().name = "PC1";
  double es = 0, ucod = 0, imp = 0, mon = 0, amount = 100, from = 2, to = 1, ret = 0;
  std::string unom, crit = "<";
  Date fecha = ymd(2024, 3, 5);
  PesDravo(ctx(), es);
  PesUlmen(ctx(), es);
  PhayColor(ctx(), es);
  PGetUsua(ctx(), ucod, unom);
  PGetMone(ctx(), imp, mon);
  PXchange(ctx(), amount, from, to, fecha, crit, ret);
  ASSERT_EQ(ret, 4000);
  EXPECT_EQ(value("SELECT PallDepo FROM PALLETS"), "2");

  std::string tip = "FC", blank = " ";
  double nro = 1, lin = 1, prod = 1, zero = 0, cant = 1;
  PStkTras(ctx(), tip, nro, lin, prod, fecha, blank, zero, blank, zero, cant);
  EXPECT_EQ(value("SELECT PallDepo FROM PALLETS"), "7");
}

INSTANTIATE_TEST_SUITE_P(Engines, PostingDb, QUELVO_ENGINES, engineParamName);

}  // namespace
}  // namespace quelvo::testing
