// The procedure frame and statement protocol on the real drivers.
#include "repair/frame/frame.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "tests/support/test_db.h"

namespace quelvo {
namespace {
using testing::Engine;
using testing::RawConnection;
using testing::TestDatabase;
using testing::TestRun;

const StatementDef kSel{"P90001",
                        "PTEST",
                        0,
                        0,
                        "SELECT nro, imp, fecha, tipo FROM mov WHERE tipo = ? AND nro = ?",
                        {col::Long(7), col::Double(13, 4), col::Date(), col::Text(7)},
                        {par::Text(7), par::Long(7)}};
const StatementDef kIns{"P90002",
                        "PTEST",
                        1,
                        0,
                        "INSERT INTO mov (tipo, nro, imp, fecha) VALUES (?, ?, ?, ?)",
                        {},
                        {par::Text(7), par::Long(7), par::Double(13, 4), par::Date()}};
const StatementDef kUpd{"P90003",
                        "PTEST",
                        1,
                        0,
                        "UPDATE mov SET imp = ? WHERE tipo = ? AND nro = ?",
                        {},
                        {par::Double(13, 4), par::Text(7), par::Long(7)}};
const StatementDef kMissing{"P90004", "PTEST", 0, 0, "SELECT a FROM nada WHERE a = ?", {col::Long()}, {par::Long()}};
const StatementDef kBadColumn{"P90005", "PTEST", 0, 0, "SELECT sin_tal FROM mov", {col::Long()}, {}};
const StatementDef kScan{"P90006",      "PTEST",       0, 10, "SELECT nro FROM mov WHERE tipo = ? ORDER BY nro",
                         {col::Long()}, {par::Text(7)}};

class FrameTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    QUELVO_SKIP_UNLESS_AVAILABLE(GetParam());
    db = std::make_unique<TestDatabase>(GetParam());
    db->runScript(
        "CREATE TABLE mov (tipo CHAR(7) NOT NULL, nro INTEGER NOT NULL, imp DECIMAL(13,4), fecha DATE, "
        "PRIMARY KEY (tipo, nro))");
    run = std::make_unique<TestRun>(*db);
    run->connect();
    outer = std::make_unique<Frame>(run->ctx);  // the entry procedure's frame
  }
  void TearDown() override { outer.reset(); }
  RunContext& ctx() { return run->ctx; }

  // A posting procedure: inserts one movement; its own frame each call.
  int insertProc(const std::string& tipo, int nro, double imp, const Date& fecha, std::string* msg = nullptr) {
    Frame f(ctx());
    Statement s(f, kIns);
    s.set(1, tipo);
    s.set(2, nro);
    s.set(3, imp);
    s.set(4, fecha);
    s.insert();
    s.markClosable();
    if (msg) *msg = f.dberrmsg;
    f.exitRoutine();
    return f.dberror;
  }
  // A lookup: fills imp and fecha only when the row is there.
  int lookupProc(const std::string& tipo, int nro, double& imp, Date& fecha, std::string* text = nullptr) {
    Frame f(ctx());
    Statement s(f, kSel);
    s.set(1, tipo);
    s.set(2, nro);
    if (s.fetchFirst() == kDbOk) {
      imp = s.num(2);
      fecha = s.date(3);
      if (text) *text = s.text(4);
    }
    s.markClosable();
    f.exitRoutine();
    return f.dberror;
  }
  int commit() {
    Frame f(ctx());
    return f.commit();
  }

  std::unique_ptr<TestDatabase> db;
  std::unique_ptr<TestRun> run;
  std::unique_ptr<Frame> outer;
};

TEST_P(FrameTest, EachStatementIsDeclaredOnItsFirstUseAndFoundByNameLater) {
  long before = run->layer.preparations();
  for (int i = 1; i <= 40; ++i) ASSERT_EQ(insertProc("FA", i, i, Date{}), kDbOk);
  for (int i = 1; i <= 40; ++i) {
    double imp = -1;
    Date d;
    ASSERT_EQ(lookupProc("FA", i, imp, d), kDbOk);
    EXPECT_DOUBLE_EQ(imp, i);
  }
  EXPECT_EQ(run->layer.preparations() - before, 2);
  EXPECT_TRUE(run->screen.shown.empty());
}

