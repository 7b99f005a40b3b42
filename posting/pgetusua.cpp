#include "platform/runtime/workstation.h"
#include "posting/codes.h"
#include "posting/posting.h"
#include "repair/frame/frame.h"

namespace quelvo {

// clang-format off
static const StatementDef kP16202{
    "P16202", "PGETUSUA", 0, 0,
    "SELECT LogiWkSt, WkstUsua FROM LOGIN WHERE LogiWkSt = ? ORDER BY LogiWkSt",
    {col::Text(10), col::Short()},
    {par::Text(10)}};

static const StatementDef kP16203{
    "P16203", "PGETUSUA", 0, 0,
    "SELECT UsuaCod, UsuaNom FROM USUARI WHERE UsuaCod = ? ORDER BY UsuaCod",
    {col::Short(), col::Text(10)},
    {par::Short(3)}};
// clang-format on

void PGetUsua(RunContext& ctx, double& ucod, std::string& unom) {
  Frame f(ctx);
  const std::string wkst = posting::fit(ctx.slot<Workstation>().get(128), 10);

  Statement login(f, kP16202);
  login.set(1, wkst);
  if (login.fetchFirst() == kDbOk) ucod = login.num(2);
  login.markClosable();

  Statement usuari(f, kP16203);
  usuari.set(1, ucod);
  if (usuari.fetchFirst() == kDbOk) unom = usuari.text(2);
  usuari.markClosable();
  f.exitRoutine();
}

}  // namespace quelvo
