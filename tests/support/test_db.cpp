#include "tests/support/test_db.h"

#include <sql.h>
#include <sqlext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "repair/connection.h"

namespace quelvo::testing {
namespace fs = std::filesystem;

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The shared library of an installed ODBC driver, by its name in the
// system's odbcinst.ini (read there, since ODBCSYSINI may point elsewhere).
std::string driverLibrary(const std::string& driver) {
  std::ifstream in("/etc/odbcinst.ini");
  std::string line, section, lib;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') {
      section = line.substr(1, line.find(']') - 1);
      continue;
    }
    if (section != driver) continue;
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    if (key == "Driver") {
      lib = line.substr(eq + 1);
      while (!lib.empty() && lib.front() == ' ') lib.erase(0, 1);
    }
  }
  if (lib.empty()) throw std::runtime_error("ODBC driver \"" + driver + "\" is not installed");
  if (lib[0] == '/') return lib;
  for (const auto& dir : fs::directory_iterator("/usr/lib")) {
    fs::path p = dir.path() / "odbc" / lib;
    if (fs::exists(p)) return p.string();
  }
  return lib;
}

std::string diag(SQLSMALLINT type, SQLHANDLE h, std::string* state = nullptr) {
  SQLCHAR st[6] = {0}, msg[1024] = {0};
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  SQLGetDiagRec(type, h, 1, st, &native, msg, sizeof msg, &len);
  if (state) *state = reinterpret_cast<char*>(st);
  return std::string(reinterpret_cast<char*>(st)) + " " + reinterpret_cast<char*>(msg);
}

std::vector<std::string> splitStatements(std::string_view sql) {
  std::vector<std::string> out;
  std::string cur;
  char quote = 0;
  for (char c : sql) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ';') {
      out.push_back(cur);
      cur.clear();
      continue;
    }
    cur += c;
  }
  out.push_back(cur);
  std::vector<std::string> r;
  for (auto& s : out)
    if (s.find_first_not_of(" \t\r\n") != std::string::npos) r.push_back(s);
  return r;
}

std::string sqliteDdl(const std::string& s) {
  static const std::regex ch(R"(\b(N?CHAR\s*\(\s*\d+\s*\))(?!\s*COLLATE))", std::regex::icase);
  return std::regex_replace(s, ch, "$1 COLLATE RTRIM");
}

// The data source "qox" on the SQLite driver, as the project writes it.
std::string sqliteDataSource(const std::string& file, const std::string& journal) {
  return "Driver=" + driverLibrary("SQLite3") + "\nDatabase=" + file +
         "\nTimeout=1\nFKSupport=1\nNoCreat=1\nJournalMode=" + journal + "\nSyncPragma=FULL\n";
}

std::string pgConnString() {
  return "DRIVER={" + driverLibrary("PostgreSQL Unicode") + "};Servername=" + env("QUELVO_TEST_PG_HOST") +
         ";Port=" + env("QUELVO_TEST_PG_PORT") + ";Database=" + env("QUELVO_TEST_PG_DB") +
         ";UID=" + env("QUELVO_TEST_PG_USER") + ";PWD=" + env("QUELVO_TEST_PG_PASSWORD");
}

// A connection by connection string, autocommit on, for setting up.
struct Admin {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  explicit Admin(const std::string& cs) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    std::string c = cs;
    SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(c.data()), SQL_NTS, nullptr, 0, nullptr,
                                    SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
      std::string d = diag(SQL_HANDLE_DBC, dbc);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc);
      SQLFreeHandle(SQL_HANDLE_ENV, env);
      throw std::runtime_error("cannot connect for set-up: " + d);
    }
  }
  void exec(const std::string& sql) {
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
    std::string s = sql;
    SQLRETURN rc = SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(s.data()), SQL_NTS);
    std::string d = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA ? "" : diag(SQL_HANDLE_STMT, st);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    if (!d.empty()) throw std::runtime_error(d + " in: " + sql);
  }
  ~Admin() {
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
  }
};

}  // namespace

