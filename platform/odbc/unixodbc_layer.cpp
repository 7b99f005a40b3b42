#include "platform/odbc/unixodbc_layer.h"

#include "platform/base/text.h"
#include "platform/odbc/connection_string.h"
#include "platform/odbc/odbc_buffers.h"
#include "platform/odbc/statement_shape.h"
#include "platform/odbc/text_width.h"
#include "platform/odbc/value_number.h"

#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <set>
#include <system_error>

namespace quelvo::odbc {

namespace {
bool ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// A data source's settings, read by unixODBC's installer library as the
// driver manager reads them. The library is loaded for the lookup only: kept
// loaded, it would hold on to what it once read of odbc.ini for the rest of
// the process, and so would every driver that asks it.
std::map<std::string, std::string> dataSourceSettings(const std::string& dsn, std::initializer_list<const char*> keys) {
  std::map<std::string, std::string> out;
  void* lib = dlopen("libodbcinst.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (!lib) return out;
  using GetProfile = int (*)(const char*, const char*, const char*, char*, int, const char*);
  if (auto get = reinterpret_cast<GetProfile>(dlsym(lib, "SQLGetPrivateProfileString"))) {
    for (const char* key : keys) {
      char buf[1024] = {0};
      get(dsn.c_str(), key, "", buf, sizeof buf, "odbc.ini");
      out[key] = buf;
    }
  }
  dlclose(lib);
  return out;
}

// A data source on the SQLite driver whose database file is not there. The
// driver would make a new, empty database in its place (unless its data
// source says NoCreat), and a run on it would find no table at all. The
// file's name goes into *missing.
bool sqliteDatabaseMissing(const std::string& dsn, std::string* missing) {
  auto settings = dataSourceSettings(dsn, {"Driver", "Database"});
  const std::string driver = text::lower(settings["Driver"]);
  if (driver.find("sqlite") == std::string::npos) return false;
  const std::string file = settings["Database"];
  if (file.empty() || file == ":memory:" || file.rfind("file:", 0) == 0) return false;
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) return false;
  *missing = file;
  return true;
}

// psqlODBC's level of rollback on errors, from the connection string the
// driver completed ("Protocol=7.4-0"): '0' leaves a failed statement to the
// caller, '1' rolls the whole transaction back, '2' (its default) rolls the
// statement back under a savepoint of the driver's own around every one.
char rollbackLevel(std::string_view completed) {
  for (const char* key : {"protocol=", "a1="}) {
    const std::string low = text::lower(completed);
    size_t at = 0;
    while ((at = low.find(key, at)) != std::string::npos) {
      if (at == 0 || low[at - 1] == ';') {
        const size_t begin = at + std::strlen(key);
        const std::string value(completed.substr(begin, low.find(';', begin) - begin));
        const size_t dash = value.rfind('-');
        return dash == std::string::npos || dash + 1 >= value.size() ? '2' : value[dash + 1];
      }
      ++at;
    }
  }
  return '2';
}

// The layer's own savepoint, one at a time.
constexpr const char* kSetSavepoint = "SAVEPOINT quelvo_statement";
constexpr const char* kMoveSavepoint = "RELEASE SAVEPOINT quelvo_statement; SAVEPOINT quelvo_statement";
constexpr const char* kUndoToSavepoint = "ROLLBACK TO SAVEPOINT quelvo_statement";

// A name as written in a statement, as the server stores it: unquoted
// names fold to lower case, quoted ones are taken as they stand.
std::string storedName(std::string_view written) {
  if (written.size() >= 2 && written.front() == '"' && written.back() == '"') {
    std::string r;
    for (size_t i = 1; i + 1 < written.size(); ++i) {
      r += written[i];
      if (written[i] == '"' && written[i + 1] == '"') ++i;
    }
    return r;
  }
  return text::lower(written);
}

// What the catalog says of a table a change is made to: one row "plain" for
// a plain table without triggers, rules, children or unique expressions;
// "referenced" when another table's foreign key refers to it; "key" and a
// column's name for each column of a unique index, an exclusion constraint
// or a foreign key, on either side.
std::string keysQuery(std::string_view table) {
  std::string literal = "'";
  for (char c : table) {
    if (c == '\'') literal += '\'';
    literal += c;
  }
  literal += "'";
  return "WITH t AS (SELECT c.oid, c.relkind FROM pg_catalog.pg_class c WHERE c.oid = pg_catalog.to_regclass(" +
         literal +
         ")) "
         "SELECT 'plain', '' FROM t WHERE t.relkind = 'r' "
         "AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_trigger g WHERE g.tgrelid = t.oid AND NOT g.tgisinternal) "
         "AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_rewrite r WHERE r.ev_class = t.oid) "
         "AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_inherits i WHERE i.inhparent = t.oid) "
         "AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_index x WHERE x.indrelid = t.oid AND x.indisunique "
         "AND (0 = ANY (x.indkey::int2[]) OR x.indpred IS NOT NULL)) "
         "UNION ALL SELECT 'referenced', '' FROM t WHERE EXISTS (SELECT 1 FROM pg_catalog.pg_constraint f "
         "WHERE f.contype = 'f' AND f.confrelid = t.oid) "
         "UNION ALL SELECT 'key', a.attname::text FROM t JOIN pg_catalog.pg_attribute a ON a.attrelid = t.oid "
         "AND a.attnum > 0 WHERE EXISTS (SELECT 1 FROM pg_catalog.pg_index x WHERE x.indrelid = t.oid "
         "AND x.indisunique AND a.attnum = ANY (x.indkey::int2[])) "
         "OR EXISTS (SELECT 1 FROM pg_catalog.pg_constraint k WHERE k.conrelid = t.oid AND k.contype IN ('f', 'x') "
         "AND a.attnum = ANY (k.conkey)) "
         "OR EXISTS (SELECT 1 FROM pg_catalog.pg_constraint k WHERE k.confrelid = t.oid AND k.contype = 'f' "
         "AND a.attnum = ANY (k.confkey))";
}

// What the catalog says of a table rows are inserted into: one row when it
// is a plain table without triggers, rules, row security, foreign keys,
// exclusion constraints, deferrable, partial or unfinished keys, or keys on
// expressions. There an
// insert of one row of values meets no failure that its caller goes on
// after but a duplicate key, and ON CONFLICT DO NOTHING tells that by the
// row it leaves out.
std::string plainInsertQuery(std::string_view table) {
  std::string literal = "'";
  for (char c : table) {
    if (c == '\'') literal += '\'';
    literal += c;
  }
  literal += "'";
  return "WITH t AS (SELECT c.oid, c.relkind, c.relrowsecurity FROM pg_catalog.pg_class c "
         "WHERE c.oid = pg_catalog.to_regclass(" +
         literal +
         ")) "
         "SELECT 'plain' FROM t WHERE t.relkind = 'r' AND NOT t.relrowsecurity "
         "AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_trigger g WHERE g.tgrelid = t.oid) "
         "AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_rewrite r WHERE r.ev_class = t.oid) "
         "AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_constraint k WHERE k.conrelid = t.oid "
         "AND (k.contype IN ('f', 'x') OR k.condeferrable)) "
         "AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_index x WHERE x.indrelid = t.oid AND x.indisunique "
         "AND (NOT x.indimmediate OR NOT x.indisvalid OR NOT x.indisready OR 0 = ANY (x.indkey::int2[]) "
         "OR x.indpred IS NOT NULL))";
}

// The duplicate an insert that leaves its row out for one reports, as the
// server reports it for the insert without the clause.
const DbError kDuplicateLeftOut{"duplicate key value violates unique constraint", "23505",
                                informix::kDuplicateInIndex};

DbValue emptyValue(LibType libType) {
  switch (libType) {
    case LibType::Short:
      return int16_t{0};
    case LibType::Long:
      return int32_t{0};
    case LibType::Double:
      return 0.0;
    default:
      return std::string();
  }
}

}  // namespace

struct UnixOdbcLayer::Env {
  SQLHENV h = SQL_NULL_HENV;
  ~Env() {
    if (h) SQLFreeHandle(SQL_HANDLE_ENV, h);
  }
};

struct UnixOdbcLayer::Conn {
  std::string name;
  int kind = 0;
  std::string dsn, connectText, user, password;
  int promptMode = 0, isolation = 0, integrity = 0;
  SQLHDBC h = SQL_NULL_HDBC;
  int16_t handle = -1;
  Dialect dialect = Dialect::Informix;
  std::optional<ServerKind> serverKind;  // unknown when the driver did not say
  bool deletesAtCommit = false;          // the driver drops prepared statements at commit
  bool wrote = false;                    // a change was made since the last commit
  // PostgreSQL in transactions with a driver that leaves a failed statement
  // to the caller: the layer's own savepoint keeps a statement that may fail
  // in a way its caller goes on after from spoiling the transaction.
  bool ownSavepoints = false;
  bool lockWaitsInServer = false;  // lock_timeout = 0, set through the layer
  bool savepointSet = false;       // the layer's savepoint stands in the open transaction
  bool spoiled = false;            // a failure outside it: the transaction can only roll back
  // The session's transactions read committed rows (as the driver says).
  bool readCommitted = false;
  bool knowsOnConflict = false;  // a PostgreSQL server from 9.5 on
  // Tables a change of the open transaction was made to, by name as
  // stored: their lock, held to its end, keeps every other connection from
  // dropping or altering them meanwhile.
  std::set<std::string, std::less<>> changedTables;
  DbError err;
  std::map<std::string, int, std::less<>> stmtByName;

