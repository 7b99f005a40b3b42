#include "platform/odbc/dialect.h"

#include <gtest/gtest.h>

namespace quelvo::odbc {
namespace {

struct Case {
  const char* informix;
  const char* sqlite;
  const char* postgres;
};

// Each Informix form the program writes, as each engine must get it.
const Case kCases[] = {
    {"SELECT FIRST 1 a, b FROM t WHERE a = ? ORDER BY b DESC", "SELECT a, b FROM t WHERE a = ? ORDER BY b DESC LIMIT 1",
     "SELECT a, b FROM t WHERE a = ? ORDER BY b DESC LIMIT 1"},
    {"select first 10 a from t", "select a from t LIMIT 10", "select a from t LIMIT 10"},
    {"SELECT a, b FROM PRODUC WHERE Cod_prod = ? FOR UPDATE OF b, c", "SELECT a, b FROM PRODUC WHERE Cod_prod = ?",
     "SELECT a, b FROM PRODUC WHERE Cod_prod = ? FOR UPDATE"},
    {"SELECT FIRST 1 a FROM t WHERE k = ? FOR UPDATE OF a", "SELECT a FROM t WHERE k = ? LIMIT 1",
     "SELECT a FROM t WHERE k = ? LIMIT 1 FOR UPDATE"},
    {"INSERT INTO m (a, d) VALUES (?, DATETIME( 0001-01-01) YEAR TO DAY)",
     "INSERT INTO m (a, d) VALUES (?, '0001-01-01')", "INSERT INTO m (a, d) VALUES (?, DATE '0001-01-01')"},
    // PostgreSQL waits in its lock manager, where its deadlock detector sees the wait.
    {"SET LOCK MODE TO NOT WAIT", "PRAGMA busy_timeout = 0", "SET lock_timeout = 0"},
    // Quoted text is never rewritten.
    {"SELECT 'FIRST 1', 'x FOR UPDATE OF y' FROM t", "SELECT 'FIRST 1', 'x FOR UPDATE OF y' FROM t",
     "SELECT 'FIRST 1', 'x FOR UPDATE OF y' FROM t"},
    {"SELECT a FROM t WHERE n = 'DATETIME( 0001-01-01) YEAR TO DAY'",
     "SELECT a FROM t WHERE n = 'DATETIME( 0001-01-01) YEAR TO DAY'",
     "SELECT a FROM t WHERE n = 'DATETIME( 0001-01-01) YEAR TO DAY'"},
    // The outer join: conditions on the outer table move into its ON.
    {"SELECT PRODUC.Cod_prod, SUBFAM.StkActua FROM PRODUC, OUTER SUBFAM WHERE PRODUC.Cod_prod = ? AND "
     "PRODUC.Cod_famili = SUBFAM.Cod_famili AND PRODUC.SFamCod = SUBFAM.SFamCod ORDER BY PRODUC.Cod_prod",
     "SELECT PRODUC.Cod_prod, SUBFAM.StkActua FROM PRODUC LEFT JOIN SUBFAM ON (PRODUC.Cod_famili = "
     "SUBFAM.Cod_famili AND PRODUC.SFamCod = SUBFAM.SFamCod) WHERE PRODUC.Cod_prod = ? ORDER BY PRODUC.Cod_prod",
     "SELECT PRODUC.Cod_prod, SUBFAM.StkActua FROM PRODUC LEFT JOIN SUBFAM ON (PRODUC.Cod_famili = "
     "SUBFAM.Cod_famili AND PRODUC.SFamCod = SUBFAM.SFamCod) WHERE PRODUC.Cod_prod = ? ORDER BY PRODUC.Cod_prod"},
    // Aliases, a BETWEEN in the WHERE, and a second inner table.
    {"SELECT p.a FROM produc p, outer subfam s, moneda m WHERE p.x = s.x AND p.d BETWEEN ? AND ? AND m.c = p.c",
     "SELECT p.a FROM produc p CROSS JOIN moneda m LEFT JOIN subfam s ON (p.x = s.x) WHERE p.d BETWEEN ? AND ? "
     "AND m.c = p.c",
     "SELECT p.a FROM produc p CROSS JOIN moneda m LEFT JOIN subfam s ON (p.x = s.x) WHERE p.d BETWEEN ? AND ? "
     "AND m.c = p.c"},
    // Only the outer condition: the WHERE goes.
    {"SELECT a.x FROM a, OUTER b WHERE a.k = b.k", "SELECT a.x FROM a LEFT JOIN b ON (a.k = b.k)",
     "SELECT a.x FROM a LEFT JOIN b ON (a.k = b.k)"},
    // Plain statements pass unchanged.
    {"UPDATE PRODUC SET a = ? WHERE Cod_prod = ?", "UPDATE PRODUC SET a = ? WHERE Cod_prod = ?",
     "UPDATE PRODUC SET a = ? WHERE Cod_prod = ?"},
};

TEST(Dialect, RewritesEachInformixFormPerEngine) {
  for (const Case& c : kCases) {
    EXPECT_EQ(rewriteSql(Dialect::SQLite, c.informix), c.sqlite) << c.informix;
    EXPECT_EQ(rewriteSql(Dialect::PostgreSQL, c.informix), c.postgres) << c.informix;
    EXPECT_EQ(rewriteSql(Dialect::Informix, c.informix), c.informix);
  }
}

TEST(Dialect, KnowsTheEngineByItsDbmsName) {
  EXPECT_EQ(dialectOfDbms("SQLite"), Dialect::SQLite);
  EXPECT_EQ(dialectOfDbms("PostgreSQL"), Dialect::PostgreSQL);
  EXPECT_EQ(dialectOfDbms("IBM Informix Dynamic Server"), Dialect::Informix);
}

TEST(Dialect, ErrorsGetInformixNumbers) {
  struct E {
    Dialect d;
    const char* state;
    int native;
    const char* msg;
    int number;
  };
  const E cases[] = {
      {Dialect::SQLite, "HY000", 19, "UNIQUE constraint failed: t.a (19)", -239},
      {Dialect::SQLite, "HY000", 5, "database is locked (5)", -244},
      {Dialect::SQLite, "HY000", 1, "no such table: nada (1)", -206},
      {Dialect::SQLite, "HY000", 19, "FOREIGN KEY constraint failed (19)", -691},
      {Dialect::SQLite, "HY000", 1, "something else", 0},
      {Dialect::PostgreSQL, "23505", 7, "duplicate key", -239},
      {Dialect::PostgreSQL, "55P03", 7, "canceling statement due to lock timeout", -244},
      // A deadlock can never pass by trying again: it is no lock to wait out.
      {Dialect::PostgreSQL, "40P01", 7, "deadlock detected", informix::kDeadlock},
      {Dialect::PostgreSQL, "42P01", 7, "relation does not exist", -206},
      {Dialect::PostgreSQL, "23503", 7, "violates foreign key", -691},
      {Dialect::PostgreSQL, "22012", 7, "division by zero", 0},
      {Dialect::Informix, "IX000", -243, "whatever", -243},
  };
  for (const E& e : cases) EXPECT_EQ(informixNumber(e.d, e.state, e.native, e.msg), e.number) << e.msg;
}

}  // namespace
}  // namespace quelvo::odbc
