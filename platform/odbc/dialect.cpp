#include "platform/odbc/dialect.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <regex>
#include <vector>

#include "platform/base/text.h"
#include "platform/odbc/sql_tokens.h"

namespace quelvo::odbc {
namespace {

bool contains(std::string_view hay, std::string_view needle) {
  return text::upper(hay).find(text::upper(needle)) != std::string::npos;
}

using sql::depths;
using sql::isWord;
using sql::join;
using sql::nextNonSpace;
using sql::tokenize;
using Tok = sql::Token;

// Splits a token range at top-level separators chosen by sep.
template <class Sep>
std::vector<std::pair<size_t, size_t>> splitTop(const std::vector<Tok>& t, const std::vector<int>& d, size_t b,
                                                size_t e, int level, Sep sep) {
  std::vector<std::pair<size_t, size_t>> parts;
  size_t start = b;
  for (size_t i = b; i < e; ++i) {
    size_t skip = 0;
    if (d[i] == level && (skip = sep(i)) > 0) {
      parts.emplace_back(start, i);
      start = i + skip;
      i = start - 1;
    }
  }
  parts.emplace_back(start, e);
  return parts;
}

// DATETIME( y-m-d) YEAR TO DAY outside quoted text.
std::string rewriteDateLiterals(const std::string& sql, Dialect d) {
  static const std::regex re(R"(DATETIME\s*\(\s*(\d{1,4})-(\d{1,2})-(\d{1,2})\s*\)\s*YEAR\s+TO\s+DAY)",
                             std::regex::icase);
  // Quoted literals become one marker character each while the regex runs.
  std::string out;
  std::vector<std::string> lits;
  for (const Tok& t : tokenize(sql)) {
    if (t.kind == Tok::Quoted) {
      lits.push_back(t.text);
      out += '\x01';
    } else {
      out += t.text;
    }
  }
  std::string replaced;
  auto begin = std::sregex_iterator(out.begin(), out.end(), re);
  size_t last = 0;
  for (auto it = begin; it != std::sregex_iterator(); ++it) {
    const auto& m = *it;
    replaced += out.substr(last, m.position() - last);
    char buf[40];
    std::snprintf(buf, sizeof buf, "'%04d-%02d-%02d'", std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]));
    replaced += (d == Dialect::PostgreSQL ? "DATE " : "") + std::string(buf);
    last = m.position() + m.length();
  }
  replaced += out.substr(last);
  std::string result;
  size_t li = 0;
  for (char c : replaced) {
    if (c == '\x01')
      result += lits[li++];
    else
      result += c;
  }
  return result;
}

// A word that ends the FROM or WHERE clause at the top level.
bool endsClause(const std::vector<Tok>& t, const std::vector<int>& d, size_t i) {
  static const char* enders[] = {"WHERE", "GROUP", "ORDER", "HAVING", "UNION", "FOR", "INTO", "LIMIT"};
  if (d[i] != 0 || t[i].kind != Tok::Word) return false;
  for (const char* e : enders)
    if (t[i].up == e) return true;
  return false;
}

bool isTopSemicolon(const std::vector<Tok>& t, const std::vector<int>& d, size_t i) {
  return d[i] == 0 && t[i].text == ";";
}

// One table of the FROM list: its text, whether it is OUTER, and the name
// its columns are qualified with (the alias when one follows the table).
struct FromItem {
  std::string text;
  bool outer;
  std::string qualifier;
};

// The tables of the FROM list between from and fromEnd; nothing when the
// list holds a nested OUTER group (not rewritten) or an empty item.
std::optional<std::vector<FromItem>> fromItems(const std::vector<Tok>& t, const std::vector<int>& d, size_t from,
                                               size_t fromEnd) {
  auto items = splitTop(t, d, from + 1, fromEnd, 0,
                        [&](size_t i) -> size_t { return t[i].kind == Tok::Punct && t[i].text == "," ? 1 : 0; });
  std::vector<FromItem> list;
  for (auto [b, e] : items) {
    size_t i = nextNonSpace(t, b);
    const bool outer = i < e && isWord(t[i], "OUTER");
    if (outer) {
      size_t n = nextNonSpace(t, i + 1);
      if (n >= e || t[n].kind != Tok::Word) return std::nullopt;
      i = n;
    }
    std::vector<std::string> words;
    for (size_t k = i; k < e; ++k)
      if (t[k].kind == Tok::Word && t[k].up != "AS") words.push_back(t[k].up);
    if (words.empty()) return std::nullopt;
    list.push_back({text::trim(join(t, i, e)), outer, words.back()});
  }
  return list;
}