  // The password never reaches a diagnostic text.
  std::string scrub(std::string s) const {
    if (password.empty()) return s;
    for (size_t p; (p = s.find(password)) != std::string::npos;) s.replace(p, password.size(), "****");
    return s;
  }
};

struct UnixOdbcLayer::Stmt {
  Conn* conn = nullptr;
  std::string owner, name, sql;
  int flag = 0;
  SQLHSTMT h = SQL_NULL_HSTMT;
  bool prepared = false;
  bool open = false;
  int rows = 1;
  StatementShape shape;
  bool proven = false;              // ran once without an error
  // An insert of one row into a plain table, run with ON CONFLICT DO
  // NOTHING: a row left out is its duplicate.
  bool duplicateLeftOut = false;
  std::optional<bool> touchesKeys;  // an update or delete: may meet a duplicate or a reference

  std::vector<ColumnBinding> cols;
  bool colsBound = false;
  std::vector<std::vector<char>> colBuf;
  std::vector<std::vector<SQLLEN>> colInd;
  SQLULEN fetched = 0;
  SQLULEN pos = 0;
  std::vector<SQLUSMALLINT> rowStatus;
  std::vector<DbValue> current;
  std::vector<int> currentNull;

  struct Param {
    ParamBinding b;
    bool isNull = false;
    bool outOfRange = false;  // a number its integer type cannot hold
    double given = 0;
    std::string text;
    SQLSMALLINT s = 0;
    SQLINTEGER l = 0;
    SQLDOUBLE d = 0;
    SQLLEN ind = 0;
    // What the driver was last given for it: bound again only when that
    // changes (a text that outgrows its buffer, another binding).
    bool bound = false;
    SQLPOINTER boundAt = nullptr;
    SQLULEN boundSize = 0;
  };
  std::vector<Param> params;
  int resultColumns = -1;  // of the prepared statement, once known
};

UnixOdbcLayer::UnixOdbcLayer() = default;
UnixOdbcLayer::~UnixOdbcLayer() { shutdown(); }

int UnixOdbcLayer::ensureEnv() {
  if (env_) return kOk;
  auto e = std::make_unique<Env>();
  if (!ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &e->h))) return kFailed;
  SQLSetEnvAttr(e->h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  env_ = std::move(e);
  return kOk;
}

