// Container-account transfer rows.

#include "platform/base/text.h"
#include "posting/posting.h"
#include "tests/posting/posting_db.h"

namespace quelvo::testing {
namespace {

const char* kRows =
    "SELECT SisCod, StkMTipo, StkMNro, StkMCuen, StkMLin, Cod_deposi, StkMFech, StkMLogCan, "
    "StkMBltCan, Cod_prod, StkMCDif FROM STKMOV ORDER BY StkMLin";

struct Row {
  double cuen, lin, depo, logCan, bltCan;
  std::string cdif;
};

struct Case {
  const char* name;
  std::string origcl;
  double orignr;
  std::string destcl;
  double destnr;
  double cant;
  std::vector<Row> rows;
  double linAfter;
};

TEST_P(PostingDb, TransferRows) {
  const Case cases[] = {
      {"both blank: nothing", " ", 0, " ", 0, 4, {}, 1},
      {"supplier origin of a purchase of 4", "P", 101, " ", 0, -4, {{101, 1, 0, 0, -4, "P"}}, 2},
      {"customer destination of a sale return", " ", 0, "C", 55, -3, {{55, 1, 0, 0, 3, "C"}}, 1},
      {"both account classes", "C", 55, "P", 101, 2, {{55, 1, 0, 0, 2, "C"}, {101, 2, 0, 0, -2, "P"}}, 2},
      {"depot to depot", "D", 2, "D", 5, 7, {{0, 1, 2, 7, 7, "D"}, {0, 2, 5, -7, -7, "D"}}, 2},
      {"fraction made whole in the packages, half away from zero",
       "D",
       2,
       "D",
       5,
       2.5,
       {{0, 1, 2, 2.5, 3, "D"}, {0, 2, 5, -2.5, -3, "D"}},
       2},
      {"a fraction below the half rounds down", "X", 9, " ", 0, 2.4, {{9, 1, 0, 0, 2, "X"}}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sql("DELETE FROM STKMOV;");
    std::string tip = "FC", origcl = c.origcl, destcl = c.destcl;
    double nro = 45, lin = 1, prod = 3001, orignr = c.orignr, destnr = c.destnr, cant = c.cant;
    Date fecha = ymd(2024, 3, 5);
    PStkTras(ctx(), tip, nro, lin, prod, fecha, origcl, orignr, destcl, destnr, cant);
    EXPECT_EQ(lin, c.linAfter);
    EXPECT_EQ(cant, c.cant);
    EXPECT_EQ(orignr, c.orignr);
    // The autocommit peer sees the rows: the procedure committed.
    auto got = rows(kRows);
    ASSERT_EQ(got.size(), c.rows.size());
    for (size_t i = 0; i < got.size(); ++i) {
      const auto& g = got[i];
      const Row& w = c.rows[i];
      EXPECT_EQ(text::rtrim(g[0], " "), "TRA");
      EXPECT_EQ(text::rtrim(g[1], " "), "FC");
      EXPECT_EQ(num(g[2]), 45);
      EXPECT_EQ(num(g[3]), w.cuen);
      EXPECT_EQ(num(g[4]), w.lin);
      EXPECT_EQ(num(g[5]), w.depo);
      EXPECT_EQ(g[6], "2024-03-05");
      EXPECT_EQ(num(g[7]), w.logCan);
      EXPECT_EQ(num(g[8]), w.bltCan);
      EXPECT_EQ(num(g[9]), 3001);
      EXPECT_EQ(text::rtrim(g[10], " "), w.cdif);
    }
  }
}

TEST_P(PostingDb, TransferRowConstants) {
  std::string tip = "FC", origcl = "P", destcl = " ";
  double nro = 45, lin = 1, prod = 3001, orignr = 101, destnr = 0, cant = -4;
  Date fecha = ymd(2024, 3, 5);
  PStkTras(ctx(), tip, nro, lin, prod, fecha, origcl, orignr, destcl, destnr, cant);
  auto r = rows(
      "SELECT StkMCMNPon, StkMCMOPon, StkMCUSPon, StkMCMNUCo, StkMCMOUCo, StkMCUSUCo, StkMMon, "
      "StkMOriCan, StkMPrec, StkMDto, DCMV_COD_M, DMSK_ORDEN, StkmOrden, StkMTipoOr, DMSK_FEC_P "
      "FROM STKMOV");
  ASSERT_EQ(r.size(), 1u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(num(r[0][i]), 0) << i;
  EXPECT_EQ(text::rtrim(r[0][12], " "), "");
  EXPECT_EQ(text::rtrim(r[0][13], " "), "");
  EXPECT_EQ(r[0][14], "0001-01-01");
}

// A row whose key exists stays as it was; the line still goes up and the
// commit still follows.
TEST_P(PostingDb, TransferDuplicateKeepsTheFirstRowAndRaisesTheLine) {
  sql("INSERT INTO STKMOV (SisCod, StkMTipo, StkMNro, StkMCuen, StkMLin, Cod_deposi, StkMBltCan, "
      "Cod_prod, StkMCDif) VALUES ('TRA', 'FC', 45, 101, 1, 0, 99, 3001, 'P');");
  sql("INSERT INTO PRODUC (Cod_prod, UCOMMon) VALUES (3001, 0);");
  // Earlier open work of the program's connection goes in with the commit.
  programWrite("UPDATE PRODUC SET UCOMMon = 3 WHERE Cod_prod = 3001");
  ASSERT_EQ(num(value("SELECT UCOMMon FROM PRODUC")), 0);
  std::string tip = "FC", origcl = "P", destcl = "C";
  double nro = 45, lin = 1, prod = 3001, orignr = 101, destnr = 55, cant = -4;
  Date fecha = ymd(2024, 3, 5);
  PStkTras(ctx(), tip, nro, lin, prod, fecha, origcl, orignr, destcl, destnr, cant);
  EXPECT_EQ(lin, 2);
  auto r = rows("SELECT StkMCuen, StkMLin, StkMBltCan FROM STKMOV ORDER BY StkMLin");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(num(r[0][2]), 99);
  EXPECT_EQ(num(r[1][0]), 55);
  EXPECT_EQ(num(r[1][1]), 2);
  EXPECT_EQ(num(r[1][2]), 4);
  EXPECT_EQ(num(value("SELECT UCOMMon FROM PRODUC")), 3);
  EXPECT_TRUE(screen().shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, PostingDb, QUELVO_ENGINES, engineParamName);

}  // namespace
}  // namespace quelvo::testing
