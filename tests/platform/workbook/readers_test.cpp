// The first worksheet of real workbooks, read as the application gives its
// cells: an .xls and an .xlsx written by LibreOffice from a CSV, .xlsx files
// written by openpyxl in the 1900 and the 1904 date systems, and one of
// this project's own writer; files told apart by their content.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/workbook/in_process.h"
#include "platform/workbook/legacy.h"
#include "platform/workbook/model.h"
#include "platform/workbook/sheet_stream.h"
#include "tests/support/peers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xlsx_package.h"

namespace quelvo::workbook {
namespace {

namespace fs = std::filesystem;

Date ymd(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

// The rows of the first worksheet, each as row number and cells.
std::vector<ReadRow> readAll(const fs::path& file, ReadLimits limits = {}) {
  std::string why;
  auto s = openFirstWorksheet(file, limits, &why);
  EXPECT_NE(s, nullptr) << why;
  std::vector<ReadRow> rows;
  ReadRow r;
  while (s && s->next(r)) rows.push_back(r);
  return rows;
}

// Row 1 headers; row 2 a text, a whole number, a date, a text; row 3 a
// fraction, an empty cell, a date and time; row 4 empty; row 5 one text.
const std::vector<std::vector<CellValue>>& expected() {
  static const std::vector<std::vector<CellValue>> rows = {
      {std::string("tip"), std::string("nro"), std::string("fecha"), std::string("nota")},
      {std::string("FC"), 123.0, ymd(2024, 3, 1), std::string("Peña")},
      {std::string("NC"), 12.5, DateTime{ymd(2024, 3, 2), 10 * 3600 + 30 * 60}},
      {std::string("fin")},
  };
  return rows;
}

void expectRows(const std::vector<ReadRow>& rows) {
  ASSERT_EQ(rows.size(), 4u);
  const int numbers[] = {1, 2, 3, 5};
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(numbers[i]));
    EXPECT_EQ(rows[i].row, numbers[i]);
    EXPECT_EQ(rows[i].cells, expected()[i]);
  }
}

class ReadersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing::freshDir("workbook-readers", ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(ReadersTest, WorkbooksThatLibreOfficeWroteFromACsv) {
  if (!testing::haveLibreOffice()) GTEST_SKIP() << "no soffice";
  testing::put(dir / "lista.csv",
               "tip,nro,fecha,nota\nFC,123,2024-03-01,Peña\nNC,12.5,2024-03-02 10:30:00,\n,,,\nfin,,,\n");
  // Comma, quote, UTF-8, from row 1, US English, special numbers (dates) detected.
  const std::string in = "CSV:44,34,76,1,,1033,false,true";
  for (const char* to : {"xls:MS Excel 97", "xlsx:Calc MS Excel 2007 XML"}) {
    SCOPED_TRACE(to);
    const fs::path made = testing::libreOfficeConvert(dir / "lista.csv", to, dir / "out", in);
    ASSERT_FALSE(made.empty());
    // The content tells, not the name.
    const fs::path renamed = dir / ("malosdef-" + std::string(to).substr(0, 4) + ".xls");
    fs::rename(made, renamed);
    expectRows(readAll(renamed));
  }
}

TEST_F(ReadersTest, WorkbooksThatOpenpyxlWroteInEitherDateSystem) {
  if (!testing::havePythonModule("openpyxl")) GTEST_SKIP() << "no openpyxl";
  const char* script = R"(
import sys, datetime, openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904
wb = openpyxl.Workbook()
if sys.argv[2] == "1904":
    wb.epoch = CALENDAR_MAC_1904
ws = wb.active
ws.title = "Lista"
ws.append(["tip", "nro", "fecha", "nota"])
ws.append(["FC", 123, datetime.date(2024, 3, 1), "Peña"])
ws.append(["NC", 12.5, datetime.datetime(2024, 3, 2, 10, 30), None])
ws.append([])
ws.append(["fin"])
wb.create_sheet("Otra")["A1"] = "not read"
wb.save(sys.argv[1])
print("ok=1")
)";
  for (const char* system : {"1900", "1904"}) {
    SCOPED_TRACE(system);
    const fs::path file = dir / (std::string("p") + system + ".xlsx");
    const auto r = testing::pythonFacts(script, {file.string(), system});
    ASSERT_EQ(r.count("error"), 0u) << r.at("error");
    expectRows(readAll(file));
  }
}

TEST_F(ReadersTest, WorkbooksOfThisProjectsOwnWriter) {
  Options o;
  o.openShown = false;
  auto app = startInProcess(o);
  const BookId b = app->addWorkbook();
  const SheetId s = app->sheetAt(b, 1);
  for (size_t r = 0; r < expected().size(); ++r)
    for (size_t c = 0; c < expected()[r].size(); ++c)
      app->setValue(s, {static_cast<int>(r < 3 ? r + 1 : 5), static_cast<int>(c + 1)}, expected()[r][c]);
  app->setValue(s, {4, 300}, std::string("past the last column read"));
  app->setValue(s, {70000, 1}, std::string("past the last row read"));
  app->setValue(s, {1, 6}, std::string("=1+1"));  // a text
  const fs::path file = dir / "own.xlsx";
  app->saveAs(b, file);
  auto rows = readAll(file);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].cells.back(), CellValue(std::string("=1+1")));
  rows[0].cells.resize(4);
  expectRows(rows);
  EXPECT_EQ(readAll(file, {256, 2}).size(), 2u);
}