int UnixOdbcLayer::initialise(int) { return ensureEnv(); }

UnixOdbcLayer::Conn* UnixOdbcLayer::connByName(std::string_view name) {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second.get();
}
UnixOdbcLayer::Conn* UnixOdbcLayer::conn(int16_t handle) {
  auto it = conns_.find(handle);
  return it == conns_.end() ? nullptr : it->second;
}
UnixOdbcLayer::Stmt* UnixOdbcLayer::stmt(int handle) {
  auto it = stmts_.find(handle);
  return it == stmts_.end() ? nullptr : it->second.get();
}

int UnixOdbcLayer::declareConnection(std::string_view name, int kind) {
  if (ensureEnv() != kOk) return kFailed;
  auto& c = byName_[std::string(name)];
  if (!c) c = std::make_unique<Conn>();
  c->name = std::string(name);
  c->kind = kind;
  return kOk;
}

#define QUELVO_SET_PROP(field, value) \
  Conn* c = connByName(name);         \
  if (!c) return kNoHandle;           \
  c->field = value;                   \
  return kOk

int UnixOdbcLayer::setDataSource(std::string_view name, std::string_view dsn) {
  QUELVO_SET_PROP(dsn, std::string(dsn));
}
int UnixOdbcLayer::setPromptMode(std::string_view name, int mode) { QUELVO_SET_PROP(promptMode, mode); }
int UnixOdbcLayer::setIsolation(std::string_view name, int level) { QUELVO_SET_PROP(isolation, level); }
int UnixOdbcLayer::setConnectText(std::string_view name, std::string_view t) {
  QUELVO_SET_PROP(connectText, std::string(t));
}
int UnixOdbcLayer::setTransactionIntegrity(std::string_view name, int on) { QUELVO_SET_PROP(integrity, on); }
int UnixOdbcLayer::setUser(std::string_view name, std::string_view user) { QUELVO_SET_PROP(user, std::string(user)); }
int UnixOdbcLayer::setPassword(std::string_view name, std::string_view pw) {
  QUELVO_SET_PROP(password, std::string(pw));
}
#undef QUELVO_SET_PROP

int UnixOdbcLayer::connect(std::string_view name, int16_t& handle) {
  handle = -1;
  connectError_ = {};
  Conn* c = connByName(name);
  if (!c || !env_) {
    connectError_ = {env_ ? "No connection named " + std::string(name) + " is declared."
                          : std::string("The statement layer is not initialised."),
                     "08003", 0};
    return kNoHandle;
  }
  if (std::string file; sqliteDatabaseMissing(c->dsn, &file)) {
    connectError_ = {"The database file " + file + " of the data source " + c->dsn + " does not exist.", "08001", 0};
    return kFailed;
  }
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (!ok(SQLAllocHandle(SQL_HANDLE_DBC, env_->h, &dbc))) {
    connectError_ = diagnostic(*c, SQL_HANDLE_ENV, env_->h);
    return kFailed;
  }
  std::string cs = "DSN=" + connectionValue(c->dsn);
  if (!c->user.empty()) cs += ";UID=" + connectionValue(c->user);
  if (!c->password.empty()) cs += ";PWD=" + connectionValue(c->password);
  cs += c->connectText;
  SQLCHAR out[1024];
  SQLSMALLINT outLen = 0;
  SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(cs.data()), SQL_NTS, out, sizeof out,
                                  &outLen, SQL_DRIVER_NOPROMPT);
  std::fill(cs.begin(), cs.end(), '\0');
  const char level =
      rollbackLevel(std::string_view(reinterpret_cast<char*>(out), strnlen(reinterpret_cast<char*>(out), sizeof out)));
  std::memset(out, 0, sizeof out);
  if (!ok(rc)) {
    connectError_ = diagnostic(*c, SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    return kFailed;
  }
  if (c->h) {
    // A second connect under the same name makes a new connection; the old
    // one stays reachable by its handle only.
    auto old = std::make_unique<Conn>(*c);
    c->stmtByName.clear();
    conns_[old->handle] = old.get();
    for (auto& [id, st] : stmts_)
      if (st->conn == c) st->conn = old.get();
    earlier_.push_back(std::move(old));
  }
  c->h = dbc;
  c->handle = nextConn_++;
  conns_[c->handle] = c;
  if (c->integrity) SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
  if (c->isolation > 0)
    SQLSetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(c->isolation)), 0);
  SQLCHAR dbms[128] = {0};
  SQLSMALLINT len = 0;
  if (ok(SQLGetInfo(dbc, SQL_DBMS_NAME, dbms, sizeof dbms, &len))) {
    std::string n(reinterpret_cast<char*>(dbms));
    c->dialect = dialectOfDbms(n);
    if (c->dialect == Dialect::SQLite)
      c->serverKind = ServerKind::SQLite;
    else if (c->dialect == Dialect::PostgreSQL)
      c->serverKind = ServerKind::PostgreSQL;
    else if (n.find("nformix") != std::string::npos)
      c->serverKind = ServerKind::Informix;
    else
      c->serverKind = ServerKind::Other;
  }
  c->ownSavepoints = c->dialect == Dialect::PostgreSQL && c->integrity && level == '0';
  SQLCHAR version[64] = {0};
  int major = 0, minor = 0;
  c->knowsOnConflict = c->dialect == Dialect::PostgreSQL &&
                       ok(SQLGetInfo(dbc, SQL_DBMS_VER, version, sizeof version, nullptr)) &&
                       std::sscanf(reinterpret_cast<char*>(version), "%d.%d", &major, &minor) == 2 &&
                       (major > 9 || (major == 9 && minor >= 5));
  c->lockWaitsInServer = false;
  c->savepointSet = false;
  c->spoiled = false;
  c->changedTables.clear();
  SQLULEN txn = 0;
  c->readCommitted =
      ok(SQLGetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION, &txn, 0, nullptr)) &&
      (txn == SQL_TXN_READ_COMMITTED || txn == SQL_TXN_READ_UNCOMMITTED);
  SQLUSMALLINT cb = 0;
  if (ok(SQLGetInfo(dbc, SQL_CURSOR_COMMIT_BEHAVIOR, &cb, sizeof cb, nullptr)))
    c->deletesAtCommit = cb == SQL_CB_DELETE;
  ++connectionsMade_;
  handle = c->handle;
  return kOk;
}

