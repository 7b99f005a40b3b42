// The whole job by the real executable: start-up, connection, repair list,
// posting, commits and the count, checked on the database afterwards.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/e2e/e2e_run.h"

namespace quelvo::testing {
namespace {

class RepairRun : public EndToEnd {
 protected:
  void SetUp() override {
    EndToEnd::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    sql(kStockBase);
  }
  // A purchase document of `lines` lines of product 1001, quantity 2 at 10.
  void document(const std::string& tip, long nro, long proveedor, int lines, double dto1 = 0, double dto2 = 0) {
    std::string s = "INSERT INTO CDOCUM VALUES ('" + tip + "', " + std::to_string(nro) + ", " +
                    std::to_string(proveedor) + ", " + std::to_string(dto1) + ", " + std::to_string(dto2) +
                    ", 1, 'N', ' ', 0, '0001-01-01');";
    for (int i = 1; i <= lines; ++i)
      s += "INSERT INTO CDOCUL VALUES ('" + tip + "', " + std::to_string(nro) + ", " + std::to_string(proveedor) +
           ", " + std::to_string(i) + ", 0, 0, 2, 10, 0, 1, '2024-03-10', 1001);";
    sql(s);
  }
  static std::vector<Listed> listOf(const std::string& tip, long nro, long proveedor, int from, int to) {
    std::vector<Listed> v;
    for (int i = from; i <= to; ++i) v.push_back({tip, nro, proveedor, i});
    return v;
  }
  long movements() { return count("SELECT COUNT(*) FROM STKMOV"); }
};

// Which rows survive a fatal error at a given line of 250 found lines: the
// work up to the last commit, which falls after the 100th and the 200th line.
TEST_P(RepairRun, CommitsAfterEveryHundredFoundLinesAndAtTheEnd) {
  struct Case {
    int failAt;  // 0: no failure
    long survive;
    int status;
  };
  const Case cases[] = {{100, 0, 1}, {101, 100, 1}, {200, 100, 1}, {201, 200, 1}, {250, 200, 1}, {0, 250, 0}};
  document("FC", 5000, 101, 250);
  writeList(listOf("FC", 5000, 101, 1, 250));
  for (const Case& c : cases) {
    SCOPED_TRACE("fatal error at line " + std::to_string(c.failAt));
    peer().exec("DELETE FROM STKMOV");
    clearFailure();
    if (c.failAt) failAtMovementLine(c.failAt);
    QuelvoRun r = run();
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_EQ(movements(), c.survive);
    if (c.failAt) {
      EXPECT_NE(r.output.find("parada de prueba"), std::string::npos) << r.output;
      EXPECT_NE(r.output.find(" Aborting."), std::string::npos) << r.output;
      EXPECT_EQ(r.output.find("Malos:"), std::string::npos) << r.output;
      // Nothing of the lines after the last commit is left behind.
      EXPECT_EQ(count("SELECT COUNT(*) FROM STKMOV WHERE StkMLin > " + std::to_string(c.survive)), 0);
    } else {
      EXPECT_NE(r.output.find("Malos:      250"), std::string::npos) << r.output;
    }
  }
}

// Unfound lines count nothing and stop nothing: before the first found line,
// and between found lines, where each of them commits while the count stands
// at 100.
TEST_P(RepairRun, UnfoundLinesArePassedOverWithoutCountOrMessage) {
  document("FC", 5000, 101, 102);
  std::vector<Listed> list = {{"FC", 5000, 999, 1}, {"FC", 4999, 101, 1}, {"XX", 5000, 101, 1}};
  auto found = listOf("FC", 5000, 101, 1, 100);
  list.insert(list.end(), found.begin(), found.end());
  list.push_back({"FC", 5000, 101, 500});
  list.push_back({"FC", 5000, 102, 101});
  list.push_back({"FC", 5000, 101, 101});
  list.push_back({"FC", 5000, 101, 102});
  writeList(list);
  failAtMovementLine(102);
  QuelvoRun r = run();
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_EQ(movements(), 100);

  peer().exec("DELETE FROM STKMOV");
  clearFailure();
  r = run();
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(movements(), 102);
  EXPECT_NE(r.output.find("Torvik: Malos:      102"), std::string::npos) << r.output;
}

// When the commits fall, as the driver manager saw them: after every record
// at which the count stands at a multiple of 100 (0 included), so after each
// record before the first found line and after each record that follows the
// 100th found line until the next one; then once at the end. The blank last
// record is looked up too.
TEST_P(RepairRun, CommitsAfterEveryRecordWhileTheCountIsAMultipleOfAHundred) {
  const Listed unfound{"FC", 5000, 999, 1};
  auto found = [&](int from, int to) { return listOf("FC", 5000, 101, from, to); };
  auto join = [](std::vector<std::vector<Listed>> parts) {
    std::vector<Listed> v;
    for (auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
  };
  auto times = [](int n, const std::string& s) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
  };
  struct Case {
    std::string name;
    std::vector<Listed> list;
    std::string events;  // L: a record looked up, C: a commit
  };
  const Case cases[] = {
      {"unfound first", join({{unfound, unfound}, found(1, 2), {unfound}}),
       "LC"
       "LC"
       "LL"
       "L"
       "L"
       "C"},
      {"unfound after the 100th", join({found(1, 100), {unfound, unfound}, found(101, 101), {unfound}}),
       times(100, "L") + "C" + "LCLC" + "L" + "L" + "L" + "C"},
      {"250 found", found(1, 250), times(100, "L") + "C" + times(100, "L") + "C" + times(50, "L") + "L" + "C"},
  };
  document("FC", 5000, 101, 250);
  traceOdbc();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer().exec("DELETE FROM STKMOV");
    writeList(c.list);
    QuelvoRun r = run();
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(lookupsAndCommits(), c.events);
  }
}

// A line without its header row is not found either.
TEST_P(RepairRun, LineWithoutItsHeaderIsNotFound) {
  sql("INSERT INTO CDOCUL VALUES ('FC', 7000, 101, 1, 0, 0, 2, 10, 0, 1, '2024-03-10', 1001)");
  writeList({{"FC", 7000, 101, 1}});
  QuelvoRun r = run();
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(movements(), 0);
  EXPECT_NE(r.output.find("Malos:        0"), std::string::npos) << r.output;
}

// The count as the box shows it, the blank record after the last listed line
// adding nothing to it.
TEST_P(RepairRun, ShowsTheCountRightAlignedInEight) {
  document("FC", 5000, 101, 5);
  writeList(listOf("FC", 5000, 101, 1, 5));
  QuelvoRun r = run();
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Malos: " + std::string(7, ' ') + "5\n"), std::string::npos) << r.output;
  EXPECT_EQ(movements(), 5);
}

// The blank last record is looked up like every other record, with a blank
// type and zero numbers; here such a line exists, so it is found and posted.
TEST_P(RepairRun, BlankLastRecordIsLookedUpLikeTheOthers) {
  document("FC", 5000, 101, 2);
  sql("INSERT INTO CDOCUM VALUES (' ', 0, 0, 0, 0, 1, 'N', ' ', 0, '0001-01-01');"
      "INSERT INTO CDOCUL VALUES (' ', 0, 0, 0, 0, 0, 3, 10, 0, 1, '2024-03-10', 1001)");
  writeList(listOf("FC", 5000, 101, 1, 2));
  QuelvoRun r = run();
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Malos:        3"), std::string::npos) << r.output;
  EXPECT_EQ(count("SELECT COUNT(*) FROM STKMOV WHERE StkMNro = 0 AND StkMLin = 0"), 1);
}

// Net unit cost and signed quantity as posted, by the movement's price and
// quantity columns.
TEST_P(RepairRun, PostsTheNetUnitCostAndTheSignedQuantity) {
  struct Case {
    const char* tip;
    long nro;
    double boni, desc, canti, precio, dto1, dto2;
    double cost, qty;
  };
  const Case cases[] = {
      // Line discount 10 %, bonus 5 %, header 2 % and 3 %.
      {"FC", 1, 5, 10, 7, 1000, 2, 3, 1000 * 0.90 * 0.95 * 0.98 * 0.97, 7},
      {"FC", 2, 0, 0, 4, 12.5, 0, 0, 12.5, 4},
      // A type beginning "N" negates the quantity; "N" elsewhere does not.
      {"NC", 3, 0, 0, 5, 20, 0, 0, 20, -5},
      {"FNC", 4, 0, 0, 5, 20, 0, 0, 20, 5},
      // Quantity 0: the unit price with the same discounts, nothing divided.
      {"FC", 5, 5, 10, 0, 1000, 2, 3, 1000 * 0.90 * 0.95 * 0.98 * 0.97, 0},
  };
  std::vector<Listed> list;
  for (const Case& c : cases) {
    sql("INSERT INTO CDOCUM VALUES ('" + std::string(c.tip) + "', " + std::to_string(c.nro) + ", 101, " +
        std::to_string(c.dto1) + ", " + std::to_string(c.dto2) + ", 1, 'N', ' ', 0, '0001-01-01');" +
        "INSERT INTO CDOCUL VALUES ('" + c.tip + "', " + std::to_string(c.nro) + ", 101, 1, " + std::to_string(c.boni) +
        ", " + std::to_string(c.desc) + ", " + std::to_string(c.canti) + ", " + std::to_string(c.precio) +
        ", 0, 1, '2024-03-10', 1001)");
    list.push_back({c.tip, c.nro, 101, 1});
  }
  writeList(list);
  QuelvoRun r = run();
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Malos:        5"), std::string::npos) << r.output;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tip) + " " + std::to_string(c.nro));
    const std::string where = " FROM STKMOV WHERE SisCod = 'COM' AND StkMTipo = '" + std::string(c.tip) +
                              "' AND StkMNro = " + std::to_string(c.nro);
    ASSERT_EQ(count("SELECT COUNT(*)" + where), 1);
    EXPECT_NEAR(num(value("SELECT StkMPrec" + where)), std::round(c.cost * 10000) / 10000, 1e-9);
    EXPECT_NEAR(num(value("SELECT StkMLogCan" + where)), c.qty, 1e-9);
  }
}

