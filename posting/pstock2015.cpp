#include <cmath>
#include <string>

#include "core/value.h"
#include "posting/codes.h"
#include "posting/posting.h"
#include "repair/frame/frame.h"

namespace quelvo {

// clang-format off
static const StatementDef kP27002{
    "P27002", "PSTOCK2015", 0, 0,
    "SELECT PRODUC.Cod_famili, PRODUC.SFamCod, PRODUC.Cod_prod, SUBFAM.StkActua, "
    "PRODUC.ProdFactor, PRODUC.ProdMult, SUBFAM.VenActua, SUBFAM.ComActua, SUBFAM.CstActua "
    "FROM PRODUC, OUTER SUBFAM WHERE PRODUC.Cod_prod = ? "
    "AND PRODUC.Cod_famili = SUBFAM.Cod_famili AND PRODUC.SFamCod = SUBFAM.SFamCod "
    "ORDER BY PRODUC.Cod_prod",
    {col::Short(3), col::Long(6), col::Double(15, 0), col::Text(1), col::Double(11, 3),
     col::Double(15, 0), col::Text(1), col::Text(1), col::Text(1)},
    {par::Double(15, 0)}};

static const StatementDef kP27003{
    "P27003", "PSTOCK2015", 0, 0,
    "SELECT DocuNro, DocuTip, DocuAfcTip, DocuAfcNro, DocuAfcFch FROM DOCUME "
    "WHERE DocuTip = ? AND DocuNro = ? ORDER BY DocuTip, DocuNro",
    {col::Long(7), col::Text(7), col::Text(7), col::Long(7), col::Date()},
    {par::Text(7), par::Long(7)}};

static const StatementDef kP27004{
    "P27004", "PSTOCK2015", 0, 0,
    "SELECT Nro_acreed, CDocuNro, CDocuTip, CDocuVale, CDocuAfcTi, CDocuAfcNr, CDocuAfcFc "
    "FROM CDOCUM WHERE CDocuTip = ? AND CDocuNro = ? AND Nro_acreed = ? "
    "ORDER BY CDocuTip, CDocuNro, Nro_acreed",
    {col::Long(6), col::Long(7), col::Text(7), col::Text(1), col::Text(7), col::Long(7),
     col::Date()},
    {par::Text(7), par::Long(7), par::Long(6)}};

static const StatementDef kP27005{
    "P27005", "PSTOCK2015", 0, 0,
    "SELECT RasiNro, RasiTip, RasiAfcTip, RasiAfcNro FROM TRASIE "
    "WHERE RasiTip = ? AND RasiNro = ? ORDER BY RasiTip, RasiNro",
    {col::Long(7), col::Text(7), col::Text(7), col::Long(7)},
    {par::Text(7), par::Long(7)}};

static const StatementDef kP27006{
    "P27006", "PSTOCK2015", 0, 0,
    "SELECT RasiNro, RasiTip, RasiFch FROM TRASIE "
    "WHERE RasiTip = ? AND RasiNro = ? ORDER BY RasiTip, RasiNro",
    {col::Long(7), col::Text(7), col::Date()},
    {par::Text(7), par::Long(7)}};

static const StatementDef kP27007{
    "P27007", "PSTOCK2015", 0, 10,
    "SELECT StkMCuen, StkMNro, StkMTipo, SisCod, Cod_prod, StkMCMNUCo, StkMCMOUCo, StkMCUSUCo, "
    "StkmOrden, StkMLin, Cod_deposi FROM STKMOV "
    "WHERE SisCod = ? AND StkMTipo = ? AND StkMNro = ? AND StkMCuen = ? "
    "ORDER BY SisCod, StkMTipo, StkMNro, StkMCuen",
    {col::Long(6), col::Long(7), col::Text(7), col::Text(3), col::Double(15, 0),
     col::Double(13, 4), col::Double(13, 4), col::Double(13, 4), col::Text(20), col::Short(3),
     col::Short(3)},
    {par::Text(3), par::Text(7), par::Long(7), par::Long(6)}};

static const StatementDef kP27008{
    "P27008", "PSTOCK2015", 1, 0,
    "SELECT Cod_famili, SFamCod, Cod_prod, ProdUCOMFe, Ucomn_prod, Ucodo_prod, UCOMCant, UCOMMon "
    "FROM PRODUC WHERE Cod_prod = ? "
    "FOR UPDATE OF ProdUCOMFe, Ucomn_prod, Ucodo_prod, UCOMCant, UCOMMon",
    {col::Short(3), col::Long(6), col::Double(15, 0), col::Date(), col::Double(13, 4),
     col::Double(13, 4), col::Double(11, 3), col::Short(3)},
    {par::Double(15, 0)}};

static const StatementDef kP27009{
    "P27009", "PSTOCK2015", 0, 0,
    "SELECT SFamTipo, PiezActua, LoteActua FROM SUBFAM WHERE Cod_famili = ? AND SFamCod = ?",
    {col::Text(2), col::Text(1), col::Text(1)},
    {par::Short(3), par::Long(6)}};

static const StatementDef kP270010{
    "P270010", "PSTOCK2015", 1, 0,
    "INSERT INTO STKMOV (SisCod, StkMTipo, StkMNro, StkMCuen, StkMLin, Cod_deposi, StkMFech, "
    "StkMCMNUCo, StkMCMOUCo, StkMCUSUCo, StkMMon, StkMOriCan, StkMLogCan, StkMBltCan, StkMPrec, "
    "Cod_prod, StkmOrden, StkMCMNPon, StkMCMOPon, StkMCUSPon, StkMDto, StkMCDif, DCMV_COD_M, "
    "StkMTipoOr, DMSK_ORDEN, DMSK_FEC_P) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, 0, 0, 0, 0, ' ', 0, ' ', 0, DATETIME( 0001-01-01) YEAR TO DAY)",
    {},
    {par::Text(3), par::Text(7), par::Long(7), par::Long(6), par::Short(3), par::Short(3),
     par::Date(), par::Double(13, 4), par::Double(13, 4), par::Double(13, 4), par::Short(2),
     par::Double(11, 3), par::Double(11, 3), par::Long(6), par::Double(13, 4), par::Double(15, 0),
     par::Text(20)}};
// clang-format on

static const std::string kLastPurchaseUpdate =
    "UPDATE PRODUC SET ProdUCOMFe = ?, Ucomn_prod = ?, Ucodo_prod = ?, UCOMCant = ?, UCOMMon = ? "
    "WHERE Cod_prod = ?";
static const std::vector<Bind> kLastPurchaseParams{par::Date(),        par::Double(13, 4), par::Double(13, 4),
                                                   par::Double(11, 3), par::Short(3),      par::Double(15, 0)};
// clang-format off
static const StatementDef kP270011{"P270011", "PSTOCK2015", 1, 0, kLastPurchaseUpdate, {},
                                   kLastPurchaseParams};
// clang-format on
// clang-format off
static const StatementDef kP270012{"P270012", "PSTOCK2015", 1, 0, kLastPurchaseUpdate, {},
                                   kLastPurchaseParams};
// clang-format on

namespace {

using posting::fit;
using posting::isBlank;
using posting::isYes;
using posting::rightAligned;

std::string ymd8(const Date& d) {
  if (d.empty()) return std::string(8, ' ');
  std::string iso = d.isoText();
  return iso.substr(0, 4) + iso.substr(5, 2) + iso.substr(8, 2);
}

// The priority of a product that carries stock, by system, sign and type.
int priorityOf(const std::string& sist, const std::string& tip, double cant) {
  if (sist == "COM") return cant > 0 ? 9 : 8;
  if (sist == "STK") return tip.starts_with("TMOV") ? 6 : cant > 0 ? 7 : 5;
  if (sist == "VEN" && cant < 0) return 4;
  if (sist == "STI" && cant > 0) return 1;
  if (sist == "STI" && cant < 0) return 2;
  return 3;
}

// The caller's variables, and what one call works out on its way; nothing
// of it outlives the call.
struct Posting {
  RunContext& ctx;
  Frame& f;
  double& lin;
  std::string& sist;
  double& prod;
  double& costo;
  double& documo;
  Date& fecha;
  double& depo;
  double& cant;
  double& bultos;
  std::string& tip;
  double& nro;
  double& cuenta;
  double& cmn;
  double& cmo;
  double& cus;