TEST_P(FrameTest, ALookupWithoutARowLeavesTheCallersValues) {
  double imp = 7.5;
  Date d = *Date::fromYmd(2020, 1, 2);
  EXPECT_EQ(lookupProc("NONE", 1, imp, d), kDbOk);  // markClosable's result is the last one
  EXPECT_DOUBLE_EQ(imp, 7.5);
  EXPECT_EQ(d, *Date::fromYmd(2020, 1, 2));
  // A call after one that found a row starts from empty values again.
  ASSERT_EQ(insertProc("SI", 1, 3, *Date::fromYmd(2024, 3, 1)), kDbOk);
  ASSERT_EQ(lookupProc("SI", 1, imp, d), kDbOk);
  EXPECT_DOUBLE_EQ(imp, 3);
  Frame f(ctx());
  Statement s(f, kSel);
  s.set(1, "NONE");
  s.set(2, 1);
  EXPECT_EQ(s.fetchFirst(), kDbNoRow);
  EXPECT_EQ(s.text(4), "       ");
  EXPECT_EQ(s.num(2), 0);
  EXPECT_TRUE(s.date(3).empty());
}

TEST_P(FrameTest, TextIsPaddedToItsWidthAndTheEmptyDateRoundTrips) {
  ASSERT_EQ(insertProc("AB", 1, 1.25, Date{}), kDbOk);
  ASSERT_EQ(insertProc("AB", 2, 2, *Date::fromYmd(2025, 7, 1)), kDbOk);
  ASSERT_EQ(commit(), kDbOk);
  RawConnection raw(*db);
  auto rows = raw.query("SELECT tipo, fecha FROM mov ORDER BY nro");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "AB     ");
  EXPECT_EQ(rows[0][1].substr(0, 10), "0001-01-01");
  EXPECT_EQ(rows[1][1].substr(0, 10), "2025-07-01");
  double imp = 0;
  Date d = *Date::fromYmd(2000, 1, 1);
  std::string text;
  ASSERT_EQ(lookupProc("AB", 1, imp, d, &text), kDbOk);
  EXPECT_TRUE(d.empty());
  EXPECT_EQ(text, "AB     ");
  EXPECT_DOUBLE_EQ(imp, 1.25);
  ASSERT_EQ(lookupProc("AB", 2, imp, d), kDbOk);
  EXPECT_EQ(d, *Date::fromYmd(2025, 7, 1));
}

TEST_P(FrameTest, ADuplicateInsertGivesOneAndTheProcedureGoesOn) {
  ASSERT_EQ(insertProc("DU", 1, 1, Date{}), kDbOk);
  const long savepoints = run->layer.savepoints();
  std::string msg = "x";
  EXPECT_EQ(insertProc("DU", 1, 9, Date{}, &msg), kDbDuplicate);
  EXPECT_EQ(msg, "Ya existe el registro");
  EXPECT_EQ(insertProc("DU", 2, 2, Date{}, &msg), kDbOk);
  EXPECT_EQ(msg, "");
  // PostgreSQL: the table changed before in the transaction, the duplicate
  // is told by the row the insert leaves out, at no savepoint.
  EXPECT_EQ(run->layer.savepoints(), savepoints);
  ASSERT_EQ(commit(), kDbOk);
  EXPECT_TRUE(run->screen.shown.empty());
  RawConnection raw(*db);
  EXPECT_EQ(raw.scalar("SELECT COUNT(*) FROM mov WHERE tipo = 'DU'"), "2");
  EXPECT_EQ(raw.scalar("SELECT imp FROM mov WHERE nro = 1").substr(0, 1), "1");
}

TEST_P(FrameTest, AMissingTableShowsTheOkCancelBoxAndGives105) {
  for (bool answer : {true, false}) {
    run->screen.answers.push_back(answer);
    Frame f(ctx());
    Statement s(f, kMissing);
    s.set(1, 1);
    EXPECT_EQ(s.fetchFirst(), kDbMissing);
    EXPECT_EQ(s.markClosable(), kDbOk);
  }
  auto boxes = run->screen.texts("okcancel");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].rfind("Error: -206. The text for the message is: \"", 0), 0u) << boxes[0];
  EXPECT_EQ(boxes[0].back(), '"');
  // The run goes on: later work is done and committed.
  ASSERT_EQ(insertProc("MI", 1, 1, Date{}), kDbOk);
  ASSERT_EQ(commit(), kDbOk);
  EXPECT_EQ(RawConnection(*db).scalar("SELECT COUNT(*) FROM mov"), "1");
}

