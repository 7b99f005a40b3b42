// The older spreadsheet formats as other programs read them: xlrd for the
// Excel 2.x and 5.0 files, LibreOffice for all four; and what does not fit
// a format is refused, the earlier file kept.

#include <gtest/gtest.h>

#include "platform/runtime/runtime_error.h"
#include "platform/workbook/legacy.h"
#include "tests/support/peers.h"
#include "tests/support/temp_dir.h"

namespace quelvo::workbook {
namespace {

namespace fs = std::filesystem;

const std::vector<LegacyField> kFields = {
    {"CODIGO", 'C', 20, 0}, {"IMPORTE", 'N', 12, 2}, {"FECHA", 'D', 8, 0}, {"OK", 'L', 1, 0}};

// Three records: a text with accents, a number, a date, a logical; the
// second without a date.
RecordSource threeRecords() {
  auto n = std::make_shared<int>(0);
  return [n](std::vector<CellValue>& row) {
    if (*n >= 3) return false;
    row[0] = std::string(*n == 1 ? "Peña ñandú" : "A" + std::to_string(*n));
    row[1] = 1234.5 * (*n + 1);
    if (*n != 1) row[2] = *Date::fromYmd(2024, 3, *n + 1);
    row[3] = *n % 2 == 0;
    ++*n;
    return true;
  };
}

class LegacyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing::freshDir("workbook-legacy", ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(LegacyTest, ExcelFilesReadBackWithXlrd) {
  if (!testing::havePythonModule("xlrd")) GTEST_SKIP() << "no xlrd";
  const char* script = R"(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1])
s = b.sheet_by_index(0)
print("biff=%d" % b.biff_version)
for r in range(s.nrows):
    for c in range(s.ncols):
        cell = s.cell(r, c)
        v = cell.value
        if cell.ctype == xlrd.XL_CELL_DATE:
            v = "%04d-%02d-%02d" % xlrd.xldate_as_tuple(v, b.datemode)[:3]
        print("%d.%d=%d:%s" % (r, c, cell.ctype, v))
)";
  struct Case {
    LegacyFormat format;
    const char* biff;
  } cases[] = {{LegacyFormat::Excel2, "21"}, {LegacyFormat::Excel5, "50"}};  // xlrd calls BIFF2 2.1
  for (const auto& c : cases) {
    SCOPED_TRACE(c.biff);
    const fs::path file = dir / (std::string("x") + c.biff + ".xls");
    writeLegacySheet(c.format, file, kFields, threeRecords());
    const auto f = testing::pythonFacts(script, {file.string()});
    ASSERT_EQ(f.count("error"), 0u) << f.at("error");
    EXPECT_EQ(f.at("biff"), c.biff);
    EXPECT_EQ(f.at("0.0"), "1:CODIGO");
    EXPECT_EQ(f.at("0.3"), "1:OK");
    EXPECT_EQ(f.at("1.0"), "1:A0");
    EXPECT_EQ(f.at("1.1"), "2:1234.5");
    EXPECT_EQ(f.at("1.2"), "3:2024-03-01");
    EXPECT_EQ(f.at("1.3"), "4:1");
    EXPECT_EQ(f.at("2.0"), "1:Peña ñandú");
    EXPECT_EQ(f.at("2.2"), "0:");
    EXPECT_EQ(f.at("2.3"), "4:0");
    EXPECT_EQ(f.at("3.1"), "2:3703.5");
  }
}

TEST_F(LegacyTest, AllFourFormatsOpenInLibreOffice) {
  if (!testing::haveLibreOffice()) GTEST_SKIP() << "no soffice";
  struct Case {
    LegacyFormat format;
    const char* file;
    const char* date;  // how LibreOffice shows 1 March 2024 in each
  } cases[] = {{LegacyFormat::Excel2, "a.xls", "03/01/2024"},
               {LegacyFormat::Excel5, "b.xls", "03/01/2024"},
               {LegacyFormat::Lotus2, "c.wk1", "45352"},
               {LegacyFormat::Lotus1A, "d.wks", "45352"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    writeLegacySheet(c.format, dir / c.file, kFields, threeRecords());
    const auto sheets = testing::libreOfficeSheets(dir / c.file, dir);
    ASSERT_EQ(sheets.size(), 1u);
    const testing::Csv& v = sheets.begin()->second;
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0], (std::vector<std::string>{"CODIGO", "IMPORTE", "FECHA", "OK"}));
    EXPECT_EQ(v[1][0], "A0");
    EXPECT_EQ(v[1][1], "1234.5");
    EXPECT_EQ(v[2][0], "Peña ñandú");
    EXPECT_EQ(v[2][2], "");
    EXPECT_EQ(v[3][1], "3703.5");
    if (c.format == LegacyFormat::Lotus2 || c.format == LegacyFormat::Lotus1A) {
      EXPECT_EQ(v[1][3], "1");  // 1-2-3 has no logicals
    }
  }
}

// Every character as a reader gets it back, or the export refused naming
// record, field and character: 1-2-3 files lost Á, Í, Ó and Ú to "?"
// without a word (code page 437 lacks them, and 1-2-3's own character set
// reads wrong in LibreOffice and Gnumeric alike).
TEST_F(LegacyTest, EveryCharacterReadsBackOrTheExportIsRefused) {
  const std::string kept = "Peña Ñandú Émile ¿Qué? ¡Sí! ü ç ½";
  struct Case {
    const char* what;
    LegacyFormat format;
    const char* file;
    std::string text;
    const char* lost;  // the character named, or null when it is written
  } cases[] = {
      {"WK1: Spanish but for the capitals", LegacyFormat::Lotus2, "a.wk1", kept, nullptr},
      {"WKS: the same", LegacyFormat::Lotus1A, "b.wks", kept, nullptr},
      {"WK1: Á", LegacyFormat::Lotus2, "c.wk1", "Ángela Núñez", "\"Á\" (U+00C1)"},
      {"WKS: Ú after what fits", LegacyFormat::Lotus1A, "d.wks", "Peña ÚLTIMO", "\"Ú\" (U+00DA)"},
      {"WK1: ¢, which Gnumeric would read as ø", LegacyFormat::Lotus2, "e.wk1", "5¢", "\"¢\" (U+00A2)"},
      {"XLS: the capitals are in 1252", LegacyFormat::Excel2, "f.xls", "Ángela Núñez €", nullptr},
      {"XL5: the same", LegacyFormat::Excel5, "g.xls", "Ángela Núñez €", nullptr},
      {"XL5: a letter 1252 lacks", LegacyFormat::Excel5, "h.xls", "Łódź", "\"Ł\" (U+0141)"},
  };
  const std::vector<LegacyField> fields = {{"CODIGO", 'C', 4, 0}, {"NOMBRE", 'C', 30, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto n = std::make_shared<int>(0);
    RecordSource records = [&, n](std::vector<CellValue>& row) {
      if (*n >= 3) return false;
      row = {std::string("C") + std::to_string(*n), std::string(*n == 2 ? c.text : "x")};
      ++*n;
      return true;
    };
    const fs::path file = dir / c.file;
    testing::put(file, "the earlier export");
    if (c.lost) {
      try {
        writeLegacySheet(c.format, file, fields, records);
        ADD_FAILURE() << "written";
      } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), kErrInvalidArgument);
        const std::string why = e.what();
        EXPECT_NE(why.find("El registro 3, campo NOMBRE, tiene el carácter " + std::string(c.lost)),
                  std::string::npos)
            << why;
      }
      EXPECT_TRUE(testing::slurp(file) == "the earlier export") << "the earlier file was replaced";
      continue;
    }
    writeLegacySheet(c.format, file, fields, records);
    if (testing::haveLibreOffice()) {
      const auto sheets = testing::libreOfficeSheets(file, dir);
      ASSERT_EQ(sheets.size(), 1u);
      ASSERT_EQ(sheets.begin()->second.size(), 4u);
      EXPECT_EQ(sheets.begin()->second[3][1], c.text) << "LibreOffice";
    }
    if (testing::haveGnumeric()) {
      const auto sheet = testing::gnumericSheet(file, dir / "gnumeric");
      ASSERT_EQ(sheet.size(), 4u);
      EXPECT_EQ(sheet[3][1], c.text) << "Gnumeric";
    }
  }
  // A heading is checked as the cells are.
  const std::vector<LegacyField> named = {{"AÑO", 'C', 4, 0}, {"ÚLTIMO", 'C', 4, 0}};
  try {
    writeLegacySheet(LegacyFormat::Lotus2, dir / "i.wk1", named, [](std::vector<CellValue>&) { return false; });
    ADD_FAILURE() << "written";
  } catch (const RuntimeError& e) {
    EXPECT_NE(std::string(e.what()).find("El nombre del campo ÚLTIMO, tiene el carácter \"Ú\""), std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(fs::exists(dir / "i.wk1"));
}

// Each Excel column as LibreOffice prints it: no heading cut short, no
// value shown as ###. A date column of the field's 8 characters was too
// narrow for dd/mm/yyyy, and headings wider than their field were cut.
TEST_F(LegacyTest, ExcelColumnsHoldTheirHeadingsAndWidestValues) {
  if (!testing::haveLibreOffice() || !testing::havePdfToText()) GTEST_SKIP() << "no soffice or pdftotext";
  const std::vector<LegacyField> fields = {{"NOMBRE", 'C', 12, 0}, {"FECHA", 'D', 8, 0},
                                           {"DESCUENTO", 'N', 6, 2}, {"PAGADO", 'L', 1, 0},
                                           {"IMPORTE", 'N', 10, 2},  {"TOTAL", 'N', 4, 0}};
  auto records = [] {
    auto n = std::make_shared<int>(0);
    return RecordSource([n](std::vector<CellValue>& row) {
      if (*n >= 2) return false;
      row = {std::string("Angela"), *Date::fromYmd(2025, 7, 13), -12.5, *n == 0, -1234567.89,
             *n ? 1.0 : 987654321.0};  // wider than its field
      ++*n;
      return true;
    });
  };
  for (auto format : {LegacyFormat::Excel2, LegacyFormat::Excel5}) {
    const std::string name = format == LegacyFormat::Excel2 ? "x2" : "x5";
    SCOPED_TRACE(name);
    writeLegacySheet(format, dir / (name + ".xls"), fields, records());
    const fs::path pdf = testing::libreOfficeConvert(dir / (name + ".xls"), "pdf", dir / name);
    ASSERT_FALSE(pdf.empty());
    const std::string shown = testing::pdfText(pdf);
    EXPECT_EQ(shown.find("###"), std::string::npos) << shown;
    for (const char* heading : {"NOMBRE ", "FECHA ", "DESCUENTO ", "PAGADO ", "IMPORTE ", "TOTAL"})
      EXPECT_NE(shown.find(heading), std::string::npos) << heading << " in\n" << shown;
    for (const char* value : {" 13/07/2025 ", " -12.50 ", " -1,234,567.89 ", " 987,654,321"})
      EXPECT_NE(shown.find(value), std::string::npos) << value << " in\n" << shown;
  }
}

TEST_F(LegacyTest, WhatAFormatCannotHoldIsRefusedAndTheOldFileStays) {
  auto records = [](int count, size_t textLength) -> RecordSource {
    auto n = std::make_shared<int>(0);
    return [=](std::vector<CellValue>& row) {
      if (*n >= count) return false;
      row[0] = std::string(*n == count - 1 ? textLength : 1, 'x');
      ++*n;
      return true;
    };
  };
  struct Case {
    const char* what;
    LegacyFormat format;
    int records;
    size_t text;
    bool refused;
  } cases[] = {
      {"XLS: 255 characters fit", LegacyFormat::Excel2, 2, 255, false},
      {"XLS: 256 do not", LegacyFormat::Excel2, 2, 256, true},
      {"XL5: 256 do not", LegacyFormat::Excel5, 2, 256, true},
      {"WK1: 240 fit", LegacyFormat::Lotus2, 2, 240, false},
      {"WK1: 241 do not", LegacyFormat::Lotus2, 2, 241, true},
      {"WKS: 241 do not", LegacyFormat::Lotus1A, 2, 241, true},
      {"WKS: 2,047 records fit", LegacyFormat::Lotus1A, 2047, 1, false},
      {"WKS: 2,048 do not", LegacyFormat::Lotus1A, 2048, 1, true},
      {"WK1: 8,192 do not", LegacyFormat::Lotus2, 8192, 1, true},
      {"XL5: 16,383 fit", LegacyFormat::Excel5, 16383, 1, false},
      {"XLS: 16,384 do not", LegacyFormat::Excel2, 16384, 1, true},
  };
  const std::vector<LegacyField> fields = {{"T", 'C', 254, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir / "sheet";
    testing::put(file, "the earlier export");
    try {
      writeLegacySheet(c.format, file, fields, records(c.records, c.text));
      EXPECT_FALSE(c.refused);
      EXPECT_NE(testing::slurp(file), "the earlier export");
    } catch (const RuntimeError& e) {
      EXPECT_TRUE(c.refused) << e.what();
      EXPECT_EQ(e.number(), kErrInvalidArgument);
      EXPECT_EQ(testing::slurp(file), "the earlier export");
      if (c.text > 1) {
        EXPECT_NE(std::string(e.what()).find("campo T"), std::string::npos) << e.what();
      }
    }
  }
}

}  // namespace
}  // namespace quelvo::workbook
