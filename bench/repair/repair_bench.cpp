// The whole repair run (start-up, connection, import, look-ups, posting,
// commits, count) over a generated database, on one engine per process:
//   bench_repair [--engine=sqlite|postgres] [--lines=N] [--rounds=N] [benchmark flags]
// PostgreSQL takes the QUELVO_TEST_PG_* variables, as the tests do. After
// each run the time of every group of statement-layer calls is printed, with
// the statement preparations, to show each statement is prepared once.
//
// The floor: the run's statement sequence is recorded on its way to the
// layer and, on the database loaded again as it stood, replayed bare through
// the same driver (plain ODBC calls, each statement prepared once, each
// parameter bound once). Runs and replays take turns (three rounds unless
// --rounds says otherwise); the counter ratio_to_replay is the median of
// the rounds' run / replay, beside the best run's lines_per_s.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench/repair/bare_replay.h"
#include "bench/repair/bench_data.h"
#include "bench/repair/recording_layer.h"
#include "bench/repair/timed_layer.h"
#include "kernel/cursor/fromexcel.h"
#include "kernel/cursor/micursor.h"
#include "platform/ui/scripted_screen.h"
#include "repair/aquelvo.h"
#include "repair/repair_loop.h"
#include "tests/support/test_db.h"

namespace quelvo::bench {
namespace {

using testing::Engine;
using Clock = std::chrono::steady_clock;

double ms(std::chrono::nanoseconds t) { return std::chrono::duration<double, std::milli>(t).count(); }

// The processor time of this thread so far, in the program and the system.
std::chrono::nanoseconds cpuTime() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

void report(const TimedLayer& timed, const odbc::UnixOdbcLayer& layer, std::chrono::nanoseconds run,
            std::chrono::nanoseconds import, int lines) {
  const long preps = layer.preparations();
  std::fprintf(stderr, "\n%-16s %10s %12s %7s\n", "where", "calls", "ms", "share");
  for (const auto& [group, t] : timed.tallies())
    std::fprintf(stderr, "%-16s %10ld %12.1f %6.1f%%\n", group.c_str(), t.calls, ms(t.time),
                 100 * ms(t.time) / ms(run));
  std::fprintf(stderr, "%-16s %10s %12.1f %6.1f%%\n", "import (alone)", "", ms(import), 100 * ms(import) / ms(run));
  const auto rest = run - timed.total() - import;
  std::fprintf(stderr, "%-16s %10s %12.1f %6.1f%%\n", "program itself", "", ms(rest), 100 * ms(rest) / ms(run));
  std::fprintf(stderr, "%-16s %10s %12.1f  %.0f lines/s\n", "whole run", "", ms(run), lines / (ms(run) / 1000));
  std::fprintf(stderr, "statements declared %ld, prepared %ld\n", timed.declarations(), preps);
  // What reaches the server a line: each statement run (a fetch of the
  // first row or an execute: the rows come with it), each of the layer's
  // savepoints and rollbacks to one, each commit.
  const long runs = timed.group(TimedLayer::Fetch).calls + timed.group(TimedLayer::Execute).calls;
  std::fprintf(stderr, "a line: %.2f statement runs, %.2f savepoints, %.2f rollbacks to one, %.2f commits\n",
               double(runs) / lines, double(layer.savepoints()) / lines, double(layer.rollbacksToSavepoint()) / lines,
               double(timed.group(TimedLayer::Commit).calls) / lines);
  std::fprintf(stderr, "fetch and execute by statement:\n");
  for (const auto& [name, t] : timed.byStatement())
    std::fprintf(stderr, "  %-10s %10ld %12.1f %6.1f%%\n", name.c_str(), t.calls, ms(t.time),
                 100 * ms(t.time) / ms(run));
  std::fprintf(stderr, "\n");
}

// One run of the program on the database as it stands: its time, and its
// statement sequence in rec. The breakdown is printed when asked.
std::chrono::nanoseconds runOnce(const testing::TestDatabase& db, int lines, Recording& rec, bool print,
                                 std::string& error, std::chrono::nanoseconds& cpu) {
  const auto workdir = db.folder() / "work";
  ui::ScriptedScreen screen;
  RunContext ctx(screen, Config{}, workdir);
  ctx.config().set("db.user", db.user());
  ctx.config().set("db.password", db.password());
  odbc::UnixOdbcLayer layer;
  TimedLayer timed(layer);
  RecordingLayer recorder(timed);
  ctx.setDb(recorder);
  // The import on its own, to tell its share of the run.
  auto t0 = Clock::now();
  fromexcel(ctx, kRepairList);
  xuse(ctx);
  const auto import = Clock::now() - t0;
  db.activate();

  t0 = Clock::now();
  const auto c0 = cpuTime();
  aquelvo(ctx, StartupLibraries{}, repairLoop);
  cpu = cpuTime() - c0;
  const auto run = Clock::now() - t0;

  const auto boxes = screen.texts("box");
  char expect[32];
  std::snprintf(expect, sizeof expect, "Malos: %8d", lines);
  if (boxes.empty() || boxes.back() != expect) error = "the run did not count every line";
  if (print) {
    report(timed, layer, run, import, lines);
    testing::RawConnection check(db);
    for (const auto& r : check.query("SELECT SisCod, COUNT(*) FROM STKMOV GROUP BY SisCod ORDER BY SisCod"))
      std::fprintf(stderr, "movements %s: %s\n", r[0].c_str(), r[1].c_str());
    std::fprintf(stderr, "lots posted: %s of %s\n\n",
                 check.scalar("SELECT COUNT(*) FROM STKLOT WHERE StkLStat = 0").c_str(),
                 check.scalar("SELECT COUNT(*) FROM STKLOT").c_str());
  }
  layer.shutdown();
  rec = recorder.recording();
  return run;
}

// Runs and bare replays by turns, each on the database loaded afresh, so
// that a passing load on the machine weighs on both alike; the figures are
// the best of each.
void BM_RepairRun(benchmark::State& state, Engine engine, int lines, int rounds) {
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
    writeRepairList(db.folder() / "work" / "c" / "qox" / "malosdef.xls", lines);
    auto bestRun = std::chrono::nanoseconds::max(), bestReplay = std::chrono::nanoseconds::max();
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
      if (round > 0) reloadRepairData(db, schema, lines);
      Recording rec;
      std::string error;
      state.ResumeTiming();
      std::chrono::nanoseconds runCpu{0};
      const auto run = runOnce(db, lines, rec, round == rounds - 1, error, runCpu);
      state.PauseTiming();
      if (!error.empty()) {
        state.SkipWithError(error.c_str());
        break;
      }
      reloadRepairData(db, schema, lines);
      db.activate();
      const auto c0 = cpuTime();
      const ReplayResult bare = replayBare(rec, db.user(), db.password());
      const auto replayCpu = cpuTime() - c0;
      if (!bare.failure.empty()) {
        state.SkipWithError(("the replay failed: " + bare.failure).c_str());
        break;
      }
      if (bare.mismatches)
        std::fprintf(stderr, "the replay differs from the run in %ld calls; the first: %s\n", bare.mismatches,
                     bare.firstMismatch.c_str());
      std::fprintf(stderr,
                   "round %d: the run %.1f ms (%.0f lines/s, processor %.1f ms), the bare replay of its %ld calls "
                   "%.1f ms (processor %.1f ms): %.2f\n",
                   round + 1, ms(run), lines / (ms(run) / 1000), ms(runCpu), bare.calls, ms(bare.time), ms(replayCpu),
                   ms(run) / ms(bare.time));
      bestRun = std::min(bestRun, run);
      bestReplay = std::min(bestReplay, bare.time);
      ratios.push_back(ms(run) / ms(bare.time));
    }
    if (!ratios.empty()) {
      // A round's run and replay follow each other, so its ratio is the
      // one least moved by the machine's other work: the median of them.
      std::sort(ratios.begin(), ratios.end());
      const size_t n = ratios.size();
      const double median = n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
      state.counters["lines_per_s"] = benchmark::Counter(lines / (ms(bestRun) / 1000));
      state.counters["ratio_to_replay"] = median;
      std::fprintf(stderr,
                   "best of %d: the run %.0f lines/s, the bare replay %.0f lines/s; run / replay %.2f the median "
                   "of the rounds (%.2f to %.2f)\n\n",
                   rounds, lines / (ms(bestRun) / 1000), lines / (ms(bestReplay) / 1000), median, ratios.front(),
                   ratios.back());
    }
    state.ResumeTiming();
  }
}

}  // namespace
}  // namespace quelvo::bench

int main(int argc, char** argv) {
  using quelvo::testing::Engine;
  Engine engine = Engine::SQLite;
  int lines = 10000;
  int rounds = 3;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--engine=postgres") == 0)
      engine = Engine::PostgreSQL;
    else if (std::strcmp(argv[i], "--engine=sqlite") == 0)
      engine = Engine::SQLite;
    else if (std::strncmp(argv[i], "--lines=", 8) == 0)
      lines = std::atoi(argv[i] + 8);
    else if (std::strncmp(argv[i], "--rounds=", 9) == 0)
      rounds = std::max(1, std::atoi(argv[i] + 9));
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  // unixODBC keeps the driver it found for "qox" for the process: one engine a run.
  benchmark::RegisterBenchmark(engine == Engine::SQLite ? "RepairRun/SQLite" : "RepairRun/PostgreSQL",
                               quelvo::bench::BM_RepairRun, engine, lines, rounds)
      ->Iterations(1)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
