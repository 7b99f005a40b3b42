// The statement layer on the real drivers, without the frame above it.
#include "platform/odbc/unixodbc_layer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/odbc/text_width.h"
#include "tests/support/test_db.h"

namespace quelvo::odbc {
namespace {
using quelvo::testing::Engine;
using quelvo::testing::RawConnection;
using quelvo::testing::TestDatabase;
using quelvo::testing::TestRun;

class Layer : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    QUELVO_SKIP_UNLESS_AVAILABLE(GetParam());
    db = std::make_unique<TestDatabase>(GetParam());
    db->runScript(
        "CREATE TABLE t (tipo CHAR(7) NOT NULL, nro INTEGER NOT NULL, fecha DATE, imp DECIMAL(13,4), "
        "PRIMARY KEY (tipo, nro))");
    run = std::make_unique<TestRun>(*db);
    run->connect();
    h = run->ctx.dbs.hconn_default;
    ASSERT_GE(h, 0);
  }
  UnixOdbcLayer& L() { return run->layer; }
  // PostgreSQL: the server process of the layer's connection.
  std::string backendPid() {
    int s = declare("PPID", "SELECT pg_backend_pid()", {{LibType::Long}}, {});
    EXPECT_EQ(L().fetchFirst(s), 0);
    DbValue v;
    int ind = 0;
    L().readColumn(s, 1, v, ind);
    L().markClosable(s);
    return std::to_string(std::get<int32_t>(v));
  }

  int declare(const char* name, const char* sql, std::vector<ColumnBinding> cols, std::vector<ParamBinding> pars,
              int fetchSize = 0) {
    int s = -1;
    EXPECT_EQ(L().declareStatement(h, "PTEST", name, "", 1, s), 0);
    L().setSql(s, sql);
    if (fetchSize) L().setFetchSize(s, fetchSize);
    for (size_t i = 0; i < cols.size(); ++i) L().bindColumn(s, int(i + 1), cols[i]);
    for (size_t i = 0; i < pars.size(); ++i) L().bindParameter(s, int(i + 1), pars[i]);
    return s;
  }
  int insertRow(const std::string& tipo, int nro, const std::string& fecha = "2025-07-01") {
    int s;
    if (!L().findStatement(h, "PINS", s))
      s = declare("PINS", "INSERT INTO t (tipo, nro, fecha, imp) VALUES (?, ?, ?, ?)", {},
                  {{LibType::Text, SqlType::Char, 0, 0, 7},
                   {LibType::Long, SqlType::Numeric, 7},
                   {LibType::Date, SqlType::Date},
                   {LibType::Double, SqlType::Numeric, 13, 4}});
    L().setParameter(s, 1, tipo, 0);
    L().setParameter(s, 2, int32_t(nro), 0);
    L().setParameter(s, 3, fecha, 0);
    L().setParameter(s, 4, 12.5, 0);
    return L().execute(s);
  }

  std::unique_ptr<TestDatabase> db;
  std::unique_ptr<TestRun> run;
  int16_t h = -1;
};

TEST_P(Layer, DeclaresOnceAndFindsByNameOnTheConnection) {
  long before = L().preparations();
  int s =
      declare("P1", "SELECT nro FROM t WHERE tipo = ?", {{LibType::Long}}, {{LibType::Text, SqlType::Char, 0, 0, 7}});
  for (int i = 0; i < 50; ++i) {
    int found = -1;
    ASSERT_TRUE(L().findStatement(h, "P1", found));
    EXPECT_EQ(found, s);
    L().setParameter(found, 1, std::string("X"), 0);
    EXPECT_EQ(L().fetchFirst(found), 100);
    EXPECT_EQ(L().firstError(h).native, 100);
    EXPECT_EQ(L().markClosable(found), 0);
  }
  EXPECT_EQ(L().preparations() - before, 1);
  int other;
  EXPECT_FALSE(L().findStatement(h, "P2", other));
  EXPECT_FALSE(L().findStatement(h + 1, "P1", other));
}

TEST_P(Layer, StatementsBelongToTheirConnection) {
  int s = declare("P1", "SELECT nro FROM t", {{LibType::Long}}, {});
  int16_t second = -1;
  ASSERT_EQ(L().connect("Default", second), 0);
  ASSERT_GE(second, 0);
  EXPECT_NE(second, h);
  int found = -1;
  EXPECT_FALSE(L().findStatement(second, "P1", found));
  ASSERT_TRUE(L().findStatement(h, "P1", found));
  EXPECT_EQ(found, s);
  EXPECT_EQ(L().fetchFirst(s), 100);
  EXPECT_EQ(L().connectionsMade(), 2);
}

