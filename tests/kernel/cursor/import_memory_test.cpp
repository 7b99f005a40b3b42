// A repair list of 200 MB, or one with a single row of 200 MB, is imported
// in a child process whose address space may grow by no more than 384 MB
// over what it held before: the import streams the file and stops at the
// last row it uses, so the file's size does not show in its memory. A list
// of 200 MB of wide rows, all of which the import reads, takes no more
// than 128 MB: the work cursor keeps its rows' text out of memory. A
// workbook of a few megabytes whose sheet inflates to hundreds is read
// under a far closer limit: what its reader keeps follows the texts the
// rows use, never the count of cells that use them.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "kernel/cursor/fromexcel.h"
#include "kernel/cursor/micursor.h"
#include "platform/ui/scripted_screen.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xlsx_package.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;

constexpr size_t kFileBytes = 200u << 20;
constexpr long kHeadroom = 384L << 20;

long addressSpace() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmSize:", 0) == 0) return std::stol(line.substr(7)) * 1024;
  return 0;
}

struct Outcome {
  int status = -1;
  long records = -1;
};

// Imports the list in a child under the limit; the child reports the
// record count through a pipe.
Outcome importUnderLimit(const fs::path& dir, long headroom = kHeadroom) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ui::ScriptedScreen screen;
    RunContext ctx(screen, Config(), dir);
    applyRunSettings(ctx.settings);
    const rlimit lim{static_cast<rlim_t>(addressSpace() + headroom), static_cast<rlim_t>(addressSpace() + headroom)};
    ::setrlimit(RLIMIT_AS, &lim);
    long records = -1;
    try {
      if (fromexcel(ctx, "c:\\qox\\malosdef.xls")) records = tableEngine(ctx).recordCount(workCursorArea(ctx));
    } catch (...) {
      ::_exit(3);
    }
    if (::write(fds[1], &records, sizeof records) != sizeof records) ::_exit(4);
    ::_exit(0);
  }
  ::close(fds[1]);
  Outcome o;
  long records = -1;
  if (::read(fds[0], &records, sizeof records) == sizeof records) o.records = records;
  ::close(fds[0]);
  int st = 0;
  ::waitpid(pid, &st, 0);
  o.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return o;
}

std::string wideHead() {
  std::string s = "cdocutip\tcdocunro\tproveedor\tlinea";
  for (int c = 5; c <= 16; ++c) s += "\tc" + std::to_string(c);
  return s + "\r\n";
}

std::string wideRow() {
  std::string s = "FC\t123456\t4001\t3";
  for (int c = 5; c <= 16; ++c) s += "\t" + std::string(254, 'x');
  return s + "\r\n";
}

TEST(ImportMemory, LargeListsImportUnderAMemoryLimit) {
  struct Case {
    const char* what;
    std::string head, unit, tail;
    long records;
    long headroom = kHeadroom;
  } cases[] = {
      // 14 million rows, of which the first 65,535 after the headers are read.
      {"200 MB of rows", "cdocutip\tcdocunro\tproveedor\tlinea\r\n", "FC\t123456\t4001\t3\r\n", "", 65535},
      // 200 MB of rows of 16 columns, twelve of them texts as wide as a
      // field: the 65,535 rows read make up the file.
      {"200 MB of wide rows", wideHead(), wideRow(), "", 65535, 128L << 20},
      // One data row of 200 MB: its first cell is a text far longer than a
      // field, the rest of the row thousands of cells.
      {"one row of 200 MB", "cdocutip\tcdocunro\tproveedor\tlinea\r\nFC\t5\t7\t1\t",
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\t", "\r\n", 2},
      // One cell of 200 MB in row 2.
      {"one cell of 200 MB", "cdocutip\tcdocunro\r\nF", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "\t5\r\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = testing::freshDir("import-memory", "large");
    testing::putRepeated(dir / "c" / "qox" / "malosdef.xls", c.head, c.unit, c.tail, kFileBytes);
    ASSERT_GE(fs::file_size(dir / "c" / "qox" / "malosdef.xls"), kFileBytes);
    const Outcome o = importUnderLimit(dir, c.headroom);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.records, c.records);
    fs::remove_all(dir);
  }
}

TEST(ImportMemory, AnInflatedWorkbookImportsUnderAClosedLimit) {
  constexpr long kWorkbookHeadroom = 48L << 20;
  // Row 1 the headers, row 2 one line whose type is shared text `tip`.
  auto list = [](long tip) {
    return testing::wholeText(
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
        "<c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"s\"><v>3</v></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>" +
        std::to_string(tip) +
        "</v></c><c r=\"B2\"><v>5000</v></c><c r=\"C2\"><v>101</v></c><c r=\"D2\"><v>1</v></c></row>");
  };
  std::string headers;
  for (const char* t : {"cdocutip", "cdocunro", "proveedor", "linea"}) headers += testing::sharedItem(t);
  std::string wide;  // 256 cells of shared text 4, "FC"
  for (int c = 0; c < 256; ++c) wide += "<c t=\"s\"><v>4</v></c>";
  constexpr long kFillers = 3000000;
  struct Case {
    const char* what;
    testing::PartPieces rows, items;
    long records;  // -1: refused
  } cases[] = {
      // Row 3 holds nothing and ends the list; rows 4 to 65,536 fill every
      // column read with the one text: 16.7 million cells, 330 MB inflated.
      {"every cell within the limits past the list's end",
       testing::joined({list(4), testing::eachRow(4, 65536,
                                                  [wide](long r) {
                                                    return "<row r=\"" + std::to_string(r) + "\">" + wide + "</row>";
                                                  })}),
       testing::wholeText(headers + testing::sharedItem("FC")), 2},
      // The one row 2 given 100,000 times over: a damaged sheet, refused
      // at once.
      {"row 2 given again and again",
       testing::joined(
           {list(4), testing::eachRow(1, 100000, [wide](long) { return "<row r=\"2\">" + wide + "</row>"; })}),
       testing::wholeText(headers + testing::sharedItem("FC")), -1},
      // A table of three million texts, 90 MB inflated, of which the list
      // uses its last: read to there, and five texts kept.
      {"a shared-string table of three million texts", list(4 + kFillers),
       testing::joined(
           {testing::wholeText(headers),
            testing::eachRow(1, kFillers, [](long i) { return testing::sharedItem("relleno " + std::to_string(i)); }),
            testing::wholeText(testing::sharedItem("FC"))}),
       2},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = testing::freshDir("import-memory", "workbook");
    const fs::path file = dir / "c" / "qox" / "malosdef.xls";
    testing::writeXlsx(file, std::move(c.rows), std::move(c.items));
    ASSERT_LT(fs::file_size(file), 16u << 20);
    const Outcome o = importUnderLimit(dir, kWorkbookHeadroom);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.records, c.records);
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace quelvo
