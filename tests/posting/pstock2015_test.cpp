// Stock posting of one movement line, checked on the rows written.

#include <cmath>

#include "platform/base/text.h"
#include "posting/posting.h"
#include "tests/posting/posting_db.h"

namespace quelvo::testing {
namespace {

// Products: 1001, 1000, 1123, 500 carry stock; 2001 converts to 500 by 12;
// 3001 is a container; 4001 keeps lots; 5001 keeps costs only; 6001 neither;
// 7001 could convert but names no product; 8001 is a container with pieces;
// 9001 has no subfamily row; 5123 carries stock, 5000 does not exist.
const char* kBase = R"(
INSERT INTO MONEDA VALUES (1);
INSERT INTO MONEDA VALUES (2);
INSERT INTO COTIZA VALUES (2, '2024-03-01', 40, 0, 0);
INSERT INTO SUBFAM VALUES (1, 1, 'S', 'S', 'S', 'N', 'N', 'N', '  ');
INSERT INTO SUBFAM VALUES (1, 2, 'N', 'S', 'N', 'N', 'N', 'N', '  ');
INSERT INTO SUBFAM VALUES (1, 3, 'S', 'S', 'S', 'N', 'N', 'N', 'CJ');
INSERT INTO SUBFAM VALUES (1, 4, 'S', 'S', 'S', 'N', 'N', 'S', '  ');
INSERT INTO SUBFAM VALUES (1, 5, 'N', 'N', 'N', 'S', 'N', 'N', '  ');
INSERT INTO SUBFAM VALUES (1, 6, 's', 's', 's', 's', 'N', 'N', '  ');
INSERT INTO SUBFAM VALUES (1, 7, 'N', 'S', 'S', 'N', 'N', 'N', '  ');
INSERT INTO SUBFAM VALUES (1, 8, 'S', 'S', 'S', 'N', 'S', 'N', 'CJ');
INSERT INTO PRODUC VALUES (1001, 1, 1, 0, 0, '2024-01-15', 95, 2.4, 10, 1);
INSERT INTO PRODUC VALUES (1000, 1, 1, 0, 0, '0001-01-01', 0, 0, 0, 0);
INSERT INTO PRODUC VALUES (1123, 1, 1, 0, 0, '0001-01-01', 0, 0, 0, 0);
INSERT INTO PRODUC VALUES (500, 1, 1, 0, 0, '0001-01-01', 0, 0, 0, 0);
INSERT INTO PRODUC VALUES (2001, 1, 2, 12, 500, '0001-01-01', 0, 0, 0, 0);
INSERT INTO PRODUC VALUES (3001, 1, 3, 0, 0, '0001-01-01', 0, 0, 0, 0);
INSERT INTO PRODUC VALUES (4001, 1, 4, 0, 0, '0001-01-01', 0, 0, 0, 0);
INSERT INTO PRODUC VALUES (5001, 1, 5, 0, 0, '0001-01-01', 0, 0, 0, 0);
INSERT INTO PRODUC VALUES (6001, 1, 6, 0, 0, '0001-01-01', 0, 0, 0, 0);
INSERT INTO PRODUC VALUES (7001, 1, 7, 12, 0, '0001-01-01', 0, 0, 0, 0);
INSERT INTO PRODUC VALUES (8001, 1, 8, 0, 0, '0001-01-01', 0, 0, 0, 0);
INSERT INTO PRODUC VALUES (9001, 9, 9, 0, 0, '0001-01-01', 0, 0, 0, 0);
INSERT INTO PRODUC VALUES (5123, 1, 1, 0, 0, '0001-01-01', 0, 0, 0, 0);
)";

struct Args {
  double lin = 2;
  std::string sist = "COM", crit = "UCOM";
  double prod = 1001, costo = 400, documo = 1;
  Date fecha = ymd(2024, 3, 5);
  double depo = 1, cant = 10, bultos = 0;
  std::string tip = "FC";
  // Unit costs left at 0 are worked out from costo; values other than 0 are posted as given, as
  // UnitCostsByCurrency shows.
  double nro = 45, cuenta = 101, cmn = 0, cmo = 0, cus = 0;
};

// Takes the arguments by non-const reference and passes the fields themselves, so rounding,
// defaults and converted costs come back in a. Posting twice with the same Args starts the second
// call from the results of the first.
void post(RunContext& ctx, Args& a) {
  PStock2015(ctx, a.lin, a.sist, a.crit, a.prod, a.costo, a.documo, a.fecha, a.depo, a.cant, a.bultos, a.tip, a.nro,
             a.cuenta, a.cmn, a.cmo, a.cus);
}

// The posted movement (not the transfer rows), by column name.
struct Mov {
  // Column name to the text read from the database. n() turns it into a number and t() gives it
  // raw, padding included, so text columns may need rtrim. Both use at(), which throws for a name
  // that is not in kMovCols or on the empty Mov that only() may return.
  std::map<std::string, std::string> c;
  double n(const std::string& k) const { return num(c.at(k)); }
  std::string t(const std::string& k) const { return c.at(k); }
};
// This list builds the SELECT and also names the values read, by position, in movements(). A
// column added here is therefore available to the checks without further change.
const std::vector<std::string> kMovCols = {
    "SisCod",     "StkMTipo",   "StkMNro",    "StkMCuen",   "StkMLin",    "Cod_deposi", "StkMFech",
    "StkMCMNUCo", "StkMCMOUCo", "StkMCUSUCo", "StkMMon",    "StkMOriCan", "StkMLogCan", "StkMBltCan",
    "StkMPrec",   "Cod_prod",   "StkmOrden",  "StkMCMNPon", "StkMCMOPon", "StkMCUSPon", "StkMDto",
    "StkMCDif",   "DCMV_COD_M", "StkMTipoOr", "DMSK_ORDEN", "DMSK_FEC_P"};

class Stock : public PostingDb {
 protected:
  void SetUp() override {
    PostingDb::SetUp();
    // A fatal failure or a skip in the base SetUp leaves just that function, so without this test
    // the inserts would run on a database that is not ready.
    if (HasFatalFailure() || IsSkipped()) return;
    sql(kBase);
  }
  std::vector<Mov> movements() {
    std::string q = "SELECT ";
    for (size_t i = 0; i < kMovCols.size(); ++i) q += (i ? ", " : "") + kMovCols[i];
    // Transfer rows carry SisCod 'TRA' and are left out, so a container posting still counts as
    // one movement. The order makes the result independent of the engine's row order.
    q += " FROM STKMOV WHERE SisCod <> 'TRA' ORDER BY StkMTipo, StkMNro, StkMLin";
    std::vector<Mov> out;
    for (auto& r : rows(q)) {
      Mov m;
      for (size_t i = 0; i < kMovCols.size(); ++i) m.c[kMovCols[i]] = r[i];
      out.push_back(m);
    }
    return out;
  }
  // The one movement, once the program's work is committed.
  Mov only() {
    // The test's queries do not see the program's uncommitted rows, so the commit has to come
    // before the read.
    programCommit();
    auto m = movements();
    // EXPECT rather than ASSERT, since the ASSERT macros can only be used in functions returning
    // void; the next line then guards against reading an element that is not there.
    EXPECT_EQ(m.size(), 1u);
    return m.empty() ? Mov{} : m[0];
  }
  // Gives date, national cost, dollar cost, quantity and currency of the last purchase, in that
  // order, as committed. The code is cast to an integer because to_string of a double would write
  // six decimals. The result is empty when the product has no row, and callers index it directly,
  // so they must ask for a product of kBase.
  std::vector<std::string> lastPurchase(double prod) {
    auto r = rows(
        "SELECT ProdUCOMFe, Ucomn_prod, Ucodo_prod, UCOMCant, UCOMMon FROM PRODUC "
        "WHERE Cod_prod = " +
        std::to_string(static_cast<long long>(prod)));
    return r.empty() ? std::vector<std::string>{} : r[0];
  }
};

// The reference case: a purchase with the default arguments, checked column by column. The other
// tests look just at what differs from it.
TEST_P(Stock, PurchasePostsTheMovementAndTheLastPurchase) {
  Args a;
  post(ctx(), a);
  Mov m = only();
  EXPECT_EQ(text::rtrim(m.t("SisCod"), " "), "COM");
  EXPECT_EQ(text::rtrim(m.t("StkMTipo"), " "), "FC");
  EXPECT_EQ(m.n("StkMNro"), 45);
  EXPECT_EQ(m.n("StkMCuen"), 101);
  EXPECT_EQ(m.n("StkMLin"), 2);
  EXPECT_EQ(m.n("Cod_deposi"), 1);
  EXPECT_EQ(m.t("StkMFech"), "2024-03-05");
  EXPECT_EQ(m.n("StkMCMNUCo"), 400);
  EXPECT_EQ(m.n("StkMCMOUCo"), 400);
  // The document is in currency 1 and the dollar rate of 2024-03-01 is 40, so 400 / 40 = 10.
  EXPECT_EQ(m.n("StkMCUSUCo"), 10);
  EXPECT_EQ(m.n("StkMMon"), 1);
  // Priority times a million, plus 999999 less the document number, plus 0.999 less the line in
  // thousandths: 9000000 + 999999 - 45 + 0.999 - 0.002 = 9999954.997. A higher document number or
  // line therefore gives a lower value.
  EXPECT_DOUBLE_EQ(m.n("StkMOriCan"), 9999954.997);
  EXPECT_EQ(m.n("StkMLogCan"), 10);
  EXPECT_EQ(m.n("StkMBltCan"), 0);
  EXPECT_EQ(m.n("StkMPrec"), 400);
  EXPECT_EQ(m.n("Cod_prod"), 1001);
  // Fixed widths, 20 characters: date in 8, priority in 2, document number in 7 and line in 3, the
  // numbers padded with blanks on the left so that the text sorts in numeric order.
  EXPECT_EQ(m.t("StkmOrden"), "20240305 9     45  2");
  for (const char* k : {"StkMCMNPon", "StkMCMOPon", "StkMCUSPon", "StkMDto", "DCMV_COD_M", "DMSK_ORDEN"})
    EXPECT_EQ(m.n(k), 0) << k;
  EXPECT_EQ(text::rtrim(m.t("StkMCDif"), " "), "");
  EXPECT_EQ(text::rtrim(m.t("StkMTipoOr"), " "), "");
  // The date 0001-01-01 stands for no date throughout these tables.
  EXPECT_EQ(m.t("DMSK_FEC_P"), "0001-01-01");
  auto lp = lastPurchase(1001);
  // Product 1001 starts with a last purchase of 2024-01-15 at 95, so these values show that it was
  // replaced and not merely filled in.
  EXPECT_EQ(lp[0], "2024-03-05");
  EXPECT_EQ(num(lp[1]), 400);
  EXPECT_EQ(num(lp[2]), 10);
  EXPECT_EQ(num(lp[3]), 10);
  EXPECT_EQ(num(lp[4]), 1);
  EXPECT_TRUE(screen().shown.empty());
}

// The priority depends on system, sign and, for STK, type. The zero rows fix the borders: a
// purchase of 0 ranks with the returns (8), a sale of 0 with the positive ones (3), and an STI
// line of 0 gets 3 instead of 1 or 2. An unknown system also gets 3.
TEST_P(Stock, PriorityBySystemSignAndType) {
  struct Case {
    std::string sist, tip;
    double cant;
    int prio;
  } cases[] = {
      {"COM", "FC", 5, 9},    {"COM", "FC", -5, 8},  {"COM", "FC", 0, 8},    {"STK", "TMOV1", -5, 6},
      {"STK", "TMOV1", 5, 6}, {"STK", "TSAL", 5, 7}, {"STK", "TSAL", -5, 5}, {"VEN", "FV", -5, 4},
      {"VEN", "FV", 5, 3},    {"VEN", "FV", 0, 3},   {"STI", "TR", 5, 1},    {"STI", "TR", -5, 2},
      {"STI", "TR", 0, 3},    {"XYZ", "FC", 5, 3},
  };
  double nro = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sist + " " + c.tip + " " + std::to_string(c.cant));
    Args a;
    a.sist = c.sist;
    a.tip = c.tip;
    a.cant = c.cant;
    // Rows of earlier cases stay in the table, so a document number of its own keeps the movements
    // from colliding and lets the query below find the row of this case.
    a.nro = ++nro;
    a.lin = 7;
    post(ctx(), a);
    programCommit();
    auto r = rows("SELECT StkmOrden, StkMOriCan FROM STKMOV WHERE StkMNro = " + std::to_string(static_cast<int>(nro)));
    ASSERT_EQ(r.size(), 1u);
    // Characters 9 and 10 of the key hold the priority, right-aligned, as in " 9".
    EXPECT_EQ(r[0][0].substr(8, 2), (c.prio < 10 ? " " : "") + std::to_string(c.prio));
    // What is added to the priority's millions stays below one million, so dividing and taking the
    // floor gives the priority back.
    EXPECT_EQ(std::floor(num(r[0][1]) / 1000000), c.prio);
    // The line is 7, hence 0.999 - 0.007 = 0.992.
    EXPECT_NEAR(num(r[0][1]), c.prio * 1e6 + 999999 - nro + 0.992, 1e-6);
  }
}

