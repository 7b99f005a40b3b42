// A posting-style lookup called again and again on SQLite: each call finds
// its statement by name and only sets values; "preparations" must stay 1
// whatever the number of calls.
#include <benchmark/benchmark.h>

#include "repair/frame/frame.h"
#include "tests/support/test_db.h"

namespace quelvo {
namespace {

const StatementDef kLookup{"P80001",
                           "PBENCH",
                           0,
                           0,
                           "SELECT nro, imp FROM mov WHERE tipo = ? AND nro = ?",
                           {col::Long(7), col::Double(13, 4)},
                           {par::Text(7), par::Long(7)}};
const StatementDef kRange{"P80002",
                          "PBENCH",
                          0,
                          10,
                          "SELECT nro, imp FROM mov WHERE tipo = ? ORDER BY nro",
                          {col::Long(7), col::Double(13, 4)},
                          {par::Text(7)}};

struct Fixture {
  testing::TestDatabase db{testing::Engine::SQLite};
  std::unique_ptr<testing::TestRun> run;
  Fixture() {
    std::string sql =
        "CREATE TABLE mov (tipo CHAR(7) NOT NULL, nro INTEGER NOT NULL, imp DECIMAL(13,4), "
        "PRIMARY KEY (tipo, nro));";
    for (int i = 1; i <= 1000; ++i) sql += "INSERT INTO mov VALUES ('FC', " + std::to_string(i) + ", 1.5);";
    db.runScript(sql);
    run = std::make_unique<testing::TestRun>(db);
    run->connect();
  }
};

void BM_LookupByName(benchmark::State& state) {
  Fixture fx;
  Frame main(fx.run->ctx);
  long before = fx.run->layer.preparations();
  int nro = 0;
  for (auto _ : state) {
    Frame f(fx.run->ctx);
    Statement s(f, kLookup);
    s.set(1, "FC");
    s.set(2, nro++ % 1000 + 1);
    benchmark::DoNotOptimize(s.fetchFirst());
    s.markClosable();
  }
  state.counters["preparations"] = double(fx.run->layer.preparations() - before);
}
BENCHMARK(BM_LookupByName);

void BM_RangeScanInBlocks(benchmark::State& state) {
  Fixture fx;
  Frame main(fx.run->ctx);
  long before = fx.run->layer.preparations();
  for (auto _ : state) {
    Frame f(fx.run->ctx);
    Statement s(f, kRange);
    s.set(1, "FC");
    double sum = 0;
    for (int rc = s.fetchFirst(); rc == kDbOk; rc = s.fetchNext()) sum += s.num(2);
    benchmark::DoNotOptimize(sum);
    s.markClosable();
  }
  state.counters["preparations"] = double(fx.run->layer.preparations() - before);
}
BENCHMARK(BM_RangeScanInBlocks);

}  // namespace
}  // namespace quelvo

BENCHMARK_MAIN();