DbError UnixOdbcLayer::connectError() { return connectError_; }

DbError UnixOdbcLayer::diagnostic(const Conn& c, short type, void* h) {
  SQLCHAR state[6] = {0};
  SQLINTEGER native = 0;
  SQLCHAR msg[1024] = {0};
  SQLSMALLINT len = 0;
  if (SQLGetDiagRec(type, h, 1, state, &native, msg, sizeof msg, &len) != SQL_SUCCESS && len <= 0) return {};
  return {c.scrub(reinterpret_cast<char*>(msg)), reinterpret_cast<char*>(state), 0};
}

void UnixOdbcLayer::record(Conn& c, short type, void* h) {
  SQLCHAR state[6] = {0};
  SQLINTEGER native = 0;
  SQLCHAR msg[1024] = {0};
  SQLSMALLINT len = 0;
  if (SQLGetDiagRec(type, h, 1, state, &native, msg, sizeof msg, &len) == SQL_SUCCESS || len > 0) {
    std::string m(reinterpret_cast<char*>(msg));
    std::string s(reinterpret_cast<char*>(state));
    const int number = informixNumber(c.dialect, s, native, m);
    c.err = {c.scrub(informixText(number, m)), s, number};
  } else {
    c.err = {};
  }
}

void UnixOdbcLayer::noRow(Conn& c) { c.err = {"No row found.", "02000", 100}; }

void UnixOdbcLayer::releaseSnapshot(Conn& c) {
  // SQLite: a transaction that has only read keeps the database as it was at
  // its first read, and may block another connection's commit, so that
  // trying again could never pass. Having changed nothing, it loses nothing
  // by ending; the next try starts from the database as it now stands.
  if (c.dialect != Dialect::SQLite || c.wrote) return;
  const DbError kept = c.err;
  SQLEndTran(SQL_HANDLE_DBC, c.h, SQL_ROLLBACK);
  for (auto& [id, st] : stmts_)
    if (st->conn == &c) st->open = false;
  c.err = kept;
}

int UnixOdbcLayer::execAtConnect(int16_t handle, std::string_view sql) {
  Conn* c = conn(handle);
  if (!c) return kNoHandle;
  c->err = {};
  SQLHSTMT h = SQL_NULL_HSTMT;
  if (!ok(SQLAllocHandle(SQL_HANDLE_STMT, c->h, &h))) {
    record(*c, SQL_HANDLE_DBC, c->h);
    return kFailed;
  }
  std::string text = rewriteSql(c->dialect, sql);
  const bool guard = c->ownSavepoints;
  if (guard && !setSavepoint(*c)) {
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    return kFailed;
  }
  SQLRETURN rc = SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
  int result = kOk;
  if (!ok(rc) && rc != SQL_NO_DATA) {
    record(*c, SQL_HANDLE_STMT, h);
    result = kFailed;
    afterFailure(*c, guard);
  }
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  // Only the lock mode's own statement is known to leave lock waits in the
  // server; any other may have changed them, or ended the transaction and
  // the savepoint with it.
  c->lockWaitsInServer = result == kOk && c->dialect == Dialect::PostgreSQL && text == kPostgresLockWait;
  if (result == kOk && text != kPostgresLockWait) {
    c->savepointSet = false;
    c->changedTables.clear();
    c->readCommitted = false;
  }
  return result;
}

