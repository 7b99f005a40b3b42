// The whole job by the real executable on a repair list that a user saved
// from a spreadsheet program as a real workbook: an .xls that LibreOffice
// wrote and an .xlsx that openpyxl wrote, each under the list's own name,
// post the same rows as the tab-delimited list.

#include <fstream>

#include "tests/e2e/e2e_run.h"
#include "tests/support/peers.h"

namespace quelvo::testing {
namespace {

namespace fs = std::filesystem;

class WorkbookList : public EndToEnd {
 protected:
  void SetUp() override {
    EndToEnd::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    sql(kStockBase);
    // Two documents of five lines each, quantity 2 at 10 and 3 at 7.5.
    std::string s;
    for (const auto& [tip, nro] : {std::pair<const char*, int>{"FC", 5000}, {"NC", 5001}}) {
      s += "INSERT INTO CDOCUM VALUES ('" + std::string(tip) + "', " + std::to_string(nro) +
           ", 101, 0, 0, 1, 'N', ' ', 0, '0001-01-01');";
      for (int i = 1; i <= 5; ++i)
        s += "INSERT INTO CDOCUL VALUES ('" + std::string(tip) + "', " + std::to_string(nro) + ", 101, " +
             std::to_string(i) + ", 0, 0, " + (nro == 5000 ? "2, 10" : "3, 7.5") + ", 0, 1, '2024-03-10', 1001);";
    }
    sql(s);
  }
  std::vector<std::vector<std::string>> movements() {
    return peer().query(
        "SELECT SisCod, StkMTipo, StkMNro, StkMLin, Cod_prod, StkMLogCan, StkMPrec FROM STKMOV "
        "ORDER BY StkMTipo, StkMNro, StkMLin");
  }
  fs::path listFile() const { return workdir() / "c" / "qox" / "malosdef.xls"; }
};

TEST_P(WorkbookList, AWorkbookListPostsTheSameRowsAsTheTextList) {
  const std::vector<Listed> lines = {{"FC", 5000, 101, 1}, {"FC", 5000, 101, 3},
                                     {"NC", 5001, 101, 2}, {"FC", 5000, 999, 1},  // not found
                                     {"NC", 5001, 101, 5}, {"FC", 5000, 101, 5}};
  writeList(lines);
  QuelvoRun r = run();
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Malos:        5"), std::string::npos) << r.output;
  const auto fromText = movements();
  ASSERT_EQ(fromText.size(), 5u);

  struct Kind {
    const char* what;
    std::function<bool()> save;  // writes the list as a workbook under its own name
  } kinds[] = {
      {"an .xls that LibreOffice wrote",
       [&] {
         if (!haveLibreOffice()) return false;
         const fs::path csv = db().folder() / "lista.csv";
         std::ofstream(csv, std::ios::binary) << repairListText(lines);
         const fs::path made = libreOfficeConvert(csv, "xls:MS Excel 97", db().folder() / "lo", "CSV:9,34,76,1");
         if (made.empty()) return false;
         fs::rename(made, listFile());
         return true;
       }},
      {"an .xlsx that openpyxl wrote",
       [&] {
         if (!havePythonModule("openpyxl")) return false;
         std::string rows;
         for (const auto& l : lines)
           rows += "ws.append(['" + l.tip + "', " + std::to_string(l.nro) + ", " + std::to_string(l.proveedor) + ", " +
                   std::to_string(l.linea) + "])\n";
         const auto f = pythonFacts(
             "import sys, openpyxl\nwb = openpyxl.Workbook()\nws = wb.active\n"
             "ws.append(['cdocutip', 'cdocunro', 'proveedor', 'linea'])\n" +
                 rows + "wb.save(sys.argv[1])\n",
             {listFile().string()});
         return f.count("error") == 0;
       }},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.what);
    peer().exec("DELETE FROM STKMOV");
    fs::remove(listFile());
    if (!k.save()) {
      ADD_FAILURE() << "the workbook could not be made";
      continue;
    }
    QuelvoRun w = run();
    EXPECT_EQ(w.status, 0) << w.output;
    EXPECT_NE(w.output.find("Malos:        5"), std::string::npos) << w.output;
    EXPECT_EQ(w.output.find("No se pudo abrir Excel"), std::string::npos) << w.output;
    EXPECT_EQ(movements(), fromText);
  }
}

QUELVO_E2E_SUITE(WorkbookList);

}  // namespace
}  // namespace quelvo::testing
