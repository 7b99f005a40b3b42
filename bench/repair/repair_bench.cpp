// The whole repair run (start-up, connection, import, look-ups, posting,
// commits, count) over a generated database, on one engine per process:
//   bench_repair [--engine=sqlite|postgres] [--lines=N] [--rounds=N] [benchmark flags]
// PostgreSQL takes the QUELVO_TEST_PG_* variables, as the tests do.
//
// One run with the timing and recording layers inside, untimed, prints the
// time of every group of statement-layer calls and records the run's
// statement sequence. The timed runs are the program bare, as in use; each
// takes turns (three rounds unless --rounds says otherwise) with a bare
// replay of the recorded sequence through the same driver (plain ODBC
// calls, each statement prepared once, each parameter bound once), each on
// the database loaded afresh.
//
// The floor is the engine's: the round trips and syncs a line of the bare
// run (counted by engine_counter.h) at their measured cost (engine_floor.h).
// Printed: lines_per_s of the best bare run, ratio_to_floor and
// ratio_to_replay (medians of the rounds), round_trips_a_line,
// compiles_a_line (SQLite's, asked for by the driver), and the lines a second
// projected at a 0.5 ms network round trip.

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
#include "bench/repair/engine_counter.h"
#include "bench/repair/engine_floor.h"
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

// What one run gives: its time and processor time, what it asked of the
// engine, and, in the instrumented run, its statement sequence and the
// breakdown's counts.
struct RunResult {
  std::chrono::nanoseconds time{0}, cpu{0};
  EngineCounts counts;
  long statementRuns = 0;  // instrumented only: fetches of a first row and executes
  long commits = 0;        // instrumented only
  std::string error;
};