  std::string sis = fit(sist, 3);
  const double prodGiven = prod, cantGiven = cant, costoGiven = costo;
  double factor = 0;
  int prioridad = 0;
};

// The document a movement refers to: blank, 0 and empty when none.
struct ReferredDocument {
  std::string tip = std::string(7, ' ');
  double nro = 0;
  Date fecha;
};

// Unit costs in national currency, US dollars and the product's currency.
struct UnitCosts {
  double mn = 0, us = 0, mo = 0;
};

// The product's last-purchase figures, as read under its row lock.
struct LastPurchase {
  Date fecha;
  double mn = 0, us = 0, cant = 0, moneda = 0;
};

void setLastPurchase(Statement& s, const LastPurchase& l, double prod) {
  s.set(1, l.fecha);
  s.set(2, roundHalfAway(l.mn, 4));
  s.set(3, roundHalfAway(l.us, 4));
  s.set(4, roundHalfAway(l.cant, 3));
  s.set(5, l.moneda);
  s.set(6, prod);
}

// Without colours in use at the first customer, the colour part of the code
// (its last three digits) is left out.
void applyColourRule(Posting& p) {
  p.factor = 1;
  double color = 0;
  PhayColor(p.ctx, color);
  if (color == 0) p.prod = std::trunc(p.prod / 1000) * 1000;
}

// A product that keeps no stock posts on the stock-carrying product it
// converts to; false when it neither converts nor keeps costs, and nothing
// is to be posted. A product that carries stock gets its priority.
bool chooseProductToPost(Posting& p) {
  Statement s(p.f, kP27002);
  s.set(1, p.prod);
  if (s.fetchFirst() == kDbOk) {
    if (isYes(s.text(4))) {
      p.prioridad = priorityOf(p.sis, p.tip, p.cant);
    } else {
      const double mult = s.num(6), prodFactor = s.num(5);
      if ((isYes(s.text(8)) || isYes(s.text(7))) && mult != 0 && prodFactor != 0) {
        p.prod = mult;
        p.factor = prodFactor;
        if (p.bultos != 0) {
          // A returned line keeps its sign: the packages take the
          // quantity's sign and the costs scale by its size.
          const double q = std::fabs(p.cant), b = std::fabs(p.bultos);
          p.costo = p.costo * q / b;
          p.cmn = p.cmn * q / b;
          p.cmo = p.cmo * q / b;
          p.cus = p.cus * q / b;
          p.cant = p.cant < 0 ? -b : b;
        } else {
          p.cant *= p.factor;
          p.costo /= p.factor;
          p.cmn /= p.factor;
          p.cmo /= p.factor;
          p.cus /= p.factor;
        }
      } else if (!isYes(s.text(9))) {
        s.markClosable();
        return false;
      }
    }
  }
  s.markClosable();
  return true;
}

ReferredDocument lookUpReferredDocument(Posting& p) {
  ReferredDocument ref;
  if (p.sis == "VEN") {
    Statement s(p.f, kP27003);
    s.set(1, p.tip);
    s.set(2, p.nro);
    if (s.fetchFirst() == kDbOk) ref = {s.text(3), s.num(4), s.date(5)};
    s.markClosable();
  } else if (p.sis == "COM") {
    Statement s(p.f, kP27004);
    s.set(1, p.tip);
    s.set(2, p.nro);
    s.set(3, p.cuenta);
    if (s.fetchFirst() == kDbOk) ref = {s.text(5), s.num(6), s.date(7)};
    s.markClosable();
  } else if (p.sis.starts_with("ST")) {
    Statement s(p.f, kP27005);
    s.set(1, p.tip);
    s.set(2, p.nro);
    if (s.fetchFirst() == kDbOk) {
      ref.tip = s.text(3);
      ref.nro = s.num(4);
      if (ref.nro > 0) {
        // The referred transaction's date stands on its own row.
        Statement d(p.f, kP27006);
        d.set(1, ref.tip);
        d.set(2, ref.nro);
        if (d.fetchFirst() == kDbOk) ref.fecha = d.date(3);
        d.markClosable();
      }
    }
    s.markClosable();
  }
  return ref;
}

// Earlier movements of the referred document give their costs (those of the
// same product) and their order key; the last row that has one wins.
void takeEarlierMovements(Posting& p, const ReferredDocument& ref, std::string& orden) {
  Statement s(p.f, kP27007);
  s.set(1, p.sis);
  s.set(2, ref.tip);
  s.set(3, ref.nro);
  s.set(4, p.cuenta);
  int r = s.fetchFirst();
  while (r == kDbOk && !p.f.usercancel) {
    if (s.num(5) == p.prod) {
      p.costo = 0;
      p.cmn = s.num(6);
      p.cmo = s.num(7);
      p.cus = s.num(8);
    }
    const std::string earlier = s.text(9);
    if (!isBlank(earlier)) orden = fit(earlier, 17) + "999";
    r = s.fetchNext();
  }
  s.markClosable();
}

// The movement's order key: a return, or a stock entry referring to a
// "TING" transaction, sorts with the document it refers to.
std::string orderKey(Posting& p, const ReferredDocument& ref) {
  const bool tipN = p.tip.starts_with("N");
  const bool referred =
      ref.nro > 0 && !ref.fecha.empty() &&
      ((p.sis == "VEN" && tipN) || (p.sis == "COM" && tipN) || (p.sis == "STK" && ref.tip.starts_with("TING")));
  if (!referred) return ymd8(p.fecha) + rightAligned(p.prioridad, 2) + rightAligned(p.nro, 7) + rightAligned(p.lin, 3);
  std::string orden = ymd8(ref.fecha) + rightAligned(p.prioridad, 2) + rightAligned(ref.nro, 7) + "99";
  takeEarlierMovements(p, ref, orden);
  return orden;
}

UnitCosts unitCosts(Posting& p) {
  UnitCosts c;
  double uno = 1, dos = 2;
  std::string menor = "<";
  if (p.cmn > 0) {
    c.mn = p.cmn;
  } else if (p.costo > 0) {
    PXchange(p.ctx, p.costo, p.documo, uno, p.fecha, menor, c.mn);
  }
  if (p.cus > 0) {
    c.us = p.cus;
  } else if (p.costo > 0) {
    PXchange(p.ctx, p.costo, p.documo, dos, p.fecha, menor, c.us);
  }
  if (p.cmo > 0) {
    c.mo = p.cmo;
  } else {
    // No product or document value names an imputation: imputation 0 it is.
    double imputacion = 0, moneda = 0;
    PGetMone(p.ctx, imputacion, moneda);
    if (moneda == 1) {
      c.mo = c.mn;
    } else if (moneda == 2) {
      c.mo = c.us;
    } else if (p.costo > 0) {
      PXchange(p.ctx, p.costo, p.documo, moneda, p.fecha, menor, c.mo);
    }
  }
  return c;
}

// The movement row; a duplicate leaves the first row and the posting goes
// on. Costs and quantity are rounded as the row keeps them, in the caller's
// variables too.
void insertMovement(Posting& p, UnitCosts& c, const std::string& orden) {
  double compuesto = p.prioridad * 1000000.0 + (999999 - p.nro) + (999 - p.lin) / 1000;
  p.costo = roundHalfAway(p.costo, 4);
  c.mn = roundHalfAway(c.mn, 4);
  c.mo = roundHalfAway(c.mo, 4);
  c.us = roundHalfAway(c.us, 4);
  p.cant = roundHalfAway(p.cant, 3);
  compuesto = roundHalfAway(compuesto, 3);
  p.bultos = std::trunc(p.bultos);

  Statement mov(p.f, kP270010);
  mov.set(1, p.sis);
  mov.set(2, p.tip);
  mov.set(3, p.nro);
  mov.set(4, p.tip.starts_with("TMOV") && p.cant > 0 ? 1.0 : p.cuenta);
  mov.set(5, p.lin);
  mov.set(6, p.depo);
  mov.set(7, p.fecha);
  mov.set(8, c.mn);
  mov.set(9, c.mo);
  mov.set(10, c.us);
  mov.set(11, p.documo);
  mov.set(12, compuesto);
  mov.set(13, p.cant);
  mov.set(14, p.bultos);
  mov.set(15, p.costo);
  mov.set(16, p.prod);
  mov.set(17, fit(orden, 20));
  mov.insert();
  mov.markClosable();
}

// A container product bought or sold at no cost moves between the stock
// and the supplier's or customer's container account.
void postContainerTransfer(Posting& p) {
  std::string origcl(1, ' '), destcl(1, ' ');
  double orignr = 0, destnr = 0, movido = 0;
  if (p.sis == "VEN" || p.sis == "COM") {
    const std::string clase = p.sis == "VEN" ? "C" : "P";
    if (p.cant < 0) {
      destcl = clase;
      destnr = p.cuenta;
      movido = p.cant;
    } else if (p.cant > 0) {
      origcl = clase;
      orignr = p.cuenta;
      movido = -p.cant;
    }
  }
  if (orignr + destnr > 0)
    PStkTras(p.ctx, p.tip, p.nro, p.lin, p.prod, p.fecha, origcl, orignr, destcl, destnr, movido);
}

// Under the row lock of the posted product: the movement, its lots and
// container transfer, and the product's last-purchase figures. Nothing of
// it when the product is not there.
void postOnLockedProduct(Posting& p, UnitCosts& c, const std::string& orden) {
  Statement locked(p.f, kP27008);
  Statement sfam(p.f, kP27009);
  locked.set(1, p.prod);
  if (locked.fetchFirst() == kDbOk) {
    LastPurchase last{locked.date(4), locked.num(5), locked.num(6), locked.num(7), locked.num(8)};

    std::string sfamTipo(2, ' '), piez(1, ' '), lote(1, ' ');
    sfam.set(1, locked.num(1));
    sfam.set(2, locked.num(2));
    if (sfam.fetchFirst() == kDbOk) {
      sfamTipo = sfam.text(1);
      piez = sfam.text(2);
      lote = sfam.text(3);
    }

    insertMovement(p, c, orden);
    if ((p.sis == "COM" || p.tip.starts_with("TING")) && p.cant > 0 && p.fecha >= last.fecha)
      last = {p.fecha, c.mn, c.us, p.cant, p.documo};
    if (isYes(lote) || isYes(piez)) PActLotes(p.ctx, p.sist, p.tip, p.nro, p.cuenta, p.lin, p.depo, p.cant, p.fecha);
    if (p.costoGiven == 0 && sfamTipo == "CJ") postContainerTransfer(p);

    Statement upd(p.f, kP270011);
    setLastPurchase(upd, last, p.prod);
    upd.execute();
    upd.markClosable();
  }
  locked.markClosable();
  sfam.markClosable();
}

// When another product was posted than the one given, the one given gets
// the movement as its last purchase, and the caller its product, quantity
// and costs back as they were given.
void updateProductGiven(Posting& p, const UnitCosts& c) {
  if (p.bultos != 0) {
    // Undo the conversion's scaling; nothing to undo from a quantity of 0.
    if (p.cantGiven != 0) {
      const double b = std::fabs(p.bultos), q = std::fabs(p.cantGiven);
      p.cmn = p.cmn * b / q;
      p.cmo = p.cmo * b / q;
      p.cus = p.cus * b / q;
    }
  } else {
    p.cmn *= p.factor;
    p.cmo *= p.factor;
    p.cus *= p.factor;
  }
  Statement upd(p.f, kP270012);
  setLastPurchase(upd, {p.fecha, c.mn, c.us, p.cant, p.documo}, p.prodGiven);
  upd.execute();
  upd.markClosable();
  p.cant = p.cantGiven;
  p.prod = p.prodGiven;
}

}  // namespace

void PStock2015(RunContext& ctx, double& lin, std::string& sist, std::string& crit, double& prod, double& costo,
                double& documo, Date& fecha, double& depo, double& cant, double& bultos, std::string& tip, double& nro,
                double& cuenta, double& cmn, double& cmo, double& cus) {
  Frame f(ctx);
  {
    double ucod = 0;
    std::string unom(10, ' ');
    PGetUsua(ctx, ucod, unom);
  }
  double dravo = 0, ulmen = 0;
  PesDravo(ctx, dravo);
  PesUlmen(ctx, ulmen);

  Posting p{ctx, f, lin, sist, prod, costo, documo, fecha, depo, cant, bultos, tip, nro, cuenta, cmn, cmo, cus};
  if (depo == 0) depo = 1;
  if (documo == 0) documo = 1;
  if (ulmen == 0 && dravo == 1) applyColourRule(p);

  if (chooseProductToPost(p)) {
    const ReferredDocument ref = lookUpReferredDocument(p);
    const std::string orden = orderKey(p, ref);
    UnitCosts costs = unitCosts(p);
    postOnLockedProduct(p, costs, orden);
    if (prod != p.prodGiven) updateProductGiven(p, costs);
  }
  f.exitRoutine();
}

}  // namespace quelvo
