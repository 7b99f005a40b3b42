#include "tests/posting/posting_db.h"

#include <cstdlib>

#include "repair/frame/frame.h"

namespace quelvo::testing {

void PostingDb::SetUp() {
  QUELVO_SKIP_UNLESS_AVAILABLE(GetParam());
  db_ = std::make_unique<TestDatabase>(GetParam());
  const std::string src = std::getenv("QUELVO_SOURCE_DIR") ? std::getenv("QUELVO_SOURCE_DIR") : ".";
  db_->runScriptFile(std::filesystem::path(src) / "db" / (GetParam() == Engine::SQLite ? "sqlite" : "postgres") /
                     "schema.sql");
  run_ = std::make_unique<TestRun>(*db_);
  run_->connect();
  peer_ = std::make_unique<RawConnection>(*db_);
}

void PostingDb::TearDown() {
  peer_.reset();
  run_.reset();
  db_.reset();
}

void PostingDb::sql(const std::string& s) {
  // Fixtures change between the program's transactions: on SQLite an open
  // read transaction of the program's connection would hold the file.
  programCommit();
  db_->runScript(s);
}

void PostingDb::programWrite(const std::string& sql) {
  // A statement of the test's own, declared once per run like the program's.
  static int n = 0;
  auto def = std::make_unique<StatementDef>(StatementDef{"P99" + std::to_string(++n), "PTEST", 1, 0, sql, {}, {}});
  Frame f(ctx());
  Statement s(f, *def);
  ASSERT_EQ(s.execute(), kDbOk);
  s.markClosable();
  keep_.push_back(std::move(def));
}

void PostingDb::programCommit() {
  Frame f(ctx());
  ASSERT_EQ(f.commit(), kDbOk);
}

double num(const std::string& s) { return s.empty() ? 0 : std::stod(s); }

}  // namespace quelvo::testing
