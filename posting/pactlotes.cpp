#include <vector>

#include "core/value.h"
#include "data003/array.h"
#include "posting/codes.h"
#include "posting/posting.h"
#include "repair/frame/frame.h"

namespace quelvo {

// The eight key columns of STKLOT, in key order, as the condition of the
// statements that work on one allocation row.
static const std::string kStklotKey =
    "SisCod = ? AND StkMTipo = ? AND StkMNro = ? AND StkMCuen = ? AND StkMLin = ? AND "
    "Cod_deposi = ? AND LoteCod = ? AND PallNro = ?";

static const std::vector<Bind> kStklotKeyParams{par::Text(3),  par::Text(7),  par::Long(7),  par::Long(6),
                                                par::Short(3), par::Short(3), par::Text(15), par::Long(6)};

static std::vector<Bind> withKey(std::vector<Bind> front) {
  front.insert(front.end(), kStklotKeyParams.begin(), kStklotKeyParams.end());
  return front;
}

// clang-format off
static const StatementDef kP00163{
    "P00163", "PACTLOTES", 1, 0,
    "SELECT Cod_deposi, LoteCod, PallNro, SisCod, StkMTipo, StkMNro, StkMCuen, StkMLin "
    "FROM STKLOT WHERE SisCod = ? AND StkMTipo = ? AND StkMNro = ? AND StkMLin = ? "
    "AND (StkMCuen = ? OR ? = 0) AND StkLStat < 0 "
    "ORDER BY SisCod, StkMTipo, StkMNro, StkMCuen, StkMLin",
    {col::Short(3), col::Text(15), col::Long(6), col::Text(3), col::Text(7), col::Long(7),
     col::Long(6), col::Short(3)},
    {par::Text(3), par::Text(7), par::Long(7), par::Short(3), par::Long(6), par::Long(6)}};

static const StatementDef kP00162{
    "P00162", "PACTLOTES", 1, 0,
    "SELECT SisCod, StkMTipo, StkMNro, StkMLin, StkLStat, StkMCuen, StkLCant, Cod_deposi, "
    "LoteCod, LoteProd, StkLBlts, PallNro, LoteMovFec FROM STKLOT WHERE " + kStklotKey +
        " FOR UPDATE OF StkLStat, StkLCant, StkLBlts, LoteMovFec",
    {col::Text(3), col::Text(7), col::Long(7), col::Short(3), col::Short(2), col::Long(6),
     col::Double(11, 3), col::Short(3), col::Text(15), col::Double(15, 0), col::Long(6),
     col::Long(6), col::Date()},
    kStklotKeyParams};

static const StatementDef kP00164{"P00164", "PACTLOTES", 1, 0,
                                  "DELETE FROM STKLOT WHERE " + kStklotKey, {},
                                  kStklotKeyParams};

static const StatementDef kP00165{
    "P00165", "PACTLOTES", 1, 0,
    "UPDATE STKLOT SET StkLStat = ?, StkLCant = ?, StkLBlts = ?, LoteMovFec = ? WHERE " +
        kStklotKey,
    {},
    withKey({par::Short(2), par::Double(11, 3), par::Long(6), par::Date()})};

static const StatementDef kP00166{
    "P00166", "PACTLOTES", 1, 0,
    "INSERT INTO STKLOT (SisCod, StkMTipo, StkMNro, StkMCuen, StkMLin, Cod_deposi, LoteCod, "
    "PallNro, LoteProd, LoteMovFec, StkLCant, StkLStat, StkLBlts) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
    {},
    {par::Text(3), par::Text(7), par::Long(7), par::Long(6), par::Short(3), par::Short(3),
     par::Text(15), par::Long(6), par::Double(15, 0), par::Date(), par::Double(11, 3),
     par::Short(2), par::Long(6)}};

static const StatementDef kP00167{
    "P00167", "PACTLOTES", 1, 0,
    "SELECT LoteCod, Cod_prod, LoteCant, LoteBlts, LoteStkP, LoteStkB FROM LOTES "
    "WHERE Cod_prod = ? AND LoteCod = ? FOR UPDATE OF LoteCant, LoteBlts, LoteStkP, LoteStkB",
    {col::Text(15), col::Double(15, 0), col::Double(11, 3), col::Long(6), col::Double(11, 3),
     col::Long(6)},
    {par::Double(15, 0), par::Text(15)}};

static const StatementDef kP00168{
    "P00168", "PACTLOTES", 1, 0,
    "UPDATE LOTES SET LoteCant = ?, LoteBlts = ?, LoteStkP = ?, LoteStkB = ? "
    "WHERE Cod_prod = ? AND LoteCod = ?",
    {},
    {par::Double(11, 3), par::Long(6), par::Double(11, 3), par::Long(6), par::Double(15, 0),
     par::Text(15)}};

static const StatementDef kP00169{"P00169", "PACTLOTES", 1, 0,
                                  "UPDATE PALLETS SET PallDepo = ? WHERE PallNro = ?",
                                  {},
                                  {par::Short(3), par::Long(6)}};

static const StatementDef kP001610{
    "P001610", "PACTLOTES", 1, 0,
    "INSERT INTO LOTDEP (Cod_prod, LoteCod, Cod_deposi, LoteStkD, LoteStBD) VALUES (?, ?, ?, ?, ?)",
    {},
    {par::Double(15, 0), par::Text(15), par::Short(3), par::Double(11, 3), par::Long(6)}};

static const StatementDef kP001611{
    "P001611", "PACTLOTES", 1, 0,
    "UPDATE LOTDEP SET LoteStkD = LoteStkD + ?, LoteStBD = LoteStBD + ? "
    "WHERE Cod_prod = ? AND LoteCod = ? AND Cod_deposi = ?",
    {},
    {par::Double(11, 3), par::Long(6), par::Double(15, 0), par::Text(15), par::Short(3)}};
// clang-format on

namespace {

struct Key {
  std::string sist, tip;
  double nro, cuenta, lin, depo;
  std::string lote;
  double pall;
};

void setKey(Statement& s, int from, const Key& k) {
  s.set(from, k.sist);
  s.set(from + 1, k.tip);
  s.set(from + 2, k.nro);
  s.set(from + 3, k.cuenta);
  s.set(from + 4, k.lin);
  s.set(from + 5, k.depo);
  s.set(from + 6, k.lote);
  s.set(from + 7, k.pall);
}

// The lot's totals and the pallet's depot.
void U112(Frame& f, const std::string& sist, double depo, double loteProd, const std::string& loteCod, double pall,
          double qty, double blts) {
  Statement lotes(f, kP00167);
  lotes.set(1, loteProd);
  lotes.set(2, loteCod);
  if (lotes.fetchFirst() == kDbOk) {
    double loteCant = lotes.num(3), loteBlts = lotes.num(4);
    double stkP = lotes.num(5), stkB = lotes.num(6);
    // Sales move only the stock; every other system also the lot's totals.
    if (posting::fit(sist, 3) != "VEN") {
      loteCant += qty;
      loteBlts += blts;
    }
    stkP += qty;
    stkB += blts;
    Statement upd(f, kP00168);
    upd.set(1, roundHalfAway(loteCant, 3));
    upd.set(2, loteBlts);
    upd.set(3, roundHalfAway(stkP, 3));
    upd.set(4, stkB);
    upd.set(5, lotes.num(2));
    upd.set(6, lotes.text(1));
    upd.execute();
    upd.markClosable();
  }
  lotes.markClosable();

  // Only a pallet that receives goods moves to the posting depot.
  if (qty > 0 && pall != 0) {
    Statement pallet(f, kP00169);
    pallet.set(1, depo);
    pallet.set(2, pall);
    pallet.execute();
    pallet.markClosable();
  }
}

// The lot's stock in the posting depot: a new row, or added to the existing one.
void U122(Frame& f, double depo, double loteProd, const std::string& loteCod, double qty, double blts) {
  Statement ins(f, kP001610);
  ins.set(1, loteProd);
  ins.set(2, loteCod);
  ins.set(3, depo);
  ins.set(4, qty);
  ins.set(5, blts);
  const int r = ins.insert();
  ins.markClosable();
  if (r == kDbDuplicate) {
    Statement add(f, kP001611);
    add.set(1, qty);
    add.set(2, blts);
    add.set(3, loteProd);
    add.set(4, loteCod);
    add.set(5, depo);
    add.execute();
    add.markClosable();
  }
}

// The allocation rows the scan took from another depot, inserted again
// under the posting depot.
void insertMovedRows(Frame& f, const std::string& sist, const std::string& tip, double nro, double lin, double depo,
                     const Date& fecha, array& moved, int nmoved) {
  for (int i = 1; i <= nmoved; ++i) {
    Statement ins(f, kP00166);
    ins.set(1, sist);
    ins.set(2, tip);
    ins.set(3, nro);
    ins.set(4, xget(moved, i, 6).number());
    ins.set(5, lin);
    ins.set(6, depo);
    ins.set(7, xget(moved, i, 2).text());
    ins.set(8, xget(moved, i, 3).number());
    ins.set(9, xget(moved, i, 1).number());
    ins.set(10, fecha);
    ins.set(11, xget(moved, i, 4).number());
    ins.set(12, 0.0);
    ins.set(13, xget(moved, i, 5).number());
    ins.insert();
    ins.markClosable();
  }
}

}  // namespace

void PActLotes(RunContext& ctx, std::string& sist, std::string& tip, double& nro, double& cuenta, double& lin,
               double& depo, double& cant, Date& fecha) {
  Frame f(ctx);
  // Rows recorded under another depot: deleted during the scan, inserted
  // again under the posting depot once the scan is over. Columns: LoteProd,
  // LoteCod, PallNro, StkLCant, StkLBlts, StkMCuen.
  auto moved = xarray(ctx, 5, 6);
  int nmoved = 0;
  const bool transfer = tip.starts_with("TMOV");

  Statement scan(f, kP00163);
  scan.set(1, sist);
  scan.set(2, tip);
  scan.set(3, nro);
  scan.set(4, lin);
  scan.set(5, cuenta);
  scan.set(6, cuenta);
  Statement row(f, kP00162);
  int r = scan.fetchFirst();
  while (r == kDbOk && !f.usercancel) {
    const Key key{sist, tip, nro, scan.num(7), lin, scan.num(1), scan.text(2), scan.num(3)};
    setKey(row, 1, key);
    // Tested again under the lock: another connection may have posted it.
    bool post =
        row.fetchFirst() == kDbOk && row.num(4) == lin && (row.num(6) == cuenta || cuenta == 0) && row.num(5) < 0;
    const double qty = row.num(7), blts = row.num(11);
    // A transfer posts only the side whose sign the posting quantity has.
    if (post && transfer && posting::signOf(cant) != posting::signOf(qty)) post = false;
    if (post) {
      const bool otherDepot = row.num(8) != depo;
      const double loteProd = row.num(10), pall = row.num(12);
      const std::string loteCod = row.text(9);
      U112(f, sist, depo, loteProd, loteCod, pall, qty, blts);
      U122(f, depo, loteProd, loteCod, qty, blts);
      if (otherDepot) {
        ++nmoved;
        xassign(*moved, nmoved, {loteProd, loteCod, pall, qty, blts, row.num(6)});
        Statement del(f, kP00164);
        setKey(del, 1, key);
        del.execute();
        del.markClosable();
      } else {
        Statement upd(f, kP00165);
        upd.set(1, 0.0);
        upd.set(2, qty);
        upd.set(3, blts);
        upd.set(4, fecha);
        setKey(upd, 5, key);
        upd.execute();
        upd.markClosable();
      }
    }
    row.closeCursor();
    r = scan.fetchNext();
  }
  scan.markClosable();
  row.markClosable();

  // The copies go in after the scan, so the scan never meets them.
  insertMovedRows(f, sist, tip, nro, lin, depo, fecha, *moved, nmoved);
  f.exitRoutine(true);
}

}  // namespace quelvo