// Four ways in which a line ends without a movement and without a message. Depot and currency are
// passed as 0 to show that their default of 1 reaches the caller even then, while product and cost
// come back as they were.
TEST_P(Stock, NothingIsWrittenForAProductThatCannotBePosted) {
  struct Case {
    const char* name;
    double prod;
  } cases[] = {{"not in PRODUC", 9999},
               {"no subfamily row", 9001},
               {"no flag is S (lower case counts as no)", 6001},
               {"converts but names no product", 7001}};
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    Args a;
    a.prod = c.prod;
    a.depo = 0;
    a.documo = 0;
    post(ctx(), a);
    programCommit();
    EXPECT_TRUE(movements().empty());
    EXPECT_EQ(a.prod, c.prod);
    EXPECT_EQ(a.depo, 1);
    EXPECT_EQ(a.documo, 1);
    EXPECT_EQ(a.costo, 400);
  }
  // Product 6001 exists but its last purchase is untouched too, unlike product 5123 in the colour
  // test below, which is updated although no movement is written.
  EXPECT_EQ(lastPurchase(6001)[0], "0001-01-01");
  EXPECT_TRUE(screen().shown.empty());
}

// Product 5001 has just the fourth SUBFAM flag set to S. It is still posted, but priority 0 leaves
// no millions in StkMOriCan: 999999 - 45 + 0.997 = 999954.997.
TEST_P(Stock, CostsOnlyProductIsPostedWithPriorityZero) {
  Args a;
  a.prod = 5001;
  post(ctx(), a);
  Mov m = only();
  EXPECT_EQ(m.n("Cod_prod"), 5001);
  EXPECT_EQ(m.t("StkmOrden"), "20240305 0     45  2");
  EXPECT_NEAR(m.n("StkMOriCan"), 999954.997, 1e-6);
}