int UnixOdbcLayer::open(int16_t handle) {
  Conn* c = conn(handle);
  if (!c) return kNoHandle;
  c->err = {};
  SQLUINTEGER dead = SQL_CD_FALSE;
  if (ok(SQLGetConnectAttr(c->h, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) && dead == SQL_CD_TRUE) {
    c->err = {"The connection is closed.", "08003", 0};
    return kFailed;
  }
  return kOk;
}

bool UnixOdbcLayer::findStatement(int16_t handle, std::string_view name, int& s) {
  Conn* c = conn(handle);
  if (!c) return false;
  auto it = c->stmtByName.find(name);
  if (it == c->stmtByName.end()) return false;
  s = it->second;
  return true;
}

int UnixOdbcLayer::declareStatement(int16_t handle, std::string_view owner, std::string_view name, std::string_view,
                                    int flag, int& s) {
  s = -1;
  Conn* c = conn(handle);
  if (!c) return kNoHandle;
  c->err = {};
  auto st = std::make_unique<Stmt>();
  st->conn = c;
  st->owner = std::string(owner);
  st->name = std::string(name);
  st->flag = flag;
  if (!ok(SQLAllocHandle(SQL_HANDLE_STMT, c->h, &st->h))) {
    record(*c, SQL_HANDLE_DBC, c->h);
    return kFailed;
  }
  s = nextStmt_++;
  c->stmtByName[st->name] = s;
  stmts_[s] = std::move(st);
  return kOk;
}

int UnixOdbcLayer::prepare(Stmt& s) {
  SQLRETURN rc = SQLPrepare(s.h, reinterpret_cast<SQLCHAR*>(s.sql.data()), SQL_NTS);
  if (!ok(rc)) {
    record(*s.conn, SQL_HANDLE_STMT, s.h);
    s.prepared = false;
    return kFailed;
  }
  s.prepared = true;
  s.colsBound = false;
  s.resultColumns = -1;
  for (auto& p : s.params) p.bound = false;
  ++preparations_;
  return kOk;
}

int UnixOdbcLayer::setSql(int h, std::string_view sql) {
  Stmt* s = stmt(h);
  if (!s) return kNoHandle;
  s->conn->err = {};
  s->sql = rewriteSql(s->conn->dialect, sql);
  s->shape = statementShape(s->sql);
  s->proven = false;
  s->touchesKeys.reset();
  s->duplicateLeftOut = false;
  leaveOutDuplicates(*s);
  // A failed prepare (a missing table, on some engines) is reported again by
  // the fetch or execute that follows, where the caller looks at results.
  return prepare(*s);
}

int UnixOdbcLayer::setFetchSize(int h, int rows) {
  Stmt* s = stmt(h);
  if (!s) return kNoHandle;
  s->rows = std::max(1, rows);
  s->colsBound = false;
  return kOk;
}

int UnixOdbcLayer::bindColumn(int h, int pos, const ColumnBinding& b) {
  Stmt* s = stmt(h);
  if (!s || pos < 1) return kNoHandle;
  if (static_cast<int>(s->cols.size()) < pos) {
    s->cols.resize(pos);
    s->current.resize(pos);
    s->currentNull.resize(pos, 0);
  }
  s->cols[pos - 1] = b;
  s->current[pos - 1] = emptyValue(b.libType);
  s->colsBound = false;
  return kOk;
}

int UnixOdbcLayer::bindParameter(int h, int pos, const ParamBinding& b) {
  Stmt* s = stmt(h);
  if (!s || pos < 1) return kNoHandle;
  if (static_cast<int>(s->params.size()) < pos) s->params.resize(pos);
  s->params[pos - 1].b = b;
  for (auto& p : s->params) p.bound = false;  // moved, or bound otherwise
  return kOk;
}

int UnixOdbcLayer::setParameter(int h, int pos, const DbValue& v, int nullIndicator) {
  Stmt* s = stmt(h);
  if (!s || pos < 1) return kNoHandle;
  if (static_cast<int>(s->params.size()) < pos) {
    s->params.resize(pos);
    for (auto& q : s->params) q.bound = false;
  }
  auto& p = s->params[pos - 1];
  p.isNull = nullIndicator < 0 || std::holds_alternative<std::monostate>(v);
  p.outOfRange = false;
  switch (p.b.libType) {
    case LibType::Short:
    case LibType::Long: {
      // A number is never wrapped into the type's range: the call is refused.
      p.given = valueNumber(v);
      const double whole = std::round(p.given);
      const double lo = p.b.libType == LibType::Short ? INT16_MIN : INT32_MIN;
      const double hi = p.b.libType == LibType::Short ? INT16_MAX : INT32_MAX;
      p.outOfRange = !(whole >= lo && whole <= hi);
      if (p.outOfRange) break;
      if (p.b.libType == LibType::Short)
        p.s = static_cast<SQLSMALLINT>(whole);
      else
        p.l = static_cast<SQLINTEGER>(whole);
      break;
    }
    case LibType::Double:
      p.d = valueNumber(v);
      break;
    case LibType::Date: {
      // Texts are copied into the parameter's own buffer, which stays
      // where the driver was told it is while it is large enough.
      auto t = std::get_if<std::string>(&v);
      p.text.assign(t ? std::string_view(*t).substr(0, 10) : std::string_view());
      if (p.text.find_first_not_of(' ') == std::string::npos) p.text.assign("0001-01-01");
      break;
    }
    default: {
      auto t = std::get_if<std::string>(&v);
      // Text goes to the server with the width of its column, as CHAR does.
      p.text.assign(fitToWidth(t ? std::string_view(*t) : std::string_view(), p.b.width));
      break;
    }
  }
  return kOk;
}

namespace {

// The result columns bound to the statement's buffers, a fetch size of rows
// at a time.
void bindColumns(UnixOdbcLayer::Stmt& s) {
  SQLSetStmtAttr(s.h, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0);
  SQLSetStmtAttr(s.h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(s.rows)), 0);
  s.rowStatus.assign(s.rows, 0);
  SQLSetStmtAttr(s.h, SQL_ATTR_ROW_STATUS_PTR, s.rowStatus.data(), 0);
  SQLSetStmtAttr(s.h, SQL_ATTR_ROWS_FETCHED_PTR, &s.fetched, 0);
  s.colBuf.assign(s.cols.size(), {});
  s.colInd.assign(s.cols.size(), {});
  for (size_t i = 0; i < s.cols.size(); ++i) {
    int el = bufferBytes(s.cols[i]);
    s.colBuf[i].assign(static_cast<size_t>(el) * s.rows, 0);
    s.colInd[i].assign(s.rows, 0);
    SQLBindCol(s.h, static_cast<SQLUSMALLINT>(i + 1), cTypeOf(s.cols[i].libType), s.colBuf[i].data(), el,
               s.colInd[i].data());
  }
  s.colsBound = true;
}

// The first parameter given a number its integer type cannot hold; the call
// is refused with it before anything reaches the server.
std::optional<DbError> outOfRange(const UnixOdbcLayer::Stmt& s) {
  for (size_t i = 0; i < s.params.size(); ++i) {
    const auto& p = s.params[i];
    if (p.outOfRange && !p.isNull) {
      char msg[96];
      std::snprintf(msg, sizeof msg, "Numeric value out of range: %.15g for parameter %zu", p.given, i + 1);
      return DbError{msg, "22003", informix::kOutOfRange};
    }
  }
  return std::nullopt;
}

// The parameters' values bound for the next execution.
void bindParameters(UnixOdbcLayer::Stmt& s) {
  for (size_t i = 0; i < s.params.size(); ++i) {
    auto& p = s.params[i];
    SQLSMALLINT ct = cTypeOf(p.b.libType);
    SQLSMALLINT st = p.b.sqlType == SqlType::Numeric ? SQL_NUMERIC
                     : p.b.sqlType == SqlType::Date  ? SQL_TYPE_DATE
                                                     : SQL_CHAR;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    SQLPOINTER ptr = nullptr;
    SQLLEN buflen = 0;
    switch (p.b.libType) {
      case LibType::Short:
        ptr = &p.s;
        size = p.b.digits > 0 ? p.b.digits : 5;
        break;
      case LibType::Long:
        ptr = &p.l;
        size = p.b.digits > 0 ? p.b.digits : 10;
        break;
      case LibType::Double:
        ptr = &p.d;
        size = p.b.digits > 0 ? p.b.digits : 15;
        digits = p.b.decimals;
        break;
      case LibType::Date:
        ptr = p.text.data();
        size = 10;
        buflen = p.text.size();
        break;
      default:
        ptr = p.text.data();
        size = std::max<SQLULEN>(1, p.text.size());
        buflen = p.text.size();
        break;
    }
    p.ind = p.isNull ? SQL_NULL_DATA : (ct == SQL_C_CHAR ? static_cast<SQLLEN>(p.text.size()) : 0);
    // A text's length travels in its indicator; its buffer is given room.
    if (ct == SQL_C_CHAR) buflen = static_cast<SQLLEN>(p.text.capacity());
    if (p.bound && p.boundAt == ptr && p.boundSize == size) continue;
    SQLBindParameter(s.h, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, ct, st, size, digits, ptr, buflen, &p.ind);
    p.bound = true;
    p.boundAt = ptr;
    p.boundSize = size;
  }
}

}  // namespace

