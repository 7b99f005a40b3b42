#include "platform/odbc/statement_shape.h"

#include <cctype>

#include "platform/odbc/sql_tokens.h"

namespace quelvo::odbc {
namespace {

using sql::Token;

// Words that may stand before a parenthesis without calling anything.
bool isKeyword(const std::string& up) {
  static const char* const words[] = {"SELECT",  "FROM",  "WHERE",  "AND",  "OR",   "NOT",      "IN",    "EXISTS",
                                      "ANY",     "ALL",   "SOME",   "ON",   "JOIN", "AS",       "BY",    "HAVING",
                                      "BETWEEN", "CASE",  "WHEN",   "THEN", "ELSE", "END",      "UNION", "INTERSECT",
                                      "EXCEPT",  "LIMIT", "OFFSET", "IS",   "LIKE", "DISTINCT", "USING"};
  for (const char* w : words)
    if (up == w) return true;
  return false;
}

// The aggregates of the language: they read and count, nothing more.
bool isAggregate(const std::string& up) {
  return up == "COUNT" || up == "SUM" || up == "MIN" || up == "MAX" || up == "AVG";
}

std::vector<Token> meaningful(std::string_view text) {
  std::vector<Token> out;
  for (Token& t : sql::tokenize(text))
    if (t.kind != Token::Space) out.push_back(std::move(t));
  while (!out.empty() && sql::isPunct(out.back(), ';')) out.pop_back();
  return out;
}

bool isName(const Token& t) {
  if (t.kind == Token::Quoted) return t.text.front() == '"';
  return t.kind == Token::Word && !std::isdigit(static_cast<unsigned char>(t.text.front()));
}

bool isRead(const std::vector<Token>& t) {
  for (size_t i = 0; i < t.size(); ++i) {
    if (sql::isWord(t[i], "INTO")) return false;  // SELECT ... INTO makes a table
    if (!sql::isPunct(t[i], '(') || i == 0) continue;
    const Token& before = t[i - 1];
    if (before.kind == Token::Word && !isKeyword(before.up) && !isAggregate(before.up)) return false;
    if (before.kind == Token::Quoted && before.text.front() == '"') return false;
  }
  return true;
}

// UPDATE name SET col = expr, col = expr [WHERE ...]: the columns set at the
// top level; nothing when the form is another (a list of columns in
// parentheses, an alias, FROM, a subquery).
StatementShape update(const std::vector<Token>& t) {
  StatementShape s;
  if (t.size() < 5 || !isName(t[1]) || !sql::isWord(t[2], "SET")) return s;
  const std::vector<int> d = sql::depths(t);
  std::vector<std::string> columns;
  bool expectColumn = true;
  for (size_t i = 3; i < t.size(); ++i) {
    if (d[i] == 0 && (sql::isWord(t[i], "WHERE") || sql::isWord(t[i], "RETURNING"))) break;
    if (d[i] == 0 && sql::isWord(t[i], "FROM")) return s;
    if (expectColumn) {
      // A dotted name sets a part of a column.
      if (!isName(t[i]) || t[i].text.find('.') != std::string::npos || i + 1 >= t.size() ||
          !sql::isPunct(t[i + 1], '='))
        return s;
      columns.push_back(t[i].text);
      expectColumn = false;
      ++i;
    } else if (d[i] == 0 && sql::isPunct(t[i], ',')) {
      expectColumn = true;
    }
  }
  if (columns.empty() || expectColumn) return s;
  s.kind = StatementShape::Kind::Update;
  s.table = t[1].text;
  s.columns = std::move(columns);
  return s;
}

// INSERT INTO name [(...)] VALUES (...): the table, and whether one row of
// values ends the statement.
StatementShape insert(const std::vector<Token>& t) {
  StatementShape s;
  s.kind = StatementShape::Kind::Insert;
  if (t.size() < 3 || !sql::isWord(t[1], "INTO") || !isName(t[2])) return s;
  s.table = t[2].text;
  const std::vector<int> d = sql::depths(t);
  size_t i = 3;
  if (i < t.size() && sql::isPunct(t[i], '(')) {
    while (i < t.size() && !(d[i] == 0 && sql::isPunct(t[i], ')'))) ++i;
    ++i;
  }
  if (i >= t.size() || !sql::isWord(t[i], "VALUES")) return s;
  if (++i >= t.size() || !sql::isPunct(t[i], '(')) return s;
  while (i < t.size() && !(d[i] == 0 && sql::isPunct(t[i], ')'))) ++i;
  s.oneRowOfValues = i + 1 == t.size();
  return s;
}

StatementShape remove(const std::vector<Token>& t) {
  StatementShape s;
  if (t.size() < 3 || !sql::isWord(t[1], "FROM") || !isName(t[2])) return s;
  if (t.size() > 3 && !sql::isWord(t[3], "WHERE")) return s;
  s.kind = StatementShape::Kind::Delete;
  s.table = t[2].text;
  return s;
}

}  // namespace

StatementShape statementShape(std::string_view text) {
  const std::vector<Token> t = meaningful(text);
  StatementShape s;
  if (t.empty()) return s;
  if (sql::isWord(t[0], "SELECT")) {
    if (isRead(t)) s.kind = StatementShape::Kind::Read;
    return s;
  }
  if (sql::isWord(t[0], "INSERT")) return insert(t);
  if (sql::isWord(t[0], "UPDATE")) return update(t);
  if (sql::isWord(t[0], "DELETE")) return remove(t);
  return s;
}

}  // namespace quelvo::odbc