// A FOLDER row 'DRV' dated 0001-01-01 makes the posting replace the last three digits by zeros, so
// 1123 is posted as 1000. Both products get the last purchase, and the caller's own code is
// restored before the call returns.
TEST_P(Stock, ColourRuleDropsTheColourDigitsAndUpdatesTheProductGiven) {
  sql("INSERT INTO FOLDER VALUES ('DRV', 1, '0001-01-01');");
  Args a;
  a.prod = 1123;
  a.bultos = 0;
  a.cmn = 0;
  post(ctx(), a);
  EXPECT_EQ(a.prod, 1123);
  EXPECT_EQ(a.cant, 10);
  Mov m = only();
  EXPECT_EQ(m.n("Cod_prod"), 1000);
  auto lp = lastPurchase(1123);
  EXPECT_EQ(lp[0], "2024-03-05");
  EXPECT_EQ(num(lp[1]), 400);
  EXPECT_EQ(num(lp[2]), 10);
  EXPECT_EQ(num(lp[3]), 10);
  EXPECT_EQ(lastPurchase(1000)[0], "2024-03-05");
}

// Differs from the test before in the FOLDER date alone: with a real date the three digits belong
// to the product and 1123 is posted as it stands.
TEST_P(Stock, ColourRuleKeepsTheCodeOnceColoursAreInUse) {
  sql("INSERT INTO FOLDER VALUES ('DRV', 1, '2020-01-01');");
  Args a;
  a.prod = 1123;
  post(ctx(), a);
  EXPECT_EQ(only().n("Cod_prod"), 1123);
}

