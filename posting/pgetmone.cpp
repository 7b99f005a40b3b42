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
// clang-format on

void PGetMone(RunContext& ctx, double& cod_im, double& cod_mo) {
  Frame f(ctx);
  cod_mo = 1;
  double rubro = 0;

  Statement imputa(f, kP15212);
  imputa.set(1, cod_im);
  if (imputa.fetchFirst() == kDbOk) rubro = imputa.num(2);
  imputa.markClosable();

  // Heading 0 is looked up too: it gives the currency of unknown imputations.
  Statement rubros(f, kP15213);
  rubros.set(1, rubro);
  if (rubros.fetchFirst() == kDbOk) cod_mo = rubros.num(2);
  rubros.markClosable();
  f.exitRoutine();
}

}  // namespace quelvo
