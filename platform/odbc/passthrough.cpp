#include "platform/odbc/passthrough.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>

#include "platform/base/text.h"
#include "platform/odbc/connection_string.h"

namespace quelvo::odbc {

namespace {
bool ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

}  // namespace

PassThrough::PassThrough() = default;

PassThrough::~PassThrough() {
  disconnect();
  if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

int PassThrough::fail(short handleType, void* handle) {
  lastError_.clear();
  SQLCHAR state[6] = {0};
  SQLINTEGER native = 0;
  SQLCHAR text[1024] = {0};
  SQLSMALLINT len = 0;
  for (SQLSMALLINT i = 1; handle && ok(SQLGetDiagRec(handleType, handle, i, state, &native, text, sizeof text, &len));
       ++i) {
    std::string m = std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(text);
    if (!password_.empty())
      for (size_t p; (p = m.find(password_)) != std::string::npos;) m.replace(p, password_.size(), "****");
    if (i == 1) lastError_ = m;
    if (showWarnings_ && sink_) sink_(m);
  }
  if (lastError_.empty()) lastError_ = "failed";
  return -1;
}

// The transaction statements are Informix's; SQLite, which the tests and
// the small installations use, spells them its own way.
std::string PassThrough::forEngine(std::string_view sql) const {
  if (dialect_ == Dialect::SQLite) {
    const std::string s = text::lower(text::trim(sql, " \t\n\v\f\r"));
    if (s == "begin work") return "BEGIN";
    if (s == "commit work") return "COMMIT";
    if (s == "rollback work") return "ROLLBACK";
    if (s == "set transaction isolation level read uncommitted") return "PRAGMA read_uncommitted = 1";
    if (s == "set transaction isolation level read committed") return "PRAGMA read_uncommitted = 0";
  }
  return rewriteSql(dialect_, sql);
}

int PassThrough::connect(std::string_view dsn, std::string_view user, std::string_view password) {
  disconnect();
  lastError_.clear();
  if (!env_) {
    if (!ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_))) {
      env_ = nullptr;
      lastError_ = "no ODBC environment";
      return -1;
    }
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  }
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (!ok(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc))) return fail(SQL_HANDLE_ENV, env_);
  password_ = std::string(password);
  std::string cs = "DSN=" + connectionValue(dsn);
  if (!user.empty()) cs += ";UID=" + connectionValue(user);
  if (!password.empty()) cs += ";PWD=" + connectionValue(password);
  SQLCHAR out[1024];
  SQLSMALLINT outLen = 0;
  const SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(cs.data()), SQL_NTS, out, sizeof out,
                                        &outLen, SQL_DRIVER_NOPROMPT);
  std::fill(cs.begin(), cs.end(), '\0');
  std::memset(out, 0, sizeof out);
  if (!ok(rc)) {
    fail(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    return -1;
  }
  dbc_ = dbc;
  SQLCHAR dbms[128] = {0};
  SQLSMALLINT len = 0;
  dialect_ = ok(SQLGetInfo(dbc, SQL_DBMS_NAME, dbms, sizeof dbms, &len)) ? dialectOfDbms(reinterpret_cast<char*>(dbms))
                                                                         : Dialect::Informix;
  return ++handle_;
}

int PassThrough::disconnect() {
  if (prepared_) {
    SQLFreeHandle(SQL_HANDLE_STMT, prepared_);
    prepared_ = nullptr;
  }
  if (!dbc_) return -1;
  SQLDisconnect(dbc_);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
  dbc_ = nullptr;
  return 1;
}

int PassThrough::collect(void* stmt, ResultSet& out) {
  out = ResultSet();
  SQLSMALLINT n = 0;
  if (!ok(SQLNumResultCols(stmt, &n))) return fail(SQL_HANDLE_STMT, stmt);
  if (n <= 0) return 1;
  out.hasRows = true;
  for (SQLUSMALLINT i = 1; i <= n; ++i) {
    SQLCHAR name[256] = {0};
    SQLSMALLINT nameLen = 0, type = 0, decimals = 0, nullable = 0;
    SQLULEN size = 0;
    if (!ok(SQLDescribeCol(stmt, i, name, sizeof name, &nameLen, &type, &size, &decimals, &nullable)))
      return fail(SQL_HANDLE_STMT, stmt);
    out.columns.push_back({reinterpret_cast<char*>(name), type, static_cast<long>(size), decimals});
  }
  for (;;) {
    const SQLRETURN rc = SQLFetch(stmt);
    if (rc == SQL_NO_DATA) break;
    if (!ok(rc)) return fail(SQL_HANDLE_STMT, stmt);
    auto& row = out.rows.emplace_back();
    for (SQLUSMALLINT i = 1; i <= n; ++i) {
      std::string value;
      bool isNull = false;
      char buf[4096];
      for (;;) {
        SQLLEN ind = 0;
        const SQLRETURN g = SQLGetData(stmt, i, SQL_C_CHAR, buf, sizeof buf, &ind);
        if (g == SQL_NO_DATA) break;
        if (!ok(g)) return fail(SQL_HANDLE_STMT, stmt);
        if (ind == SQL_NULL_DATA) {
          isNull = true;
          break;
        }
        if (ind == SQL_NO_TOTAL || ind >= static_cast<SQLLEN>(sizeof buf)) {
          value.append(buf, sizeof buf - 1);  // a part; more follows
          continue;
        }
        value.append(buf, static_cast<size_t>(ind));
        break;
      }
      if (isNull)
        row.emplace_back(std::nullopt);
      else
        row.emplace_back(std::move(value));
    }
  }
  SQLCloseCursor(stmt);
  return 1;
}

int PassThrough::exec(std::string_view sql, ResultSet& out) {
  out = ResultSet();
  if (!dbc_) {
    lastError_ = "not connected";
    return -1;
  }
  SQLHSTMT st = SQL_NULL_HSTMT;
  if (!ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st))) return fail(SQL_HANDLE_DBC, dbc_);
  std::string text = forEngine(sql);
  const SQLRETURN rc = SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size()));
  int r;
  if (!ok(rc) && rc != SQL_NO_DATA)
    r = fail(SQL_HANDLE_STMT, st);
  else
    r = collect(st, out);
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  if (r > 0) lastError_.clear();
  return r;
}

int PassThrough::prepare(std::string_view sql) {
  if (prepared_) {
    SQLFreeHandle(SQL_HANDLE_STMT, prepared_);
    prepared_ = nullptr;
  }
  if (!dbc_) {
    lastError_ = "not connected";
    return -1;
  }
  SQLHSTMT st = SQL_NULL_HSTMT;
  if (!ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st))) return fail(SQL_HANDLE_DBC, dbc_);
  std::string text = forEngine(sql);
  if (!ok(SQLPrepare(st, reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size())))) {
    fail(SQL_HANDLE_STMT, st);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return -1;
  }
  prepared_ = st;
  lastError_.clear();
  return 1;
}

int PassThrough::execPrepared(ResultSet& out) {
  out = ResultSet();
  if (!dbc_ || !prepared_) {
    lastError_ = "no statement prepared";
    return -1;
  }
  const SQLRETURN rc = SQLExecute(prepared_);
  if (!ok(rc) && rc != SQL_NO_DATA) return fail(SQL_HANDLE_STMT, prepared_);
  const int r = collect(prepared_, out);
  SQLFreeStmt(prepared_, SQL_CLOSE);
  if (r > 0) lastError_.clear();
  return r;
}

}  // namespace quelvo::odbc
