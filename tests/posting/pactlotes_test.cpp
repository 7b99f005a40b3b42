// Posting of pending lot and pallet allocations.

#include "platform/base/text.h"
#include "posting/posting.h"
#include "tests/posting/posting_db.h"

namespace quelvo::testing {
namespace {

// A pending allocation row of movement COM FC 1003, supplier 103.
std::string pending(double line, double depot, const std::string& lote, double pallet, double qty, double blts,
                    double status = -1, double cuenta = 103, const std::string& sist = "COM",
                    const std::string& tip = "FC", double nro = 1003) {
  auto n = [](double v) { return std::to_string(v); };
  return "INSERT INTO STKLOT VALUES ('" + sist + "', '" + tip + "', " + n(nro) + ", " + n(cuenta) + ", " + n(line) +
         ", " + n(depot) + ", '" + lote + "', " + n(pallet) + ", " + n(status) + ", " + n(qty) + ", " + n(blts) +
         ", 4001, '0001-01-01');";
}

struct Call {
  std::string sist = "COM", tip = "FC";
  double nro = 1003, cuenta = 103, lin = 1, depo = 1, cant = 10;
  Date fecha = ymd(2024, 3, 18);
};

void postLots(RunContext& ctx, Call& c) {
  Call before = c;
  PActLotes(ctx, c.sist, c.tip, c.nro, c.cuenta, c.lin, c.depo, c.cant, c.fecha);
  EXPECT_EQ(c.sist, before.sist);
  EXPECT_EQ(c.cuenta, before.cuenta);
  EXPECT_EQ(c.cant, before.cant);
}

const char* kStklot =
    "SELECT StkMCuen, Cod_deposi, LoteCod, PallNro, StkLStat, StkLCant, StkLBlts, LoteMovFec "
    "FROM STKLOT ORDER BY StkMCuen, Cod_deposi, LoteCod";

// Quantity 3 on pallet 12 recorded under depot 2, posted to depot 1.
TEST_P(PostingDb, LotFromAnotherDepotMovesWithItsPallet) {
  struct Case {
    const char* name;
    double qty;
    double palletDepot;
  } cases[] = {{"goods received move the pallet", 3, 1}, {"goods taken leave the pallet", -3, 2}};
  for (auto k : cases) {
    SCOPED_TRACE(k.name);
    sql("DELETE FROM STKLOT; DELETE FROM LOTES; DELETE FROM LOTDEP; DELETE FROM PALLETS;"
        "INSERT INTO LOTES VALUES (4001, 'L-24A', 100, 10, 50, 5);"
        "INSERT INTO LOTDEP VALUES (4001, 'L-24A', 2, 20, 2);"
        "INSERT INTO PALLETS VALUES (12, 2);" +
        pending(1, 2, "L-24A", 12, k.qty, 1));
    Call c;
    postLots(ctx(), c);
    EXPECT_EQ(num(value("SELECT PallDepo FROM PALLETS WHERE PallNro = 12")), k.palletDepot);
    auto lotdep = rows("SELECT Cod_deposi, LoteStkD, LoteStBD FROM LOTDEP ORDER BY Cod_deposi");
    ASSERT_EQ(lotdep.size(), 2u);
    EXPECT_EQ(num(lotdep[0][0]), 1);
    EXPECT_EQ(num(lotdep[0][1]), k.qty);
    EXPECT_EQ(num(lotdep[0][2]), 1);
    EXPECT_EQ(num(lotdep[1][1]), 20);  // the depot it was recorded under keeps its figures
    auto lot = rows("SELECT LoteCant, LoteBlts, LoteStkP, LoteStkB FROM LOTES");
    EXPECT_EQ(num(lot[0][0]), 100 + k.qty);
    EXPECT_EQ(num(lot[0][1]), 11);
    EXPECT_EQ(num(lot[0][2]), 50 + k.qty);
    EXPECT_EQ(num(lot[0][3]), 6);
    auto st = rows(kStklot);
    ASSERT_EQ(st.size(), 1u);
    EXPECT_EQ(num(st[0][1]), 1);
    EXPECT_EQ(num(st[0][3]), 12);
    EXPECT_EQ(num(st[0][4]), 0);
    EXPECT_EQ(num(st[0][5]), k.qty);
    EXPECT_EQ(st[0][7], "2024-03-18");
  }
}

TEST_P(PostingDb, LotStockOfTheDepotIsAddedToWhenItExists) {
  sql("INSERT INTO LOTDEP VALUES (4001, 'L-24A', 1, 10, 4);" + pending(1, 1, "L-24A", 0, 3, 2));
  Call c;
  postLots(ctx(), c);
  auto r = rows("SELECT Cod_deposi, LoteStkD, LoteStBD FROM LOTDEP");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(num(r[0][1]), 13);
  EXPECT_EQ(num(r[0][2]), 6);
  EXPECT_TRUE(screen().shown.empty());
}

TEST_P(PostingDb, LotRecordedUnderThePostingDepotIsUpdatedInPlace) {
  sql("INSERT INTO LOTES VALUES (4001, 'L-24A', 0, 0, 0, 0);" + pending(1, 1, "L-24A", 0, 3, 2));
  Call c;
  postLots(ctx(), c);
  auto st = rows(kStklot);
  ASSERT_EQ(st.size(), 1u);
  EXPECT_EQ(num(st[0][1]), 1);
  EXPECT_EQ(num(st[0][4]), 0);
  EXPECT_EQ(num(st[0][5]), 3);
  EXPECT_EQ(num(st[0][6]), 2);
  EXPECT_EQ(st[0][7], "2024-03-18");
  if (engine() == Engine::SQLite) {  // the same row, not a deleted and re-inserted one
    EXPECT_EQ(value("SELECT rowid FROM STKLOT"), "1");
  }
}

TEST_P(PostingDb, SevenRowsFromOtherDepotsAreInsertedAgainAfterTheScanInScanOrder) {
  std::string s;
  for (int i = 1; i <= 7; ++i) s += pending(1, 1 + (i % 2) + 1, "L" + std::to_string(i), 0, i, 1);
  sql(s);
  // The order the scan meets the rows in (the same statement, run by the peer).
  std::vector<std::string> scanOrder;
  for (auto& r : rows("SELECT LoteCod FROM STKLOT WHERE SisCod = 'COM' AND StkMTipo = 'FC' AND "
                      "StkMNro = 1003 AND StkMLin = 1 AND StkMCuen = 103 AND StkLStat < 0 "
                      "ORDER BY SisCod, StkMTipo, StkMNro, StkMCuen, StkMLin"))
    scanOrder.push_back(text::rtrim(r[0], " "));
  Call c;
  postLots(ctx(), c);
  auto st = rows(kStklot);
  ASSERT_EQ(st.size(), 7u);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(num(st[i][1]), 1);
    EXPECT_EQ(num(st[i][4]), 0);
    EXPECT_EQ(st[i][7], "2024-03-18");
  }
  EXPECT_EQ(num(value("SELECT SUM(LoteStkD) FROM LOTDEP WHERE Cod_deposi = 1")), 28);
  if (engine() == Engine::SQLite) {
    // The copies went in in the order the scan met their rows.
    std::vector<std::string> got;
    for (auto& r : rows("SELECT LoteCod FROM STKLOT ORDER BY rowid")) got.push_back(text::rtrim(r[0], " "));
    EXPECT_EQ(got, scanOrder);
  }
}

TEST_P(PostingDb, TransferPostsOnlyTheRowsOfThePostingSign) {
  struct Case {
    const char* name;
    double cant;
    std::vector<double> posted;  // quantities that end with status 0
  } cases[] = {{"negative posting", -5, {-2}}, {"zero posting", 0, {0}}, {"positive posting", 5, {2}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    sql("DELETE FROM STKLOT;" + pending(1, 1, "LA", 0, -2, 0, -1, 103, "STK", "TMOV01") +
        pending(1, 1, "LB", 0, 2, 0, -1, 103, "STK", "TMOV01") +
        pending(1, 1, "LC", 0, 0, 0, -1, 103, "STK", "TMOV01"));
    Call c;
    c.sist = "STK";
    c.tip = "TMOV01";
    c.cant = k.cant;
    postLots(ctx(), c);
    auto r = rows("SELECT StkLCant FROM STKLOT WHERE StkLStat = 0");
    std::vector<double> got;
    for (auto& x : r) got.push_back(num(x[0]));
    EXPECT_EQ(got, k.posted);
  }
}

TEST_P(PostingDb, AccountZeroPostsEveryAccountOfTheLineAndNothingElse) {
  sql(pending(1, 1, "LA", 0, 1, 0, -1, 103) + pending(1, 1, "LB", 0, 2, 0, -1, 104) +
      pending(2, 1, "LC", 0, 3, 0, -1, 103) +                     // another line
      pending(1, 1, "LD", 0, 4, 0, -1, 103, "COM", "FC", 1004) +  // another document
      pending(1, 1, "LE", 0, 5, 0, 0, 103));                      // already posted
  for (double cuenta : {103.0, 0.0}) {
    SCOPED_TRACE(cuenta);
    Call c;
    c.cuenta = cuenta;
    postLots(ctx(), c);
  }
  auto r = rows("SELECT LoteCod, StkLStat, LoteMovFec FROM STKLOT ORDER BY LoteCod");
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(num(r[0][1]), 0);
  EXPECT_EQ(num(r[1][1]), 0);
  EXPECT_EQ(num(r[2][1]), -1);
  EXPECT_EQ(num(r[3][1]), -1);
  EXPECT_EQ(r[4][2], "0001-01-01");
}

TEST_P(PostingDb, OneAccountPostsOnlyItsOwnRows) {
  sql(pending(1, 1, "LA", 0, 1, 0, -1, 103) + pending(1, 1, "LB", 0, 2, 0, -1, 104));
  Call c;
  postLots(ctx(), c);
  auto r = rows("SELECT StkMCuen, StkLStat FROM STKLOT ORDER BY StkMCuen");
  EXPECT_EQ(num(r[0][1]), 0);
  EXPECT_EQ(num(r[1][1]), -1);
}

TEST_P(PostingDb, SalesMoveTheLotStockOnly) {
  sql("INSERT INTO LOTES VALUES (4001, 'L-24A', 100, 10, 50, 5);" + pending(1, 1, "L-24A", 0, -2, -1, -1, 103, "VEN"));
  Call c;
  c.sist = "VEN";
  postLots(ctx(), c);
  auto lot = rows("SELECT LoteCant, LoteBlts, LoteStkP, LoteStkB FROM LOTES");
  EXPECT_EQ(num(lot[0][0]), 100);
  EXPECT_EQ(num(lot[0][1]), 10);
  EXPECT_EQ(num(lot[0][2]), 48);
  EXPECT_EQ(num(lot[0][3]), 4);
}

TEST_P(PostingDb, LotMissingFromLotesStillPostsDepotPalletAndRow) {
  sql("INSERT INTO PALLETS VALUES (12, 2);" + pending(1, 2, "L-NEW", 12, 3, 1));
  Call c;
  postLots(ctx(), c);
  EXPECT_EQ(value("SELECT COUNT(*) FROM LOTES"), "0");
  EXPECT_EQ(num(value("SELECT LoteStkD FROM LOTDEP WHERE Cod_deposi = 1")), 3);
  EXPECT_EQ(num(value("SELECT PallDepo FROM PALLETS")), 1);
  EXPECT_EQ(num(value("SELECT StkLStat FROM STKLOT WHERE Cod_deposi = 1")), 0);
}

// A copy that meets a posted row under the same key is not stored; the
// posted row stays as it was.
TEST_P(PostingDb, MovedCopyThatMeetsAPostedRowIsNotStored) {
  sql(pending(1, 2, "LA", 0, 3, 1) + pending(1, 1, "LA", 0, 9, 9, 0));
  Call c;
  postLots(ctx(), c);
  auto st = rows(kStklot);
  ASSERT_EQ(st.size(), 1u);
  EXPECT_EQ(num(st[0][5]), 9);
  EXPECT_EQ(num(value("SELECT LoteStkD FROM LOTDEP")), 3);
  EXPECT_TRUE(screen().shown.empty());
}

// The commit at the end covers the connection's open work, also when there
// is nothing to post; a second call finds nothing more.
TEST_P(PostingDb, LotPostingCommitsEvenWithNothingToPost) {
  sql("INSERT INTO PALLETS VALUES (99, 7);");
  programWrite("UPDATE PALLETS SET PallDepo = 8 WHERE PallNro = 99");
  ASSERT_EQ(num(value("SELECT PallDepo FROM PALLETS")), 7);
  Call c;
  postLots(ctx(), c);
  EXPECT_EQ(num(value("SELECT PallDepo FROM PALLETS")), 8);

  sql(pending(1, 1, "LA", 0, 3, 1));
  postLots(ctx(), c);
  auto before = rows(kStklot);
  postLots(ctx(), c);
  EXPECT_EQ(rows(kStklot), before);
  EXPECT_EQ(num(value("SELECT LoteStkD FROM LOTDEP")), 3);
}

INSTANTIATE_TEST_SUITE_P(Engines, PostingDb, QUELVO_ENGINES, engineParamName);

}  // namespace
}  // namespace quelvo::testing