TEST_P(Stock, ColourRuleToAProductThatDoesNotExistStillUpdatesTheProductGiven) {
  sql("INSERT INTO FOLDER VALUES ('DRV', 1, '0001-01-01');");
  Args a;
  a.prod = 5123;
  a.cant = -2;  // the update of the product given tests no sign
  post(ctx(), a);
  programCommit();
  // 5123 would be posted as 5000, which has no PRODUC row, so no movement is written; the checks
  // below show that the update of 5123 does not depend on it.
  EXPECT_TRUE(movements().empty());
  auto lp = lastPurchase(5123);
  EXPECT_EQ(lp[0], "2024-03-05");
  EXPECT_EQ(num(lp[1]), 400);
  EXPECT_EQ(num(lp[3]), -2);
  EXPECT_EQ(a.prod, 5123);
}

// Product 2001 is posted as 500 with factor 12. The total value stays the same while quantity and
// unit cost change. With 3 packages, 36 units at 10 become 3 at 10 * 36 / 3 = 120. Without
// packages, 2 units at 120 become 2 * 12 = 24 at 120 * 2 / 24 = 10, and the national unit cost
// goes from 240 to 20.
TEST_P(Stock, ConversionToTheStockCarryingProduct) {
  struct Case {
    const char* name;
    double bultos, cant, costo, cmn;
    double postedCant, postedCost, postedCmn;
    // The unit cost the caller gets back, turned again to the given quantity: 120 * 3 / 36 = 10 in
    // the first case.
    double callerCmn;
  } cases[] = {
      {"with packages: the packages are the quantity", 3, 36, 10, 10, 3, 120, 120, 10},
      {"without packages: quantity times the factor", 0, 2, 120, 240, 24, 10, 20, 240},
      {"a returned line keeps its sign and its cost", 3, -36, 10, 10, -3, 120, 120, 10},
  };
  double nro = 60;
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    Args a;
    a.prod = 2001;
    a.nro = ++nro;
    a.bultos = c.bultos;
    a.cant = c.cant;
    a.costo = c.costo;
    a.cmn = c.cmn;
    a.tip = c.cant < 0 ? "NC" : "FC";
    post(ctx(), a);
    programCommit();
    auto ms = movements();
    ASSERT_EQ(ms.size(), 1u);
    const Mov& m = ms[0];
    // Clears the table so that the next case again finds exactly one movement; m refers to the
    // copy held in ms and stays valid.
    sql("DELETE FROM STKMOV;");
    EXPECT_EQ(m.n("Cod_prod"), 500);
    EXPECT_EQ(m.n("StkMLogCan"), c.postedCant);
    EXPECT_EQ(m.n("StkMPrec"), c.postedCost);
    EXPECT_EQ(m.n("StkMCMNUCo"), c.postedCmn);
    // A converted line is posted with priority 0, although product 500 is in the same subfamily as
    // 1001, whose purchases get 9.
    EXPECT_EQ(m.t("StkmOrden").substr(8, 2), " 0");
    // The caller gets its product and quantity back, the cost stays converted.
    EXPECT_EQ(a.prod, 2001);
    EXPECT_EQ(a.cant, c.cant);
    EXPECT_EQ(a.costo, c.postedCost);
    EXPECT_EQ(a.cmn, c.callerCmn);
    // The product given records the quantity as posted.
    EXPECT_EQ(num(lastPurchase(2001)[3]), c.postedCant);
  }
}

