// Imports a repair list of 65,535 rows (the most the import reads) and walks
// it as the repair loop does. Peak memory is the process's maximum resident
// set after the runs. The import alone is set beside Python's csv module
// reading the same file (/usr/bin/python3, in the same run): its counter
// ratio_to_python is the import's time over the whole Python program's
// (start-up, reading every row), ratio_to_python_reading over the reading
// loop's alone. Paired as whole processes, the import's (this program
// started again: start-up, the import, exit) beside Python's whole program:
// ratio_process, the best of five each.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/cursor/fromexcel.h"
#include "kernel/cursor/micursor.h"
#include "platform/shell/shell.h"
#include "platform/ui/scripted_screen.h"
#include "tests/support/peak_memory.h"

namespace fs = std::filesystem;
using namespace quelvo;

namespace {

using testing::peakMiB;

constexpr int kRows = 65535;
using Clock = std::chrono::steady_clock;

fs::path makeList() {
  const fs::path dir = fs::temp_directory_path() / ("quelvo-bench-import-" + std::to_string(::getpid()));
  fs::create_directories(dir / "c" / "qox");
  std::ofstream out(dir / "c" / "qox" / "malosdef.xls", std::ios::binary);
  out << "cdocutip\tcdocunro\tproveedor\tlinea\r\n";
  for (int r = 1; r <= kRows; ++r)
    out << (r % 3 ? "FC" : "NC\xD1") << '\t' << 100000 + r << '\t' << 4000 + r % 97 << '\t' << 1 + r % 12 << "\r\n";
  return dir;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Python's csv module reading the list as the import does (tab-delimited,
// the Windows code page, every row): the whole program's time and its
// reading loop's, the best of a few runs.
struct PythonTimes {
  double program = 1e9, reading = 1e9;
};
PythonTimes pythonReading(const fs::path& list) {
  const fs::path out = list.parent_path() / "python-seconds";
  const std::string script =
      "import csv, sys, time\n"
      "t = time.perf_counter()\n"
      "n = 0\n"
      "with open(sys.argv[1], newline='', encoding='cp1252') as f:\n"
      "    for row in csv.reader(f, delimiter='\\t'):\n"
      "        n += 1\n"
      "t = time.perf_counter() - t\n"
      "open(sys.argv[2], 'w').write('%d %.9f' % (n, t))\n";
  PythonTimes best;
  for (int i = 0; i < 5; ++i) {
    const auto t0 = Clock::now();
    const int status =
        shell::Shell::standard().runAndWait({"/usr/bin/python3", "-c", script, list.string(), out.string()});
    const double program = seconds(Clock::now() - t0);
    std::ifstream in(out);
    long rows = 0;
    double reading = 0;
    if (status != 0 || !(in >> rows >> reading) || rows != kRows + 1) return {};
    best.program = std::min(best.program, program);
    best.reading = std::min(best.reading, reading);
  }
  return best;
}

// This program again, importing the list of dir and leaving: its wall time,
// the best of five; a negative time when it failed.
double importProcess(const fs::path& dir) {
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    const auto t0 = Clock::now();
    const int status = shell::Shell::standard().runAndWait({"/proc/self/exe", "--import-child", dir.string()});
    if (status != 0) return -1;
    best = std::min(best, seconds(Clock::now() - t0));
  }
  return best;
}

void BM_Import(benchmark::State& state) {
  const fs::path dir = makeList();
  ui::ScriptedScreen screen;
  RunContext ctx(screen, Config(), dir);
  applyRunSettings(ctx.settings);
  double best = 1e9;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    fromexcel(ctx, "c:\\qox\\malosdef.xls");
    best = std::min(best, seconds(Clock::now() - t0));
    state.PauseTiming();
    if (tableEngine(ctx).recordCount(workCursorArea(ctx)) != kRows) state.SkipWithError("wrong record count");
    xuse(ctx);
    state.ResumeTiming();
  }
  const PythonTimes py = pythonReading(dir / "c" / "qox" / "malosdef.xls");
  if (py.program > 1e8) state.SkipWithError("python3 did not read the list");
  const double process = importProcess(dir);
  if (process < 0) state.SkipWithError("the import's process failed");
  state.counters["ratio_process"] = process / py.program;
  state.counters["rows_per_s"] = kRows / best;
  state.counters["ratio_to_python"] = best / py.program;
  state.counters["ratio_to_python_reading"] = best / py.reading;
  std::fprintf(stderr,
               "import %.1f ms (best of %lld); python3 csv: %.1f ms the program, %.1f ms its reading loop; whole "
               "processes: the import's %.1f ms, python3's %.1f ms: %.2f\n",
               best * 1000, static_cast<long long>(state.iterations()), py.program * 1000, py.reading * 1000,
               process * 1000, py.program * 1000, process / py.program);
  fs::remove_all(dir);
}
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ImportAndWalk(benchmark::State& state) {
  const fs::path dir = makeList();
  ui::ScriptedScreen screen;
  RunContext ctx(screen, Config(), dir);
  applyRunSettings(ctx.settings);
  double sum = 0;
  for (auto _ : state) {
    fromexcel(ctx, "c:\\qox\\malosdef.xls");
    int n = 0;
    for (xgoTop(ctx); !xeof(ctx); xskip(ctx)) {
      benchmark::DoNotOptimize(xvalue(ctx, "cdocutip"));
      sum += xvalue(ctx, "cdocunro").number() + xvalue(ctx, "proveedor").number() + xvalue(ctx, "linea").number();
      ++n;
    }
    if (n != kRows) state.SkipWithError("wrong record count");
    xuse(ctx);
  }
  benchmark::DoNotOptimize(sum);
  state.counters["rows"] = kRows;
  state.counters["peak_MiB"] = peakMiB();
  fs::remove_all(dir);
}
BENCHMARK(BM_ImportAndWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WalkOnly(benchmark::State& state) {
  const fs::path dir = makeList();
  ui::ScriptedScreen screen;
  RunContext ctx(screen, Config(), dir);
  applyRunSettings(ctx.settings);
  fromexcel(ctx, "c:\\qox\\malosdef.xls");
  double sum = 0;
  for (auto _ : state) {
    for (xgoTop(ctx); !xeof(ctx); xskip(ctx)) {
      benchmark::DoNotOptimize(xvalue(ctx, "cdocutip"));
      sum += xvalue(ctx, "cdocunro").number() + xvalue(ctx, "proveedor").number() + xvalue(ctx, "linea").number();
    }
  }
  benchmark::DoNotOptimize(sum);
  state.counters["peak_MiB"] = peakMiB();
  fs::remove_all(dir);
}
BENCHMARK(BM_WalkOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// The import's process: the list of dir read into the work cursor.
int importChild(const fs::path& dir) {
  ui::ScriptedScreen screen;
  RunContext ctx(screen, Config(), dir);
  applyRunSettings(ctx.settings);
  fromexcel(ctx, "c:\\qox\\malosdef.xls");
  const bool all = tableEngine(ctx).recordCount(workCursorArea(ctx)) == kRows;
  xuse(ctx);
  return all ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--import-child") return importChild(argv[2]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