TEST_F(ReadersTest, FilesThatAreNoWorkbook) {
  struct Case {
    const char* what;
    std::string bytes;
    FileKind kind;
  } cases[] = {
      {"tab-delimited text", "tip\tnro\r\nFC\t1\r\n", FileKind::Other},
      {"a damaged compound file", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "not a workbook",
       FileKind::CompoundFile},
      {"a zip that holds no workbook", std::string("PK\x03\x04", 4) + std::string(40, '\0'), FileKind::ZipPackage},
      {"an empty file", "", FileKind::Other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::put(dir / "f.xls", c.bytes);
    EXPECT_EQ(fileKind(dir / "f.xls"), c.kind);
    std::string why;
    EXPECT_EQ(openFirstWorksheet(dir / "f.xls", {}, &why), nullptr);
    EXPECT_FALSE(why.empty());
  }
}

// A cell of the sheets below: a shared text, or a number as written.
std::string sharedCell(const std::string& ref, const std::string& index) {
  return "<c r=\"" + ref + "\" t=\"s\"><v>" + index + "</v></c>";
}
std::string numberCell(const std::string& ref, const std::string& v) {
  return "<c r=\"" + ref + "\"><v>" + v + "</v></c>";
}

// What writers leave out or write in their own way is read as the
// application reads it: rows and cells without their numbers follow the
// ones before, rows and cells that hold nothing are left out, numbers in
// every decimal form, the sheet's last row and column.
TEST_F(ReadersTest, SheetsAsWritersLeaveThemAreRead) {
  const std::string rows = "<row r=\"1\">" + sharedCell("A1", "0") + "<c t=\"s\"><v>1</v></c></row>" +
                           "<row><c><v>-1.5E+3</v></c><c r=\"C2\"><v>+.5</v></c><c r=\"D2\"><v> 7 </v></c>" +
                           numberCell("E2", "1E-400") + numberCell("F2", "0.25e1") + "</row>" +
                           "<row r=\"5\" spans=\"1:2\"><c r=\"B5\" t=\"s\"><v>0002</v></c><c r=\"C5\"/></row>" +
                           "<row r=\"6\"/>" + "<row r=\"7\">" + numberCell("A7", "12.") + "</row>" +
                           "<row r=\"1048576\">" + numberCell("XFD1048576", "1") + "</row>";
  const fs::path file = dir / "sound.xlsx";
  testing::writeXlsx(file, rows, {"tip", "nro", "Peña"});
  const auto got = readAll(file);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].row, 1);
  EXPECT_EQ(got[0].cells, (std::vector<CellValue>{std::string("tip"), std::string("nro")}));
  EXPECT_EQ(got[1].row, 2);
  // A number too small for a double is 0.
  EXPECT_EQ(got[1].cells, (std::vector<CellValue>{-1500.0, {}, 0.5, 7.0, 0.0, 2.5}));
  EXPECT_EQ(got[2].row, 5);
  EXPECT_EQ(got[2].cells, (std::vector<CellValue>{{}, std::string("Peña")}));
  EXPECT_EQ(got[3].row, 7);
  EXPECT_EQ(got[3].cells, (std::vector<CellValue>{12.0}));
}