// With a given quantity of 0 the caller's unit costs are left as posted
// rather than divided by zero.
TEST_P(Stock, GivenQuantityZeroWithPackagesLeavesTheCostsAsTheyStand) {
  // Turns the colour rule on, so that 1123 is posted under another code, as in the colour tests
  // above.
  sql("INSERT INTO FOLDER VALUES ('DRV', 1, '0001-01-01');");
  Args a;
  a.prod = 1123;
  a.cant = 0;
  a.bultos = 3;
  // Three different values other than 0, so that a division by the quantity 0, or a mix-up between
  // the costs, would show in the checks.
  a.cmn = 5;
  a.cmo = 6;
  a.cus = 7;
  post(ctx(), a);
  EXPECT_EQ(a.cmn, 5);
  EXPECT_EQ(a.cmo, 6);
  EXPECT_EQ(a.cus, 7);
  EXPECT_EQ(only().n("StkMBltCan"), 3);
}

// A line that refers to another document takes that document's date and number into its key but
// keeps its own priority, and "99" stands in place of the line. Return NC 2001 refers to FC 77 of
// 2024-02-01 and so gets 20240201, 8, 77 and 99. Without a referred date the key is the plain one.
TEST_P(Stock, ReferredDocumentOrderKeys) {
  // The TSAL row dates its reference 2024-03-01, while the row of TING01 9 itself says 2024-01-20.
  // The expected key has the second date, so it comes from the referred transaction's own row.
  sql("INSERT INTO CDOCUM VALUES ('NC', 2001, 101, 0, 0, 1, 'N', 'FC', 77, '2024-02-01');"
      "INSERT INTO CDOCUM VALUES ('NC', 2002, 101, 0, 0, 1, 'N', 'FC', 77, '0001-01-01');"
      "INSERT INTO TRASIE VALUES ('TSAL', 5, 'TING01', 9, '2024-03-01');"
      "INSERT INTO TRASIE VALUES ('TING01', 9, ' ', 0, '2024-01-20');"
      "INSERT INTO TRASIE VALUES ('TR', 6, 'TING01', 9, '2024-03-01');"
      "INSERT INTO DOCUME VALUES ('NV', 10, 'FV', 8, '2024-01-10');");
  struct Case {
    const char* name;
    std::string sist, tip;
    double nro, cant;
    std::string key;
  } cases[] = {
      {"purchase return: referred form, 19 characters", "COM", "NC", 2001, -5, "20240201 8     7799 "},
      {"referred number without a date: plain form", "COM", "NC", 2002, -5, "20240305 8   2002  2"},
      {"stock movement whose transaction refers to a TING one", "STK", "TSAL", 5, -2, "20240120 5      999 "},
      {"STI with a referred transaction: plain form", "STI", "TR", 6, -2, "20240305 2      6  2"},
      {"sale of a type beginning N", "VEN", "NV", 10, 3, "20240110 3      899 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Args a;
    a.sist = c.sist;
    a.tip = c.tip;
    a.nro = c.nro;
    a.cant = c.cant;
    post(ctx(), a);
    Mov m = only();
    // only() expects a single movement, so the row of this case has to go before the next one.
    sql("DELETE FROM STKMOV;");
    // Compared without trimming: the 19 characters of the referred form come back with a blank in
    // position 20.
    EXPECT_EQ(m.t("StkmOrden"), c.key);
  }
}

// Return NC 2001 refers to FC 77. Movements already posted for that document supply two separate
// things: the costs, from a line of the same product, and the start of the order key, from a line
// whose key is not blank.
TEST_P(Stock, EarlierMovementsOfTheReferredDocumentGiveCostsAndKey) {
  sql("INSERT INTO CDOCUM VALUES ('NC', 2001, 101, 0, 0, 1, 'N', 'FC', 77, '2024-02-01');");
  // Inserts one line of the referred document FC 77 on account 101. The three unit costs are c, c
  // + 1 and c + 2, so a swapped column would be noticed.
  auto earlier = [&](int line, double prod, double c, const std::string& orden) {
    sql("INSERT INTO STKMOV (SisCod, StkMTipo, StkMNro, StkMCuen, StkMLin, Cod_deposi, Cod_prod, "
        "StkMCMNUCo, StkMCMOUCo, StkMCUSUCo, StkmOrden) VALUES ('COM', 'FC', 77, 101, " +
        std::to_string(line) + ", 1, " + std::to_string(prod) + ", " + std::to_string(c) + ", " +
        std::to_string(c + 1) + ", " + std::to_string(c + 2) + ", '" + orden + "');");
  };
  Args a;
  a.tip = "NC";
  a.nro = 2001;
  a.cant = -5;
  {
    SCOPED_TRACE("blank keys: the costs of the product's movement, the key stays 19 long");
    earlier(1, 1001, 11, " ");
    post(ctx(), a);
    programCommit();
    auto r = rows(
        "SELECT StkMPrec, StkMCMNUCo, StkMCMOUCo, StkMCUSUCo, StkmOrden FROM STKMOV "
        "WHERE StkMTipo = 'NC'");
    ASSERT_EQ(r.size(), 1u);
    // The given cost of 400 is dropped: the price is posted as 0, the unit costs are those of the
    // earlier movement, and the caller gets both changes back.
    EXPECT_EQ(num(r[0][0]), 0);
    EXPECT_EQ(num(r[0][1]), 11);
    EXPECT_EQ(num(r[0][2]), 12);
    EXPECT_EQ(num(r[0][3]), 13);
    EXPECT_EQ(r[0][4], "20240201 8     7799 ");
    EXPECT_EQ(a.costo, 0);
    EXPECT_EQ(a.cmn, 11);
  }
  {
    SCOPED_TRACE("an earlier key: its first 17 characters and 999");
    sql("DELETE FROM STKMOV WHERE StkMTipo = 'NC';");
    earlier(2, 1002, 50, "20240201 9     77  1");
    // The first posting left cost 0 and unit costs 11, 12 and 13 in a. They are set back here,
    // because unit costs passed in would hide whether the posting looks them up again.
    Args b = a;
    b.costo = 400;
    b.cmn = b.cmo = b.cus = 0;
    post(ctx(), b);
    programCommit();
    auto r = rows("SELECT StkMPrec, StkMCMNUCo, StkmOrden FROM STKMOV WHERE StkMTipo = 'NC'");
    ASSERT_EQ(r.size(), 1u);
    // The 9 is the priority inside the earlier key; the return's own would be 8. With 999 as the
    // line, the return sorts after the lines of the purchase it refers to.
    EXPECT_EQ(r[0][2], "20240201 9     77999");
    // Only the movement of line 1 is of the same product.
    EXPECT_EQ(num(r[0][0]), 0);
    EXPECT_EQ(num(r[0][1]), 11);
  }
}

// On SQLite the rows that share the four compared columns come in line order.
TEST_P(Stock, EarlierMovementReadLastGivesTheCosts) {
  if (engine() != Engine::SQLite) GTEST_SKIP() << "row order among equal keys is the engine's";
  sql("INSERT INTO CDOCUM VALUES ('NC', 2001, 101, 0, 0, 1, 'N', 'FC', 77, '2024-02-01');"
      "INSERT INTO STKMOV (SisCod, StkMTipo, StkMNro, StkMCuen, StkMLin, Cod_prod, StkMCMNUCo, "
      "StkMCMOUCo, StkMCUSUCo, StkmOrden) VALUES ('COM', 'FC', 77, 101, 1, 1001, 11, 12, 13, ' ');"
      "INSERT INTO STKMOV (SisCod, StkMTipo, StkMNro, StkMCuen, StkMLin, Cod_prod, StkMCMNUCo, "
      "StkMCMOUCo, StkMCUSUCo, StkmOrden) VALUES ('COM', 'FC', 77, 101, 2, 1001, 21, 22, 23, ' ');");
  Args a;
  a.tip = "NC";
  a.nro = 2001;
  a.cant = -5;
  post(ctx(), a);
  programCommit();
  auto r = rows("SELECT StkMCMNUCo, StkMCMOUCo, StkMCUSUCo FROM STKMOV WHERE StkMTipo = 'NC'");
  EXPECT_EQ(num(r[0][0]), 21);
  EXPECT_EQ(num(r[0][1]), 22);
  EXPECT_EQ(num(r[0][2]), 23);
}

TEST_P(Stock, DuplicateMovementLeavesTheFirstRowAndStillPostsTheRest) {
  // The movement has the same system, type, number, account and line as the default Args, so the
  // insert of the posting meets an existing row. The lot row belongs to the same line.
  sql("INSERT INTO STKMOV (SisCod, StkMTipo, StkMNro, StkMCuen, StkMLin, Cod_prod, StkMPrec) "
      "VALUES ('COM', 'FC', 45, 101, 2, 8001, 1);"
      "INSERT INTO STKLOT VALUES ('COM', 'FC', 45, 101, 2, 1, 'L1', 0, -1, 4, 1, 8001, '0001-01-01');");
  Args a;
  a.prod = 8001;
  // A container transfer is written just for a line without cost, so 0 is needed for the TRA row
  // counted below.
  a.costo = 0;
  a.cant = 4;
  post(ctx(), a);
  programCommit();
  auto m = movements();
  ASSERT_EQ(m.size(), 1u);
  // Still the price of the row inserted first; the posting would have written 0.
  EXPECT_EQ(m[0].n("StkMPrec"), 1);
  EXPECT_EQ(lastPurchase(8001)[0], "2024-03-05");
  EXPECT_EQ(num(value("SELECT StkLStat FROM STKLOT")), 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM STKMOV WHERE SisCod = 'TRA'"), "1");
  EXPECT_TRUE(screen().shown.empty());
}

// The last purchase is replaced when the date is the stored one or later, the quantity is
// positive, and the line is a purchase or a stock posting of a type beginning TING. Each kept case
// breaks one of these conditions.
TEST_P(Stock, LastPurchaseDateRule) {
  sql("UPDATE PRODUC SET ProdUCOMFe = '2024-03-05', Ucomn_prod = 1 WHERE Cod_prod = 1001;");
  struct Case {
    const char* name;
    std::string sist, tip;
    Date fecha;
    double cant;
    bool replaced;
  } cases[] = {
      {"same date as stored: replaced", "COM", "FC", ymd(2024, 3, 5), 10, true},
      {"one day earlier: kept", "COM", "FC", ymd(2024, 3, 4), 10, false},
      {"negative quantity: kept", "COM", "NC", ymd(2024, 3, 6), -10, false},
      {"TING stock posting with a positive quantity: replaced", "STK", "TING01", ymd(2024, 3, 6), 10, true},
      {"other stock posting: kept", "STK", "TSAL", ymd(2024, 3, 6), 10, false},
  };
  double nro = 300;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Repeated for each case, since a replaced one leaves its own date and cost behind. The cost 1
    // marks the stored state, against 400 from the posting.
    sql("UPDATE PRODUC SET ProdUCOMFe = '2024-03-05', Ucomn_prod = 1 WHERE Cod_prod = 1001;");
    Args a;
    a.sist = c.sist;
    a.tip = c.tip;
    a.fecha = c.fecha;
    a.cant = c.cant;
    a.nro = ++nro;
    post(ctx(), a);
    programCommit();
    auto lp = lastPurchase(1001);
    EXPECT_EQ(num(lp[1]), c.replaced ? 400 : 1);
    EXPECT_EQ(lp[0], c.replaced ? c.fecha.isoText() : "2024-03-05");
  }
}

// Both signs of a TMOV type are posted with account 101. The positive one, number 1, is stored on
// account 1 and the negative one, number 2, keeps 101.
TEST_P(Stock, TransferTypeWithAPositiveQuantityIsPostedOnAccountOne) {
  for (double cant : {5.0, -5.0}) {
    Args a;
    a.sist = "STK";
    a.tip = "TMOV01";
    a.cant = cant;
    a.nro = cant > 0 ? 1 : 2;
    post(ctx(), a);
  }
  programCommit();
  auto r = rows("SELECT StkMNro, StkMCuen FROM STKMOV ORDER BY StkMNro");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(num(r[0][1]), 1);
  EXPECT_EQ(num(r[1][1]), 101);
}

// A container line with an account and without cost gets a second row under SisCod 'TRA'. It
// counts the containers with the opposite sign, so 4 received gives -4, and marks the other side P
// for purchases or C for sales.
TEST_P(Stock, ContainerTransfers) {
  struct Case {
    const char* name;
    std::string sist;
    double cant, costo, cuenta;
    int rowsWanted;
    std::string cdif;
    // The line number the caller finds afterwards: a purchase received raises it from 2 to 3, and
    // the other cases leave it at 2.
    double bltCan, linAfter;
  } cases[] = {
      {"purchase received: supplier origin row, line raised", "COM", 4, 0, 101, 1, "P", -4, 3},
      {"purchase returned: supplier destination row", "COM", -4, 0, 101, 1, "P", 4, 2},
      {"sale: customer destination row", "VEN", -3, 0, 101, 1, "C", 3, 2},
      {"account 0: no row", "COM", 4, 0, 0, 0, "", 0, 2},
      {"a cost given: no row", "COM", 4, 5, 101, 0, "", 0, 2},
  };
  double nro = 500;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Args a;
    a.prod = 3001;
    a.sist = c.sist;
    a.tip = c.sist == "VEN" ? "FV" : "FC";
    a.cant = c.cant;
    a.costo = c.costo;
    a.cuenta = c.cuenta;
    a.nro = ++nro;
    post(ctx(), a);
    programCommit();
    EXPECT_EQ(a.lin, c.linAfter);
    auto r = rows(
        "SELECT StkMCDif, StkMBltCan, StkMCuen, StkMLin FROM STKMOV WHERE SisCod = 'TRA' "
        "AND StkMNro = " +
        std::to_string(static_cast<int>(nro)));
    ASSERT_EQ(static_cast<int>(r.size()), c.rowsWanted);
    if (c.rowsWanted) {
      EXPECT_EQ(text::rtrim(r[0][0], " "), c.cdif);
      EXPECT_EQ(num(r[0][1]), c.bltCan);
      EXPECT_EQ(num(r[0][2]), c.cuenta);
      EXPECT_EQ(num(r[0][3]), 2);
    }
  }
}

