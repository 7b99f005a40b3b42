// The whole job by the real executable on a repair list that a user saved
// from a spreadsheet program as a real workbook: an .xls that LibreOffice
// wrote and an .xlsx that openpyxl wrote, each under the list's own name,
// post the same rows as the tab-delimited list. A damaged workbook is
// refused whole, and one that inflates to hundreds of megabytes is read in
// the memory of a small one.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/workbook/legacy.h"
#include "tests/e2e/e2e_run.h"
#include "tests/support/peers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xlsx_package.h"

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

  // The nine lines as a binary workbook of the program's own Excel 5.0
  // writer, the third line's linea holding the bits of `bad`.
  void binaryListWith(const fs::path& file, double bad) {
    constexpr double kMark = 3.00012345;  // the number whose bits are replaced
    workbook::writeLegacySheet(
        workbook::LegacyFormat::Excel5, file,
        {{"cdocutip", 'C', 10, 0}, {"cdocunro", 'N', 10, 0}, {"proveedor", 'N', 10, 0}, {"linea", 'N', 12, 8}},
        [l = 0](std::vector<workbook::CellValue>& row) mutable {
          if (++l > 9) return false;
          const bool nc = l > 5;
          row = {std::string(nc ? "NC" : "FC"), nc ? 5001.0 : 5000.0, 101.0,
                 l == 3 ? kMark : static_cast<double>(nc ? l - 5 : l)};
          return true;
        });
    std::string bytes = testing::slurp(file);
    char mark[8];
    std::memcpy(mark, &kMark, 8);
    const size_t at = bytes.find(std::string(mark, 8));
    ASSERT_NE(at, std::string::npos);
    std::memcpy(bytes.data() + at, &bad, 8);
    testing::put(file, bytes);
  }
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

// The repair list's sheet: shared texts 0 to 3 its headers, 4 "FC" and 5
// "NC"; a line's row with its number (as written) and its cells.
const std::vector<std::string> kShared = {"cdocutip", "cdocunro", "proveedor", "linea", "FC", "NC"};
const std::string kHeaderRow =
    "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
    "<c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"s\"><v>3</v></c></row>";

std::string cells(const std::string& r, const std::string& tip, const std::string& nro, const std::string& linea) {
  return "<c r=\"A" + r + "\" t=\"s\"><v>" + tip + "</v></c><c r=\"B" + r + "\"><v>" + nro + "</v></c><c r=\"C" + r +
         "\"><v>101</v></c><c r=\"D" + r + "\"><v>" + linea + "</v></c>";
}
// The row numbered r: line `linea` of FC 5000, or of NC 5001 for lines from 6 on
// (their line numbers less 5).
std::string lineRow(const std::string& r, int linea) {
  const bool nc = linea > 5;
  return "<row r=\"" + r + "\">" +
         cells(r, nc ? "5" : "4", nc ? "5001" : "5000", std::to_string(nc ? linea - 5 : linea)) + "</row>";
}
// Lines 1 to 9 in rows 2 to 10, each row's own XML replaced where `row`
// gives one for its line.
std::string nineLines(const std::function<std::string(int)>& row = {}) {
  std::string x = kHeaderRow;
  for (int l = 1; l <= 9; ++l) {
    const std::string own = row ? row(l) : "";
    x += own.empty() ? lineRow(std::to_string(l + 1), l) : own;
  }
  return x;
}

