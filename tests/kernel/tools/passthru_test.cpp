#include "kernel/tools/passthru.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "kernel/cursor/micursor.h"
#include "tests/support/test_db.h"

namespace fs = std::filesystem;
using namespace quelvo;
using quelvo::testing::Engine;
using quelvo::testing::RawConnection;
using quelvo::testing::TestDatabase;
using quelvo::testing::TestRun;

namespace {
class PassThroughTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override { QUELVO_SKIP_UNLESS_AVAILABLE(GetParam()); }
};

std::vector<std::string> column(RunContext& ctx, const char* field) {
  std::vector<std::string> out;
  for (xgoTop(ctx); !xeof(ctx); xskip(ctx)) out.push_back(plainText(xvalue(ctx, field), ctx.settings));
  return out;
}

const char* kVmes =
    "CREATE TABLE vmes (codigo INTEGER, nombre CHAR(10), monto NUMERIC(10,2), fecha DATE);"
    "INSERT INTO vmes VALUES (1, 'uno', 12.5, '2025-07-01');"
    "INSERT INTO vmes VALUES (2, 'dos', 3, '2025-07-02')";
}  // namespace

TEST_P(PassThroughTest, ModeIsPassThroughFromTheFirstConnectOn) {
  TestDatabase db(GetParam());
  TestRun run(db);
  EXPECT_TRUE(isdbf(run.ctx));
  EXPECT_GT(xconnect(run.ctx), 0);
  EXPECT_FALSE(isdbf(run.ctx));
  xdisconn(run.ctx);
  EXPECT_FALSE(isdbf(run.ctx));
  // Disconnected: statements fail instead of reaching a closed connection.
  EXPECT_LT(execSQL(run.ctx, "select 1"), 0);
}