int UnixOdbcLayer::run(Stmt& s, bool fetch) {
  Conn& c = *s.conn;
  c.err = {};
  if (s.open) {
    SQLFreeStmt(s.h, SQL_CLOSE);
    s.open = false;
  }
  if (s.duplicateLeftOut && !c.readCommitted) {
    // Under another isolation the clause may report a conflict where the
    // insert alone would report its duplicate: back to the insert alone.
    s.sql.resize(s.sql.rfind(" ON CONFLICT DO NOTHING"));
    s.duplicateLeftOut = false;
    s.prepared = false;
  }
  if (!s.prepared && prepare(s) != kOk) return kFailed;
  if (!s.colsBound && !s.cols.empty()) bindColumns(s);
  if (auto refused = outOfRange(s)) {
    c.err = *refused;
    return kFailed;
  }
  bindParameters(s);
  const bool guard = needsSavepoint(s);
  if (guard && !setSavepoint(c)) return kFailed;
  SQLRETURN rc = SQLExecute(s.h);
  if (s.duplicateLeftOut && (rc == SQL_NO_DATA || ok(rc))) {
    SQLLEN inserted = 0;
    if (rc != SQL_NO_DATA && !ok(SQLRowCount(s.h, &inserted))) inserted = 1;
    if (inserted == 0) {
      // The row left out is the duplicate; the statement itself passed.
      s.proven = true;
      changed(c, s.shape);
      SQLFreeStmt(s.h, SQL_CLOSE);
      c.err = kDuplicateLeftOut;
      return kFailed;
    }
  }
  if (rc == SQL_NO_DATA) {
    s.proven = true;
    changed(c, s.shape);
    noRow(c);
    return kNoRow;
  }
  if (!ok(rc)) {
    record(c, SQL_HANDLE_STMT, s.h);
    SQLFreeStmt(s.h, SQL_CLOSE);
    afterFailure(c, guard);
    if (c.err.native == informix::kLocked) releaseSnapshot(c);
    return kFailed;
  }
  s.proven = true;
  changed(c, s.shape);
  if (s.resultColumns < 0) {
    SQLSMALLINT ncols = 0;
    SQLNumResultCols(s.h, &ncols);
    s.resultColumns = ncols;
  }
  s.open = s.resultColumns > 0;
  if (s.resultColumns == 0) c.wrote = true;
  s.fetched = 0;
  s.pos = 0;
  if (!fetch) return kOk;
  return fetchRow(s);
}

int UnixOdbcLayer::fetchRow(Stmt& s) {
  Conn& c = *s.conn;
  if (!s.open) {
    c.err = {"Fetch attempted on unopen cursor.", "24000", -400};
    return kFailed;
  }
  if (s.pos + 1 < s.fetched) {
    ++s.pos;
    readRow(s);
    return kOk;
  }
  s.fetched = 0;
  SQLRETURN rc = SQLFetch(s.h);
  if (rc == SQL_NO_DATA) {
    noRow(c);
    return kNoRow;
  }
  if (!ok(rc)) {
    record(c, SQL_HANDLE_STMT, s.h);
    return kFailed;
  }
  if (s.cols.empty() || s.fetched == 0) s.fetched = 1;
  s.pos = 0;
  readRow(s);
  return kOk;
}