TEST_P(FrameTest, ABrokenReferenceShowsTheOkCancelBoxAndGives500) {
  db->runScript("CREATE TABLE padre (cod INTEGER PRIMARY KEY); CREATE TABLE hijo (cod INTEGER REFERENCES padre (cod))");
  const StatementDef kChild{"P90007", "PTEST", 1, 0, "INSERT INTO hijo (cod) VALUES (?)", {}, {par::Long()}};
  Frame f(ctx());
  Statement s(f, kChild);
  s.set(1, 5);
  EXPECT_EQ(s.execute(), kDbBrokenRef);
  s.markClosable();
  auto boxes = run->screen.texts("okcancel");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Error: -691. The text for the message is: \"", 0), 0u) << boxes[0];
  EXPECT_TRUE(run->screen.texts("box").empty());
}

TEST_P(FrameTest, AnErrorWithoutAnInformixNumberEndsTheRunAsMinus10000) {
  const bool pg = GetParam() == Engine::PostgreSQL;
  const StatementDef kOverflow{"P90008",      "PTEST", 0, 0, pg ? "SELECT 1/0" : "SELECT abs(-9223372036854775808)",
                               {col::Long()}, {}};
  Frame f(ctx());
  Statement s(f, kOverflow);
  try {
    s.fetchFirst();
    FAIL() << "the run went on";
  } catch (const FatalDbError& e) {
    std::string w = e.what();
    EXPECT_EQ(w.rfind("Error:-10000. The text for the message is: \"", 0), 0u) << w;
    EXPECT_NE(w.find(pg ? " SQLState:22012\" Aborting." : " SQLState:HY000\" Aborting."), std::string::npos) << w;
  }
}

TEST_P(FrameTest, AnUnknownErrorEndsTheRunWithNothingCommitted) {
  ASSERT_EQ(insertProc("UN", 1, 1, Date{}), kDbOk);
  std::string what;
  try {
    Frame f(ctx());
    Statement s(f, kBadColumn);
    s.fetchFirst();
    FAIL() << "the run went on";
  } catch (const FatalDbError& e) {
    what = e.what();
  }
  auto boxes = run->screen.texts("box");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], what);
  EXPECT_EQ(what.rfind("Error: -217. The text for the message is: \"", 0), 0u) << what;
  EXPECT_TRUE(what.size() > 10 && what.substr(what.size() - 11) == "\" Aborting.") << what;
  EXPECT_FALSE(ctx().dbs.dbconnected);
  EXPECT_EQ(RawConnection(*db).scalar("SELECT COUNT(*) FROM mov"), "0");
}

// A commit the server refuses for another reason than a lock (here a
// reference checked at the commit) is never taken for one that went
// through: the run ends with the fatal box, nothing committed.
TEST_P(FrameTest, ACommitRefusedForAnotherReasonEndsTheRun) {
  db->runScript(
      "CREATE TABLE padre (cod INTEGER PRIMARY KEY);"
      "CREATE TABLE hijo (cod INTEGER REFERENCES padre (cod) DEFERRABLE INITIALLY DEFERRED)");
  const StatementDef kChild{"P90009", "PTEST", 1, 0, "INSERT INTO hijo (cod) VALUES (?)", {}, {par::Long()}};
  ASSERT_EQ(insertProc("RC", 1, 1, Date{}), kDbOk);
  std::string what;
  try {
    Frame f(ctx());
    Statement s(f, kChild);
    s.set(1, 5);
    ASSERT_EQ(s.execute(), kDbOk);
    s.markClosable();
    f.commit();
    FAIL() << "the run went on";
  } catch (const FatalDbError& e) {
    what = e.what();
  }
  EXPECT_EQ(what.rfind("Error: -691. The text for the message is: \"", 0), 0u) << what;
  EXPECT_EQ(what.substr(what.size() - 11), "\" Aborting.") << what;
  EXPECT_EQ(run->screen.texts("box"), std::vector<std::string>{what});
  EXPECT_TRUE(run->screen.texts("okcancel").empty());
  EXPECT_FALSE(ctx().dbs.dbconnected);
  RawConnection raw(*db);
  EXPECT_EQ(raw.scalar("SELECT COUNT(*) FROM mov"), "0");
  EXPECT_EQ(raw.scalar("SELECT COUNT(*) FROM hijo"), "0");
}