const char* engineName(Engine e) { return e == Engine::SQLite ? "SQLite" : "PostgreSQL"; }
std::string engineParamName(const ::testing::TestParamInfo<Engine>& info) { return engineName(info.param); }

bool postgresConfigured() {
  return !env("QUELVO_TEST_PG_HOST").empty() && !env("QUELVO_TEST_PG_USER").empty() &&
         !env("QUELVO_TEST_PG_DB").empty();
}

std::string uniqueName() {
  static std::atomic<int> counter{0};
  std::string test = "x";
  if (auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
    test = std::string(info->test_suite_name()) + "_" + info->name();
  std::string clean;
  for (char c : test) clean += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
  if (clean.size() > 36) clean = clean.substr(clean.size() - 36);
  return std::to_string(::getpid()) + "_" + clean + "_" + std::to_string(counter++);
}

TestDatabase::TestDatabase(Engine engine) : engine_(engine) {
  if (engine == Engine::PostgreSQL && !postgresConfigured())
    throw std::runtime_error("PostgreSQL test database asked for without QUELVO_TEST_PG_* set");
  // unixODBC keeps, for the life of a process, the driver it found for a
  // data source (and psqlODBC the data source's settings), so one process
  // serves one engine; ctest runs each test in a process of its own.
  static std::optional<Engine> processEngine;
  if (processEngine && *processEngine != engine)
    throw std::runtime_error(std::string("this process already used ") + engineName(*processEngine) +
                             "; run one engine per process (ctest does; by hand use --gtest_filter=*" +
                             engineName(engine) + ")");
  processEngine = engine;
  std::string name = uniqueName();
  folder_ = fs::temp_directory_path() / ("quelvo-test-" + name);
  fs::remove_all(folder_);
  fs::create_directories(folder_);
  ini_ = folder_ / "odbc.ini";
  std::ostringstream ini;
  ini << "[qox]\n";
  if (engine == Engine::SQLite) {
    where_ = (folder_ / "quelvo.db").string();
    // The data source never makes a database; this one is made here, empty.
    Admin("DRIVER={" + driverLibrary("SQLite3") + "};Database=" + where_).exec("PRAGMA user_version = 0");
    ini << sqliteDataSource(where_, "WAL");
  } else {
    // One schema name per process, made afresh for each database, so that
    // the data source's settings stay the same within the process.
    where_ = "qt_" + std::to_string(::getpid());
    Admin(pgConnString()).exec("DROP SCHEMA IF EXISTS " + where_ + " CASCADE");
    Admin(pgConnString()).exec("CREATE SCHEMA " + where_);
    user_ = env("QUELVO_TEST_PG_USER");
    password_ = env("QUELVO_TEST_PG_PASSWORD");
    ini << "Driver=" << driverLibrary("PostgreSQL Unicode") << "\nServername=" << env("QUELVO_TEST_PG_HOST")
        << "\nPort=" << env("QUELVO_TEST_PG_PORT") << "\nDatabase=" << env("QUELVO_TEST_PG_DB")
        << "\nProtocol=7.4-0\nConnSettings=SET search_path TO " << where_ << "\n";
  }
  {
    std::ofstream out(ini_);
    out << ini.str();
  }
  ::chmod(ini_.c_str(), 0600);
  activate();
}

TestDatabase::~TestDatabase() {
  if (engine_ == Engine::PostgreSQL) {
    try {
      Admin(pgConnString()).exec("DROP SCHEMA IF EXISTS " + where_ + " CASCADE");
    } catch (const std::exception&) {
      // A schema left behind is dropped with the test database.
    }
  }
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

void TestDatabase::useRollbackJournal() {
  if (engine_ != Engine::SQLite) return;
  std::ofstream(ini_, std::ios::trunc) << "[qox]\n" << sqliteDataSource(where_, "DELETE");
}

void TestDatabase::activate() const {
  ::setenv("ODBCINI", ini_.c_str(), 1);
  ::setenv("ODBCSYSINI", folder_.c_str(), 1);
}

void TestDatabase::runScript(std::string_view sql) const {
  activate();
  std::string cs = "DSN=qox";
  if (engine_ == Engine::PostgreSQL) cs += ";UID=" + user_ + ";PWD=" + password_;
  Admin a(cs);
  for (auto& s : splitStatements(sql)) a.exec(engine_ == Engine::SQLite ? sqliteDdl(s) : s);
}

void TestDatabase::runScriptFile(const fs::path& file) const {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::stringstream ss;
  ss << in.rdbuf();
  runScript(ss.str());
}

RawConnection::RawConnection(const TestDatabase& db, bool autocommit) : engine_(db.engine()) {
  db.activate();
  SQLHENV env;
  SQLHDBC dbc;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  std::string cs = "DSN=qox";
  if (db.engine() == Engine::PostgreSQL) cs += ";UID=" + db.user() + ";PWD=" + db.password();
  SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(cs.data()), SQL_NTS, nullptr, 0, nullptr,
                                  SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc)) {
    std::string d = diag(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    throw std::runtime_error("RawConnection: " + d);
  }
  if (!autocommit) SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
  env_ = env;
  dbc_ = dbc;
}

RawConnection::~RawConnection() {
  SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
  SQLDisconnect(dbc_);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
  SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

bool RawConnection::tryExec(std::string_view sql, std::string* state) {
  SQLHSTMT st;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st);
  std::string s(sql);
  SQLRETURN rc = SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(s.data()), SQL_NTS);
  bool good = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
  if (!good && state) diag(SQL_HANDLE_STMT, st, state);
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  return good;
}