// Three unit costs come from one cost: national, a second currency and dollars. With heading 0
// naming currency 3 at rate 20, 400 national are 400 / 40 = 10 dollars and then 10 * 40 / 20 = 20
// of currency 3. Where no rate is found the converted costs are 0, while the one in the document's
// own currency remains.
TEST_P(Stock, UnitCostsByCurrency) {
  struct Case {
    const char* name;
    std::string rows;
    double costo, documo, cmn, cmo, cus;
    double wantMn, wantMo, wantUs;
  } cases[] = {
      {"national document, product currency 1", "", 400, 1, 0, 0, 0, 400, 400, 10},
      {"heading 0 names the dollar", "INSERT INTO RUBROS VALUES (0, 2);", 400, 1, 0, 0, 0, 400, 10, 10},
      {"heading 0 names currency 3",
       "INSERT INTO RUBROS VALUES (0, 3); INSERT INTO MONEDA VALUES (3);"
       "INSERT INTO COTIZA VALUES (3, '2024-03-01', 20, 0, 0);",
       400, 1, 0, 0, 0, 400, 20, 10},
      {"dollar document without a rate in the window", "DELETE FROM COTIZA;", 10, 2, 0, 0, 0, 0, 0, 10},
      {"given unit costs are used as they are", "", 400, 1, 5, 6, 7, 5, 6, 7},
      {"a negative cost counts as none", "", -400, 1, 0, 0, 0, 0, 0, 0},
  };
  double nro = 700;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rates and headings go back to the common start, as a case may add or delete them. MONEDA is
    // not reset, so currency 3 stays for the cases after the one that inserts it.
    sql("DELETE FROM RUBROS; DELETE FROM COTIZA; INSERT INTO COTIZA VALUES (2, '2024-03-01', 40, 0, 0);");
    if (!c.rows.empty()) sql(c.rows);
    Args a;
    a.costo = c.costo;
    a.documo = c.documo;
    a.cmn = c.cmn;
    a.cmo = c.cmo;
    a.cus = c.cus;
    a.nro = ++nro;
    post(ctx(), a);
    programCommit();
    auto r = rows("SELECT StkMCMNUCo, StkMCMOUCo, StkMCUSUCo FROM STKMOV WHERE StkMNro = " +
                  std::to_string(static_cast<int>(nro)));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(num(r[0][0]), c.wantMn);
    EXPECT_EQ(num(r[0][1]), c.wantMo);
    EXPECT_EQ(num(r[0][2]), c.wantUs);
  }
}