// A number that a short or long parameter cannot hold is never bound
// wrapped into range (65537 would be 1 as a short, 2^32 + 1 would be 1 as a
// long): the call is refused and the run ends, saying so.
TEST_P(FrameTest, ANumberOutOfItsParametersRangeIsNeverWrapped) {
  const StatementDef kShortKey{"P90010",
                               "PTEST",
                               0,
                               0,
                               "SELECT nro FROM mov WHERE tipo = ? AND nro = ?",
                               {col::Long()},
                               {par::Text(7), par::Short(3)}};
  struct Case {
    const StatementDef* def;
    double value;
    const char* shown;
  };
  const Case cases[] = {
      {&kShortKey, 65537, "65537"},
      {&kShortKey, -65535, "-65535"},
      {&kSel, 4294967297.0, "4294967297"},
      {&kSel, -4294967295.0, "-4294967295"},
  };
  ASSERT_EQ(insertProc("WR", 1, 1, Date{}), kDbOk);
  ASSERT_EQ(commit(), kDbOk);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    outer.reset();
    run = std::make_unique<TestRun>(*db);
    run->connect();
    outer = std::make_unique<Frame>(run->ctx);
    Frame f(ctx());
    Statement s(f, *c.def);
    s.set(1, "WR");
    s.set(2, c.value);
    try {
      s.fetchFirst();
      FAIL() << "row " << s.num(1) << " was found";
    } catch (const FatalDbError& e) {
      EXPECT_STREQ(e.what(), ("Error:-1215. The text for the message is: \"Numeric value out of range: " +
                              std::string(c.shown) + " for parameter 2\" Aborting.")
                                 .c_str());
    }
  }
  // In range, the same statements find the row.
  outer.reset();
  run = std::make_unique<TestRun>(*db);
  run->connect();
  outer = std::make_unique<Frame>(run->ctx);
  for (const StatementDef* def : {&kShortKey, &kSel}) {
    Frame f(ctx());
    Statement s(f, *def);
    s.set(1, "WR");
    s.set(2, 1.2);
    EXPECT_EQ(s.fetchFirst(), kDbOk);
    EXPECT_EQ(s.num(1), 1);
    s.markClosable();
  }
}

TEST_P(FrameTest, WorkIsCommittedOnlyByAnExplicitCommit) {
  ASSERT_EQ(insertProc("CO", 1, 1, Date{}), kDbOk);
  {
    Frame f(ctx());
    f.exitRoutine(false);
  }
  RawConnection raw(*db);
  EXPECT_EQ(raw.scalar("SELECT COUNT(*) FROM mov"), "0");
  {
    Frame f(ctx());
    f.exitRoutine(true);
    EXPECT_EQ(f.dberror, kDbOk);
  }
  EXPECT_EQ(raw.scalar("SELECT COUNT(*) FROM mov"), "1");
  ASSERT_EQ(insertProc("CO", 2, 1, Date{}), kDbOk);
  run->layer.shutdown();
  EXPECT_EQ(raw.scalar("SELECT COUNT(*) FROM mov"), "1");
}

TEST_P(FrameTest, ALockedRowIsTriedAgainUntilItIsFreeWithoutAMessage) {
  ASSERT_EQ(insertProc("LK", 1, 1, Date{}), kDbOk);
  ASSERT_EQ(commit(), kDbOk);
  auto other = std::make_unique<RawConnection>(*db, false);
  other->exec("UPDATE mov SET imp = 5 WHERE tipo = 'LK'");
  std::thread holder([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    other->commit();
  });
  Frame f(ctx());
  Statement s(f, kUpd);
  s.set(1, 8.0);
  s.set(2, "LK");
  s.set(3, 1);
  int rc = s.execute();
  holder.join();
  EXPECT_EQ(rc, kDbOk);
  EXPECT_EQ(ctx().dbs.dbretry, 0);
  EXPECT_EQ(f.commit(), kDbOk);
  EXPECT_TRUE(run->screen.shown.empty());
  EXPECT_EQ(other->scalar("SELECT imp FROM mov WHERE tipo = 'LK'").substr(0, 1), "8");
}