TEST_P(Layer, TextIsPaddedToItsWidthAndDatesCrossAsText) {
  ASSERT_EQ(insertRow("AB", 1, "0001-01-01"), 0);
  ASSERT_EQ(insertRow("CD", 2, "2025-07-01"), 0);
  ASSERT_EQ(L().commit(h), 0);
  RawConnection raw(*db);
  EXPECT_EQ(raw.scalar("SELECT tipo FROM t WHERE nro = 1"), "AB     ");
  int s = declare("P2", "SELECT tipo, fecha, imp FROM t WHERE tipo = ? ORDER BY nro",
                  {{LibType::Text, 7}, {LibType::Date}, {LibType::Double}}, {{LibType::Text, SqlType::Char, 0, 0, 7}});
  L().setParameter(s, 1, std::string("AB"), 0);
  ASSERT_EQ(L().fetchFirst(s), 0);
  DbValue v;
  int ind;
  L().readColumn(s, 2, v, ind);
  EXPECT_EQ(std::get<std::string>(v).substr(0, 10), "0001-01-01");
  L().readColumn(s, 3, v, ind);
  EXPECT_DOUBLE_EQ(std::get<double>(v), 12.5);
  L().setParameter(s, 1, std::string("CD     "), 0);
  ASSERT_EQ(L().fetchFirst(s), 0);
  L().readColumn(s, 2, v, ind);
  EXPECT_EQ(std::get<std::string>(v).substr(0, 10), "2025-07-01");
}

TEST_P(Layer, SpanishTextGoesInAndComesBackUnchanged) {
  ASSERT_EQ(insertRow("ÑANDÚ", 1), 0);
  ASSERT_EQ(L().commit(h), 0);
  int s = declare("P7", "SELECT tipo FROM t WHERE tipo = ?", {{LibType::Text, 7}},
                  {{LibType::Text, SqlType::Char, 0, 0, 7}});
  L().setParameter(s, 1, std::string("ÑANDÚ"), 0);
  ASSERT_EQ(L().fetchFirst(s), 0);
  DbValue v;
  int ind;
  L().readColumn(s, 1, v, ind);
  std::string t = std::get<std::string>(v);
  EXPECT_EQ(t.substr(0, t.find_last_not_of(' ') + 1), "ÑANDÚ");
  // Seven characters fill the width, though they take more bytes.
  ASSERT_EQ(insertRow("ÑANDÚES", 2), 0);
  ASSERT_EQ(insertRow("ÑANDÚESX", 3), 0);
  ASSERT_EQ(L().commit(h), 0);
  quelvo::testing::RawConnection raw(*db);
  auto rows = raw.query("SELECT tipo FROM t WHERE nro > 1 ORDER BY nro");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "ÑANDÚES");
  EXPECT_EQ(rows[1][0], "ÑANDÚES");
}

TEST(TextWidth, CountsCharactersNotBytes) {
  EXPECT_EQ(fitToWidth("AB", 4), "AB  ");
  EXPECT_EQ(fitToWidth("ABCDEF", 4), "ABCD");
  EXPECT_EQ(fitToWidth("ÑÚ", 3), "ÑÚ ");
  EXPECT_EQ(fitToWidth("ñandú€x", 6), "ñandú€");
  EXPECT_EQ(fitToWidth("x", 0), "x");
}

