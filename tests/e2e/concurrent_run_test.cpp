// The whole job by the real executable while other connections use the
// database: a reader, a lock held for a while, and the same list run twice
// at once.

#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "tests/e2e/e2e_run.h"

namespace quelvo::testing {
namespace {

using std::chrono::seconds;

// Product 1001 carries stock; product 3001 is a container (subfamily type
// "CJ"), whose lines at no price write a container transfer and commit.
const char* kBase = R"(
INSERT INTO MONEDA VALUES (1);
INSERT INTO MONEDA VALUES (2);
INSERT INTO COTIZA VALUES (2, '2024-03-01', 40, 0, 0);
INSERT INTO SUBFAM VALUES (1, 1, 'S', 'S', 'S', 'N', 'N', 'N', '  ');
INSERT INTO SUBFAM VALUES (1, 3, 'S', 'S', 'S', 'N', 'N', 'N', 'CJ');
INSERT INTO PRODUC VALUES (1001, 1, 1, 0, 0, '0001-01-01', 0, 0, 0, 0);
INSERT INTO PRODUC VALUES (3001, 1, 3, 0, 0, '0001-01-01', 0, 0, 0, 0);
)";

class ConcurrentRun : public EndToEnd {
 protected:
  void SetUp() override {
    EndToEnd::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    sql(kBase);
  }
  // Purchase document FC nro of supplier 101: `lines` lines of product 1001
  // at 10, or, with containers, product 1001 and the container 3001 at no
  // price taking turns.
  void document(long nro, int lines, bool containers = false) {
    std::string s =
        "INSERT INTO CDOCUM VALUES ('FC', " + std::to_string(nro) + ", 101, 0, 0, 1, 'N', ' ', 0, '0001-01-01');";
    for (int i = 1; i <= lines; ++i) {
      const bool box = containers && i % 2 == 0;
      s += "INSERT INTO CDOCUL VALUES ('FC', " + std::to_string(nro) + ", 101, " + std::to_string(i) + ", 0, 0, " +
           std::to_string(i % 5 + 1) + (box ? ", 0" : ", 10") + ", 0, 1, '2024-03-10', " + (box ? "3001" : "1001") +
           ");";
    }
    sql(s);
  }
  static std::vector<Listed> listOf(long nro, int lines) {
    std::vector<Listed> v;
    for (int i = 1; i <= lines; ++i) v.push_back({"FC", nro, 101, i});
    return v;
  }
  long movements() { return count("SELECT COUNT(*) FROM STKMOV WHERE SisCod = 'COM'"); }
  // Everything the run writes, in a fixed order.
  std::vector<std::vector<std::string>> posted() {
    auto rows = peer().query(
        "SELECT SisCod, StkMTipo, StkMNro, StkMCuen, StkMLin, Cod_deposi, StkMFech, StkMCMNUCo, StkMCMOUCo, "
        "StkMCUSUCo, StkMMon, StkMOriCan, StkMLogCan, StkMBltCan, StkMPrec, Cod_prod, StkmOrden FROM STKMOV "
        "ORDER BY SisCod, StkMTipo, StkMNro, StkMCuen, StkMLin");
    for (auto& r : peer().query("SELECT Cod_prod, ProdUCOMFe, Ucomn_prod, Ucodo_prod, UCOMCant, UCOMMon FROM PRODUC "
                                "ORDER BY Cod_prod"))
      rows.push_back(r);
    return rows;
  }
  void unpost() {
    peer().exec("DELETE FROM STKMOV");
    peer().exec(
        "UPDATE PRODUC SET ProdUCOMFe = '0001-01-01', Ucomn_prod = 0, Ucodo_prod = 0, UCOMCant = 0, UCOMMon = 0");
  }
  // A lock that another connection holds for five seconds on what the run
  // must write is waited out with no message, and the waiting costs next to
  // no processor time: a small part of the five seconds. (Under SQLite's
  // rollback journal the other connection can commit only because the run
  // does not keep its read lock while it waits.)
  void waitOutAFiveSecondLock() {
    document(5000, 3);
    writeList(listOf(5000, 3));
    RawConnection holder(db(), /*autocommit=*/false);
    holder.exec(engine() == Engine::SQLite ? "UPDATE PRODUC SET ProdMult = ProdMult WHERE Cod_prod = 1001"
                                           : "SELECT Cod_prod FROM PRODUC WHERE Cod_prod = 1001 FOR UPDATE");
    const int pid = start();
    std::this_thread::sleep_for(seconds(5));
    EXPECT_TRUE(stillRunning(pid));
    holder.commit();
    QuelvoRun r = finish(pid, seconds(60));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Malos:        3"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Error"), std::string::npos) << r.output;
    EXPECT_EQ(movements(), 3);
    RecordProperty("cpu_seconds", std::to_string(r.cpuSeconds));
    EXPECT_LT(r.cpuSeconds, 1.0);
  }
  static bool stillRunning(int pid) {
    siginfo_t info{};
    return ::waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
  }
};