// Costs are rounded to 4 decimals and quantities to 3, with a half going up (1.0005 gives 1.001),
// whereas packages are cut to a whole number (2.7 gives 2). The caller's variables get the same
// values as the row.
TEST_P(Stock, StoredDecimalsAndTheCallersRoundedVariables) {
  Args a;
  a.costo = 1.23456;
  a.cant = 1.0005;
  a.bultos = 2.7;
  a.nro = 1234;
  a.lin = 17;
  post(ctx(), a);
  EXPECT_EQ(a.costo, 1.2346);
  EXPECT_EQ(a.cant, 1.001);
  EXPECT_EQ(a.bultos, 2);
  Mov m = only();
  EXPECT_EQ(m.n("StkMPrec"), 1.2346);
  EXPECT_EQ(m.n("StkMCMNUCo"), 1.2346);
  // 1.2346 / 40 = 0.030865, stored with 4 decimals.
  EXPECT_EQ(m.n("StkMCUSUCo"), 0.0309);
  EXPECT_EQ(m.n("StkMLogCan"), 1.001);
  EXPECT_EQ(m.n("StkMBltCan"), 2);
  EXPECT_DOUBLE_EQ(m.n("StkMOriCan"), 9998765.982);
  EXPECT_EQ(m.t("StkmOrden"), "20240305 9   1234 17");
}

