// The whole repair run (start-up, connection, import, look-ups, posting,
// commits, count) over a generated database, on one engine per process:
//   bench_repair [--engine=sqlite|postgres] [--lines=N] [benchmark flags]
// PostgreSQL takes the QUELVO_TEST_PG_* variables, as the tests do. After
// each run the time of every group of statement-layer calls is printed, with
// the statement preparations, to show each statement is prepared once.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/repair/bench_data.h"
#include "bench/repair/timed_layer.h"
#include "kernel/fromexcel.h"
#include "kernel/micursor.h"
#include "platform/ui/scripted_screen.h"
#include "repair/aquelvo.h"
#include "repair/repair_loop.h"
#include "tests/support/test_db.h"

namespace quelvo::bench {
namespace {

using testing::Engine;
using Clock = std::chrono::steady_clock;

double ms(std::chrono::nanoseconds t) { return std::chrono::duration<double, std::milli>(t).count(); }

void report(const TimedLayer& timed, std::chrono::nanoseconds run, std::chrono::nanoseconds import, long preps,
            int lines) {
  std::fprintf(stderr, "\n%-16s %10s %12s %7s\n", "where", "calls", "ms", "share");
  for (const auto& [group, t] : timed.tallies())
    std::fprintf(stderr, "%-16s %10ld %12.1f %6.1f%%\n", group.c_str(), t.calls, ms(t.time),
                 100 * ms(t.time) / ms(run));
  std::fprintf(stderr, "%-16s %10s %12.1f %6.1f%%\n", "import (alone)", "", ms(import), 100 * ms(import) / ms(run));
  const auto rest = run - timed.total() - import;
  std::fprintf(stderr, "%-16s %10s %12.1f %6.1f%%\n", "program itself", "", ms(rest), 100 * ms(rest) / ms(run));
  std::fprintf(stderr, "%-16s %10s %12.1f  %.0f lines/s\n", "whole run", "", ms(run), lines / (ms(run) / 1000));
  std::fprintf(stderr, "statements declared %ld, prepared %ld\n", timed.declarations(), preps);
  std::fprintf(stderr, "fetch and execute by statement:\n");
  for (const auto& [name, t] : timed.byStatement())
    std::fprintf(stderr, "  %-10s %10ld %12.1f %6.1f%%\n", name.c_str(), t.calls, ms(t.time), 100 * ms(t.time) / ms(run));
  std::fprintf(stderr, "\n");
}

void BM_RepairRun(benchmark::State& state, Engine engine, int lines) {
  if (engine == Engine::PostgreSQL && !testing::postgresConfigured()) {
    state.SkipWithError("QUELVO_TEST_PG_* not set");
    return;
  }
  const char* src = std::getenv("QUELVO_SOURCE_DIR");
  const std::filesystem::path schema = std::filesystem::path(src ? src : QUELVO_SOURCE_DIR) / "db" /
                                       (engine == Engine::SQLite ? "sqlite" : "postgres") / "schema.sql";
  for (auto _ : state) {
    state.PauseTiming();
    testing::TestDatabase db(engine);
    db.runScriptFile(schema);
    loadRepairData(db, lines);
    const auto workdir = db.folder() / "work";
    writeRepairList(workdir / "c" / "qox" / "malosdef.xls", lines);
    ui::ScriptedScreen screen;
    RunContext ctx(screen, Config{}, workdir);
    ctx.config().set("db.user", db.user());
    ctx.config().set("db.password", db.password());
    odbc::UnixOdbcLayer layer;
    TimedLayer timed(layer);
    ctx.setDb(timed);
    // The import on its own, to tell its share of the run.
    auto t0 = Clock::now();
    fromexcel(ctx, kRepairList);
    xuse(ctx);
    const auto import = Clock::now() - t0;
    db.activate();
    state.ResumeTiming();

    t0 = Clock::now();
    aquelvo(ctx, StartupLibraries{}, repairLoop);
    const auto run = Clock::now() - t0;

    state.PauseTiming();
    const auto boxes = screen.texts("box");
    char expect[32];
    std::snprintf(expect, sizeof expect, "Malos: %8d", lines);
    if (boxes.empty() || boxes.back() != expect) state.SkipWithError("the run did not count every line");
    state.counters["lines_per_s"] = benchmark::Counter(lines / (ms(run) / 1000));
    state.counters["preparations"] = static_cast<double>(layer.preparations());
    state.counters["declared"] = static_cast<double>(timed.declarations());
    report(timed, run, import, layer.preparations(), lines);
    {
      testing::RawConnection check(db);
      for (const auto& r : check.query("SELECT SisCod, COUNT(*) FROM STKMOV GROUP BY SisCod ORDER BY SisCod"))
        std::fprintf(stderr, "movements %s: %s\n", r[0].c_str(), r[1].c_str());
      std::fprintf(stderr, "lots posted: %s of %s\n\n",
                   check.scalar("SELECT COUNT(*) FROM STKLOT WHERE StkLStat = 0").c_str(),
                   check.scalar("SELECT COUNT(*) FROM STKLOT").c_str());
    }
    layer.shutdown();
    state.ResumeTiming();
  }
}

}  // namespace
}  // namespace quelvo::bench

int main(int argc, char** argv) {
  using quelvo::testing::Engine;
  Engine engine = Engine::SQLite;
  int lines = 10000;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--engine=postgres") == 0) engine = Engine::PostgreSQL;
    else if (std::strcmp(argv[i], "--engine=sqlite") == 0) engine = Engine::SQLite;
    else if (std::strncmp(argv[i], "--lines=", 8) == 0) lines = std::atoi(argv[i] + 8);
    else argv[kept++] = argv[i];
  }
  argc = kept;
  // unixODBC keeps the driver it found for "qox" for the process: one engine a run.
  benchmark::RegisterBenchmark(engine == Engine::SQLite ? "RepairRun/SQLite" : "RepairRun/PostgreSQL",
                               quelvo::bench::BM_RepairRun, engine, lines)
      ->Iterations(1)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