// A lock that another connection holds for five seconds is waited out with
// no message, trying again only a few times a second, so that the waiting
// costs next to no processor time: under a second of it for the five.
TEST_P(FrameTest, ALockHeldForFiveSecondsIsWaitedOutWithoutBusyingAProcessor) {
  struct Counting : odbc::UnixOdbcLayer {
    std::atomic<long> tries{0};
    int execute(int stmt) override {
      ++tries;
      return UnixOdbcLayer::execute(stmt);
    }
  } layer;
  ASSERT_EQ(insertProc("LK", 1, 1, Date{}), kDbOk);
  ASSERT_EQ(commit(), kDbOk);
  outer.reset();
  run.reset();
  TestRun waiting(*db);
  waiting.ctx.setDb(layer);
  waiting.connect();
  Frame main(waiting.ctx);
  RawConnection other(*db, false);
  other.exec("UPDATE mov SET imp = 5 WHERE tipo = 'LK'");
  std::thread holder([&] {
    std::this_thread::sleep_for(std::chrono::seconds(5));
    other.commit();
  });
  rusage before{}, after{};
  ::getrusage(RUSAGE_THREAD, &before);
  Frame f(waiting.ctx);
  Statement s(f, kUpd);
  s.set(1, 8.0);
  s.set(2, "LK");
  s.set(3, 1);
  EXPECT_EQ(s.execute(), kDbOk);
  ::getrusage(RUSAGE_THREAD, &after);
  holder.join();
  EXPECT_EQ(f.commit(), kDbOk);
  EXPECT_TRUE(waiting.screen.shown.empty());
  EXPECT_EQ(other.scalar("SELECT imp FROM mov WHERE tipo = 'LK'").substr(0, 1), "8");
  auto seconds = [](const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  const double cpu = seconds(after) - seconds(before);
  RecordProperty("tries", std::to_string(layer.tries.load()));
  RecordProperty("cpu_seconds", std::to_string(cpu));
  EXPECT_LT(layer.tries.load(), 250);
  EXPECT_LT(cpu, 1.0);
}

TEST_P(FrameTest, AScanReadsEveryRowAndEndsAt101) {
  for (int i = 1; i <= 25; ++i) ASSERT_EQ(insertProc("SC", i, i, Date{}), kDbOk);
  Frame f(ctx());
  Statement s(f, kScan);
  s.set(1, "SC");
  int n = 0;
  for (int rc = s.fetchFirst(); rc == kDbOk && !f.usercancel; rc = s.fetchNext()) EXPECT_EQ(s.num(1), ++n);
  EXPECT_EQ(n, 25);
  EXPECT_EQ(f.dberror, kDbNoRow);
  EXPECT_EQ(s.num(1), 25);  // the last row read stands
  s.markClosable();
}

TEST_P(FrameTest, CloseMarkingWithoutAHandleCallsNothing) {
  Frame f(ctx());
  Statement s(f, kSel);
  f.dberror = 55;
  EXPECT_EQ(s.markClosable(), kDbOk);
  EXPECT_EQ(f.dberror, kDbOk);
  EXPECT_EQ(s.handle(), -1);
}

TEST_P(FrameTest, ResultMapperEndsTheRunOnAFailureWithoutInformation) {
  // The last call succeeded, so the connection holds no error to report.
  ASSERT_EQ(commit(), kDbOk);
  try {
    mapDbResult(ctx(), -1);
    FAIL();
  } catch (const FatalDbError& e) {
    EXPECT_STREQ(e.what(), "An error has ocurred. There is no information to display.(         0        -1) Aborting.");
  }
}

TEST_P(FrameTest, ResultMapperEndsTheRunWhenTheServerKindCannotBeRead) {
  struct NoKind : odbc::UnixOdbcLayer {
    int serverKind(int16_t, odbc::ServerKind&) override { return odbc::kFailed; }
  } layer;
  ctx().setDb(layer);
  ctx().dbs.dbconnected = false;
  ctx().dbs.hconn_default = -1;
  {
    outer.reset();
    run->connect();
  }
  Frame f(ctx());
  Statement s(f, kBadColumn);
  try {
    s.fetchFirst();
    FAIL();
  } catch (const FatalDbError& e) {
    std::string w = e.what();
    EXPECT_EQ(w.rfind("Could not get DBMS information.(", 0), 0u) << w;
    EXPECT_NE(w.find("      -217        -1) Aborting."), std::string::npos) << w;
  }
  ctx().setDb(run->layer);
}

TEST_P(FrameTest, InvalidConnectionHandleEndsTheRun) {
  ctx().dbs.hconn_default = -1;
  try {
    mapDbResult(ctx(), 0);
    FAIL();
  } catch (const FatalDbError& e) {
    EXPECT_STREQ(e.what(), "Invalid connection handle. (        -1) Aborting.");
  }
  EXPECT_EQ(run->screen.texts("box").back(), "Invalid connection handle. (        -1) Aborting.");
}

INSTANTIATE_TEST_SUITE_P(Engines, FrameTest, QUELVO_ENGINES, testing::engineParamName);

// A run on a SQLite database with an empty table mov, and a second
// connection whose open transaction has read it.
struct MovAndReader {
  explicit MovAndReader(bool rollbackJournal) : db(Engine::SQLite) {
    if (rollbackJournal) db.useRollbackJournal();
    db.runScript(
        "CREATE TABLE mov (tipo CHAR(7) NOT NULL, nro INTEGER NOT NULL, imp DECIMAL(13,4), fecha DATE, "
        "PRIMARY KEY (tipo, nro))");
    run = std::make_unique<TestRun>(db);
    run->connect();
    main = std::make_unique<Frame>(run->ctx);
    reader = std::make_unique<RawConnection>(db, false);
    EXPECT_EQ(reader->scalar("SELECT COUNT(*) FROM mov"), "0");
  }
  TestDatabase db;
  std::unique_ptr<TestRun> run;
  std::unique_ptr<Frame> main;
  std::unique_ptr<RawConnection> reader;
};

// Inserts the row (tipo, 1, 1.0, no date) into mov.
int insertRow(Statement& s, const char* tipo) {
  s.set(1, tipo);
  s.set(2, 1);
  s.set(3, 1.0);
  s.set(4, Date{});
  return s.insert();
}

// SQLite's rollback journal: a commit meets a reader's lock of the whole
// database. It is tried again, with no message, until the reader goes.
TEST(FrameLock, ACommitThatMeetsALockIsTriedAgainUntilItGoesThrough) {
  MovAndReader m(true);
  {
    Frame f(m.run->ctx);
    Statement s(f, kIns);
    ASSERT_EQ(insertRow(s, "CL"), kDbOk);
    s.markClosable();
    std::thread release([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      m.reader->rollback();
    });
    EXPECT_EQ(f.commit(), kDbOk);
    release.join();
    EXPECT_EQ(m.run->ctx.dbs.dbretry, 0);
  }
  EXPECT_TRUE(m.run->screen.shown.empty());
  EXPECT_EQ(RawConnection(m.db).scalar("SELECT COUNT(*) FROM mov"), "1");
}

// The write-ahead journal that the project's data source keeps: a reader
// does not hold up a commit at all.
TEST(FrameLock, UnderTheWriteAheadJournalAReaderHoldsUpNoCommit) {
  MovAndReader m(false);
  Frame f(m.run->ctx);
  Statement s(f, kIns);
  ASSERT_EQ(insertRow(s, "WA"), kDbOk);
  s.markClosable();
  EXPECT_EQ(f.commit(), kDbOk);
  EXPECT_EQ(m.reader->scalar("SELECT COUNT(*) FROM mov"), "0");  // the reader keeps what it saw
  m.reader->rollback();
  EXPECT_EQ(m.reader->scalar("SELECT COUNT(*) FROM mov"), "1");
  EXPECT_EQ(m.reader->scalar("PRAGMA journal_mode"), "wal");
}

TEST(FrameEntry, OnlyTheFirstFrameIsTheEntryAndLaterOnesApplyTheRunSettings) {
  ui::ScriptedScreen screen;
  RunContext ctx(screen, Config{}, std::filesystem::temp_directory_path());
  {
    Frame main(ctx);
    EXPECT_TRUE(main.isEntry());
    EXPECT_FALSE(ctx.settings.hours24);  // the entry frame leaves settings to start-up
    {
      Frame callee(ctx);
      EXPECT_FALSE(callee.isEntry());
      EXPECT_TRUE(ctx.settings.hours24);
      EXPECT_EQ(ctx.settings.rollover, 40);
    }
    EXPECT_TRUE(ctx.entrymarkerExists);
  }
  EXPECT_FALSE(ctx.entrymarkerExists);
}

}  // namespace
}  // namespace quelvo
