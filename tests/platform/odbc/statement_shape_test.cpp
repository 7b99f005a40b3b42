// What the layer takes a statement to do, which decides the failures it can
// meet. A form not recognised must never pass for a read.
#include "platform/odbc/statement_shape.h"

#include <gtest/gtest.h>

namespace quelvo::odbc {
namespace {

using Kind = StatementShape::Kind;

TEST(StatementShape, TellsReadsInsertsUpdatesAndDeletes) {
  struct Case {
    const char* sql;
    Kind kind;
    const char* table;
    std::vector<std::string> columns;
  };
  const Case cases[] = {
      {"SELECT a, b FROM t WHERE a = ? ORDER BY a", Kind::Read, "", {}},
      {"SELECT a FROM t WHERE a = ? FOR UPDATE", Kind::Read, "", {}},
      {"select COUNT(*) from t LEFT JOIN u ON (t.k = u.k) WHERE t.a IN (1, 2) LIMIT 1", Kind::Read, "", {}},
      {"SELECT 1/0", Kind::Read, "", {}},
      {"SELECT nextval('s')", Kind::Other, "", {}},  // a function may do anything
      {"SELECT \"f\"(a) FROM t", Kind::Other, "", {}},
      {"SELECT a INTO TEMP x FROM t", Kind::Other, "", {}},  // makes a table
      {"INSERT INTO t (a) VALUES (?)", Kind::Insert, "t", {}},
      {"INSERT INTO t VALUES (?, 1)", Kind::Insert, "t", {}},
      {"INSERT INTO t (a) SELECT a FROM u", Kind::Insert, "t", {}},
      {"INSERT INTO t (a) VALUES (1), (2)", Kind::Insert, "t", {}},
      {"INSERT INTO t (a) VALUES (1) RETURNING a", Kind::Insert, "t", {}},
      {"UPDATE PRODUC SET ProdUCOMFe = ?, Ucomn_prod = ? WHERE Cod_prod = ?",
       Kind::Update,
       "PRODUC",
       {"ProdUCOMFe", "Ucomn_prod"}},
      {"UPDATE LOTDEP SET LoteStkD = LoteStkD + ?, LoteStBD = (LoteStBD + ?) WHERE Cod_prod = ?",
       Kind::Update,
       "LOTDEP",
       {"LoteStkD", "LoteStBD"}},
      {"UPDATE s.t SET \"Mixed\" = 1;", Kind::Update, "s.t", {"\"Mixed\""}},
      {"UPDATE t SET (a, b) = (1, 2)", Kind::Other, "", {}},
      {"UPDATE t AS x SET a = 1", Kind::Other, "", {}},
      {"UPDATE t SET a = 1 FROM u WHERE t.k = u.k", Kind::Other, "", {}},
      {"UPDATE t SET c.f = 1", Kind::Other, "", {}},  // a part of a composite column
      {"DELETE FROM STKLOT WHERE SisCod = ?", Kind::Delete, "STKLOT", {}},
      {"DELETE FROM t", Kind::Delete, "t", {}},
      {"DELETE FROM t USING u WHERE t.k = u.k", Kind::Other, "", {}},
      {"DELETE FROM ONLY t", Kind::Other, "", {}},
      {"SET lock_timeout = 0", Kind::Other, "", {}},
      {"WITH x AS (DELETE FROM t RETURNING *) SELECT * FROM x", Kind::Other, "", {}},
      {"", Kind::Other, "", {}},
  };
  for (const Case& c : cases) {
    const StatementShape s = statementShape(c.sql);
    EXPECT_EQ(s.kind, c.kind) << c.sql;
    EXPECT_EQ(s.table, c.table) << c.sql;
    EXPECT_EQ(s.columns, c.columns) << c.sql;
  }
}

// Only an insert of one row of values ends where a clause may follow it.
TEST(StatementShape, TellsAnInsertOfOneRowOfValues) {
  const struct {
    const char* sql;
    bool one;
  } cases[] = {
      {"INSERT INTO t (a, b) VALUES (?, (SELECT 1))", true},
      {"INSERT INTO t VALUES (?, 'x)')", true},
      {"INSERT INTO t (a) VALUES (?);", true},
      {"INSERT INTO t (a) VALUES (1), (2)", false},
      {"INSERT INTO t (a) VALUES (1) RETURNING a", false},
      {"INSERT INTO t (a) VALUES (1) ON CONFLICT DO NOTHING", false},
      {"INSERT INTO t (a) SELECT a FROM u", false},
      {"INSERT INTO t DEFAULT VALUES", false},
      {"INSERT t VALUES (1)", false},
  };
  for (const auto& c : cases) EXPECT_EQ(statementShape(c.sql).oneRowOfValues, c.one) << c.sql;
}

}  // namespace
}  // namespace quelvo::odbc