// One run of the program on the database as it stands. Bare (rec null), the
// program talks to the real layer alone, as it does in use; instrumented,
// the timing and recording layers sit between, the breakdown is printed and
// the statement sequence kept in rec.
RunResult runOnce(const testing::TestDatabase& db, int lines, Recording* rec) {
  RunResult r;
  const auto workdir = db.folder() / "work";
  ui::ScriptedScreen screen;
  RunContext ctx(screen, Config{}, workdir);
  ctx.config().set("db.user", db.user());
  ctx.config().set("db.password", db.password());
  odbc::UnixOdbcLayer layer;
  TimedLayer timed(layer);
  RecordingLayer recorder(timed);
  if (rec)
    ctx.setDb(recorder);
  else
    ctx.setDb(layer);
  // The import on its own, to tell its share of the run.
  auto t0 = Clock::now();
  fromexcel(ctx, kRepairList);
  xuse(ctx);
  const auto import = Clock::now() - t0;
  db.activate();

  const EngineCounts n0 = engineCounts();
  t0 = Clock::now();
  const auto c0 = cpuTime();
  aquelvo(ctx, StartupLibraries{}, repairLoop);
  r.cpu = cpuTime() - c0;
  r.time = Clock::now() - t0;
  r.counts = engineCounts() - n0;

  const auto boxes = screen.texts("box");
  char expect[32];
  std::snprintf(expect, sizeof expect, "Malos: %8d", lines);
  if (boxes.empty() || boxes.back() != expect) r.error = "the run did not count every line";
  if (rec) {
    report(timed, layer, r.time, import, lines);
    r.statementRuns = timed.group(TimedLayer::Fetch).calls + timed.group(TimedLayer::Execute).calls;
    r.commits = timed.group(TimedLayer::Commit).calls;
    testing::RawConnection check(db);
    for (const auto& row : check.query("SELECT SisCod, COUNT(*) FROM STKMOV GROUP BY SisCod ORDER BY SisCod"))
      std::fprintf(stderr, "movements %s: %s\n", row[0].c_str(), row[1].c_str());
    std::fprintf(stderr, "lots posted: %s of %s\n\n",
                 check.scalar("SELECT COUNT(*) FROM STKLOT WHERE StkLStat = 0").c_str(),
                 check.scalar("SELECT COUNT(*) FROM STKLOT").c_str());
  }
  layer.shutdown();
  if (rec) *rec = recorder.recording();
  return r;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// First one instrumented run, untimed, for the breakdown and the statement
// sequence; then bare runs and bare replays by turns, each on the database
// loaded afresh, so that a passing load on the machine weighs on both alike.
// The floor is the engine's: round trips and syncs a line at their measured
// cost.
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

    std::fprintf(stderr, "the instrumented run (untimed: timing and recording layers inside):\n");
    Recording rec;
    const RunResult inst = runOnce(db, lines, &rec);
    if (!inst.error.empty()) {
      state.SkipWithError(inst.error.c_str());
      break;
    }
    db.activate();
    const EngineFloor floor = measureFloor(db.user(), db.password(), db.folder());
    if (!floor.failure.empty()) {
      state.SkipWithError(floor.failure.c_str());
      break;
    }

    auto bestRun = std::chrono::nanoseconds::max(), bestReplay = std::chrono::nanoseconds::max();
    std::vector<double> ratios, floorRatios;
    EngineCounts counts;
    double floorLine = 0, roundTripsLine = 0, syncsLine = 0;
    for (int round = 0; round < rounds; ++round) {
      reloadRepairData(db, schema, lines);
      state.ResumeTiming();
      const RunResult run = runOnce(db, lines, nullptr);
      state.PauseTiming();
      if (!run.error.empty()) {
        state.SkipWithError(run.error.c_str());
        break;
      }
      counts = run.counts;
      // What must reach the engine a line. PostgreSQL: the round trips on
      // the wire, and a sync at each commit, done by the server. SQLite, in
      // the process: each statement run is a call into the engine, and the
      // syncs are the run's own.
      roundTripsLine = engine == Engine::PostgreSQL ? double(counts.roundTrips) / lines
                                                    : double(inst.statementRuns) / lines;
      syncsLine = engine == Engine::PostgreSQL ? double(inst.commits) / lines : double(counts.syncs) / lines;
      floorLine = roundTripsLine * ms(floor.roundTrip) + syncsLine * ms(floor.sync);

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
                   "round %d: the bare run %.1f ms (%.0f lines/s, processor %.1f ms), the bare replay of its %ld "
                   "calls %.1f ms (processor %.1f ms): %.2f; run / floor %.2f\n",
                   round + 1, ms(run.time), lines / (ms(run.time) / 1000), ms(run.cpu), bare.calls, ms(bare.time),
                   ms(replayCpu), ms(run.time) / ms(bare.time), ms(run.time) / lines / floorLine);
      bestRun = std::min(bestRun, run.time);
      bestReplay = std::min(bestReplay, bare.time);
      ratios.push_back(ms(run.time) / ms(bare.time));
      floorRatios.push_back(ms(run.time) / lines / floorLine);
    }
    if (!ratios.empty()) {
      // A round's run and replay follow each other, so its ratio is the
      // one least moved by the machine's other work: the median of them.
      const double med = median(ratios), floorMed = median(floorRatios);
      const double lineMs = ms(bestRun) / lines;
      // Over a network the run waits the added delay at each round trip
      // to the server; SQLite, in the process, has none.
      const double networkTrips = engine == Engine::PostgreSQL ? roundTripsLine : 0;
      const double projected = 1000 / (lineMs + networkTrips * 0.5);
      state.counters["lines_per_s"] = benchmark::Counter(lines / (ms(bestRun) / 1000));
      state.counters["ratio_to_replay"] = med;
      state.counters["ratio_to_floor"] = floorMed;
      state.counters["round_trips_a_line"] = roundTripsLine;
      state.counters["compiles_a_line"] = double(counts.driverCompiles) / lines;
      state.counters["lines_per_s_at_0.5ms"] = projected;
      std::fprintf(stderr, "the engine: a round trip %.1f us, a sync %.1f us\n",
                   std::chrono::duration<double, std::micro>(floor.roundTrip).count(),
                   std::chrono::duration<double, std::micro>(floor.sync).count());
      std::fprintf(stderr,
                   "a line (bare run): %.2f round trips%s, %.2f syncs%s, %.2f compiles by the driver (%.2f by "
                   "anyone), %ld round trips on the wire\n",
                   roundTripsLine, engine == Engine::PostgreSQL ? " on the wire" : " (statement runs)", syncsLine,
                   engine == Engine::PostgreSQL ? " (commits)" : "", double(counts.driverCompiles) / lines,
                   double(counts.compiles) / lines, counts.roundTrips);
      std::fprintf(stderr, "floor a line %.3f ms, the best run %.3f ms a line: run / floor %.2f the median\n",
                   floorLine, lineMs, floorMed);
      std::fprintf(stderr,
                   "best of %d: the bare run %.0f lines/s, the bare replay %.0f lines/s; run / replay %.2f the "
                   "median of the rounds (%.2f to %.2f); at a 0.5 ms network round trip %.0f lines/s\n\n",
                   rounds, lines / (ms(bestRun) / 1000), lines / (ms(bestReplay) / 1000), med,
                   *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()),
                   projected);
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