// The top-level AND terms of the WHERE clause between where and whereEnd
// (the AND of a BETWEEN stays inside its term).
std::vector<std::string> whereTerms(const std::vector<Tok>& t, const std::vector<int>& d, size_t where,
                                    size_t whereEnd) {
  bool between = false;
  auto parts = splitTop(t, d, where + 1, whereEnd, 0, [&](size_t i) -> size_t {
    if (isWord(t[i], "BETWEEN")) between = true;
    if (isWord(t[i], "AND")) {
      if (between) {
        between = false;
        return 0;
      }
      return 1;
    }
    return 0;
  });
  std::vector<std::string> terms;
  for (auto [b, e] : parts) terms.push_back(text::trim(join(t, b, e)));
  return terms;
}

// The inner tables cross-joined, then each OUTER table left-joined on the
// WHERE terms that name it; those terms are marked used.
std::string joinedFrom(const std::vector<FromItem>& list, const std::vector<std::string>& terms,
                       std::vector<bool>& used) {
  auto mentions = [](const std::string& term, const std::string& q) {
    for (const Tok& x : tokenize(term))
      if (x.kind == Tok::Word && x.up.starts_with(q + ".")) return true;
    return false;
  };
  std::string fromText = " ";
  bool first = true;
  for (const FromItem& it : list) {
    if (it.outer) continue;
    fromText += first ? it.text : " CROSS JOIN " + it.text;
    first = false;
  }
  for (const FromItem& it : list) {
    if (!it.outer) continue;
    std::string on;
    for (size_t k = 0; k < terms.size(); ++k) {
      if (used[k] || !mentions(terms[k], it.qualifier)) continue;
      on += (on.empty() ? "" : " AND ") + terms[k];
      used[k] = true;
    }
    fromText += " LEFT JOIN " + it.text + " ON (" + (on.empty() ? "1=1" : on) + ")";
  }
  return fromText;
}

// FROM a, OUTER b WHERE ... -> FROM a LEFT JOIN b ON (...) WHERE ...
// Works on the top level of the statement only.
bool rewriteOuter(std::vector<Tok>& t) {
  auto d = depths(t);
  size_t from = t.size();
  for (size_t i = 0; i < t.size(); ++i)
    if (d[i] == 0 && isWord(t[i], "FROM")) {
      from = i;
      break;
    }
  if (from == t.size()) return false;
  size_t fromEnd = from + 1;
  while (fromEnd < t.size() && !endsClause(t, d, fromEnd) && !isTopSemicolon(t, d, fromEnd)) ++fromEnd;
  const auto list = fromItems(t, d, from, fromEnd);
  if (!list || std::none_of(list->begin(), list->end(), [](const FromItem& it) { return it.outer; })) return false;

  const size_t where = fromEnd < t.size() && isWord(t[fromEnd], "WHERE") ? fromEnd : t.size();
  size_t whereEnd = where;
  std::vector<std::string> terms;
  if (where < t.size()) {
    whereEnd = where + 1;
    while (whereEnd < t.size() && !(endsClause(t, d, whereEnd) && !isWord(t[whereEnd], "WHERE")) &&
           !isTopSemicolon(t, d, whereEnd))
      ++whereEnd;
    terms = whereTerms(t, d, where, whereEnd);
  }
  std::vector<bool> used(terms.size(), false);
  const std::string fromText = joinedFrom(*list, terms, used);

  std::string rest;
  for (size_t k = 0; k < terms.size(); ++k)
    if (!used[k]) rest += (rest.empty() ? "" : " AND ") + terms[k];
  const std::string tail = rest.empty() ? " " : " WHERE " + rest + " ";
  const std::string after = text::trim(join(t, where < t.size() ? whereEnd : fromEnd, t.size()));
  t = tokenize(text::trim(join(t, 0, from + 1) + fromText + tail + after));
  return true;
}

