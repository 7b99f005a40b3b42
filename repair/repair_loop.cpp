#include "repair/repair_loop.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "kernel/cursor/fromexcel.h"
#include "kernel/cursor/micursor.h"
#include "platform/base/exact_decimal.h"
#include "platform/ui/esc_check.h"
#include "platform/ui/screen.h"
#include "posting/posting.h"

namespace quelvo {
namespace {

// The purchase line with its header, first row only.
const StatementDef kP36482{
    "P36482",
    "PQUELVO",
    0,
    0,
    "SELECT CDOCUL.CDocuNroLi, CDOCUL.Nro_acreed, CDOCUL.CDocuNro, CDOCUL.CDocuTip, "
    "CDOCUL.CDocuBoniL, CDOCUL.CDocuDescL, CDOCUL.CDocuCanti, CDOCUL.CPrecio, "
    "CDOCUM.CDocuDto2, CDOCUM.CDocuDto1, CDOCUL.CDocuCantB, CDOCUL.Cod_deposi, "
    "CDOCUL.CLogFecha, CDOCUM.CDocuMoned, CDOCUL.Cod_prod "
    "FROM CDOCUL, CDOCUM "
    "WHERE CDOCUL.CDocuTip = CDOCUM.CDocuTip AND CDOCUL.CDocuNro = CDOCUM.CDocuNro "
    "AND CDOCUL.Nro_acreed = CDOCUM.Nro_acreed "
    "AND CDOCUL.CDocuTip = ? AND CDOCUL.CDocuNro = ? AND CDOCUL.Nro_acreed = ? AND CDOCUL.CDocuNroLi = ? "
    "ORDER BY CDOCUL.CDocuTip, CDOCUL.CDocuNro, CDOCUL.Nro_acreed, CDOCUL.CDocuNroLi",
    {col::Short(3), col::Long(6), col::Long(7), col::Text(7), col::Double(5, 2), col::Double(5, 2), col::Double(11, 3),
     col::Double(13, 4), col::Double(5, 2), col::Double(5, 2), col::Long(10), col::Short(5), col::Date(), col::Short(5),
     col::Double(15, 0)},
    {par::Text(7), par::Long(7), par::Long(6), par::Short(3)}};

// The list's fields are read without a check of their kind; one of another
// kind than expected is taken as the runtime would convert it.
std::string textField(RunContext& ctx, const char* name) {
  Value v = xvalue(ctx, name);
  if (!v.isText()) v = xcast(ctx, v, "C");
  return v.isText() ? v.text() : std::string();
}

double numberField(RunContext& ctx, const char* name) {
  Value v = xvalue(ctx, name);
  if (!v.isNumber()) v = xcast(ctx, v, "N");
  return v.isNumber() ? v.number() : 0;
}

}  // namespace

namespace {

// The cost arithmetic in decimals, on the decimal values the figures stand
// for, so that discounts that compound to nothing give exactly 0. Should a
// step ever need more digits than a decimal holds, the binary formula gives
// the figure instead.
ExactDecimal factorOf(double a, double b) {
  const ExactDecimal da(a), db(b);
  return ExactDecimal(1) - (da + db).shifted(-2) + (da * db).shifted(-4);
}

double binaryFactor(double a, double b) { return 1 - (a + b) / 100 + a * b / 10000; }

}  // namespace

double compoundedFactor(double a, double b) {
  const ExactDecimal f = factorOf(a, b);
  return f.exact() ? f.toDouble() : binaryFactor(a, b);
}

double netAmount(const RepairLine& l) {
  const ExactDecimal n = ExactDecimal(l.precio) * ExactDecimal(l.canti) * factorOf(l.descL, l.boniL);
  return n.exact() ? n.toDouble() : l.precio * l.canti * binaryFactor(l.descL, l.boniL);
}

double netUnitCost(const RepairLine& l) {
  // In decimals the quantity that the net amount is divided by is the one
  // it was multiplied by: the quotient is the price with its discounts, for
  // every quantity, 0 included.
  const ExactDecimal c = ExactDecimal(l.precio) * factorOf(l.descL, l.boniL) * factorOf(l.dto1, l.dto2);
  if (c.exact()) return c.toDouble();
  const double header = binaryFactor(l.dto1, l.dto2);
  if (l.canti == 0) return l.precio * binaryFactor(l.descL, l.boniL) * header;
  return l.precio * l.canti * binaryFactor(l.descL, l.boniL) / l.canti * header;
}

double signedQuantity(const RepairLine& l) { return !l.tip.empty() && l.tip[0] == 'N' ? -l.canti : l.canti; }

std::string countText(double count) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%8.0f", count);
  return std::string("Malos: ") + buf;
}

void repairLoop(Frame& main) {
  RunContext& ctx = main.ctx();
  auto& screen = ctx.screen();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(ctx.paths().resolve(kRepairList), ec)) {
    screen.messageBox("No se encontró c:\\qox\\malosdef.xls", screen.activeTitle(), ui::Icon::Exclamation);
    return;
  }

  const bool read = fromexcel(ctx, kRepairList);
  // A list that gave no work cursor (one the import could not read, which
  // has had its box, or an empty file, which gets the same box) ends the run
  // there, with nothing looked up, posted or committed, and says so in the
  // program's exit status.
  if (workCursorArea(ctx) == 0) {
    if (read) screen.messageBox("No se pudo abrir Excel", "", ui::Icon::None);
    ctx.slot<RepairListOutcome>().unreadable = true;
    return;
  }
  xgoTop(ctx);
  double count = 0;
  Statement line(main, kP36482);
  while (!xeof(ctx)) {
    const double nro = numberField(ctx, "cdocunro");
    const double proveedor = numberField(ctx, "proveedor");
    const double linea = numberField(ctx, "linea");
    line.set(1, textField(ctx, "cdocutip"));
    line.set(2, nro);
    line.set(3, proveedor);
    line.set(4, linea);
    // A listed number out of its column's range names no line that can
    // exist: it is passed over like any line that is not found.
    const bool listable = fitsBinding(kP36482.params[1], nro) && fitsBinding(kP36482.params[2], proveedor) &&
                          fitsBinding(kP36482.params[3], linea);
    if (listable && line.fetchFirst() == kDbOk) {
      RepairLine l;
      l.boniL = line.num(5);
      l.descL = line.num(6);
      l.canti = line.num(7);
      l.precio = line.num(8);
      l.dto2 = line.num(9);
      l.dto1 = line.num(10);
      l.tip = line.text(4);
      count += 1;

      // PStock2015 may change every one of these; none is read after it.
      double lin = line.num(1);
      std::string sist = "COM";
      std::string crit = "UCOM";
      double prod = line.num(15);
      double costo = netUnitCost(l);
      double documo = line.num(14);
      Date fecha = line.date(13);
      double depo = line.num(12);
      double cant = signedQuantity(l);
      double bultos = line.num(11);
      std::string tip = l.tip;
      double nro = line.num(3);
      double cuenta = line.num(2);
      double cmn = 0, cmo = 0, cus = 0;
      PStock2015(ctx, lin, sist, crit, prod, costo, documo, fecha, depo, cant, bultos, tip, nro, cuenta, cmn, cmo, cus);

      ui::escCheck(screen, "¿Cancela el programa? (S/N)", "Programa cancelado por el usuario", main.usercancel);
    }
    line.markClosable();
    if (std::fmod(count, 100) == 0) main.commit();
    xskip(ctx);
    if (main.usercancel) break;
  }
  main.commit();
  screen.messageBox(countText(count), screen.activeTitle(), ui::Icon::Exclamation);
  xuse(ctx);
}

}  // namespace quelvo
