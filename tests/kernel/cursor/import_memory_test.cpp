// A repair list of 200 MB, or one with a single row of 200 MB, is imported
// in a child process whose address space may grow by no more than 384 MB
// over what it held before: the import streams the file and stops at the
// last row it uses, so the file's size does not show in its memory.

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
Outcome importUnderLimit(const fs::path& dir) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ui::ScriptedScreen screen;
    RunContext ctx(screen, Config(), dir);
    applyRunSettings(ctx.settings);
    const rlimit lim{static_cast<rlim_t>(addressSpace() + kHeadroom), static_cast<rlim_t>(addressSpace() + kHeadroom)};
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

TEST(ImportMemory, LargeListsImportUnderAMemoryLimit) {
  struct Case {
    const char* what;
    std::string head, unit, tail;
    long records;
  } cases[] = {
      // 14 million rows, of which the first 65,535 after the headers are read.
      {"200 MB of rows", "cdocutip\tcdocunro\tproveedor\tlinea\r\n", "FC\t123456\t4001\t3\r\n", "", 65535},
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
    const Outcome o = importUnderLimit(dir);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.records, c.records);
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace quelvo