// The Informix forms the program writes, run on the engine itself.
TEST_P(Layer, InformixFormsRunOnTheEngine) {
  db->runScript("CREATE TABLE sub (tipo CHAR(7) NOT NULL, nombre CHAR(10), PRIMARY KEY (tipo))");
  RawConnection raw(*db);
  raw.exec("INSERT INTO sub VALUES ('A', 'con sub')");
  int ins = declare("P10", "INSERT INTO t (tipo, nro, fecha, imp) VALUES (?, ?, DATETIME( 0001-01-01) YEAR TO DAY, 0)",
                    {}, {{LibType::Text, SqlType::Char, 0, 0, 7}, {LibType::Long, SqlType::Numeric, 7}});
  for (auto [tipo, nro] : {std::pair{"A", 1}, {"A", 2}, {"B", 3}}) {
    L().setParameter(ins, 1, std::string(tipo), 0);
    L().setParameter(ins, 2, int32_t(nro), 0);
    ASSERT_EQ(L().execute(ins), 0) << L().firstError(h).message;
  }
  ASSERT_EQ(L().commit(h), 0);
  auto text = [&](int s, int pos) {
    DbValue v;
    int ind;
    L().readColumn(s, pos, v, ind);
    return ind < 0 ? std::string("<null>") : std::get<std::string>(v);
  };
  int first =
      declare("P11", "SELECT FIRST 1 tipo, fecha FROM t ORDER BY nro DESC", {{LibType::Text, 7}, {LibType::Date}}, {});
  ASSERT_EQ(L().fetchFirst(first), 0) << L().firstError(h).message;
  EXPECT_EQ(text(first, 1).substr(0, 1), "B");
  EXPECT_EQ(text(first, 2).substr(0, 10), "0001-01-01");
  EXPECT_EQ(L().fetchNext(first), 100);
  int outer =
      declare("P12", "SELECT t.nro, sub.nombre FROM t, OUTER sub WHERE t.tipo = sub.tipo AND t.nro > ? ORDER BY t.nro",
              {{LibType::Long}, {LibType::Text, 10}}, {{LibType::Long, SqlType::Numeric, 7}});
  L().setParameter(outer, 1, int32_t(1), 0);
  ASSERT_EQ(L().fetchFirst(outer), 0) << L().firstError(h).message;
  EXPECT_EQ(text(outer, 2).substr(0, 7), "con sub");
  ASSERT_EQ(L().fetchNext(outer), 0);
  EXPECT_EQ(text(outer, 2), "<null>");  // B has no sub row and is kept
  EXPECT_EQ(L().fetchNext(outer), 100);
  int lock = declare("P13", "SELECT nro, imp FROM t WHERE nro = ? FOR UPDATE OF imp",
                     {{LibType::Long}, {LibType::Double}}, {{LibType::Long, SqlType::Numeric, 7}});
  L().setParameter(lock, 1, int32_t(2), 0);
  ASSERT_EQ(L().fetchFirst(lock), 0) << L().firstError(h).message;
  L().markClosable(lock);
  if (GetParam() == Engine::PostgreSQL) {
    // The row stays locked until the commit.
    RawConnection other(*db, false);
    std::string state;
    other.exec("SET lock_timeout = '1ms'");
    EXPECT_FALSE(other.tryExec("UPDATE t SET imp = 1 WHERE nro = 2", &state));
    EXPECT_EQ(state, "55P03");
    other.rollback();
  }
  ASSERT_EQ(L().commit(h), 0);
}

TEST_P(Layer, ScanFetchesEveryRowThroughBlocksOfTheFetchSize) {
  for (int i = 1; i <= 23; ++i) ASSERT_EQ(insertRow("S", i), 0);
  int s = declare("P3", "SELECT nro FROM t WHERE tipo = ? ORDER BY nro DESC", {{LibType::Long}},
                  {{LibType::Text, SqlType::Char, 0, 0, 7}}, 10);
  L().setParameter(s, 1, std::string("S"), 0);
  std::vector<int> seen;
  for (int rc = L().fetchFirst(s); rc == 0; rc = L().fetchNext(s)) {
    DbValue v;
    int ind;
    L().readColumn(s, 1, v, ind);
    seen.push_back(std::get<int32_t>(v));
  }
  ASSERT_EQ(seen.size(), 23u);
  EXPECT_EQ(seen.front(), 23);
  EXPECT_EQ(seen.back(), 1);
  EXPECT_EQ(L().fetchNext(s), 100);
}

TEST_P(Layer, FailedStatementLeavesTheTransactionIntact) {
  ASSERT_EQ(insertRow("D", 1), 0);
  EXPECT_NE(insertRow("D", 1), 0);
  EXPECT_EQ(L().firstError(h).native, -239);
  ASSERT_EQ(insertRow("D", 2), 0);
  ASSERT_EQ(L().commit(h), 0);
  RawConnection raw(*db);
  EXPECT_EQ(raw.scalar("SELECT COUNT(*) FROM t WHERE tipo = 'D'"), "2");
}

TEST_P(Layer, NothingIsCommittedWithoutACommit) {
  ASSERT_EQ(insertRow("U", 1), 0);
  L().shutdown();
  RawConnection raw(*db);
  EXPECT_EQ(raw.scalar("SELECT COUNT(*) FROM t"), "0");
}