// A reader holding one read transaction through the whole run (a viewer, a
// report, a backup) costs the run no line: every found line is committed.
TEST_P(ConcurrentRun, AReaderThroughTheWholeRunLosesNoLine) {
  document(5000, 250);
  writeList(listOf(5000, 250));
  RawConnection reader(db(), /*autocommit=*/false);
  EXPECT_EQ(reader.scalar("SELECT COUNT(*) FROM STKMOV"), "0");
  QuelvoRun r = run();
  reader.rollback();
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Malos:      250"), std::string::npos) << r.output;
  EXPECT_EQ(movements(), 250);
}

// Under SQLite's rollback journal a reader holds up every commit: the run
// waits for it, with no message, and then commits every found line.
class RollbackJournalRun : public ConcurrentRun {
 protected:
  void SetUp() override {
    rollbackJournal_ = true;
    ConcurrentRun::SetUp();
  }
};

TEST_P(RollbackJournalRun, TheRunWaitsForAReaderToGo) {
  if (engine() != Engine::SQLite) GTEST_SKIP() << "PostgreSQL readers never hold up a commit";
  ASSERT_EQ(value("PRAGMA journal_mode"), "delete");
  document(5000, 250);
  writeList(listOf(5000, 250));
  RawConnection reader(db(), /*autocommit=*/false);
  EXPECT_EQ(reader.scalar("SELECT COUNT(*) FROM STKMOV"), "0");
  const int pid = start();
  std::this_thread::sleep_for(seconds(2));
  EXPECT_TRUE(stillRunning(pid));
  reader.rollback();
  QuelvoRun r = finish(pid, seconds(120));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Malos:      250"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Error"), std::string::npos) << r.output;
  EXPECT_EQ(movements(), 250);
}

TEST_P(ConcurrentRun, AFiveSecondLockIsWaitedOutWithoutBusyingAProcessor) { waitOutAFiveSecondLock(); }

// The same list started twice at once, on a list whose container lines
// commit in the middle of their posting, which lets the other run in: both
// runs end, whichever way they meet (on PostgreSQL one of them may be
// stopped by the server's deadlock detector, and then ends as a fatal
// database error that says so); a rerun then completes, and the rows are
// those of one run alone.
TEST_P(ConcurrentRun, TheSameListRunTwiceAtOnceEndsAndPostsWhatOneRunPosts) {
  document(8000, 20, /*containers=*/true);
  writeList(listOf(8000, 20));
  QuelvoRun alone = run();
  ASSERT_EQ(alone.status, 0) << alone.output;
  const auto expected = posted();
  ASSERT_EQ(count("SELECT COUNT(*) FROM STKMOV WHERE SisCod = 'TRA'"), 10);
  unpost();

  const int first = start(), second = start();
  QuelvoRun a = finish(first, seconds(120)), b = finish(second, seconds(120));
  ASSERT_FALSE(a.timedOut || b.timedOut) << a.output << "\n" << b.output;
  for (const QuelvoRun* r : {&a, &b}) {
    if (r->status == 1 && engine() == Engine::PostgreSQL) {
      EXPECT_NE(r->output.find("Another connection holds what this run needs"), std::string::npos) << r->output;
      EXPECT_EQ(r->output.find("Malos:"), std::string::npos) << r->output;
    } else {
      EXPECT_EQ(r->status, 0) << r->output;
      EXPECT_NE(r->output.find("Malos:       20"), std::string::npos) << r->output;
    }
  }
  EXPECT_TRUE(a.status == 0 || b.status == 0);
  QuelvoRun again = run();
  EXPECT_EQ(again.status, 0) << again.output;
  EXPECT_NE(again.output.find("Malos:       20"), std::string::npos) << again.output;
  EXPECT_EQ(posted(), expected);
}

