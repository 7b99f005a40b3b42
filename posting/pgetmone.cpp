#include "posting/posting.h"
#include "repair/frame/frame.h"

namespace quelvo {

// clang-format off
static const StatementDef kP15212{
    "P15212", "PGETMONE", 0, 0,
    "SELECT Cod_imputa, Cod_rubro FROM IMPUTA WHERE Cod_imputa = ? ORDER BY Cod_imputa",
    {col::Double(8, 3), col::Long()},
    {par::Double(8, 3)}};

static const StatementDef kP15213{
    "P15213", "PGETMONE", 0, 0,
    "SELECT Cod_rubro, Cod_moneda FROM RUBROS WHERE Cod_rubro = ? ORDER BY Cod_rubro",
    {col::Long(), col::Short()},
    {par::Long(9)}};

// Both lookups in one statement, so a call costs the server one round trip,
// not two: the heading the imputation names, or heading 0 when the
// imputation is unknown or names none. The keys are the tables' primary
// keys, so at most one row comes back.
static const StatementDef kImputationHeading{
    "P15212+P15213", "PGETMONE", 0, 0,
    "SELECT RUBROS.Cod_rubro, RUBROS.Cod_moneda FROM IMPUTA, RUBROS "
    "WHERE IMPUTA.Cod_imputa = ? AND RUBROS.Cod_rubro = IMPUTA.Cod_rubro "
    "UNION ALL SELECT RUBROS.Cod_rubro, RUBROS.Cod_moneda FROM RUBROS WHERE RUBROS.Cod_rubro = 0 "
    "AND NOT EXISTS (SELECT IMPUTA.Cod_rubro FROM IMPUTA WHERE IMPUTA.Cod_imputa = ? AND IMPUTA.Cod_rubro IS NOT NULL)",
    {col::Long(), col::Short()},
    {par::Double(8, 3), par::Double(8, 3)}};
// clang-format on

void PGetMone(RunContext& ctx, double& cod_im, double& cod_mo) {
  Frame f(ctx);
  cod_mo = 1;
  double rubro = 0;

  // An error gives no answer: then the two lookups run as they stand, so
  // the answer is theirs in every case.
  Statement both(f, kImputationHeading);
  both.set(1, cod_im);
  both.set(2, cod_im);
  const int r = both.fetchFirst();
  if (r == kDbOk) cod_mo = both.num(2);
  both.markClosable();
  if (r != kDbOk && r != kDbNoRow) {
    Statement imputa(f, kP15212);
    imputa.set(1, cod_im);
    if (imputa.fetchFirst() == kDbOk) rubro = imputa.num(2);
    imputa.markClosable();

    // Heading 0 is looked up too: it gives the currency of unknown imputations.
    Statement rubros(f, kP15213);
    rubros.set(1, rubro);
    if (rubros.fetchFirst() == kDbOk) cod_mo = rubros.num(2);
    rubros.markClosable();
  }
  f.exitRoutine();
}

}  // namespace quelvo