void UnixOdbcLayer::readRow(Stmt& s) {
  for (size_t i = 0; i < s.cols.size(); ++i) {
    const ColumnBinding& b = s.cols[i];
    int el = bufferBytes(b);
    const char* p = s.colBuf[i].data() + static_cast<size_t>(el) * s.pos;
    SQLLEN ind = s.colInd[i][s.pos];
    if (ind == SQL_NULL_DATA) {
      s.current[i] = std::monostate{};
      s.currentNull[i] = -1;
      continue;
    }
    s.currentNull[i] = 0;
    switch (b.libType) {
      case LibType::Short: {
        SQLSMALLINT v;
        std::memcpy(&v, p, sizeof v);
        s.current[i] = int16_t(v);
        break;
      }
      case LibType::Long: {
        SQLINTEGER v;
        std::memcpy(&v, p, sizeof v);
        s.current[i] = int32_t(v);
        break;
      }
      case LibType::Double: {
        SQLDOUBLE v;
        std::memcpy(&v, p, sizeof v);
        s.current[i] = double(v);
        break;
      }
      default:
        s.current[i] = std::string(p, strnlen(p, el));
        break;
    }
  }
}

int UnixOdbcLayer::fetchFirst(int h) {
  Stmt* s = stmt(h);
  if (!s) return kNoHandle;
  return run(*s, true);
}

int UnixOdbcLayer::fetchNext(int h) {
  Stmt* s = stmt(h);
  if (!s) return kNoHandle;
  s->conn->err = {};
  return fetchRow(*s);
}

int UnixOdbcLayer::execute(int h) {
  Stmt* s = stmt(h);
  if (!s) return kNoHandle;
  return run(*s, false);
}

int UnixOdbcLayer::readColumn(int h, int pos, DbValue& out, int& nullIndicator) {
  Stmt* s = stmt(h);
  if (!s) return kNoHandle;
  if (pos < 1 || pos > static_cast<int>(s->current.size())) return kFailed;
  out = s->current[pos - 1];
  nullIndicator = s->currentNull[pos - 1];
  return kOk;
}

int UnixOdbcLayer::markClosable(int h) {
  Stmt* s = stmt(h);
  if (!s) return kNoHandle;
  s->conn->err = {};
  // SQL_CLOSE on a cursor that the driver already closed (at a commit) is no
  // error; a driver that says otherwise (24000) is taken at its word.
  SQLRETURN rc = SQLFreeStmt(s->h, SQL_CLOSE);
  s->open = false;
  s->fetched = 0;
  if (!ok(rc)) {
    record(*s->conn, SQL_HANDLE_STMT, s->h);
    if (s->conn->err.sqlstate == "24000") {
      s->conn->err = {};
      return kOk;
    }
    return kFailed;
  }
  return kOk;
}

int UnixOdbcLayer::closeCursor(int h) { return markClosable(h); }

int UnixOdbcLayer::commit(int16_t handle) {
  Conn* c = conn(handle);
  if (!c) return kNoHandle;
  c->err = {};
  if (c->spoiled) {
    // The server would end a spoiled transaction with a rollback and call
    // it done; nothing of it may pass for committed.
    SQLEndTran(SQL_HANDLE_DBC, c->h, SQL_ROLLBACK);
    endTransaction(*c);
    c->err = {"The transaction was rolled back: a statement failed in it and nothing of it was committed.", "25P02", 0};
    return kFailed;
  }
  SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, c->h, SQL_COMMIT);
  if (!ok(rc)) {
    record(*c, SQL_HANDLE_DBC, c->h);
    // PostgreSQL ends a transaction whose commit it refuses.
    if (c->ownSavepoints) {
      c->savepointSet = c->spoiled = false;
      c->changedTables.clear();
    }
    return kFailed;
  }
  endTransaction(*c);
  if (c->deletesAtCommit)
    for (auto& [id, s] : stmts_)
      if (s->conn == c) s->prepared = false;
  return kOk;
}

void UnixOdbcLayer::changed(Conn& c, const StatementShape& shape) {
  if (!c.ownSavepoints || shape.table.empty()) return;
  if (shape.kind == StatementShape::Kind::Insert || shape.kind == StatementShape::Kind::Update ||
      shape.kind == StatementShape::Kind::Delete)
    c.changedTables.insert(storedName(shape.table));
}

void UnixOdbcLayer::endTransaction(Conn& c) {
  c.wrote = false;
  c.savepointSet = false;
  c.spoiled = false;
  c.changedTables.clear();
  for (auto& [id, s] : stmts_)
    if (s->conn == &c) s->open = false;
}

bool UnixOdbcLayer::direct(Conn& c, const char* sqlText) {
  SQLHSTMT h = SQL_NULL_HSTMT;
  if (!ok(SQLAllocHandle(SQL_HANDLE_STMT, c.h, &h))) {
    record(c, SQL_HANDLE_DBC, c.h);
    return false;
  }
  const SQLRETURN rc = SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sqlText)), SQL_NTS);
  const bool done = ok(rc) || rc == SQL_NO_DATA;
  if (!done) record(c, SQL_HANDLE_STMT, h);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  return done;
}

bool UnixOdbcLayer::setSavepoint(Conn& c) {
  // The one before is released in the same round trip.
  if (!direct(c, c.savepointSet ? kMoveSavepoint : kSetSavepoint)) {
    c.spoiled = true;
    return false;
  }
  c.savepointSet = true;
  ++savepoints_;
  return true;
}