// Two runs that each come to hold a product row the other wants: one posts
// products 1001, 1003, 1002 in that order, the other 1002, 1003, 1001, and
// both queue for 1003 while another connection holds it. On PostgreSQL the
// server's deadlock detector stops one, which ends as a fatal database error
// whose box says that another connection holds what it needs, with nothing
// of its open batch committed; the other finishes. On SQLite, which locks
// the whole database, the second simply waits for the first. A rerun then
// completes, and the rows are those of one run alone.
TEST_P(ConcurrentRun, OfTwoRunsThatDeadlockOneEndsSayingSoAndTheOtherFinishes) {
  sql("INSERT INTO PRODUC VALUES (1002, 1, 1, 0, 0, '0001-01-01', 0, 0, 0, 0);"
      "INSERT INTO PRODUC VALUES (1003, 1, 1, 0, 0, '0001-01-01', 0, 0, 0, 0);"
      "INSERT INTO CDOCUM VALUES ('FC', 8100, 101, 0, 0, 1, 'N', ' ', 0, '0001-01-01');"
      "INSERT INTO CDOCUL VALUES ('FC', 8100, 101, 1, 0, 0, 2, 10, 0, 1, '2024-03-10', 1001);"
      "INSERT INTO CDOCUL VALUES ('FC', 8100, 101, 2, 0, 0, 3, 11, 0, 1, '2024-03-10', 1003);"
      "INSERT INTO CDOCUL VALUES ('FC', 8100, 101, 3, 0, 0, 4, 12, 0, 1, '2024-03-10', 1002)");
  const auto other = db().folder() / "work2";
  writeList({{"FC", 8100, 101, 1}, {"FC", 8100, 101, 2}, {"FC", 8100, 101, 3}});
  writeList({{"FC", 8100, 101, 3}, {"FC", 8100, 101, 2}, {"FC", 8100, 101, 1}}, other);
  QuelvoRun alone = run();
  ASSERT_EQ(alone.status, 0) << alone.output;
  const auto expected = posted();
  unpost();

  const bool pg = engine() == Engine::PostgreSQL;
  RawConnection holder(db(), /*autocommit=*/false);
  std::string xid;
  if (pg) {
    holder.exec("SELECT Cod_prod FROM PRODUC WHERE Cod_prod = 1003 FOR UPDATE");
    xid = holder.scalar("SELECT backend_xid FROM pg_stat_activity WHERE pid = pg_backend_pid()");
  }
  const int first = start(), second = start("", other);
  if (pg) {
    // Both hold their first product and wait for 1003: one on the holder,
    // the other queued behind it.
    const std::string queued =
        "SELECT (SELECT COUNT(*) FROM pg_locks WHERE locktype = 'transactionid' AND NOT granted AND "
        "transactionid::text = '" +
        xid +
        "') + (SELECT COUNT(*) FROM pg_locks WHERE locktype = 'tuple' AND NOT granted AND relation = "
        "'produc'::regclass)";
    for (int i = 0; i < 1000 && count(queued) < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(count(queued), 2);
    holder.commit();
  }
  QuelvoRun a = finish(first, seconds(120)), b = finish(second, seconds(120));
  ASSERT_FALSE(a.timedOut || b.timedOut) << a.output << "\n" << b.output;
  if (pg) {
    const QuelvoRun& lost = a.status == 1 ? a : b;
    const QuelvoRun& won = a.status == 1 ? b : a;
    EXPECT_EQ(lost.status, 1) << lost.output;
    EXPECT_NE(lost.output.find("Error: -143. The text for the message is: \"Another connection holds what this run "
                               "needs and waits for what this run holds (deadlock); "),
              std::string::npos)
        << lost.output;
    EXPECT_NE(lost.output.find("\" Aborting."), std::string::npos) << lost.output;
    EXPECT_EQ(lost.output.find("Malos:"), std::string::npos) << lost.output;
    EXPECT_EQ(won.status, 0) << won.output;
    EXPECT_NE(won.output.find("Malos:        3"), std::string::npos) << won.output;
  } else {
    EXPECT_EQ(a.status, 0) << a.output;
    EXPECT_EQ(b.status, 0) << b.output;
  }
  QuelvoRun again = run();
  EXPECT_EQ(again.status, 0) << again.output;
  EXPECT_NE(again.output.find("Malos:        3"), std::string::npos) << again.output;
  EXPECT_EQ(posted(), expected);
}

// The server ends the run's session in the middle of the run (an
// administrator's stop, a server restart): the run ends with the fatal box,
// which says the connection was lost, and status 1, never with a count;
// what it had committed stays, the open batch is gone, and a rerun of the
// same list completes.
TEST_P(ConcurrentRun, ASessionTheServerEndsMidRunEndsTheRunAndLosesNoCommittedLine) {
  if (engine() != Engine::PostgreSQL) GTEST_SKIP() << "an embedded database has no server to end a session";
  sql("INSERT INTO PRODUC VALUES (1002, 1, 1, 0, 0, '0001-01-01', 0, 0, 0, 0);");
  document(5000, 250);
  sql("INSERT INTO CDOCUL VALUES ('FC', 5000, 101, 251, 0, 0, 2, 10, 0, 1, '2024-03-10', 1002)");
  writeList(listOf(5000, 251));
  // The run posts the 250 lines of 1001, committing after the 100th and the
  // 200th, and then waits for 1002, which another connection holds.
  RawConnection holder(db(), /*autocommit=*/false);
  holder.exec("SELECT Cod_prod FROM PRODUC WHERE Cod_prod = 1002 FOR UPDATE");
  const std::string blocked =
      "FROM pg_stat_activity WHERE pg_blocking_pids(pid) @> ARRAY[" + holder.scalar("SELECT pg_backend_pid()") + "]";
  const int pid = start();
  for (int i = 0; i < 3000 && count("SELECT COUNT(*) " + blocked) < 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(count("SELECT COUNT(*) " + blocked), 1);
  const std::string session = peer().scalar("SELECT pid " + blocked);
  EXPECT_EQ(peer().scalar("SELECT pg_terminate_backend(" + session + ")"), "1");
  QuelvoRun r = finish(pid, seconds(60));
  holder.rollback();
  ASSERT_FALSE(r.timedOut) << r.output;
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("The connection has been lost"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(" Aborting."), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Malos:"), std::string::npos) << r.output;
  EXPECT_EQ(movements(), 200);

  QuelvoRun again = run();
  EXPECT_EQ(again.status, 0) << again.output;
  EXPECT_NE(again.output.find("Malos:      251"), std::string::npos) << again.output;
  EXPECT_EQ(movements(), 251);
}

TEST_P(RollbackJournalRun, AFiveSecondLockIsWaitedOutWithoutBusyingAProcessor) {
  if (engine() != Engine::SQLite) GTEST_SKIP() << "the journal is SQLite's";
  waitOutAFiveSecondLock();
}

QUELVO_E2E_SUITE(ConcurrentRun);
QUELVO_E2E_SUITE(RollbackJournalRun);

}  // namespace
}  // namespace quelvo::testing
