// Peak memory of importing large repair lists: 200 MB of rows, 200 MB of
// wide rows (16 columns, twelve of them 254-character texts, so the 65,535
// rows read make up the file), one row of 200 MB and one cell of 200 MB.
// Each import runs in a fresh process of its own (this program started
// again), whose maximum resident set is its peak; the list itself is
// written before that process starts.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "kernel/cursor/fromexcel.h"
#include "kernel/cursor/micursor.h"
#include "platform/ui/scripted_screen.h"
#include "tests/support/peak_memory.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace quelvo;

namespace {

using testing::peakMiB;

constexpr size_t kBytes = 200u << 20;

int importIn(const char* dir) {
  ui::ScriptedScreen screen;
  RunContext ctx(screen, Config(), dir);
  applyRunSettings(ctx.settings);
  const double before = peakMiB();
  const auto t0 = std::chrono::steady_clock::now();
  fromexcel(ctx, "c:\\qox\\malosdef.xls");
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  std::printf("records %6lld  import %8.1f ms  peak RSS %7.1f MiB (%.1f MiB before the import)\n",
              static_cast<long long>(tableEngine(ctx).recordCount(workCursorArea(ctx))), ms, peakMiB(), before);
  return 0;
}

void run(const char* what, const std::string& head, const std::string& unit, const std::string& tail) {
  const fs::path dir = fs::temp_directory_path() / ("quelvo-bench-import-memory-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  testing::putRepeated(dir / "c" / "qox" / "malosdef.xls", head, unit, tail, kBytes);
  const auto size = fs::file_size(dir / "c" / "qox" / "malosdef.xls");
  std::printf("%-20s file %6.1f MB  ", what, size / 1048576.0);
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl("/proc/self/exe", "bench_import_memory", dir.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2) return importIn(argv[1]);
  run("200 MB of rows", "cdocutip\tcdocunro\tproveedor\tlinea\r\n", "FC\t123456\t4001\t3\r\n", "");
  std::string wideHead = "cdocutip\tcdocunro\tproveedor\tlinea", wideUnit = "FC\t123456\t4001\t3";
  for (int c = 5; c <= 16; ++c) {
    wideHead += "\tc" + std::to_string(c);
    wideUnit += "\t" + std::string(254, 'x');
  }
  run("200 MB of wide rows", wideHead + "\r\n", wideUnit + "\r\n", "");
  run("one row of 200 MB", "cdocutip\tcdocunro\tproveedor\tlinea\r\nFC\t5\t7\t1\t",
      "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\t", "\r\n");
  run("one cell of 200 MB", "cdocutip\tcdocunro\r\nF", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "\t5\r\n");
}
