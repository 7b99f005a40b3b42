#include "bench/repair/bare_replay.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/odbc/connection_string.h"
#include "platform/odbc/dialect.h"
#include "platform/odbc/odbc_buffers.h"

namespace quelvo::bench {
namespace {

using Clock = std::chrono::steady_clock;
using odbc::LibType;

bool ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

std::string diag(SQLSMALLINT type, SQLHANDLE h) {
  SQLCHAR state[6] = {0}, msg[512] = {0};
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  SQLGetDiagRec(type, h, 1, state, &native, msg, sizeof msg, &len);
  return std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(msg);
}

// The layer's code for a driver's outcome.
int outcome(SQLRETURN rc) { return ok(rc) ? 0 : rc == SQL_NO_DATA ? 100 : -1; }

// One prepared statement with its buffers, bound once.
struct Prepared {
  const Recording::Statement* def = nullptr;
  SQLHSTMT h = SQL_NULL_HSTMT;
  std::string sql;
  bool prepared = false;
  bool open = false;
  SQLULEN fetched = 0, pos = 0;
  std::vector<SQLUSMALLINT> status;
  std::vector<std::vector<char>> colBuf;
  std::vector<std::vector<SQLLEN>> colInd;
  struct Param {
    SQLSMALLINT s = 0;
    SQLINTEGER l = 0;
    SQLDOUBLE d = 0;
    std::vector<char> text;
    SQLLEN ind = 0;
  };
  std::vector<Param> params;
};

class Replay {
 public:
  Replay(const Recording& rec) : rec_(rec) {}
  ~Replay() {
    for (auto& p : stmts_)
      if (p.h) SQLFreeHandle(SQL_HANDLE_STMT, p.h);
    if (dbc_) {
      SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
      SQLDisconnect(dbc_);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    }
    if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }

  ReplayResult run(const std::string& user, const std::string& password) {
    ReplayResult r;
    sizeTexts();
    const auto t0 = Clock::now();
    if (!connect(user, password, r)) return r;
    for (size_t i = 0; i < rec_.statements.size(); ++i)
      if (!prepare(i, r)) return r;
    for (const Recording::Call& c : rec_.calls) {
      // PostgreSQL spoils a transaction at a failed statement: a call that
      // failed in the run (a duplicate the program goes on after) is
      // fenced by a savepoint here, the least that keeps the rest.
      const bool fence = fences_ && c.result == -1 && c.op != Recording::Op::Commit;
      if (fence) direct("SAVEPOINT quelvo_replay");
      const int got = play(c);
      if (fence) direct("ROLLBACK TO SAVEPOINT quelvo_replay");
      ++r.calls;
      if (got != c.result && r.mismatches++ == 0)
        r.firstMismatch = "call " + std::to_string(r.calls) + ": " + std::to_string(got) + " against " +
                          std::to_string(c.result) + " (" + lastError_ + ")";
    }
    r.time = Clock::now() - t0;
    return r;
  }

 private:
  // Each text parameter's buffer holds the longest value it is given.
  void sizeTexts() {
    stmts_.resize(rec_.statements.size());
    for (size_t i = 0; i < stmts_.size(); ++i) {
      stmts_[i].def = &rec_.statements[i];
      stmts_[i].params.resize(rec_.statements[i].params.size());
    }
    for (const auto& c : rec_.calls) {
      if (c.op != Recording::Op::FetchFirst && c.op != Recording::Op::Execute) continue;
      auto& p = stmts_[c.statement];
      for (size_t k = 0; k < p.params.size(); ++k) {
        const auto& v = rec_.values[c.values + k];
        p.params[k].text.resize(std::max(p.params[k].text.size(), v.text.size() + 1));
      }
    }
  }

