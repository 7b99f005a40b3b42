#pragma once
// Databases for tests, through the real ODBC drivers.
//
//   TEST_P(MyTest, Posts) {                // INSTANTIATE with QUELVO_ENGINES
//     TestDatabase db(GetParam());         // skips the test when PostgreSQL is not configured
//     db.runScript("CREATE TABLE t (a CHAR(7) PRIMARY KEY, n INTEGER, d DATE);"
//                  "INSERT INTO t VALUES ('ABC', 1, '2025-07-01')");
//     TestRun run(db);                     // RunContext + ScriptedScreen + UnixOdbcLayer
//     run.connect();                       // connectOnce, as start-up does
//     ... code under test with run.ctx ...
//     RawConnection check(db);             // a second connection of its own
//     EXPECT_EQ(check.scalar("SELECT n FROM t"), "1");
//   }
//
// TestDatabase makes a fresh database for one test: a SQLite file in a temp
// folder of its own, or a fresh schema in the PostgreSQL database named by
// QUELVO_TEST_PG_HOST/PORT/USER/PASSWORD/DB (scripts/test.sh sets them and
// starts the server). It writes an odbc.ini with the data source "qox" into
// that folder and points ODBCINI and ODBCSYSINI at it for the process. The
// PostgreSQL login is not in the odbc.ini: TestRun hands it to the program as
// the settings db.user/db.password, as a real set-up would.
//
// Engine notes for setup scripts (plain SQL, statements split at ';'):
// - SQLite: CHAR(n) columns get COLLATE RTRIM, so that trailing blanks do
//   not count in comparisons (as with CHAR on Informix and PostgreSQL); dates
//   are stored as 'YYYY-MM-DD' text.
// - PostgreSQL: unquoted names fold to lower case; each database gets its
//   own schema on the search path, dropped at the end of the test.
// - One engine per process: unixODBC keeps the driver it found for "qox"
//   for the life of the process, so a TestDatabase of the other engine
//   throws. ctest runs every test in a process of its own; by hand, filter
//   with --gtest_filter=*SQLite or *PostgreSQL.
// - The data source "qox" on SQLite is the one the project writes:
//   Timeout=1, so that a write meeting another connection's lock fails at
//   once; FKSupport=1, so that references are enforced as on a server;
//   NoCreat=1, so that a missing database is not made anew; the write-ahead
//   journal (JournalMode=WAL) with a full sync at each commit
//   (SyncPragma=FULL). useRollbackJournal() switches to SQLite's rollback
//   journal instead, under which readers hold up a commit. On PostgreSQL
//   the data source has Protocol=7.4-0: the driver leaves a failed
//   statement to the statement layer, whose own savepoints roll it back
//   alone where the program goes on after it.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/odbc/unixodbc_layer.h"
#include "platform/runtime/run_context.h"
#include "platform/ui/scripted_screen.h"

namespace quelvo::testing {

enum class Engine { SQLite, PostgreSQL };

// Both engines, for INSTANTIATE_TEST_SUITE_P(..., QUELVO_ENGINES, engineParamName).
#define QUELVO_ENGINES ::testing::Values(::quelvo::testing::Engine::SQLite, ::quelvo::testing::Engine::PostgreSQL)
std::string engineParamName(const ::testing::TestParamInfo<Engine>& info);
const char* engineName(Engine e);

// True when the QUELVO_TEST_PG_* variables are set.
bool postgresConfigured();

// Skips the running test when the engine cannot run here (PostgreSQL without
// its variables). Call at the top of a test, before a TestDatabase is made.
#define QUELVO_SKIP_UNLESS_AVAILABLE(engine)                                                           \
  do {                                                                                                 \
    if ((engine) == ::quelvo::testing::Engine::PostgreSQL && !::quelvo::testing::postgresConfigured()) \
      GTEST_SKIP() << "QUELVO_TEST_PG_* not set: PostgreSQL tests skipped";                            \
  } while (0)

class TestDatabase {
 public:
  // A fresh, empty database and its odbc.ini. Throws when it cannot be made.
  explicit TestDatabase(Engine engine);
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  Engine engine() const { return engine_; }
  // The test's own temp folder (holds odbc.ini; usable as working folder).
  const std::filesystem::path& folder() const { return folder_; }
  const std::filesystem::path& odbcIni() const { return ini_; }
  // The login of the data source (empty for SQLite).
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }
  // The SQLite file, or the PostgreSQL schema (one name per process).
  const std::string& where() const { return where_; }

  // Runs each ';'-separated statement on a connection of its own and
  // commits; throws std::runtime_error with the driver's message on failure.
  void runScript(std::string_view sql) const;
  void runScriptFile(const std::filesystem::path& file) const;

  // Points ODBCINI/ODBCSYSINI at this database's odbc.ini again (another
  // TestDatabase made later in the process moves them).
  void activate() const;

  // SQLite only (nothing on PostgreSQL): the data source keeps SQLite's
  // rollback journal (JournalMode=DELETE) instead of the write-ahead one.
  // Call before the process first connects through the data source: the
  // driver manager keeps what it read of it for the life of the process.
  void useRollbackJournal();

 private:
  Engine engine_;
  std::filesystem::path folder_;
  std::filesystem::path ini_;
  std::string user_, password_, where_;
};

// A plain ODBC connection on the data source "qox", apart from the program's
// statement layer: for checking rows and for holding locks from a second
// connection. Not thread-safe; one thread uses one connection.
class RawConnection {
 public:
  explicit RawConnection(const TestDatabase& db, bool autocommit = true);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // Runs one statement; throws std::runtime_error with SQLSTATE and message.
  void exec(std::string_view sql);
  // Runs one statement; returns false and the SQLSTATE when it failed.
  bool tryExec(std::string_view sql, std::string* sqlstate = nullptr);
  // Every row of a select, each value as text ("" for NULL).
  std::vector<std::vector<std::string>> query(std::string_view sql);
  // The first value of the first row; "" when there is none.
  std::string scalar(std::string_view sql);
  void commit();
  void rollback();

 private:
  void* env_ = nullptr;
  void* dbc_ = nullptr;
  Engine engine_;
};

// A run of the program on a test database: the screen records what is
// shown, the settings carry the database login, the statement layer is real.
struct TestRun {
  explicit TestRun(const TestDatabase& db, std::filesystem::path workdir = {});
  ~TestRun();

  // connectOnce, as start-up does it; the handle ends in ctx.dbs.hconn_default.
  void connect();

  ui::ScriptedScreen screen;
  odbc::UnixOdbcLayer layer;
  RunContext ctx;
};

// A unique name for this process and test ("<pid>_<test>_<n>"), usable in
// file and schema names.
std::string uniqueName();

}  // namespace quelvo::testing
