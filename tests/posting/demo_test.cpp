// The demo data of the main job loads on both engines and posts as the
// repair run would post its lines.

#include <cstdlib>
#include <filesystem>

#include "posting/posting.h"
#include "tests/posting/posting_db.h"

namespace quelvo::testing {
namespace {

TEST_P(PostingDb, DemoDataPostsItsLotAndContainerLines) {
  programCommit();
  db().runScriptFile(std::filesystem::path(std::getenv("QUELVO_SOURCE_DIR")) / "db" / "demo" / "demo.sql");
  {
    // FC 1003 line 1: the lot product, its pending lot on pallet 12 in depot 2.
    double lin = 1, prod = 4001, costo = 55, documo = 1, depo = 1, cant = 10, bultos = 1;
    double nro = 1003, cuenta = 103, cmn = 0, cmo = 0, cus = 0;
    std::string sist = "COM", crit = "UCOM", tip = "FC";
    Date fecha = ymd(2024, 3, 18);
    PStock2015(ctx(), lin, sist, crit, prod, costo, documo, fecha, depo, cant, bultos, tip, nro, cuenta, cmn, cmo, cus);
  }
  EXPECT_EQ(value("SELECT PallDepo FROM PALLETS WHERE PallNro = 12"), "1");
  EXPECT_EQ(num(value("SELECT StkLStat FROM STKLOT WHERE Cod_deposi = 1")), 0);
  EXPECT_EQ(num(value("SELECT LoteStkD FROM LOTDEP WHERE Cod_deposi = 1")), 10);
  EXPECT_EQ(num(value("SELECT StkMCUSUCo FROM STKMOV WHERE StkMNro = 1003")), 1.375);
  {
    // FC 1001 line 3: the container product at zero cost.
    double lin = 3, prod = 3001, costo = 0, documo = 1, depo = 1, cant = 4, bultos = 0;
    double nro = 1001, cuenta = 101, cmn = 0, cmo = 0, cus = 0;
    std::string sist = "COM", crit = "UCOM", tip = "FC";
    Date fecha = ymd(2024, 3, 10);
    PStock2015(ctx(), lin, sist, crit, prod, costo, documo, fecha, depo, cant, bultos, tip, nro, cuenta, cmn, cmo, cus);
    EXPECT_EQ(lin, 4);
  }
  EXPECT_EQ(num(value("SELECT StkMBltCan FROM STKMOV WHERE SisCod = 'TRA'")), -4);
}

INSTANTIATE_TEST_SUITE_P(Engines, PostingDb, QUELVO_ENGINES, engineParamName);

}  // namespace
}  // namespace quelvo::testing
