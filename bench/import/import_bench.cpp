// Imports a repair list of 65,535 rows (the most the import reads) and walks
// it as the repair loop does. Peak memory is the process's maximum resident
// set after the runs.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "kernel/fromexcel.h"
#include "kernel/micursor.h"
#include "platform/ui/scripted_screen.h"

namespace fs = std::filesystem;
using namespace quelvo;

namespace {

constexpr int kRows = 65535;

fs::path makeList() {
  const fs::path dir = fs::temp_directory_path() / ("quelvo-bench-import-" + std::to_string(::getpid()));
  fs::create_directories(dir / "c" / "qox");
  std::ofstream out(dir / "c" / "qox" / "malosdef.xls", std::ios::binary);
  out << "cdocutip\tcdocunro\tproveedor\tlinea\r\n";
  for (int r = 1; r <= kRows; ++r)
    out << (r % 3 ? "FC" : "NC\xD1") << '\t' << 100000 + r << '\t' << 4000 + r % 97 << '\t' << 1 + r % 12 << "\r\n";
  return dir;
}

double peakMiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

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

BENCHMARK_MAIN();
