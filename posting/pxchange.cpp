#include <optional>

#include "posting/posting.h"
#include "repair/frame/frame.h"

namespace quelvo {

// clang-format off
static const StatementDef kP30162{
    "P30162", "PXCHANGE", 0, 0,
    "SELECT Cod_moneda FROM MONEDA WHERE Cod_moneda = 2 ORDER BY Cod_moneda",
    {col::Short(2)},
    {}};

static const StatementDef kP30163{
    "P30163", "PXCHANGE", 0, 10,
    "SELECT Cod_moneda, Fecha_coti, Arbitraje_, MoneIndice, Imp_cotiz FROM COTIZA "
    "WHERE Fecha_coti <= ? AND Cod_moneda = ? AND Fecha_coti >= ? ORDER BY Fecha_coti DESC",
    {col::Short(2), col::Date(), col::Double(13, 4), col::Double(13, 5), col::Double(13, 4)},
    {par::Date(), par::Short(2), par::Date()}};

// The dollar's row of MONEDA and its rates in one statement, so a
// conversion costs the server one round trip there, not two. Without the
// row it brings no rate, as the rates are then not read.
static const StatementDef kDollarRates{
    "P30162+P30163", "PXCHANGE", 0, 10,
    "SELECT COTIZA.Cod_moneda, COTIZA.Fecha_coti, COTIZA.Arbitraje_, COTIZA.MoneIndice, COTIZA.Imp_cotiz "
    "FROM MONEDA, COTIZA WHERE MONEDA.Cod_moneda = 2 AND COTIZA.Fecha_coti <= ? "
    "AND COTIZA.Cod_moneda = MONEDA.Cod_moneda AND COTIZA.Fecha_coti >= ? ORDER BY COTIZA.Fecha_coti DESC",
    {col::Short(2), col::Date(), col::Double(13, 4), col::Double(13, 5), col::Double(13, 4)},
    {par::Date(), par::Date()}};

static const StatementDef kP30164{
    "P30164", "PXCHANGE", 0, 0,
    "SELECT Cod_moneda FROM MONEDA WHERE Cod_moneda = ? ORDER BY Cod_moneda",
    {col::Short(2)},
    {par::Short(2)}};

static const StatementDef kP30165{
    "P30165", "PXCHANGE", 0, 10,
    "SELECT FIRST 1 Cod_moneda, Fecha_coti, Arbitraje_, Imp_cotiz FROM COTIZA "
    "WHERE Fecha_coti <= ? AND Cod_moneda = ? AND Fecha_coti >= ? ORDER BY Fecha_coti DESC",
    {col::Short(2), col::Date(), col::Double(13, 4), col::Double(13, 4)},
    {par::Date(), par::Short(2), par::Date()}};

static const StatementDef kP30166{
    "P30166", "PXCHANGE", 0, 0,
    "SELECT Cod_moneda FROM MONEDA WHERE Cod_moneda = ? ORDER BY Cod_moneda",
    {col::Short(2)},
    {par::Short(2)}};

static const StatementDef kP30167{
    "P30167", "PXCHANGE", 0, 10,
    "SELECT FIRST 1 Cod_moneda, Fecha_coti, Arbitraje_, Imp_cotiz FROM COTIZA "
    "WHERE Fecha_coti <= ? AND Cod_moneda = ? AND Fecha_coti >= ? ORDER BY Fecha_coti DESC",
    {col::Short(2), col::Date(), col::Double(13, 4), col::Double(13, 4)},
    {par::Date(), par::Short(2), par::Date()}};
// clang-format on

namespace {

struct Rate {
  double rate = 0;       // Imp_cotiz: national currency per unit
  double arbitrage = 0;  // Arbitraje_: units per dollar
};

// The newest rate row of a currency above 2 in the window, when MONEDA holds
// the currency; nullopt when it does not.
std::optional<Rate> newestRate(Frame& f, const StatementDef& moneda, const StatementDef& cotiza, double currency,
                               const Date& fecha, const Date& from) {
  std::optional<Rate> out;
  Statement m(f, moneda);
  m.set(1, currency);
  if (m.fetchFirst() == kDbOk) {
    out = Rate{};
    Statement c(f, cotiza);
    c.set(1, fecha);
    c.set(2, m.num(1));
    c.set(3, from);
    if (c.fetchFirst() == kDbOk) {
      out->arbitrage = c.num(3);
      out->rate = c.num(4);
    }
    c.markClosable();
  }
  m.markClosable();
  return out;
}

// The newest dollar figure above 0 among the rows of `c` (set up by the
// caller), by column 'C', 'V' or else the rate; a row whose figure is not
// above 0 gives way to an older one. Without one, the last figure read, or
// 0 without a row.
double newestDollar(Frame& f, Statement& c, char column) {
  double dolar = 0;
  int r = c.fetchFirst();
  while (r == kDbOk && !f.usercancel) {
    dolar = column == 'C' ? c.num(3) : column == 'V' ? c.num(4) : c.num(5);
    if (dolar > 0) break;
    r = c.fetchNext();
  }
  return dolar;
}

}  // namespace

void PXchange(RunContext& ctx, double& imp, double& morig, double& mdest, Date& fecha, std::string& crit, double& ret) {
  Frame f(ctx);
  if (morig == mdest || imp == 0) {
    ret = imp;
    f.exitRoutine();
    return;
  }
  const char first = crit.size() > 0 ? crit[0] : ' ';
  const char column = crit.size() > 1 ? crit[1] : ' ';
  const Date window = first == '=' ? fecha : fecha.plusDays(-60);

  // The newest dollar rate above 0 in the window. The joined statement
  // answers unless it fails; then the two statements run as they stand, so
  // the answer is theirs in every case.
  double dolar = 0;
  bool answered = false;
  {
    Statement both(f, kDollarRates);
    both.set(1, fecha);
    both.set(2, window);
    dolar = newestDollar(f, both, column);
    answered = f.dberror == kDbOk || f.dberror == kDbNoRow;
    both.markClosable();
  }
  if (!answered) {
    dolar = 0;
    Statement m(f, kP30162);
    if (m.fetchFirst() == kDbOk) {
      Statement c(f, kP30163);
      c.set(1, fecha);
      c.set(2, m.num(1));
      c.set(3, window);
      dolar = newestDollar(f, c, column);
      c.markClosable();
    }
    m.markClosable();
  }
  if (dolar == 0) {
    ret = 0;
    f.exitRoutine();
    return;
  }

  // Other currencies always use the 60 days up to the date.
  const Date from = fecha.plusDays(-60);
  if (morig > 2) {
    if (auto r = newestRate(f, kP30164, kP30165, morig, fecha, from)) {
      if (r->rate != 0) {
        ret = imp * r->rate / dolar;
      } else if (r->arbitrage != 0) {
        ret = imp / r->arbitrage;
      } else {
        ret = 0;
        f.exitRoutine();
        return;
      }
    }
    // A source currency that MONEDA lacks leaves ret as the caller set it.
  } else if (morig == 1) {
    ret = imp / dolar;
  } else {
    ret = imp;
  }

  if (mdest == 1) {
    ret = ret * dolar;
  } else if (mdest > 2) {
    if (auto r = newestRate(f, kP30166, kP30167, mdest, fecha, from)) {
      if (r->rate != 0)
        ret = ret * dolar / r->rate;
      else if (r->arbitrage != 0)
        ret = ret * r->arbitrage;
      else
        ret = 0;
    }
  }
  f.exitRoutine();
}

}  // namespace quelvo
