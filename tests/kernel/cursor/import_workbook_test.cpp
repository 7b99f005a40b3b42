// The import of real workbooks: an .xls that LibreOffice wrote from a CSV,
// an .xlsx that openpyxl wrote, one of this project's own writer and the
// Excel 2.x and 5.0 sheets of its own older-format export, each
// under the repair list's name, read into the work cursor as a text list
// would be: fields by row 2's kinds, records to the first empty row.

#include <gtest/gtest.h>

#include "kernel/cursor/fromexcel.h"
#include "kernel/cursor/micursor.h"
#include "kernel/cursor/sheet_reader.h"
#include "platform/base/text.h"
#include "platform/ui/scripted_screen.h"
#include "platform/workbook/in_process.h"
#include "platform/workbook/legacy.h"
#include "tests/support/peers.h"
#include "tests/support/temp_dir.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;

Date ymd(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

class ImportWorkbookTest : public ::testing::Test {
 protected:
  void SetUp() override { applyRunSettings(ctx.settings); }
  void TearDown() override { fs::remove_all(dir); }
  fs::path list() const { return dir / "c" / "qox" / "malosdef.xls"; }

  // What the work cursor holds: its fields, then each record's values.
  void expectTheList() {
    ASSERT_TRUE(fromexcel(ctx, "c:\\qox\\malosdef.xls"));
    EXPECT_TRUE(screen.shown.empty());
    auto& e = tableEngine(ctx);
    const int a = workCursorArea(ctx);
    ASSERT_NE(a, 0);
    EXPECT_EQ(e.fields(a),
              (std::vector<tables::Field>{
                  {"CDOCUTIP", 'C', 30, 0}, {"CDOCUNRO", 'N', 14, 4}, {"FECHA", 'D', 8, 0}, {"NOTA", 'C', 30, 0}}));
    struct Row {
      std::string tip;
      double nro;
      Date fecha;
      std::string nota;
    };
    const std::vector<Row> want = {{"FC", 123, ymd(2024, 3, 1), "Peña"},
                                   {"NC", 12.5, ymd(2024, 3, 2), "02/03/24 10:30:00"},
                                   {"NC2", 0, Date(), ""},
                                   {"", 0, Date(), ""}};
    ASSERT_EQ(e.recordCount(a), 4);  // three rows and the blank record of the row that holds nothing
    size_t i = 0;
    for (xgoTop(ctx); !xeof(ctx); xskip(ctx), ++i) {
      SCOPED_TRACE("record " + std::to_string(i + 1));
      EXPECT_EQ(text::rtrim(xvalue(ctx, "cdocutip").text()), want[i].tip);
      EXPECT_EQ(xvalue(ctx, "cdocunro").number(), want[i].nro);
      EXPECT_EQ(xvalue(ctx, "fecha").date(), want[i].fecha);
      EXPECT_EQ(text::rtrim(xvalue(ctx, "nota").text()), want[i].nota);
    }
  }

  fs::path dir = testing::freshDir("import-workbook", ::testing::UnitTest::GetInstance()->current_test_info()->name());
  ui::ScriptedScreen screen;
  RunContext ctx{screen, Config(), dir};
};

// Row 2: a text, a number, a date, a text; row 3: a text, a fraction, a
// date and time (its day kept in the date field), a date and time in the
// text column (as text); row 4: a zero in the number column only; row 5
// something that is never read.
const char* kCsv =
    "cdocutip,cdocunro,fecha,nota\n"
    "FC,123,2024-03-01,Peña\n"
    "NC,12.5,2024-03-02 10:30:00,2024-03-02 10:30:00\n"
    "NC2,,,\n"
    ",0,,\n"
    "no,1,2024-01-01,x\n";

TEST_F(ImportWorkbookTest, AnXlsThatLibreOfficeWroteFromACsv) {
  if (!testing::haveLibreOffice()) GTEST_SKIP() << "no soffice";
  testing::put(dir / "lista.csv", kCsv);
  const fs::path made =
      testing::libreOfficeConvert(dir / "lista.csv", "xls:MS Excel 97", dir / "out", "CSV:44,34,76,1,,1033,false,true");
  ASSERT_FALSE(made.empty());
  fs::create_directories(list().parent_path());
  fs::rename(made, list());
  expectTheList();
}

TEST_F(ImportWorkbookTest, AnXlsxThatOpenpyxlWrote) {
  if (!testing::havePythonModule("openpyxl")) GTEST_SKIP() << "no openpyxl";
  fs::create_directories(list().parent_path());
  const auto r = testing::pythonFacts(R"(
import sys, datetime, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.append(["cdocutip", "cdocunro", "fecha", "nota"])
ws.append(["FC", 123, datetime.date(2024, 3, 1), "Peña"])
ws.append(["NC", 12.5, datetime.datetime(2024, 3, 2, 10, 30), datetime.datetime(2024, 3, 2, 10, 30)])
ws.append(["NC2"])
ws.append([None, 0])
ws.append(["no", 1, datetime.date(2024, 1, 1), "x"])
wb.save(sys.argv[1])
)",
                                      {list().string()});
  ASSERT_EQ(r.count("error"), 0u) << r.at("error");
  expectTheList();
}

