#include "core/value.h"
#include "posting/codes.h"
#include "posting/posting.h"
#include "repair/frame/frame.h"

namespace quelvo {

// Both rows name the same columns; the constants of a transfer row stand in
// the text.
static const std::string kTransferInsert =
    "INSERT INTO STKMOV (SisCod, StkMTipo, StkMNro, StkMCuen, StkMLin, Cod_deposi, StkMFech, "
    "StkMLogCan, StkMBltCan, Cod_prod, StkMCDif, StkMCMNPon, StkMCMOPon, StkMCUSPon, StkMCMNUCo, "
    "StkMCMOUCo, StkMCUSUCo, StkMMon, StkMOriCan, StkMPrec, StkMDto, StkmOrden, DCMV_COD_M, "
    "StkMTipoOr, DMSK_ORDEN, DMSK_FEC_P) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, 0, "
    "0, 0, 0, 0, 0, ' ', 0, ' ', 0, DATETIME( 0001-01-01) YEAR TO DAY)";

static const std::vector<Bind> kTransferParams{par::Text(3),  par::Text(7),       par::Long(7), par::Long(6),
                                               par::Short(3), par::Short(3),      par::Date(),  par::Double(11, 3),
                                               par::Long(6),  par::Double(15, 0), par::Text(1)};

// clang-format off
static const StatementDef kP26982{"P26982", "PSTKTRAS", 1, 0, kTransferInsert, {},
                                  kTransferParams};
// clang-format on
// clang-format off
static const StatementDef kP26983{"P26983", "PSTKTRAS", 1, 0, kTransferInsert, {},
                                  kTransferParams};
// clang-format on

namespace {

// One transfer row: a depot row carries the quantity and the depot, an
// account row the account number.
void insertRow(Frame& f, const StatementDef& def, const std::string& tip, double nro, double lin, double prod,
               const Date& fecha, const std::string& cls, double num, double qty) {
  const bool depot = posting::fit(cls, 1) == "D";
  Statement s(f, def);
  s.set(1, "TRA");
  s.set(2, tip);
  s.set(3, nro);
  s.set(4, depot ? 0.0 : num);
  s.set(5, lin);
  s.set(6, depot ? num : 0.0);
  s.set(7, fecha);
  s.set(8, depot ? roundHalfAway(qty, 3) : 0.0);
  // The packages column holds whole numbers: a fractional quantity is
  // rounded to the nearest whole one, half away from zero.
  s.set(9, roundHalfAway(qty, 0));
  s.set(10, prod);
  s.set(11, cls);
  s.insert();
  s.markClosable();
}

}  // namespace

void PStkTras(RunContext& ctx, std::string& stkmtip, double& stkmnro, double& lin, double& prod, Date& fecha,
              std::string& origcl, double& orignr, std::string& destcl, double& destnr, double& cant) {
  Frame f(ctx);
  if (!posting::isBlank(origcl)) {
    insertRow(f, kP26982, stkmtip, stkmnro, lin, prod, fecha, origcl, orignr, cant);
    lin = lin + 1;  // also after a duplicate: the destination goes on the next line
  }
  if (!posting::isBlank(destcl)) {
    insertRow(f, kP26983, stkmtip, stkmnro, lin, prod, fecha, destcl, destnr, -cant);
  }
  f.exitRoutine(true);
}

}  // namespace quelvo