// Esc then Yes: the question comes at a found line, each found line takes one
// waiting key, and the run stops after the line that took the Esc, with the
// final commit and the count still done.
TEST_P(RepairRun, EscThenYesStopsAfterTheNextFoundLine) {
  struct Case {
    std::string keys;
    long posted;
  };
  const Case cases[] = {
      {"\033S", 1},       // the first found line takes the Esc
      {"abcd\033S", 5},   // four other keys go to lines 1 to 4
      {"\033N\033S", 2},  // No goes on; the next Esc stops
      {"\033N", 12},      // No only: the whole list
  };
  document("FC", 5000, 101, 12);
  std::vector<Listed> list = {{"FC", 1, 1, 1}, {"FC", 2, 2, 2}};  // unfound lines take no key
  auto found = listOf("FC", 5000, 101, 1, 12);
  list.insert(list.end(), found.begin(), found.end());
  writeList(list);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    peer().exec("DELETE FROM STKMOV");
    QuelvoRun r = run(c.keys);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(movements(), c.posted);
    EXPECT_EQ(count("SELECT COUNT(*) FROM STKMOV WHERE StkMLin > " + std::to_string(c.posted)), 0);
    char expect[32];
    std::snprintf(expect, sizeof expect, "Malos: %8ld", c.posted);
    EXPECT_NE(r.output.find(expect), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("¿Cancela el programa? (S/N)"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Programa cancelado por el usuario"), std::string::npos) << r.output;
  }
}

// Without the repair list: the message, and nothing imported or posted.
TEST_P(RepairRun, MissingRepairListShowsTheMessageAndTouchesNothing) {
  document("FC", 5000, 101, 3);
  QuelvoRun r = run();
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("No se encontró c:\\qox\\malosdef.xls"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Malos:"), std::string::npos) << r.output;
  EXPECT_EQ(movements(), 0);
  EXPECT_EQ(value("SELECT UCOMCant FROM PRODUC WHERE Cod_prod = 1001").substr(0, 1), "0");
}

// A list the import cannot read (a binary workbook), or an empty list file:
// the import's message, once, and the run ends with nothing posted, no count
// and the exit status of an unusable list, so that a scheduled run can tell
// it from one that found nothing.
TEST_P(RepairRun, UnreadableOrEmptyRepairListEndsTheRunWithItsOwnStatus) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"binary workbook", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0", 10)},
      {"empty file", ""},
  };
  document("FC", 5000, 101, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(workdir() / "c" / "qox" / "malosdef.xls", std::ios::binary | std::ios::trunc) << c.bytes;
    QuelvoRun r = run();
    EXPECT_EQ(r.status, 5) << r.output;
    const auto box = r.output.find("No se pudo abrir Excel");
    ASSERT_NE(box, std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("No se pudo abrir Excel", box + 1), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Malos:"), std::string::npos) << r.output;
    EXPECT_EQ(movements(), 0);
  }
}

// Document types with accented letters are cut and padded by characters:
// four Ñ stay whole (on PostgreSQL half a character would be refused), and
// the listed "ÑANDÚESX" is cut to the seven characters of "ÑANDÚES". The
// list is read as Windows text, as the spreadsheet application reads it.
TEST_P(RepairRun, AccentedDocumentTypesAreCutByCharacters) {
  document("ÑÑÑÑ", 6001, 101, 2);
  document("ÑANDÚES", 6002, 101, 1);
  writeList({{"\xD1\xD1\xD1\xD1", 6001, 101, 1},
             {"\xD1\xD1\xD1\xD1", 6001, 101, 2},
             {"\xD1"
              "AND\xDA"
              "ESX",
              6002, 101, 1}});
  QuelvoRun r = run();
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Malos:        3"), std::string::npos) << r.output;
  EXPECT_EQ(count("SELECT COUNT(*) FROM STKMOV WHERE StkMTipo = 'ÑÑÑÑ' AND StkMNro = 6001"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM STKMOV WHERE StkMTipo = 'ÑANDÚES' AND StkMNro = 6002"), 1);
  // The type begins with "Ñ", not "N": the quantity keeps its sign.
  EXPECT_EQ(count("SELECT COUNT(*) FROM STKMOV WHERE StkMLogCan > 0"), 3);
}

// A listed line number that its parameter (a short integer) cannot hold
// names no line that can exist: it is passed over like any line that is
// not found, never wrapped into range (65537 would post line 1, 65538 and
// -65534 line 2, -131069 line 3). Document and supplier numbers that a long
// integer cannot hold do not get past the list's number fields.
TEST_P(RepairRun, ListedLineNumbersOutOfTheirRangeFindNoLine) {
  document("FC", 5000, 101, 3);
  writeList({{"FC", 5000, 101, 65537},
             {"FC", 5000, 101, 65538},
             {"FC", 5000, 101, -65534},
             {"FC", 5000, 101, -131069},
             {"FC", 5000, 101, 32768},
             {"FC", 5000, 101, 3}});
  QuelvoRun r = run();
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Malos:        1"), std::string::npos) << r.output;
  EXPECT_EQ(movements(), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM STKMOV WHERE StkMLin = 3"), 1);
  EXPECT_EQ(r.output.find("Aborting"), std::string::npos) << r.output;
}

// A purchase line whose discounts compound to exactly nothing costs exactly
// 0, so a container product's line writes its container transfer. The
// pairs are the line's discount and bonus, then the header's two discounts.
TEST_P(RepairRun, DiscountsThatCompoundToNothingPostTheContainerTransfer) {
  struct Case {
    double descL, boniL, dto1, dto2;
  };
  const Case cases[] = {
      {100, 0, 0, 0},    {100, 3, 0, 0},     {100, 5, 0, 0},    {0, 100, 0, 0}, {3, 100, 0, 0},
      {100, 0.01, 0, 0}, {100, 33.33, 0, 0}, {45.5, 100, 0, 0}, {0, 0, 100, 3}, {10, 5, 3, 100},
  };
  sql("INSERT INTO SUBFAM VALUES (1, 3, 'S', 'S', 'S', 'N', 'N', 'N', 'CJ');"
      "INSERT INTO PRODUC VALUES (3001, 1, 3, 0, 0, '0001-01-01', 0, 0, 0, 0)");
  std::vector<Listed> list;
  long nro = 7000;
  for (const Case& c : cases) {
    ++nro;
    sql("INSERT INTO CDOCUM VALUES ('FC', " + std::to_string(nro) + ", 101, " + std::to_string(c.dto1) + ", " +
        std::to_string(c.dto2) + ", 1, 'N', ' ', 0, '0001-01-01');" + "INSERT INTO CDOCUL VALUES ('FC', " +
        std::to_string(nro) + ", 101, 1, " + std::to_string(c.boniL) + ", " + std::to_string(c.descL) +
        ", 4, 12.5, 0, 1, '2024-03-10', 3001)");
    list.push_back({"FC", nro, 101, 1});
  }
  writeList(list);
  QuelvoRun r = run();
  ASSERT_EQ(r.status, 0) << r.output;
  nro = 7000;
  for (const Case& c : cases) {
    ++nro;
    SCOPED_TRACE(std::to_string(c.descL) + " " + std::to_string(c.boniL) + " / " + std::to_string(c.dto1) + " " +
                 std::to_string(c.dto2));
    const std::string doc = " FROM STKMOV WHERE StkMTipo = 'FC' AND StkMNro = " + std::to_string(nro);
    EXPECT_EQ(num(value("SELECT StkMPrec" + doc + " AND SisCod = 'COM'")), 0);
    EXPECT_EQ(count("SELECT COUNT(*)" + doc + " AND SisCod = 'TRA'"), 1);
  }
}

// The data source points at a SQLite database that is not there: the run
// ends as a connection that gives no handle does, with one box and before
// any line is looked up, and no empty database is left in its place, also
// where the data source does not tell the driver so.
TEST_P(RepairRun, AMissingSQLiteDatabaseIsAConnectionFailure) {
  if (engine() != Engine::SQLite) GTEST_SKIP() << "a database file is SQLite's";
  document("FC", 5000, 101, 3);
  writeList(listOf("FC", 5000, 101, 1, 3));
  const auto missing = db().folder() / "otra.db";
  std::string ini;
  {
    std::ifstream in(db().odbcIni());
    ini.assign(std::istreambuf_iterator<char>(in), {});
  }
  const auto at = ini.find("Database=" + db().where());
  ASSERT_NE(at, std::string::npos) << ini;
  ini.replace(at, 9 + db().where().size(), "Database=" + missing.string());
  std::string lenient = ini;
  lenient.erase(lenient.find("NoCreat=1\n"), 10);
  for (const std::string& dataSource : {ini, lenient}) {
    SCOPED_TRACE(dataSource);
    std::ofstream(db().odbcIni(), std::ios::trunc) << dataSource;
    QuelvoRun r = run();
    EXPECT_EQ(r.status, 1) << r.output;
    const std::string box = "Invalid connection handle. (        -1) Aborting.";
    const auto at = r.output.find(box);
    EXPECT_NE(at, std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Aborting", at + box.size()), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("no such table"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Malos:"), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(missing));
  }
}

QUELVO_E2E_SUITE(RepairRun);

}  // namespace
}  // namespace quelvo::testing