// SELECT FIRST n -> LIMIT n; FOR UPDATE OF ... -> FOR UPDATE or nothing.
void rewriteFirstAndLock(std::vector<Tok>& t, Dialect dialect) {
  auto d = depths(t);
  std::string limit;
  for (size_t i = 0; i < t.size(); ++i) {
    if (d[i] != 0 || !isWord(t[i], "SELECT")) continue;
    size_t f = nextNonSpace(t, i + 1);
    if (f < t.size() && isWord(t[f], "FIRST")) {
      size_t n = nextNonSpace(t, f + 1);
      if (n < t.size() && t[n].kind == Tok::Word && std::isdigit(static_cast<unsigned char>(t[n].text[0]))) {
        limit = t[n].text;
        t.erase(t.begin() + f, t.begin() + nextNonSpace(t, n + 1));
        d = depths(t);
      }
    }
    break;
  }
  size_t end = t.size();
  while (end > 0 && (t[end - 1].kind == Tok::Space || t[end - 1].text == ";")) --end;
  std::string tail = join(t, end, t.size());
  size_t forPos = end;
  for (size_t i = 0; i < end; ++i) {
    if (d[i] == 0 && isWord(t[i], "FOR")) {
      size_t u = nextNonSpace(t, i + 1);
      if (u < end && isWord(t[u], "UPDATE")) {
        forPos = i;
        break;
      }
    }
  }
  std::string body = text::trim(join(t, 0, forPos));
  if (!limit.empty()) body += " LIMIT " + limit;
  if (forPos < end && dialect == Dialect::PostgreSQL) body += " FOR UPDATE";
  t = tokenize(body + tail);
}

}  // namespace

Dialect dialectOfDbms(std::string_view name) {
  if (contains(name, "sqlite")) return Dialect::SQLite;
  if (contains(name, "postgres")) return Dialect::PostgreSQL;
  return Dialect::Informix;
}

std::string rewriteSql(Dialect d, std::string_view sql) {
  if (d == Dialect::Informix) return std::string(sql);
  static const std::regex lockMode(R"(^\s*SET\s+LOCK\s+MODE\s+TO\s+NOT\s+WAIT\s*;?\s*$)", std::regex::icase);
  std::string s(sql);
  if (std::regex_match(s, lockMode))
    return d == Dialect::SQLite ? "PRAGMA busy_timeout = 0" : std::string(kPostgresLockWait);
  s = rewriteDateLiterals(s, d);
  auto toks = tokenize(s);
  rewriteOuter(toks);
  rewriteFirstAndLock(toks, d);
  return join(toks, 0, toks.size());
}

int informixNumber(Dialect d, std::string_view state, int native, std::string_view msg) {
  switch (d) {
    case Dialect::Informix:
      return native;
    case Dialect::SQLite: {
      // The driver gives SQLite's result code as the native error.
      if (native == 5 || native == 6 || contains(msg, "database is locked") || contains(msg, "is locked")) return informix::kLocked;
      if (contains(msg, "FOREIGN KEY constraint")) return informix::kMissingReferencedKey;
      if (contains(msg, "UNIQUE constraint") || contains(msg, "PRIMARY KEY") || contains(msg, "not unique"))
        return informix::kDuplicateInIndex;
      if (contains(msg, "NOT NULL constraint")) return informix::kNullInNotNullColumn;
      if (contains(msg, "no such table")) return informix::kNoSuchTable;
      if (contains(msg, "no such column")) return informix::kNoSuchColumn;
      if (contains(msg, "syntax error")) return informix::kSyntaxError;
      return 0;
    }
    case Dialect::PostgreSQL: {
      static const struct {
        const char* state;
        int number;
      } map[] = {
          {"23505", informix::kDuplicateInIndex},    {"23503", informix::kMissingReferencedKey},
          {"55P03", informix::kLocked},              {"40P01", informix::kDeadlock},
          {"42P01", informix::kNoSuchTable},         {"42703", informix::kNoSuchColumn},
          {"42601", informix::kSyntaxError},         {"23502", informix::kNullInNotNullColumn},
      };
      for (const auto& m : map)
        if (state == m.state) return m.number;
      return 0;
    }
  }
  return 0;
}

std::string informixText(int number, std::string_view message) {
  if (number != informix::kDeadlock) return std::string(message);
  return "Another connection holds what this run needs and waits for what this run holds (deadlock); " +
         std::string(message);
}

}  // namespace quelvo::odbc