void RawConnection::exec(std::string_view sql) {
  SQLHSTMT st;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st);
  std::string s(sql);
  SQLRETURN rc = SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(s.data()), SQL_NTS);
  std::string d = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA ? "" : diag(SQL_HANDLE_STMT, st);
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  if (!d.empty()) throw std::runtime_error(d + " in: " + s);
}

std::vector<std::vector<std::string>> RawConnection::query(std::string_view sql) {
  SQLHSTMT st;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st);
  std::string s(sql);
  SQLRETURN rc = SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(s.data()), SQL_NTS);
  if (!SQL_SUCCEEDED(rc)) {
    std::string d = diag(SQL_HANDLE_STMT, st);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    throw std::runtime_error(d + " in: " + s);
  }
  SQLSMALLINT ncols = 0;
  SQLNumResultCols(st, &ncols);
  std::vector<std::vector<std::string>> rows;
  while (SQL_SUCCEEDED(SQLFetch(st))) {
    std::vector<std::string> row;
    for (SQLUSMALLINT i = 1; i <= ncols; ++i) {
      char buf[4096];
      SQLLEN ind = 0;
      SQLGetData(st, i, SQL_C_CHAR, buf, sizeof buf, &ind);
      row.push_back(ind == SQL_NULL_DATA ? "" : std::string(buf));
    }
    rows.push_back(std::move(row));
  }
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  return rows;
}

std::string RawConnection::scalar(std::string_view sql) {
  auto rows = query(sql);
  return rows.empty() || rows[0].empty() ? "" : rows[0][0];
}

void RawConnection::commit() {
  if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT)))
    throw std::runtime_error("commit: " + diag(SQL_HANDLE_DBC, dbc_));
}
void RawConnection::rollback() { SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK); }

TestRun::TestRun(const TestDatabase& db, fs::path workdir)
    : ctx(screen, Config{}, workdir.empty() ? db.folder() : std::move(workdir)) {
  db.activate();
  ctx.config().set("db.user", db.user());
  ctx.config().set("db.password", db.password());
  ctx.setDb(layer);
}

TestRun::~TestRun() { layer.shutdown(); }

void TestRun::connect() { connectOnce(ctx); }

}  // namespace quelvo::testing
