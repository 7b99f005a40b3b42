#pragma once
// A run of the real quelvo executable on a fresh test database: the stock
// tables from db/<engine>/schema.sql, a working folder whose drive c holds
// the repair list, the terminal face with the keys piped to standard input,
// and a second connection to read back what the run committed.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_db.h"

namespace quelvo::testing {

// What the runs' documents rest on: currencies 1 and 2 (2 at 40 from
// 2024-03-01), subfamily 1, and its product 1001, which carries stock;
// every document is in national currency.
inline constexpr char kStockBase[] = R"(
INSERT INTO MONEDA VALUES (1);
INSERT INTO MONEDA VALUES (2);
INSERT INTO COTIZA VALUES (2, '2024-03-01', 40, 0, 0);
INSERT INTO SUBFAM VALUES (1, 1, 'S', 'S', 'S', 'N', 'N', 'N', '  ');
INSERT INTO PRODUC VALUES (1001, 1, 1, 0, 0, '0001-01-01', 0, 0, 0, 0);
)";

// A purchase document FC 5000 of supplier 101 whose line 1 buys 2 of
// product 1001 at 10: a line a run finds and posts.
inline constexpr char kOnePurchaseLine[] =
    "INSERT INTO CDOCUM VALUES ('FC', 5000, 101, 0, 0, 1, 'N', ' ', 0, '0001-01-01');"
    "INSERT INTO CDOCUL VALUES ('FC', 5000, 101, 1, 0, 0, 2, 10, 0, 1, '2024-03-10', 1001)";

// One listed line of the repair list.
struct Listed {
  std::string tip;
  long nro = 0;
  long proveedor = 0;
  int linea = 0;
};

struct QuelvoRun {
  int status = -1;        // exit status; -1 when it did not exit normally
  std::string output;     // standard output and standard error
  double cpuSeconds = 0;  // processor time it used, user and system
  double peakMiB = 0;     // its maximum resident set, in MiB
  bool timedOut = false;  // it was still running at the limit and was killed
};

// The repair list as the spreadsheet application's text import reads it:
// tab-delimited, CRLF, headers in row 1.
std::string repairListText(const std::vector<Listed>& lines);

class EndToEnd : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override;
  void TearDown() override;

  Engine engine() const { return GetParam(); }
  // Set before SetUp: on SQLite the database keeps the rollback journal
  // instead of the write-ahead one the project's data source asks for.
  bool rollbackJournal_ = false;
  // The runs get the database login as QUELVO_DB_USER and
  // QUELVO_DB_PASSWORD unless this is false (the test then gives it, in a
  // settings file or below); environment_ is set after it, and wins.
  bool loginInEnvironment_ = true;
  std::map<std::string, std::string> environment_;
  TestDatabase& db() { return *db_; }
  const std::filesystem::path& workdir() const { return workdir_; }
  // Autocommit: fixtures go in committed, reads see only committed rows.
  RawConnection& peer() { return *peer_; }
  void sql(const std::string& script) { db_->runScript(script); }
  std::string value(const std::string& q) { return peer_->scalar(q); }
  long count(const std::string& q) { return std::stol(value(q)); }

  // Writes c:\qox\malosdef.xls under the working folder, or under another
  // folder for a run of its own there (its drive c is made).
  void writeList(const std::vector<Listed>& lines, const std::filesystem::path& folder = {});
  // Runs the program in the working folder; keys are the bytes of its input.
  QuelvoRun run(const std::string& keys = "") { return finish(start(keys)); }
  // Starts the program (in the working folder, or in the folder given) and
  // returns at once with its process id; finish() waits for it, killing it
  // when it is still running after the limit.
  int start(const std::string& keys = "", const std::filesystem::path& folder = {});
  QuelvoRun finish(int pid, std::chrono::seconds limit = std::chrono::seconds(300));
  // Makes the insert of the movement of line `line` fail with an error that
  // the program cannot get past (a fatal database result).
  void failAtMovementLine(int line);
  void clearFailure();

  // The driver manager's trace of the next runs, read back as the order of
  // the repair list's look-ups ('L', one per listed record) and the commits
  // ('C') of the program's connection. Rollbacks and other calls are left out.
  void traceOdbc();
  std::string lookupsAndCommits();

 private:
  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<RawConnection> peer_;
  std::filesystem::path workdir_;
  std::map<int, std::filesystem::path> outputs_;  // output file of each started run
  bool trace_ = false;
  std::filesystem::path traceFile_;
};

// The engines that can run here (PostgreSQL skips itself without its settings).
#define QUELVO_E2E_SUITE(suite) INSTANTIATE_TEST_SUITE_P(Engines, suite, QUELVO_ENGINES, engineParamName)

double num(const std::string& s);

}  // namespace quelvo::testing
