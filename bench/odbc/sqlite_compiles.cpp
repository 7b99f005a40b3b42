// How often the SQLite ODBC driver compiles a statement the program
// prepared once: each kind of statement prepared once and run 200 times,
// with one parameter bound once, under the data source as the project writes
// it and under each of the driver's options that could bear on it. The
// compilations are counted where the driver calls SQLite
// (bench/repair/engine_counter.h). The driver keeps compiled only what it
// takes for a query; a write it takes for one (a WITH clause before it) is
// kept, but its SQLRowCount then says no row changed, so the table of row
// counts after the last runs is printed too.
//   bench_sqlite_compiles

#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/repair/engine_counter.h"
#include "tests/support/test_db.h"

namespace {

using quelvo::bench::engineCounts;

bool ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

struct Kind {
  const char* name;
  const char* sql;
};

// Compilations a run of sql, prepared once, over 200 runs; -1 when it
// cannot be prepared or run. A run that changes no row (SQL_NO_DATA) has
// run. rowCount is what SQLRowCount said after the last run.
double compilesARun(SQLHDBC dbc, const char* sql, bool direct, int base, SQLLEN& rowCount) {
  SQLHSTMT st = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
  SQLINTEGER key = 0;
  SQLLEN ind = 0;
  SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, &ind);
  const auto c0 = engineCounts();
  bool good = direct || ok(SQLPrepare(st, (SQLCHAR*)sql, SQL_NTS));
  const int runs = 200;
  for (int i = 0; good && i < runs; ++i) {
    key = base + i;
    const SQLRETURN rc = direct ? SQLExecDirect(st, (SQLCHAR*)sql, SQL_NTS) : SQLExecute(st);
    good = ok(rc) || rc == SQL_NO_DATA;
    if (good) {
      SQLRowCount(st, &rowCount);
      while (ok(SQLFetch(st))) {
      }
      SQLCloseCursor(st);
    }
  }
  const auto n = engineCounts() - c0;
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
  return good ? double(n.driverCompiles) / runs : -1;
}

}  // namespace

int main() {
  using quelvo::testing::Engine;
  quelvo::testing::TestDatabase db(Engine::SQLite);
  db.runScript("CREATE TABLE t (k INTEGER PRIMARY KEY, v INTEGER)");
  db.activate();
  const std::vector<Kind> kinds = {
      {"SELECT", "SELECT v FROM t WHERE k = ?"},
      {"INSERT", "INSERT INTO t (k, v) VALUES (?, 1)"},
      {"UPDATE", "UPDATE t SET v = v + 1 WHERE k = ?"},
      {"DELETE", "DELETE FROM t WHERE k = ? AND v < 0"},
      {"INSERT RETURNING", "INSERT INTO t (k, v) VALUES (? + 100000, 1) RETURNING k"},
      {"WITH ... UPDATE", "WITH x AS (SELECT 1) UPDATE t SET v = v + 1 WHERE k = ?"},
  };
  // The options named in the driver's connection attributes that touch how
  // a statement runs.
  const std::vector<std::string> options = {"", ";StepAPI=1", ";StepAPI=0", ";NoTXN=1"};
  std::printf("%-22s", "compiles a run");
  for (const auto& o : options) std::printf(" %14s", o.empty() ? "as the project" : o.c_str() + 1);
  std::printf(" %14s\n", "SQLExecDirect");
  std::vector<SQLLEN> rowCounts;
  for (const Kind& k : kinds) {
    std::printf("%-22s", k.name);
    for (size_t i = 0; i <= options.size(); ++i) {
      const std::string opt = i < options.size() ? options[i] : "";
      SQLHENV env = SQL_NULL_HENV;
      SQLHDBC dbc = SQL_NULL_HDBC;
      SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
      SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
      SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
      std::string cs = "DSN=qox" + opt;
      double c = -1;
      if (ok(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)cs.data(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT))) {
        SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
        SQLLEN rows = -2;
        c = compilesARun(dbc, k.sql, i == options.size(), 1000 * (1 + i), rows);
        if (i == 0) rowCounts.push_back(rows);
        SQLDisconnect(dbc);
      }
      SQLFreeHandle(SQL_HANDLE_DBC, dbc);
      SQLFreeHandle(SQL_HANDLE_ENV, env);
      if (c < 0)
        std::printf(" %14s", "fails");
      else
        std::printf(" %14.2f", c);
    }
    std::printf("\n");
  }
  // What the statements did, as the driver reports it and as the table
  // holds it: the first options' runs inserted keys 1000 to 1199, each
  // update raised v of the keys it found.
  std::printf("\nSQLRowCount after the last run (as the project):");
  for (size_t i = 0; i < kinds.size(); ++i) std::printf(" %s %ld;", kinds[i].name, long(rowCounts[i]));
  quelvo::testing::RawConnection check(db);
  std::printf("\nkey 1199: v = %s (1 inserted + 1 UPDATE + 1 WITH ... UPDATE: 3)\n",
              check.scalar("SELECT v FROM t WHERE k = 1199").c_str());
  return 0;
}
