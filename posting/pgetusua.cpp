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

// Both lookups in one statement, so a call costs the server one round trip,
// not two. The keys are the tables' primary keys, so at most one row comes
// back, its first column saying which case it is: 1 the workstation and its
// user, 2 the workstation without its user (or without a user code), 3 no
// workstation and the caller's user. No row: neither the workstation nor
// the caller's user.
static const StatementDef kLoginAndUser{
    "P16202+P16203", "PGETUSUA", 0, 0,
    "SELECT 1, LOGIN.WkstUsua, USUARI.UsuaNom FROM LOGIN, USUARI "
    "WHERE LOGIN.LogiWkSt = ? AND USUARI.UsuaCod = LOGIN.WkstUsua "
    "UNION ALL SELECT 2, LOGIN.WkstUsua, '' FROM LOGIN WHERE LOGIN.LogiWkSt = ? "
    "AND NOT EXISTS (SELECT USUARI.UsuaCod FROM USUARI WHERE USUARI.UsuaCod = LOGIN.WkstUsua) "
    "UNION ALL SELECT 3, USUARI.UsuaCod, USUARI.UsuaNom FROM USUARI WHERE USUARI.UsuaCod = ? "
    "AND NOT EXISTS (SELECT LOGIN.LogiWkSt FROM LOGIN WHERE LOGIN.LogiWkSt = ?)",
    {col::Short(), col::Short(), col::Text(10)},
    {par::Text(10), par::Text(10), par::Short(3), par::Text(10)}};
// clang-format on

namespace {

// The two lookups one after the other.
void loginThenUser(Frame& f, const std::string& wkst, double& ucod, std::string& unom, bool readLogin) {
  if (readLogin) {
    Statement login(f, kP16202);
    login.set(1, wkst);
    if (login.fetchFirst() == kDbOk) ucod = login.num(2);
    login.markClosable();
  }
  Statement usuari(f, kP16203);
  usuari.set(1, ucod);
  if (usuari.fetchFirst() == kDbOk) unom = usuari.text(2);
  usuari.markClosable();
}

}  // namespace

void PGetUsua(RunContext& ctx, double& ucod, std::string& unom) {
  Frame f(ctx);
  const std::string wkst = posting::fit(ctx.slot<Workstation>().get(128), 10);

  // A workstation without a user code looks its user up by code 0, and an
  // error gives no answer: then the two lookups run as they stand, so the
  // answer is theirs in every case. So they do for a caller's code that the
  // user lookup would refuse, which they bind only without a workstation.
  if (!fitsBinding(kP16203.params[0], ucod)) {
    loginThenUser(f, wkst, ucod, unom, true);
    f.exitRoutine();
    return;
  }
  Statement both(f, kLoginAndUser);
  both.set(1, wkst);
  both.set(2, wkst);
  both.set(3, ucod);
  both.set(4, wkst);
  const int r = both.fetchFirst();
  bool answered = r == kDbNoRow;
  if (r == kDbOk) {
    const double which = both.num(1);
    if (which != 2 || !both.isNull(2)) {
      answered = true;
      if (which != 3) ucod = both.num(2);
      if (which != 2) unom = both.text(3);
    } else {
      ucod = both.num(2);
    }
  }
  both.markClosable();
  if (!answered) loginThenUser(f, wkst, ucod, unom, r != kDbOk);
  f.exitRoutine();
}

}  // namespace quelvo