  bool connect(const std::string& user, const std::string& password, ReplayResult& r) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    std::string cs = "DSN=qox";
    if (!user.empty()) cs += ";UID=" + odbc::connectionValue(user);
    if (!password.empty()) cs += ";PWD=" + odbc::connectionValue(password);
    cs += rec_.connectText;
    if (!ok(SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(cs.data()), SQL_NTS, nullptr, 0, nullptr,
                             SQL_DRIVER_NOPROMPT))) {
      r.failure = "connect: " + diag(SQL_HANDLE_DBC, dbc_);
      return false;
    }
    if (rec_.autocommitOff)
      SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    if (rec_.isolation > 0)
      SQLSetConnectAttr(dbc_, SQL_ATTR_TXN_ISOLATION,
                        reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(rec_.isolation)), 0);
    SQLCHAR dbms[128] = {0};
    SQLGetInfo(dbc_, SQL_DBMS_NAME, dbms, sizeof dbms, nullptr);
    dialect_ = odbc::dialectOfDbms(reinterpret_cast<char*>(dbms));
    fences_ = dialect_ == odbc::Dialect::PostgreSQL && rec_.autocommitOff;
    SQLUSMALLINT cb = 0;
    if (ok(SQLGetInfo(dbc_, SQL_CURSOR_COMMIT_BEHAVIOR, &cb, sizeof cb, nullptr))) dropsAtCommit_ = cb == SQL_CB_DELETE;
    return true;
  }

  bool prepare(size_t i, ReplayResult& r) {
    Prepared& p = stmts_[i];
    const Recording::Statement& d = *p.def;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &p.h);
    p.sql = odbc::rewriteSql(dialect_, d.sql);
    if (!ok(SQLPrepare(p.h, reinterpret_cast<SQLCHAR*>(p.sql.data()), SQL_NTS))) {
      r.failure = "prepare: " + diag(SQL_HANDLE_STMT, p.h);
      return false;
    }
    p.prepared = true;
    if (!d.columns.empty()) {
      SQLSetStmtAttr(p.h, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0);
      SQLSetStmtAttr(p.h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(d.rows)), 0);
      p.status.assign(d.rows, 0);
      SQLSetStmtAttr(p.h, SQL_ATTR_ROW_STATUS_PTR, p.status.data(), 0);
      SQLSetStmtAttr(p.h, SQL_ATTR_ROWS_FETCHED_PTR, &p.fetched, 0);
      p.colBuf.resize(d.columns.size());
      p.colInd.resize(d.columns.size());
      for (size_t k = 0; k < d.columns.size(); ++k) {
        const int el = odbc::bufferBytes(d.columns[k]);
        p.colBuf[k].assign(static_cast<size_t>(el) * d.rows, 0);
        p.colInd[k].assign(d.rows, 0);
        SQLBindCol(p.h, static_cast<SQLUSMALLINT>(k + 1), odbc::cTypeOf(d.columns[k].libType), p.colBuf[k].data(), el,
                   p.colInd[k].data());
      }
    }
    for (size_t k = 0; k < d.params.size(); ++k) {
      const odbc::ParamBinding& b = d.params[k];
      Prepared::Param& q = p.params[k];
      const SQLSMALLINT st = b.sqlType == odbc::SqlType::Numeric ? SQL_NUMERIC
                             : b.sqlType == odbc::SqlType::Date  ? SQL_TYPE_DATE
                                                                 : SQL_CHAR;
      SQLPOINTER ptr = nullptr;
      SQLULEN size = 0;
      SQLSMALLINT digits = 0;
      SQLLEN buflen = 0;
      switch (b.libType) {
        case LibType::Short:
          ptr = &q.s;
          size = b.digits > 0 ? b.digits : 5;
          break;
        case LibType::Long:
          ptr = &q.l;
          size = b.digits > 0 ? b.digits : 10;
          break;
        case LibType::Double:
          ptr = &q.d;
          size = b.digits > 0 ? b.digits : 15;
          digits = static_cast<SQLSMALLINT>(b.decimals);
          break;
        default:
          if (q.text.empty()) q.text.resize(1);
          ptr = q.text.data();
          size = b.libType == LibType::Date ? 10 : std::max<SQLULEN>(1, q.text.size() - 1);
          buflen = static_cast<SQLLEN>(q.text.size());
      }
      SQLBindParameter(p.h, static_cast<SQLUSMALLINT>(k + 1), SQL_PARAM_INPUT, odbc::cTypeOf(b.libType), st, size,
                       digits, ptr, buflen, &q.ind);
    }
    return true;
  }

  void setValues(Prepared& p, uint32_t first) {
    for (size_t k = 0; k < p.params.size(); ++k) {
      const Recording::Value& v = rec_.values[first + k];
      Prepared::Param& q = p.params[k];
      switch (p.def->params[k].libType) {
        case LibType::Short:
          q.s = static_cast<SQLSMALLINT>(v.whole);
          q.ind = 0;
          break;
        case LibType::Long:
          q.l = static_cast<SQLINTEGER>(v.whole);
          q.ind = 0;
          break;
        case LibType::Double:
          q.d = v.number;
          q.ind = 0;
          break;
        default:
          std::memcpy(q.text.data(), v.text.data(), v.text.size());
          q.ind = static_cast<SQLLEN>(v.text.size());
      }
      if (v.null) q.ind = SQL_NULL_DATA;
    }
  }

  int run(Prepared& p, uint32_t values, bool fetch) {
    if (p.open) {
      SQLFreeStmt(p.h, SQL_CLOSE);
      p.open = false;
    }
    if (!p.prepared) {
      SQLPrepare(p.h, reinterpret_cast<SQLCHAR*>(p.sql.data()), SQL_NTS);
      p.prepared = true;
    }
    setValues(p, values);
    const SQLRETURN rc = SQLExecute(p.h);
    if (!ok(rc)) {
      if (rc != SQL_NO_DATA) lastError_ = diag(SQL_HANDLE_STMT, p.h);
      return outcome(rc);
    }
    p.open = !p.def->columns.empty();
    p.fetched = p.pos = 0;
    return fetch ? next(p) : 0;
  }

  int next(Prepared& p) {
    if (p.pos + 1 < p.fetched) {
      ++p.pos;
      return 0;
    }
    p.fetched = 0;
    const SQLRETURN rc = SQLFetch(p.h);
    p.pos = 0;
    return outcome(rc);
  }

  void direct(const char* sql) {
    SQLHSTMT h = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h);
    SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }

  int play(const Recording::Call& c) {
    if (c.statement < 0 && c.op != Recording::Op::Commit) return c.result;
    switch (c.op) {
      case Recording::Op::AtConnect: {
        SQLHSTMT h = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h);
        std::string sql = odbc::rewriteSql(dialect_, rec_.atConnect[c.statement]);
        const SQLRETURN rc = SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS);
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        return rc == SQL_NO_DATA ? 0 : outcome(rc);
      }
      case Recording::Op::FetchFirst:
        return run(stmts_[c.statement], c.values, true);
      case Recording::Op::Execute:
        return run(stmts_[c.statement], c.values, false);
      case Recording::Op::FetchNext:
        return next(stmts_[c.statement]);
      case Recording::Op::Close: {
        Prepared& p = stmts_[c.statement];
        SQLFreeStmt(p.h, SQL_CLOSE);
        p.open = false;
        return 0;
      }
      case Recording::Op::Commit: {
        const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT);
        for (auto& p : stmts_) {
          p.open = false;
          if (dropsAtCommit_) p.prepared = false;
        }
        return outcome(rc);
      }
    }
    return -1;
  }

  const Recording& rec_;
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  odbc::Dialect dialect_ = odbc::Dialect::Informix;
  bool dropsAtCommit_ = false;
  bool fences_ = false;
  std::vector<Prepared> stmts_;
  std::string lastError_;
};

}  // namespace

ReplayResult replayBare(const Recording& rec, const std::string& user, const std::string& password) {
  Replay replay(rec);
  return replay.run(user, password);
}

}  // namespace quelvo::bench