void UnixOdbcLayer::afterFailure(Conn& c, bool guarded) {
  if (!c.ownSavepoints) return;
  if (!guarded) {
    c.spoiled = true;
    return;
  }
  const DbError kept = c.err;
  if (!direct(c, kUndoToSavepoint)) c.spoiled = true;
  ++rollbacksToSavepoint_;
  c.err = kept;
}

bool UnixOdbcLayer::needsSavepoint(Stmt& s) {
  Conn& c = *s.conn;
  if (!c.ownSavepoints) return false;
  // A statement's first run may meet a table or column that is not there;
  // and where a lock may be reported instead of waited for, any statement
  // may meet one.
  if (!c.lockWaitsInServer || !s.proven) return true;
  switch (s.shape.kind) {
    case StatementShape::Kind::Read:
      // A read meets no duplicate and no reference, and the locks it takes
      // are waited for in the server (a deadlock ends the run).
      return false;
    case StatementShape::Kind::Insert:
      // A duplicate is told by the row left out. Any other failure that
      // its caller goes on after needs the table dropped or altered by
      // another connection, which cannot happen while this transaction
      // holds a lock on it from an earlier change.
      return !(s.duplicateLeftOut && c.changedTables.count(storedName(s.shape.table)) > 0);
    case StatementShape::Kind::Update:
    case StatementShape::Kind::Delete:
      if (!s.touchesKeys) s.touchesKeys = touchesKeys(c, s.shape);
      return *s.touchesKeys;
    default:
      return true;
  }
}

void UnixOdbcLayer::leaveOutDuplicates(Stmt& s) {
  Conn& c = *s.conn;
  if (!c.ownSavepoints || !c.knowsOnConflict || !c.readCommitted || s.shape.kind != StatementShape::Kind::Insert || !s.shape.oneRowOfValues)
    return;
  const size_t end = s.sql.find_last_not_of(" \t\r\n");
  if (end == std::string::npos || s.sql[end] != ')') return;
  const DbError kept = c.err;
  bool plain = false;
  if (setSavepoint(c)) {
    SQLHSTMT h = SQL_NULL_HSTMT;
    if (ok(SQLAllocHandle(SQL_HANDLE_STMT, c.h, &h))) {
      std::string q = plainInsertQuery(s.shape.table);
      if (ok(SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(q.data()), SQL_NTS))) {
        SQLRETURN rc;
        int rows = 0;
        while (ok(rc = SQLFetch(h))) ++rows;
        plain = rc == SQL_NO_DATA && rows == 1;
      } else {
        afterFailure(c, true);
      }
      SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
  }
  c.err = kept;
  if (!plain) return;
  s.sql.resize(end + 1);
  s.sql += " ON CONFLICT DO NOTHING";
  s.duplicateLeftOut = true;
}

bool UnixOdbcLayer::touchesKeys(Conn& c, const StatementShape& shape) {
  const DbError kept = c.err;
  bool plain = false, referenced = false, keyColumn = false;
  bool answered = false;
  if (setSavepoint(c)) {
    SQLHSTMT h = SQL_NULL_HSTMT;
    if (ok(SQLAllocHandle(SQL_HANDLE_STMT, c.h, &h))) {
      std::string q = keysQuery(shape.table);
      if (ok(SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(q.data()), SQL_NTS))) {
        std::vector<std::string> set;
        for (const std::string& col : shape.columns) set.push_back(storedName(col));
        char what[16], name[256];
        SQLLEN wi = 0, ni = 0;
        SQLBindCol(h, 1, SQL_C_CHAR, what, sizeof what, &wi);
        SQLBindCol(h, 2, SQL_C_CHAR, name, sizeof name, &ni);
        SQLRETURN rc;
        while (ok(rc = SQLFetch(h))) {
          const std::string w = wi == SQL_NULL_DATA ? "" : what;
          if (w == "plain") plain = true;
          if (w == "referenced") referenced = true;
          if (w == "key" && ni != SQL_NULL_DATA && std::find(set.begin(), set.end(), std::string(name)) != set.end())
            keyColumn = true;
        }
        answered = rc == SQL_NO_DATA;
      } else {
        afterFailure(c, true);
      }
      SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
  }
  c.err = kept;
  if (!answered || !plain) return true;
  return shape.kind == StatementShape::Kind::Delete ? referenced : keyColumn;
}

DbError UnixOdbcLayer::firstError(int16_t handle) {
  Conn* c = conn(handle);
  return c ? c->err : DbError{};
}

int UnixOdbcLayer::serverKind(int16_t handle, ServerKind& kind) {
  Conn* c = conn(handle);
  if (!c) return kNoHandle;
  if (!c->serverKind) return kFailed;
  kind = *c->serverKind;
  return kOk;
}

Dialect UnixOdbcLayer::dialect(int16_t handle) const {
  auto it = conns_.find(handle);
  return it == conns_.end() ? Dialect::Informix : it->second->dialect;
}

void UnixOdbcLayer::shutdown() {
  for (auto& [id, s] : stmts_)
    if (s->h) SQLFreeHandle(SQL_HANDLE_STMT, s->h);
  stmts_.clear();
  for (auto& [id, c] : conns_) {
    if (!c->h) continue;
    // Nothing is committed on the way out.
    SQLEndTran(SQL_HANDLE_DBC, c->h, SQL_ROLLBACK);
    SQLDisconnect(c->h);
    SQLFreeHandle(SQL_HANDLE_DBC, c->h);
    c->h = SQL_NULL_HDBC;
  }
  byName_.clear();
  earlier_.clear();
  conns_.clear();
  env_.reset();
}

}  // namespace quelvo::odbc
