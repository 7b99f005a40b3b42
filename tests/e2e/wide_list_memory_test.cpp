// The whole job by the real executable on repair lists whose rows fill the
// work cursor with as much text as it can take: 65,535 rows of sixty
// 254-character texts in an .xlsx, and a 200 MB tab-delimited list of 16
// columns. The run's peak memory stays under a limit far below what the
// rows hold, every row is walked (the first and the last post), and the
// run leaves nothing in its temporary folder; a temporary folder without
// room for the rows ends the run before anything is posted.

#include <cstdio>
#include <fstream>
#include <functional>

#include "tests/e2e/e2e_run.h"
#include "tests/support/disk_full.h"
#include "tests/support/peers.h"

namespace quelvo::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kRows = 65535;  // data rows: the import reads up to sheet row 65536
const std::string kWide(254, 'x');

class WideListMemory : public EndToEnd {
 protected:
  void SetUp() override {
    EndToEnd::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    sql(kStockBase);
    sql(kOnePurchaseLine);
    sql("INSERT INTO CDOCUL VALUES ('FC', 5000, 101, 2, 0, 0, 2, 10, 0, 1, '2024-03-10', 1001)");
    tmp_ = db().folder() / "tmp";
    fs::create_directories(tmp_);
    environment_["TMPDIR"] = tmp_.string();
  }
  fs::path listFile() const { return workdir() / "c" / "qox" / "malosdef.xls"; }
  fs::path tmp_;
};

// 16 columns: the four of the list, then twelve of 254 characters.
void writeTextList(const fs::path& file) {
  std::ofstream out(file, std::ios::binary);
  out << "cdocutip\tcdocunro\tproveedor\tlinea";
  for (int c = 5; c <= 16; ++c) out << "\tc" << c;
  out << "\r\n";
  for (int r = 1; r <= kRows; ++r) {
    const auto f = [&] {
      if (r == 1) return std::string("FC\t5000\t101\t1");
      if (r == kRows) return std::string("FC\t5000\t101\t2");
      return std::string("ZZ\t1\t1\t1");
    }();
    out << f;
    for (int c = 5; c <= 16; ++c) out << '\t' << kWide;
    out << "\r\n";
  }
}

// 64 columns: the four of the list, then sixty cells of one shared
// 254-character text, written as a spreadsheet program writes them.
constexpr char kWriteXlsx[] = R"PY(
import sys, zipfile
path, rows, wide = sys.argv[1], int(sys.argv[2]), 'x' * 254
def col(n):
    s = ''
    while n:
        n, r = divmod(n - 1, 26)
        s = chr(65 + r) + s
    return s
cols = [col(c) for c in range(1, 65)]
heads = ['cdocutip', 'cdocunro', 'proveedor', 'linea'] + ['c%d' % c for c in range(5, 65)]
strings = heads + [wide, 'FC', 'ZZ']
WIDE, FC, ZZ = len(heads), len(heads) + 1, len(heads) + 2
x = lambda s: '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n' + s
ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
rel = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('[Content_Types].xml', x(
        '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
        '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
        '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
        '</Types>'))
    z.writestr('_rels/.rels', x(
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="' + rel + '/officeDocument" Target="xl/workbook.xml"/></Relationships>'))
    z.writestr('xl/workbook.xml', x(
        '<workbook ' + ns + ' xmlns:r="' + rel + '"><sheets>'
        '<sheet name="Hoja1" sheetId="1" r:id="rId1"/></sheets></workbook>'))
    z.writestr('xl/_rels/workbook.xml.rels', x(
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="' + rel + '/worksheet" Target="worksheets/sheet1.xml"/>'
        '<Relationship Id="rId2" Type="' + rel + '/sharedStrings" Target="sharedStrings.xml"/></Relationships>'))
    z.writestr('xl/sharedStrings.xml', x(
        '<sst ' + ns + ' count="%d" uniqueCount="%d">' % (len(strings), len(strings)) +
        ''.join('<si><t>%s</t></si>' % s for s in strings) + '</sst>'))
    with z.open('xl/worksheets/sheet1.xml', 'w', force_zip64=True) as w:
        w.write(x('<worksheet ' + ns + '><sheetData>').encode())
        w.write(('<row r="1">' + ''.join('<c r="%s1" t="s"><v>%d</v></c>' % (c, i) for i, c in enumerate(cols)) +
                 '</row>').encode())
        tail = [(c, WIDE) for c in cols[4:]]
        for r in range(2, rows + 2):
            f = [FC, 5000, 101, 1] if r == 2 else [FC, 5000, 101, 2] if r == rows + 1 else [ZZ, 1, 1, 1]
            w.write(('<row r="%d"><c r="A%d" t="s"><v>%d</v></c><c r="B%d"><v>%d</v></c><c r="C%d"><v>%d</v></c>'
                     '<c r="D%d"><v>%d</v></c>' % (r, r, f[0], r, f[1], r, f[2], r, f[3]) +
                     ''.join('<c r="%s%d" t="s"><v>%d</v></c>' % (c, r, v) for c, v in tail) + '</row>').encode())
        w.write(b'</sheetData></worksheet>')
print('written=1')
)PY";

TEST_P(WideListMemory, AWideListRunsInFlatMemory) {
  struct Case {
    const char* what;
    std::function<bool()> write;  // false: the writer is not here
    double limitMiB;
  } cases[] = {
      {"an .xlsx of 64 columns, 65,535 rows of 254-character texts",
       [&] {
         if (!havePythonModule("zipfile")) return false;
         const auto f = pythonFacts(kWriteXlsx, {listFile().string(), std::to_string(kRows)});
         EXPECT_EQ(f.count("error"), 0u) << f.at("error");
         return f.count("written") == 1;
       },
       256},
      {"a tab-delimited list of 16 columns and 200 MB",
       [&] {
         writeTextList(listFile());
         EXPECT_GE(fs::file_size(listFile()), 200000000u);
         return true;
       },
       160},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    peer().exec("DELETE FROM STKMOV");
    if (!c.write()) continue;
    QuelvoRun r = run();
    fs::remove(listFile());
    std::printf("%s: peak %.1f MiB, %.1f s of processor time\n", c.what, r.peakMiB, r.cpuSeconds);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Malos:        2"), std::string::npos) << r.output;
    EXPECT_EQ(count("SELECT COUNT(*) FROM STKMOV"), 2);
    EXPECT_LT(r.peakMiB, c.limitMiB);
    EXPECT_TRUE(fs::is_empty(tmp_));
  }
}

// A temporary folder without room for the rows (here: no file there may
// grow past 8 MB) ends the run on that error, naming the folder, before
// anything is looked up or posted: never a list cut short and walked.
TEST_P(WideListMemory, ATemporaryFolderWithoutRoomEndsTheRunNamingIt) {
  writeTextList(listFile());
  QuelvoRun r;
  {
    DiskFullAt full(8u << 20);
    r = run();
  }
  EXPECT_EQ(r.status, 4) << r.output;
  EXPECT_NE(r.output.find("Cannot keep the work tables in the temporary folder " + tmp_.string() + ": "),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("Malos:"), std::string::npos) << r.output;
  EXPECT_EQ(count("SELECT COUNT(*) FROM STKMOV"), 0);
  EXPECT_TRUE(fs::is_empty(tmp_));
}

QUELVO_E2E_SUITE(WideListMemory);

}  // namespace
}  // namespace quelvo::testing