// A workbook that breaks its format, wherever the damage stands, is refused
// whole as one the import cannot open: the box, the exit status of an
// unusable list, nothing posted and no count, never the lines read before
// the damage or a line misread.
TEST_P(WorkbookList, ADamagedWorkbookIsRefusedWhole) {
  auto numbered = [](std::vector<std::string> rows) {
    return [rows](int l) { return l <= static_cast<int>(rows.size()) ? lineRow(rows[l - 1], l) : std::string(); };
  };
  auto withLinea = [](const std::string& v) {
    return [v](int l) { return l == 3 ? "<row r=\"4\">" + cells("4", "4", "5000", v) + "</row>" : std::string(); };
  };
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> write;
  } cases[] = {
      {"a row numbered -1 after the third line",
       [&](const fs::path& f) {
         testing::writeXlsx(f, nineLines(numbered({"2", "3", "4", "-1", "6", "7", "8", "9", "10"})), kShared);
       }},
      {"rows numbered 2, 3, 0, 4, 5",
       [&](const fs::path& f) {
         testing::writeXlsx(f, nineLines(numbered({"2", "3", "0", "4", "5"})), kShared);
       }},
      {"rows numbered 2, 3, 70000, 4, 5",
       [&](const fs::path& f) {
         testing::writeXlsx(f, nineLines(numbered({"2", "3", "70000", "4", "5"})), kShared);
       }},
      {"a row past the sheet's last",
       [&](const fs::path& f) {
         testing::writeXlsx(f, nineLines(numbered({"2", "3", "1048577"})), kShared);
       }},
      {"a row given twice",
       [&](const fs::path& f) {
         testing::writeXlsx(f, nineLines(numbered({"2", "3", "3"})), kShared);
       }},
      {"cells out of order",
       [&](const fs::path& f) {
         testing::writeXlsx(f, nineLines([](int l) {
                              return l == 2
                                         ? std::string(
                                               "<row r=\"3\"><c r=\"D3\"><v>2</v></c><c r=\"A3\" t=\"s\"><v>4</v></c>"
                                               "<c r=\"B3\"><v>5000</v></c><c r=\"C3\"><v>101</v></c></row>")
                                         : std::string();
                            }),
                            kShared);
       }},
      {"a cell given twice",
       [&](const fs::path& f) {
         testing::writeXlsx(f, nineLines([](int l) {
                              return l == 2 ? "<row r=\"3\">" + cells("3", "4", "5000", "2") +
                                                  "<c r=\"D3\"><v>4</v></c></row>"
                                            : std::string();
                            }),
                            kShared);
       }},
      {"a cell past column XFD",
       [&](const fs::path& f) {
         testing::writeXlsx(f, nineLines([](int l) {
                              return l == 2 ? "<row r=\"3\">" + cells("3", "4", "5000", "2") +
                                                  "<c r=\"XFE3\"><v>1</v></c></row>"
                                            : std::string();
                            }),
                            kShared);
       }},
      {"a cell of another row",
       [&](const fs::path& f) {
         testing::writeXlsx(f, nineLines([](int l) {
                              return l == 2 ? "<row r=\"3\">" + cells("4", "4", "5000", "2") + "</row>" : std::string();
                            }),
                            kShared);
       }},
      {"a shared text past the table",
       [&](const fs::path& f) {
         testing::writeXlsx(f, nineLines([](int l) {
                              return l == 2 ? "<row r=\"3\">" + cells("3", "6", "5000", "2") + "</row>" : std::string();
                            }),
                            kShared);
       }},
      {"a shared text past 2^32 (4294967300)",
       [&](const fs::path& f) {
         testing::writeXlsx(f, nineLines([](int l) {
                              return l == 2 ? "<row r=\"3\">" + cells("3", "4294967300", "5000", "2") + "</row>"
                                            : std::string();
                            }),
                            kShared);
       }},
      {"linea 0x3", [&](const fs::path& f) { testing::writeXlsx(f, nineLines(withLinea("0x3")), kShared); }},
      {"linea inf", [&](const fs::path& f) { testing::writeXlsx(f, nineLines(withLinea("inf")), kShared); }},
      {"linea NaN", [&](const fs::path& f) { testing::writeXlsx(f, nineLines(withLinea("NaN")), kShared); }},
      {"an .xls whose linea holds NaN", [&](const fs::path& f) { binaryListWith(f, std::nan("")); }},
      {"an .xls whose linea holds an infinity", [&](const fs::path& f) { binaryListWith(f, HUGE_VAL); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    peer().exec("DELETE FROM STKMOV");
    fs::remove(listFile());
    c.write(listFile());
    QuelvoRun r = run();
    EXPECT_EQ(r.status, 5) << r.output;
    const auto box = r.output.find("No se pudo abrir Excel");
    EXPECT_NE(box, std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("No se pudo abrir Excel", box + 1), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Malos:"), std::string::npos) << r.output;
    EXPECT_EQ(movements().size(), 0u);
  }
  peer().exec("DELETE FROM STKMOV");
  // What writers leave out stays legal: rows that hold nothing are left
  // out (row 5 here, which ends the list), cells and rows follow the ones
  // before when they carry no reference.
  testing::writeXlsx(
      listFile(), nineLines([](int l) {
        if (l == 1)
          return std::string("<row><c t=\"s\"><v>4</v></c><c><v>5000</v></c><c><v>101</v></c><c><v>1</v></c></row>");
        return l >= 4 ? lineRow(std::to_string(l + 2), l) : std::string();
      }),
      kShared);
  QuelvoRun r = run();
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Malos:        3"), std::string::npos) << r.output;
  EXPECT_EQ(movements().size(), 3u);
}

// A workbook of a few megabytes whose sheet inflates to 330 MB of one
// shared text, in every cell within the rows and columns read (past the
// list's end), runs in about the memory of a one-line list: the reader
// keeps each text the rows use once, not an entry for every cell.
TEST_P(WorkbookList, AnInflatedWorkbookRunsInTheMemoryOfASmallOne) {
  const std::string oneLine = kHeaderRow + lineRow("2", 1);
  testing::writeXlsx(listFile(), oneLine, kShared);
  const QuelvoRun small = run();
  ASSERT_EQ(small.status, 0) << small.output;
  peer().exec("DELETE FROM STKMOV");
  std::string wide;
  for (int c = 0; c < 256; ++c) wide += "<c t=\"s\"><v>4</v></c>";
  std::string items;
  for (const auto& t : kShared) items += testing::sharedItem(t);
  testing::writeXlsx(listFile(),
                     testing::joined({testing::wholeText(oneLine), testing::eachRow(4, 65536,
                                                                                    [wide](long r) {
                                                                                      return "<row r=\"" +
                                                                                             std::to_string(r) + "\">" +
                                                                                             wide + "</row>";
                                                                                    })}),
                     testing::wholeText(items));
  ASSERT_LT(fs::file_size(listFile()), 8u << 20);
  const QuelvoRun big = run();
  EXPECT_EQ(big.status, 0) << big.output;
  EXPECT_NE(big.output.find("Malos:        1"), std::string::npos) << big.output;
  EXPECT_EQ(movements().size(), 1u);
  std::printf("peak memory: one line %.1f MiB, inflated %.1f MiB (%.2f s of processor)\n", small.peakMiB, big.peakMiB,
              big.cpuSeconds);
  EXPECT_LT(big.peakMiB, small.peakMiB + 24);
}

QUELVO_E2E_SUITE(WorkbookList);

}  // namespace
}  // namespace quelvo::testing