TEST_P(PassThroughTest, QueryReplacesTheWorkCursorWithItsRows) {
  TestDatabase db(GetParam());
  db.runScript(kVmes);
  TestRun run(db);
  ASSERT_GT(xconnect(run.ctx), 0);
  ASSERT_GT(execSQL(run.ctx, "select * from vmes where codigo = 2"), 0);
  ASSERT_GT(execSQL(run.ctx, "select * from vmes order by codigo"), 0);
  EXPECT_EQ(column(run.ctx, "codigo"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(column(run.ctx, "monto"), (std::vector<std::string>{"12.5", "3"}));
  xgoTop(run.ctx);
  EXPECT_EQ(xvalue(run.ctx, "nombre").text().substr(0, 3), "uno");
  EXPECT_TRUE(xvalue(run.ctx, "fecha").isDate());
  EXPECT_EQ(xvalue(run.ctx, "fecha").date(), *Date::fromYmd(2025, 7, 1));
  // A failed statement keeps the work cursor it found.
  EXPECT_LT(execSQL(run.ctx, "select * from no_such_table"), 0);
  EXPECT_EQ(column(run.ctx, "codigo"), (std::vector<std::string>{"1", "2"}));
}

TEST_P(PassThroughTest, PreparedStatementRunsOnAnEmptyText) {
  TestDatabase db(GetParam());
  db.runScript(kVmes);
  TestRun run(db);
  ASSERT_GT(xconnect(run.ctx), 0);
  EXPECT_LT(execSQL(run.ctx, ""), 0);  // nothing prepared yet
  ASSERT_GT(prepareSQL(run.ctx, "select codigo from vmes where codigo > 1"), 0);
  ASSERT_GT(execSQL(run.ctx, ""), 0);
  EXPECT_EQ(column(run.ctx, "codigo"), (std::vector<std::string>{"2"}));
  RawConnection(db).exec("INSERT INTO vmes VALUES (3, 'tres', 1, '2025-07-03')");
  ASSERT_GT(execSQL(run.ctx, ""), 0);  // still prepared, run again
  EXPECT_EQ(column(run.ctx, "codigo"), (std::vector<std::string>{"2", "3"}));
}

TEST_P(PassThroughTest, WorkIsSeenByOthersOnlyAfterTheCommit) {
  TestDatabase db(GetParam());
  db.runScript(kVmes);
  TestRun run(db);
  ASSERT_GT(xconnect(run.ctx), 0);
  RawConnection other(db);
  beginWork(run.ctx);
  ASSERT_GT(execSQL(run.ctx, "insert into vmes values (9, 'nueve', 1, '2025-07-09')"), 0);
  EXPECT_EQ(other.scalar("SELECT COUNT(*) FROM vmes"), "2");
  commitWork(run.ctx);
  EXPECT_EQ(other.scalar("SELECT COUNT(*) FROM vmes"), "3");
}

TEST_P(PassThroughTest, BeginWorkSetsTheIsolationByItsFlag) {
  // The test data source on PostgreSQL rolls back each failed statement
  // alone, so the driver runs every statement of a transaction in a
  // savepoint, where the server refuses to change the isolation level.
  if (GetParam() == Engine::PostgreSQL) GTEST_SKIP() << "isolation cannot change under per-statement savepoints";
  TestDatabase db(GetParam());
  TestRun run(db);
  ASSERT_GT(xconnect(run.ctx), 0);
  const bool sqlite = GetParam() == Engine::SQLite;
  const char* ask = sqlite ? "PRAGMA read_uncommitted" : "SHOW transaction_isolation";
  const char* field = sqlite ? "read_uncommitted" : "transaction_isolation";
  struct Case {
    Value flag;
    std::string sqlite, postgres;
  };
  for (const Case& c : {Case{Value(), "1", "read uncommitted"}, Case{Value("x"), "0", "read committed"},
                        Case{Value(""), "1", "read uncommitted"}, Case{Value(true), "0", "read committed"}}) {
    beginWork(run.ctx, c.flag);
    ASSERT_GT(execSQL(run.ctx, ask), 0);
    xgoTop(run.ctx);
    EXPECT_EQ(plainText(xvalue(run.ctx, field), run.ctx.settings), sqlite ? c.sqlite : c.postgres)
        << plainText(c.flag, run.ctx.settings);
    commitWork(run.ctx);
  }
}

TEST_P(PassThroughTest, ZapVmesOnTheDatabase) {
  TestDatabase db(GetParam());
  db.runScript(kVmes);
  TestRun run(db);
  ASSERT_GT(xconnect(run.ctx), 0);
  xzapvmes(run.ctx);
  EXPECT_EQ(RawConnection(db).scalar("SELECT COUNT(*) FROM vmes"), "0");
}

INSTANTIATE_TEST_SUITE_P(Engines, PassThroughTest, QUELVO_ENGINES, quelvo::testing::engineParamName);

TEST(PassThroughConnect, AFailedConnectShowsTheDriverOnTheSecondTry) {
  // A data source list without "qox".
  const fs::path dir = fs::temp_directory_path() / ("ktools-noqox-" + quelvo::testing::uniqueName());
  fs::create_directories(dir);
  std::ofstream(dir / "odbc.ini") << "";
  std::ofstream(dir / "odbcinst.ini") << "";
  setenv("ODBCINI", (dir / "odbc.ini").c_str(), 1);
  setenv("ODBCSYSINI", dir.c_str(), 1);
  ui::ScriptedScreen screen;
  RunContext ctx(screen, Config(), dir);
  EXPECT_LT(xconnect(ctx), 0);
  EXPECT_FALSE(isdbf(ctx));
  EXPECT_FALSE(screen.texts("box").empty()) << "the second try shows the driver's message";
  const size_t shown = screen.texts("box").size();
  xdisconn(ctx);
  EXPECT_FALSE(isdbf(ctx));
  // The display was turned off again: a failing statement shows nothing.
  EXPECT_LT(execSQL(ctx, "select 1"), 0);
  EXPECT_EQ(screen.texts("box").size(), shown);
  fs::remove_all(dir);
}

TEST(ZapVmesLocal, EmptiesTheTableFileAndLeavesTheAreaEmpty) {
  const fs::path dir = fs::temp_directory_path() / ("ktools-vmes-" + quelvo::testing::uniqueName());
  fs::create_directories(dir);
  ui::ScriptedScreen screen;
  RunContext ctx(screen, Config(), dir);
  auto& e = tableEngine(ctx);
  const std::vector<tables::Field> fields = {{"CODIGO", 'N', 5, 0}, {"NOMBRE", 'C', 10, 0}};
  e.create(1, "armado", fields);
  for (int i = 1; i <= 3; ++i) {
    e.append(1);
    e.replace(1, "CODIGO", static_cast<double>(i));
  }
  e.writeFile(1, dir / "vmes.dbf");
  e.close(1);
  e.create(2, "otra", fields);  // the caller's table in the current area
  e.select(2);
  xzapvmes(ctx);
  EXPECT_EQ(e.current(), 2);
  EXPECT_EQ(e.aliasOf(2), "");
  e.openFile(3, "vmes", dir / "vmes.dbf", false);
  EXPECT_EQ(e.recordCount(3), 0);
  EXPECT_EQ(e.fields(3), fields);
  e.close(3);
  // No table file: the engine's error reaches the caller.
  fs::remove(dir / "vmes.dbf");
  EXPECT_THROW(xzapvmes(ctx), RuntimeError);
  fs::remove_all(dir);
}

TEST(SelItem, PlaceholderByWidthAndAnswer) {
  ui::ScriptedScreen screen;
  RunContext ctx(screen, Config(), fs::temp_directory_path());
  struct Case {
    Value code;
    int width;
    int key;
    std::string want;
  } cases[] = {
      {Value(12), 6, 's', "[12  ]"},    {Value(12), 6, 'S', "[12  ]"}, {Value(12), 6, 'B', "(12  )"},
      {Value(12), 3, 's', "[12]"},      {Value(12), 3, 'b', "(12)"},   {Value("AB"), 4, 'S', "[AB]"},
      {Value(123456), 5, 'S', "[123]"},  // the code is cut to the width less 2
      {Value("7"), 2, 'x', "(7)"},
  };
  for (const auto& c : cases) EXPECT_EQ(selitemPlaceholder(ctx, c.code, Value(c.width), c.key), c.want) << c.want;
}