// SQLite refuses a write that meets another connection's lock at once, as
// a lock; PostgreSQL waits for the row in its lock manager. Either way the
// statement passes once the lock is released.
TEST_P(Layer, ALockedRowIsReportedAsALockOrWaitedForAndPassesOnceReleased) {
  ASSERT_EQ(insertRow("L", 1), 0);
  ASSERT_EQ(L().commit(h), 0);
  RawConnection other(*db, false);
  other.exec("UPDATE t SET imp = 1 WHERE tipo = 'L'");
  int s = declare("P4", "UPDATE t SET imp = ? WHERE tipo = ?", {},
                  {{LibType::Double, SqlType::Numeric, 13, 4}, {LibType::Text, SqlType::Char, 0, 0, 7}});
  L().setParameter(s, 1, 2.0, 0);
  L().setParameter(s, 2, std::string("L"), 0);
  if (GetParam() == Engine::SQLite) {
    EXPECT_EQ(L().execute(s), -1);
    EXPECT_EQ(L().firstError(h).native, -244);
    other.commit();
    EXPECT_EQ(L().execute(s), 0);
  } else {
    const std::string pid = backendPid();
    std::thread update([&] { EXPECT_EQ(L().execute(s), 0); });
    RawConnection watch(*db);
    const std::string waiting =
        "SELECT COUNT(*) FROM pg_stat_activity WHERE pid = " + pid + " AND wait_event_type = 'Lock'";
    for (int i = 0; i < 500 && watch.scalar(waiting) != "1"; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(watch.scalar(waiting), "1");
    other.commit();
    update.join();
  }
  ASSERT_EQ(L().commit(h), 0);
  EXPECT_EQ(other.scalar("SELECT imp FROM t WHERE tipo = 'L'").substr(0, 1), "2");
}

// PostgreSQL: two connections that each hold a row the other wants. The
// server's deadlock detector refuses the statement of the one that waited
// first, under Informix's number for a deadlock and a text that says so.
TEST_P(Layer, ADeadlockIsReportedAsSuch) {
  if (GetParam() != Engine::PostgreSQL) GTEST_SKIP() << "SQLite has no row locks";
  ASSERT_EQ(insertRow("A", 1), 0);
  ASSERT_EQ(insertRow("B", 1), 0);
  ASSERT_EQ(L().commit(h), 0);
  const std::string pid = backendPid();
  int s = declare("P7", "UPDATE t SET imp = ? WHERE tipo = ?", {},
                  {{LibType::Double, SqlType::Numeric, 13, 4}, {LibType::Text, SqlType::Char, 0, 0, 7}});
  L().setParameter(s, 1, 3.0, 0);
  L().setParameter(s, 2, std::string("A"), 0);
  ASSERT_EQ(L().execute(s), 0);
  RawConnection other(*db, false);
  other.exec("UPDATE t SET imp = 4 WHERE tipo = 'B'");
  L().setParameter(s, 2, std::string("B"), 0);
  int rc = 0;
  std::thread update([&] { rc = L().execute(s); });
  RawConnection watch(*db);
  const std::string waiting =
      "SELECT COUNT(*) FROM pg_stat_activity WHERE pid = " + pid + " AND wait_event_type = 'Lock'";
  for (int i = 0; i < 500 && watch.scalar(waiting) != "1"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::thread cross([&] { EXPECT_TRUE(other.tryExec("UPDATE t SET imp = 4 WHERE tipo = 'A'")); });
  update.join();
  EXPECT_EQ(rc, -1);
  const DbError e = L().firstError(h);
  EXPECT_EQ(e.native, informix::kDeadlock);
  EXPECT_EQ(e.sqlstate, "40P01");
  EXPECT_EQ(
      e.message.rfind("Another connection holds what this run needs and waits for what this run holds (deadlock); ", 0),
      0u)
      << e.message;
  L().shutdown();  // nothing committed: the other connection gets its row
  cross.join();
  other.commit();
  EXPECT_EQ(watch.scalar("SELECT imp FROM t WHERE tipo = 'A'").substr(0, 1), "4");
}

// SQLite: a transaction that has only read keeps the database as it stood
// at its first read. When its first write meets the lock of another
// connection's commit that came after, the layer ends it (it holds nothing
// to lose), and the next try passes on the database as it now stands.
TEST_P(Layer, AWriteAfterAnotherConnectionsCommitPassesOnTheNextTry) {
  if (GetParam() != Engine::SQLite) GTEST_SKIP() << "a read snapshot lasting the transaction is SQLite's";
  ASSERT_EQ(insertRow("S", 1), 0);
  ASSERT_EQ(L().commit(h), 0);
  int read =
      declare("P8", "SELECT imp FROM t WHERE tipo = ?", {{LibType::Double}}, {{LibType::Text, SqlType::Char, 0, 0, 7}});
  L().setParameter(read, 1, std::string("S"), 0);
  ASSERT_EQ(L().fetchFirst(read), 0);
  L().markClosable(read);
  RawConnection other(*db);
  other.exec("UPDATE t SET imp = 7 WHERE tipo = 'S'");
  int s = declare("P9", "UPDATE t SET imp = imp + 1 WHERE tipo = ?", {}, {{LibType::Text, SqlType::Char, 0, 0, 7}});
  L().setParameter(s, 1, std::string("S"), 0);
  int rc = L().execute(s);
  for (int i = 0; i < 3 && rc != 0; ++i) {
    EXPECT_EQ(L().firstError(h).native, -244);
    rc = L().execute(s);
  }
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(L().commit(h), 0);
  EXPECT_EQ(other.scalar("SELECT imp FROM t WHERE tipo = 'S'").substr(0, 1), "8");
}

TEST_P(Layer, CloseMarkingAfterACommitIsNoError) {
  ASSERT_EQ(insertRow("C", 1), 0);
  ASSERT_EQ(insertRow("C", 2), 0);
  int s = declare("P5", "SELECT nro FROM t ORDER BY nro", {{LibType::Long}}, {});
  ASSERT_EQ(L().fetchFirst(s), 0);
  ASSERT_EQ(L().commit(h), 0);
  EXPECT_EQ(L().markClosable(s), 0);
  EXPECT_EQ(L().markClosable(s), 0);
  EXPECT_EQ(L().closeCursor(s), 0);
  EXPECT_EQ(L().fetchFirst(s), 0);
}

TEST_P(Layer, MissingTableIsReportedAtTheFetch) {
  int s = declare("P6", "SELECT a FROM nada WHERE a = ?", {{LibType::Long}}, {{LibType::Long, SqlType::Numeric, 5}});
  L().setParameter(s, 1, int32_t(1), 0);
  EXPECT_EQ(L().fetchFirst(s), -1);
  EXPECT_EQ(L().firstError(h).native, -206);
  // The server's kind still reads after a failure; an unknown handle has
  // none and leaves the variable as it was.
  ServerKind kind = ServerKind::Other;
  EXPECT_EQ(L().serverKind(h, kind), kOk);
  EXPECT_EQ(kind, GetParam() == Engine::SQLite ? ServerKind::SQLite : ServerKind::PostgreSQL);
  ServerKind untouched = ServerKind::Informix;
  EXPECT_EQ(L().serverKind(int16_t(h + 100), untouched), kNoHandle);
  EXPECT_EQ(untouched, ServerKind::Informix);
}

// Failures the program goes on after, each met by a statement that has run
// without error before (a missing table on its first run): the work done
// before and after the failure in the same transaction is committed.
TEST_P(Layer, AFailureTheProgramGoesOnAfterLeavesTheRestOfTheTransactionIntact) {
  db->runScript(
      "CREATE TABLE padre (cod INTEGER NOT NULL PRIMARY KEY, nom CHAR(5)); "
      "CREATE TABLE hijo (cod INTEGER REFERENCES padre (cod)); "
      "INSERT INTO padre VALUES (1, 'a'); INSERT INTO padre VALUES (2, 'b'); INSERT INTO padre VALUES (3, 'c'); "
      "INSERT INTO hijo VALUES (1)");
  struct Case {
    const char* what;
    const char* sql;
    int good, bad;  // the parameter of a run that passes (0: none), and of the one that fails
    int number;
    int undone;  // PostgreSQL: rollbacks to the layer's savepoint it takes
  };
  const Case cases[] = {
      {"a duplicate insert", "INSERT INTO padre (cod, nom) VALUES (?, 'x')", 10, 1, -239, 1},
      // Into a plain table changed before in the transaction: the row left
      // out tells the duplicate, and nothing is rolled back.
      {"a duplicate insert into a plain table", "INSERT INTO t (tipo, nro) VALUES ('D', ?)", 10, 10, -239, 0},
      {"an insert with a broken reference", "INSERT INTO hijo (cod) VALUES (?)", 2, 99, -691, 1},
      {"an update onto a key another row holds", "UPDATE padre SET cod = ? WHERE nom = 'c'", 30, 1, -239, 1},
      {"a delete of a row another table refers to", "DELETE FROM padre WHERE cod = ?", 10, 1, -691, 1},
      {"a read of a missing table on its first run", "SELECT cod FROM nada WHERE cod = ?", 0, 1, -206, 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "PF" + std::to_string(++n);
    int s = declare(name.c_str(), c.sql, {}, {{LibType::Long, SqlType::Numeric, 5}});
    ASSERT_EQ(insertRow("K", 2 * n), 0);
    if (c.good) {
      L().setParameter(s, 1, int32_t(c.good), 0);
      ASSERT_EQ(L().execute(s), 0) << L().firstError(h).message;
    }
    const long undone = L().rollbacksToSavepoint();
    L().setParameter(s, 1, int32_t(c.bad), 0);
    EXPECT_EQ(L().execute(s), -1);
    EXPECT_EQ(L().firstError(h).native, c.number) << L().firstError(h).message;
    if (GetParam() == Engine::PostgreSQL) {
      EXPECT_EQ(L().rollbacksToSavepoint(), undone + c.undone);
    }
    ASSERT_EQ(insertRow("K", 2 * n + 1), 0) << L().firstError(h).message;
    ASSERT_EQ(L().commit(h), 0) << L().firstError(h).message;
  }
  RawConnection raw(*db);
  EXPECT_EQ(raw.scalar("SELECT COUNT(*) FROM t WHERE tipo = 'K'"), std::to_string(2 * n));
  EXPECT_EQ(raw.scalar("SELECT COUNT(*) FROM t WHERE tipo = 'D'"), "1");
  auto rows = raw.query("SELECT cod FROM padre ORDER BY cod");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][0] + rows[1][0] + rows[2][0], "1230");
  EXPECT_EQ(raw.scalar("SELECT COUNT(*) FROM hijo"), "2");
}

// A failure the program does not go on after (it ends the run) may leave a
// PostgreSQL transaction that can only roll back; a commit must never take
// it for committed, as the server's own answer to it would. SQLite keeps
// its transaction whatever failed.
TEST_P(Layer, AFailedStatementIsNeverFollowedByACommitThatLosesTheWork) {
  const bool pg = GetParam() == Engine::PostgreSQL;
  int s = declare(
      "PDIV",
      pg ? "SELECT nro / ? FROM t WHERE tipo = ?" : "SELECT abs(-9223372036854775807 - ?) FROM t WHERE tipo = ?",
      {{LibType::Long}}, {{LibType::Long, SqlType::Numeric, 5}, {LibType::Text, SqlType::Char, 0, 0, 7}});
  ASSERT_EQ(insertRow("V", 4), 0);
  ASSERT_EQ(L().commit(h), 0);
  L().setParameter(s, 1, int32_t(pg ? 2 : 0), 0);
  L().setParameter(s, 2, std::string("V"), 0);
  ASSERT_EQ(L().fetchFirst(s), 0) << L().firstError(h).message;
  L().markClosable(s);
  ASSERT_EQ(insertRow("W", 1), 0);
  L().setParameter(s, 1, int32_t(pg ? 0 : 1), 0);
  EXPECT_EQ(L().fetchFirst(s), -1);
  RawConnection raw(*db);
  if (pg) {
    EXPECT_EQ(L().commit(h), -1);
    EXPECT_EQ(L().firstError(h).sqlstate, "25P02");
    EXPECT_EQ(raw.scalar("SELECT COUNT(*) FROM t WHERE tipo = 'W'"), "0");
  } else {
    EXPECT_EQ(L().commit(h), 0);
    EXPECT_EQ(raw.scalar("SELECT COUNT(*) FROM t WHERE tipo = 'W'"), "1");
  }
  // The connection goes on in a new transaction.
  ASSERT_EQ(insertRow("W", 2), 0);
  ASSERT_EQ(L().commit(h), 0);
  EXPECT_EQ(raw.scalar("SELECT COUNT(*) FROM t WHERE tipo = 'W'"), pg ? "1" : "2");
}

// PostgreSQL: the layer's savepoint stands only before the statements that
// can fail in a way the program goes on after; each costs a round trip.
TEST_P(Layer, SavepointsStandOnlyBeforeStatementsThatMayFailAndTheProgramGoOn) {
  if (GetParam() != Engine::PostgreSQL) GTEST_SKIP() << "SQLite rolls a failed statement back by itself";
  ASSERT_EQ(insertRow("A", 1), 0);
  const ParamBinding imp{LibType::Double, SqlType::Numeric, 13, 4}, tipo{LibType::Text, SqlType::Char, 0, 0, 7},
      nro{LibType::Long, SqlType::Numeric, 7};
  struct Case {
    const char* what;
    int stmt;
    long each;  // savepoints per run once the statement has run before
  };
  const Case cases[] = {
      {"a read with a row lock",
       declare("PR", "SELECT imp FROM t WHERE tipo = ? FOR UPDATE OF imp", {{LibType::Double}}, {tipo}), 0},
      {"an update of a column outside every key", declare("PU", "UPDATE t SET imp = ? WHERE tipo = ?", {}, {imp, tipo}),
       0},
      {"an update of a key column", declare("PK", "UPDATE t SET nro = ? WHERE tipo = ?", {}, {nro, tipo}), 1},
      {"a delete from a table no other refers to", declare("PD", "DELETE FROM t WHERE tipo = ?", {}, {tipo}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto runIt = [&] {
      int pos = 1;
      if (c.stmt == cases[1].stmt) L().setParameter(c.stmt, pos++, 2.5, 0);
      if (c.stmt == cases[2].stmt) L().setParameter(c.stmt, pos++, int32_t(7), 0);
      L().setParameter(c.stmt, pos, std::string(c.stmt == cases[3].stmt ? "none" : "A"), 0);
      const int rc = c.stmt == cases[0].stmt ? L().fetchFirst(c.stmt) : L().execute(c.stmt);
      EXPECT_TRUE(rc == 0 || rc == 100) << L().firstError(h).message;
      L().markClosable(c.stmt);
    };
    runIt();
    runIt();
    const long before = L().savepoints();
    for (int i = 0; i < 10; ++i) runIt();
    EXPECT_EQ(L().savepoints() - before, 10 * c.each);
  }
  ASSERT_EQ(L().commit(h), 0);
}

// PostgreSQL: an insert of one row into a plain table, once the table was
// changed in the transaction (its lock then keeps it as it is), needs no
// savepoint: its duplicate is told by the row it leaves out. Every other
// insert keeps one.
TEST_P(Layer, InsertsKeepTheirSavepointWhereAFailureOtherThanADuplicateCanBeMet) {
  if (GetParam() != Engine::PostgreSQL) GTEST_SKIP() << "SQLite rolls a failed statement back by itself";
  db->runScript(
      "CREATE TABLE padre (cod INTEGER NOT NULL PRIMARY KEY); INSERT INTO padre VALUES (1); "
      "CREATE TABLE hijo (cod INTEGER REFERENCES padre (cod), n INTEGER); "
      "CREATE TABLE vigilada (n INTEGER PRIMARY KEY); "
      "CREATE TABLE diferida (n INTEGER UNIQUE DEFERRABLE)");
  {
    RawConnection raw(*db);
    raw.exec("CREATE FUNCTION nada() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NEW; END $$");
    raw.exec("CREATE TRIGGER vigila BEFORE INSERT ON vigilada FOR EACH ROW EXECUTE FUNCTION nada()");
  }
  struct Case {
    const char* what;
    const char* sql;
    bool commitEach;  // a commit before each run
    long each;        // savepoints per run
  };
  const Case cases[] = {
      {"into a plain table changed before in the transaction", "INSERT INTO t (tipo, nro) VALUES ('P', ?)", false, 0},
      {"into a plain table after a commit", "INSERT INTO t (tipo, nro) VALUES ('Q', ?)", true, 1},
      {"into a table with a foreign key", "INSERT INTO hijo (cod, n) VALUES (1, ?)", false, 1},
      {"into a table with a trigger", "INSERT INTO vigilada (n) VALUES (?)", false, 1},
      {"into a table with a deferrable key", "INSERT INTO diferida (n) VALUES (?)", false, 1},
      {"of more than one row", "INSERT INTO t (tipo, nro) VALUES ('R', ?), ('S', ?)", false, 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "PI" + std::to_string(++n);
    const bool two = std::string(c.sql).find("), (") != std::string::npos;
    std::vector<ParamBinding> pars(two ? 2 : 1, ParamBinding{LibType::Long, SqlType::Numeric, 7});
    int s = declare(name.c_str(), c.sql, {}, pars);
    auto runIt = [&](int v) {
      for (int p = 1; p <= int(pars.size()); ++p) L().setParameter(s, p, int32_t(v), 0);
      EXPECT_EQ(L().execute(s), 0) << L().firstError(h).message;
    };
    runIt(1);
    runIt(2);
    const long before = L().savepoints();
    for (int i = 3; i <= 12; ++i) {
      if (c.commitEach) {
        ASSERT_EQ(L().commit(h), 0);
      }
      runIt(i);
    }
    EXPECT_EQ(L().savepoints() - before, 10 * c.each);
    ASSERT_EQ(L().commit(h), 0);
  }
  RawConnection raw(*db);
  EXPECT_EQ(raw.scalar("SELECT COUNT(*) FROM t WHERE tipo IN ('P', 'Q', 'R', 'S')"), "48");
  EXPECT_EQ(raw.scalar("SELECT COUNT(*) FROM hijo") + raw.scalar("SELECT COUNT(*) FROM vigilada") +
                raw.scalar("SELECT COUNT(*) FROM diferida"),
            "121212");
}

// PostgreSQL: an insert that leaves its duplicate out still meets every
// other failure as the insert alone does: a missing reference is reported
// and undone under the layer's savepoint, and a failure that ends the run
// leaves a transaction that only rolls back.
TEST_P(Layer, AnInsertThatLeavesOutItsDuplicateMeetsEveryOtherFailureAsBefore) {
  if (GetParam() != Engine::PostgreSQL) GTEST_SKIP() << "SQLite rolls a failed statement back by itself";
  db->runScript("CREATE TABLE limite (n INTEGER PRIMARY KEY CHECK (n < 100))");
  int s = declare("PLIM", "INSERT INTO limite (n) VALUES (?)", {}, {{LibType::Long, SqlType::Numeric, 7}});
  auto runIt = [&](int v) {
    L().setParameter(s, 1, int32_t(v), 0);
    return L().execute(s);
  };
  ASSERT_EQ(runIt(1), 0);
  ASSERT_EQ(runIt(2), 0);
  const long set = L().savepoints(), undone = L().rollbacksToSavepoint();
  EXPECT_EQ(runIt(2), -1);
  EXPECT_EQ(L().firstError(h).native, -239);
  EXPECT_EQ(L().firstError(h).sqlstate, "23505");
  ASSERT_EQ(runIt(3), 0);
  EXPECT_EQ(L().savepoints(), set);
  EXPECT_EQ(L().rollbacksToSavepoint(), undone);
  ASSERT_EQ(L().commit(h), 0);
  ASSERT_EQ(runIt(4), 0);
  // A check that fails ends the run: the transaction only rolls back.
  EXPECT_EQ(runIt(500), -1);
  EXPECT_EQ(L().firstError(h).sqlstate, "23514");
  EXPECT_EQ(L().commit(h), -1);
  EXPECT_EQ(RawConnection(*db).scalar("SELECT string_agg(n::text, ',' ORDER BY n) FROM limite"), "1,2,3");
}

// PostgreSQL with a lock wait that reports a lock instead of waiting it
// out: a locked row is reported and tried again, and the transaction stays
// whole meanwhile.
TEST_P(Layer, AReportedLockLeavesTheTransactionWholeForTheNextTry) {
  if (GetParam() != Engine::PostgreSQL) GTEST_SKIP() << "covered by the SQLite lock test";
  ASSERT_EQ(insertRow("L", 1), 0);
  ASSERT_EQ(L().commit(h), 0);
  int s = declare("PL", "UPDATE t SET imp = ? WHERE tipo = ?", {},
                  {{LibType::Double, SqlType::Numeric, 13, 4}, {LibType::Text, SqlType::Char, 0, 0, 7}});
  L().setParameter(s, 1, 1.0, 0);
  L().setParameter(s, 2, std::string("L"), 0);
  ASSERT_EQ(L().execute(s), 0);
  ASSERT_EQ(L().commit(h), 0);
  ASSERT_EQ(L().execAtConnect(h, "SET lock_timeout = '20ms'"), 0);
  RawConnection other(*db, false);
  other.exec("UPDATE t SET imp = 5 WHERE tipo = 'L'");
  ASSERT_EQ(insertRow("L", 2), 0);
  L().setParameter(s, 1, 2.0, 0);
  EXPECT_EQ(L().execute(s), -1);
  EXPECT_EQ(L().firstError(h).native, -244);
  other.commit();
  EXPECT_EQ(L().execute(s), 0) << L().firstError(h).message;
  ASSERT_EQ(insertRow("L", 3), 0);
  ASSERT_EQ(L().commit(h), 0);
  // The rows inserted before and after the lock are there, and the update
  // reached the two that stood when it passed.
  EXPECT_EQ(other.scalar("SELECT COUNT(*) FROM t WHERE tipo = 'L'"), "3");
  EXPECT_EQ(other.scalar("SELECT COUNT(*) FROM t WHERE tipo = 'L' AND imp = 2"), "2");
}

// A data source whose driver sets a savepoint around every statement
// itself (psqlODBC's Protocol=7.4-2) gets none of the layer's, and keeps the
// same behaviour.
TEST_P(Layer, TheDriversOwnSavepointsTakeThePlaceOfTheLayers) {
  if (GetParam() != Engine::PostgreSQL) GTEST_SKIP() << "a psqlODBC setting";
  UnixOdbcLayer own;
  ASSERT_EQ(own.declareConnection("Own", 1), 0);
  own.setDataSource("Own", "qox");
  own.setConnectText("Own", ";Protocol=7.4-2");
  own.setTransactionIntegrity("Own", 1);
  own.setUser("Own", db->user());
  own.setPassword("Own", db->password());
  int16_t c = -1;
  ASSERT_EQ(own.connect("Own", c), 0);
  ASSERT_EQ(own.execAtConnect(c, "SET LOCK MODE TO NOT WAIT"), 0);
  int s = -1;
  ASSERT_EQ(own.declareStatement(c, "PTEST", "PO", "", 1, s), 0);
  own.setSql(s, "INSERT INTO t (tipo, nro) VALUES ('O', ?)");
  own.bindParameter(s, 1, {LibType::Long, SqlType::Numeric, 7});
  for (int nro : {1, 1, 2}) {
    own.setParameter(s, 1, int32_t(nro), 0);
    own.execute(s);
  }
  EXPECT_EQ(own.firstError(c).native, 0);
  ASSERT_EQ(own.commit(c), 0);
  EXPECT_EQ(own.savepoints(), 0);
  EXPECT_EQ(RawConnection(*db).scalar("SELECT COUNT(*) FROM t WHERE tipo = 'O'"), "2");
  own.shutdown();
}

INSTANTIATE_TEST_SUITE_P(Engines, Layer, QUELVO_ENGINES, quelvo::testing::engineParamName);

}  // namespace
}  // namespace quelvo::odbc