// The default shows both in the caller's variables and in the stored row.
TEST_P(Stock, DepotAndCurrencyZeroBecomeOne) {
  Args a;
  a.depo = 0;
  a.documo = 0;
  post(ctx(), a);
  EXPECT_EQ(a.depo, 1);
  EXPECT_EQ(a.documo, 1);
  Mov m = only();
  EXPECT_EQ(m.n("Cod_deposi"), 1);
  EXPECT_EQ(m.n("StkMMon"), 1);
}

// Only the lot and transfer postings commit; the update of the last-purchase
// figures comes after their commit and waits for the next one.
TEST_P(Stock, CommitsComeOnlyFromLotsAndTransfers) {
  {
    SCOPED_TRACE("no lots, no transfer: nothing committed");
    Args a;
    post(ctx(), a);
    // The row is written but not committed, so the test's own query still counts 0. This is what
    // makes the moment of the commit visible here.
    EXPECT_EQ(value("SELECT COUNT(*) FROM STKMOV"), "0");
    EXPECT_EQ(lastPurchase(1001)[0], "2024-01-15");
    programCommit();
    EXPECT_EQ(value("SELECT COUNT(*) FROM STKMOV"), "1");
  }
  {
    SCOPED_TRACE("lots: the movement is committed, the product update is not");
    Args a;
    a.prod = 4001;
    // Number 45 was committed by the block above, so this movement needs another one.
    a.nro = 46;
    post(ctx(), a);
    // No programCommit() has run since the posting, so the row can be seen only because the
    // posting itself committed.
    EXPECT_EQ(value("SELECT COUNT(*) FROM STKMOV WHERE StkMNro = 46"), "1");
    EXPECT_EQ(lastPurchase(4001)[0], "0001-01-01");
    programCommit();
    EXPECT_EQ(lastPurchase(4001)[0], "2024-03-05");
  }
}

// TEST_P alone just registers the tests; this runs them for the values in QUELVO_ENGINES, with
// names made by engineParamName.
INSTANTIATE_TEST_SUITE_P(Engines, Stock, QUELVO_ENGINES, engineParamName);

}  // namespace
}  // namespace quelvo::testing