// A workbook whose sheet turns out damaged far down is refused whole, as
// one that cannot be opened: the box, false, and the work cursor that was
// there before stays as it was, never one of the rows before the damage.
TEST_F(ImportWorkbookTest, ASheetDamagedFarDownIsRefusedWhole) {
  if (!testing::havePythonModule("openpyxl")) GTEST_SKIP() << "no openpyxl";
  fs::create_directories(list().parent_path());
  const auto r = testing::pythonFacts(R"(
import sys, zipfile, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.append(["tip", "nro"])
for r in range(2, 301):
    ws.append(["T%d" % r, r])
whole = sys.argv[1] + ".whole"
wb.save(whole)
with zipfile.ZipFile(whole) as src, zipfile.ZipFile(sys.argv[1], "w") as out:
    for item in src.infolist():
        data = src.read(item.filename)
        if item.filename == "xl/worksheets/sheet1.xml":
            data = data[:data.index(b'<row r="151"') + 20]
        out.writestr(item, data)
)",
                                      {list().string() + ".damaged"});
  ASSERT_EQ(r.count("error"), 0u) << r.at("error");
  EXPECT_EQ(Sheet::open(list().string() + ".damaged", ctx.settings), nullptr);
  // A list read before.
  testing::put(list(), "tip\nFC\nNC\n");
  ASSERT_TRUE(fromexcel(ctx, "c:\\qox\\malosdef.xls"));
  fs::rename(list().string() + ".damaged", list());
  EXPECT_FALSE(fromexcel(ctx, "c:\\qox\\malosdef.xls"));
  EXPECT_EQ(screen.texts("box"), std::vector<std::string>{"No se pudo abrir Excel"});
  auto& e = tableEngine(ctx);
  const int a = workCursorArea(ctx);
  ASSERT_NE(a, 0);
  EXPECT_EQ(e.fields(a), (std::vector<tables::Field>{{"TIP", 'C', 30, 0}}));
  EXPECT_EQ(e.recordCount(a), 3);
}

TEST_F(ImportWorkbookTest, AnXlsxOfThisProjectsOwnWriter) {
  workbook::Options o;
  o.openShown = false;
  auto app = workbook::startInProcess(o);
  const auto b = app->addWorkbook();
  const auto s = app->sheetAt(b, 1);
  const workbook::CellValue rows[][4] = {
      {std::string("cdocutip"), std::string("cdocunro"), std::string("fecha"), std::string("nota")},
      {std::string("FC"), 123.0, ymd(2024, 3, 1), std::string("Peña")},
      {std::string("NC"), 12.5, DateTime{ymd(2024, 3, 2), 37800}, DateTime{ymd(2024, 3, 2), 37800}},
      {std::string("NC2"), {}, {}, {}},
      {{}, 0.0, {}, {}},
      {std::string("no"), 1.0, ymd(2024, 1, 1), std::string("x")},
  };
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 4; ++c)
      if (!workbook::isEmpty(rows[r][c])) app->setValue(s, {r + 1, c + 1}, rows[r][c]);
  fs::create_directories(list().parent_path());
  app->saveAs(b, dir / "own.xlsx");
  fs::rename(dir / "own.xlsx", list());
  expectTheList();
}

// A list saved by the program's own "XLS" (Excel 2.x, a bare stream of
// records) and "XL5" exports reads back as any workbook does.
TEST_F(ImportWorkbookTest, TheSheetsOfThisProjectsOwnOlderFormats) {
  const std::vector<workbook::LegacyField> fields = {
      {"cdocutip", 'C', 10, 0}, {"cdocunro", 'N', 10, 1}, {"fecha", 'D', 8, 0}, {"nota", 'C', 20, 0}};
  const std::vector<std::vector<workbook::CellValue>> rows = {
      {std::string("FC"), 123.0, ymd(2024, 3, 1), std::string("Peña")},
      {std::string("NC"), 12.5, DateTime{ymd(2024, 3, 2), 37800}, std::string("02/03/24 10:30:00")},
      {std::string("NC2"), {}, {}, {}},
      {{}, 0.0, {}, {}},
      {std::string("no"), 1.0, ymd(2024, 1, 1), std::string("x")},
  };
  for (auto format : {workbook::LegacyFormat::Excel2, workbook::LegacyFormat::Excel5}) {
    SCOPED_TRACE(format == workbook::LegacyFormat::Excel2 ? "XLS" : "XL5");
    fs::create_directories(list().parent_path());
    size_t n = 0;
    workbook::writeLegacySheet(format, list(), fields, [&](std::vector<workbook::CellValue>& row) {
      if (n == rows.size()) return false;
      row = rows[n++];
      return true;
    });
    expectTheList();
    xuse(ctx);
  }
}

}  // namespace
}  // namespace quelvo