// A sheet that breaks the format is damaged, as a spreadsheet program
// finds when it opens it, wherever the damage stands (past the rows and
// columns read too): no row of it is given.
TEST_F(ReadersTest, ADamagedSheetIsRefusedWhole) {
  const std::string head = "<row r=\"1\">" + sharedCell("A1", "0") + sharedCell("B1", "1") + "</row>";
  auto line = [](const std::string& r) {
    return "<row r=\"" + r + "\">" + sharedCell("A" + r, "2") + numberCell("B" + r, "5") + "</row>";
  };
  struct Case {
    const char* what;
    std::string rows;
  } cases[] = {
      {"a row numbered -1", line("2") + line("3") + line("-1") + line("4")},
      {"a row numbered 0", line("2") + line("3") + line("0")},
      {"a row past the sheet's last", line("2") + line("1048577")},
      {"a row number that is no number", line("2") + "<row r=\"3x\"/>"},
      {"rows out of order", line("2") + line("3") + line("70000") + line("4")},
      {"a row given twice", line("2") + line("3") + line("3")},
      {"a row without its number after the sheet's last",
       line("2") + "<row r=\"1048576\"/><row>" + numberCell("A1048577", "1") + "</row>"},
      {"cells out of order", "<row r=\"2\">" + numberCell("B2", "5") + sharedCell("A2", "2") + "</row>"},
      {"a cell given twice", "<row r=\"2\">" + sharedCell("A2", "2") + sharedCell("A2", "2") + "</row>"},
      {"a cell past column XFD", "<row r=\"2\">" + numberCell("XFE2", "5") + "</row>"},
      {"a cell without its reference past column XFD",
       "<row r=\"2\">" + numberCell("XFD2", "5") + "<c><v>1</v></c></row>"},
      {"a cell of another row", "<row r=\"2\">" + sharedCell("A3", "2") + "</row>"},
      {"a cell reference without its row", "<row r=\"2\">" + sharedCell("A", "2") + "</row>"},
      {"a cell outside a row", "<c r=\"A2\"><v>1</v></c>"},
      {"a shared text past the table", "<row r=\"2\">" + sharedCell("A2", "3") + "</row>"},
      {"a shared text past 2^32", "<row r=\"2\">" + sharedCell("A2", "4294967298") + "</row>"},
      {"a shared text index that is no number", "<row r=\"2\">" + sharedCell("A2", "-1") + "</row>"},
      {"a shared text past the table, past the rows read",
       line("2") + "<row r=\"70000\">" + sharedCell("A70000", "9") + "</row>"},
      {"a hexadecimal number", "<row r=\"2\">" + numberCell("B2", "0x3") + "</row>"},
      {"an infinite number", "<row r=\"2\">" + numberCell("B2", "inf") + "</row>"},
      {"NaN", "<row r=\"2\">" + numberCell("B2", "NaN") + "</row>"},
      {"a number past a double's range", "<row r=\"2\">" + numberCell("B2", "1E+309") + "</row>"},
      {"a number with text after it", "<row r=\"2\">" + numberCell("B2", "3abc") + "</row>"},
      {"a number past the columns read", "<row r=\"2\">" + numberCell("IW2", "0x3") + "</row>"},
      {"a logical that is neither", "<row r=\"2\"><c r=\"B2\" t=\"b\"><v>2</v></c></row>"},
      {"a cell of no type", "<row r=\"2\"><c r=\"B2\" t=\"x\"><v>3</v></c></row>"},
      {"a sheet cut short", line("2") + "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir / "damaged.xlsx";
    testing::writeXlsx(file, head + c.rows, {"tip", "n", "FC"});
    std::string why;
    EXPECT_EQ(openFirstWorksheet(file, {}, &why), nullptr);
    EXPECT_NE(why.find("damaged"), std::string::npos) << why;
  }
  // Without the damage the same sheet reads.
  testing::writeXlsx(dir / "sound.xlsx", head + line("2") + line("3") + line("70000"), {"tip", "n", "FC"});
  EXPECT_EQ(readAll(dir / "sound.xlsx").size(), 3u);
}

// A binary workbook whose number cell holds NaN or an infinity (bits no
// spreadsheet program writes) is damaged too; the same file with a number
// there reads.
TEST_F(ReadersTest, AnXlsWhoseNumberCellHoldsNoNumberIsRefused) {
  const fs::path file = dir / "lista.xls";
  constexpr double kMark = 1234.56789;  // the number whose bits are replaced
  writeLegacySheet(LegacyFormat::Excel5, file, {{"tip", 'C', 10, 0}, {"n", 'N', 12, 5}},
                   [row = 0](std::vector<CellValue>& cells) mutable {
                     if (++row > 2) return false;
                     cells = {std::string("FC"), row == 1 ? 3.0 : kMark};
                     return true;
                   });
  const auto rows = readAll(file);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].cells, (std::vector<CellValue>{std::string("FC"), kMark}));
  const std::string bytes = testing::slurp(file);
  char mark[8];
  std::memcpy(mark, &kMark, 8);
  const size_t at = bytes.find(std::string(mark, 8));
  ASSERT_NE(at, std::string::npos);
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    SCOPED_TRACE(bad);
    std::string patched = bytes;
    std::memcpy(patched.data() + at, &bad, 8);
    testing::put(file, patched);
    std::string why;
    EXPECT_EQ(openFirstWorksheet(file, {}, &why), nullptr);
    EXPECT_NE(why.find("damaged"), std::string::npos) << why;
  }
}

}  // namespace
}  // namespace quelvo::workbook
