#include "platform/tables/table_engine.h"

#include <fcntl.h>
#include <shapefil.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>

#include "platform/base/codepage.h"
#include "platform/base/decimal.h"
#include "platform/base/replace_file.h"
#include "platform/base/text.h"

namespace quelvo::tables {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNewTable = "\"quelvo$new\"";

// Records written by one insert statement of appendRecords.
constexpr size_t kBlockRows = 64;

// The store's pages kept in memory, in KiB: tables up to about this size
// never touch the disk, and larger ones hold no more memory than this.
constexpr int kCacheKiB = 32 << 10;

// What pads a text field in a file: blanks, or zero bytes from some programs.
constexpr std::string_view kFieldPadding{" \0", 2};

std::string quote(std::string_view id) {
  std::string r = "\"";
  for (char c : id) {
    if (c == '"') r += '"';
    r += c;
  }
  return r + "\"";
}

struct StmtDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

// The folder of the store's file, as SQLite picks it for a private
// temporary database: the first of these that a file can be made in.
std::string scratchFolder() {
  const char* const dirs[] = {std::getenv("SQLITE_TMPDIR"), std::getenv("TMPDIR"), "/var/tmp", "/usr/tmp", "/tmp", "."};
  for (const char* dir : dirs) {
    struct stat st {};
    if (dir && ::stat(dir, &st) == 0 && S_ISDIR(st.st_mode) && ::access(dir, W_OK | X_OK) == 0) return dir;
  }
  return "(none)";
}

// A failure of the store's file rather than of the statement: it could not
// be made, written or read (no room left, no folder to make it in).
bool storeFailed(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_FULL || primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN;
}

[[noreturn]] void storeFail(sqlite3* db, int code) {
  const int primary = code & 0xff;
  const int err = primary == SQLITE_FULL ? 0 : sqlite3_system_errno(db);
  throw RuntimeError(kErrWrite, "Cannot keep the work tables in the temporary folder " + scratchFolder() + ": " +
                                    (err ? std::strerror(err) : sqlite3_errstr(code)) + ".");
}

[[noreturn]] void sqlFail(sqlite3* db, int number) {
  if (const int code = sqlite3_extended_errcode(db); storeFailed(code)) storeFail(db, code);
  throw RuntimeError(number, std::string("SQL: ") + sqlite3_errmsg(db));
}

Stmt prepare(sqlite3* db, const std::string& sql, int number = kErrSyntax) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &s, nullptr) != SQLITE_OK) {
    sqlite3_finalize(s);
    sqlFail(db, number);
  }
  return Stmt(s);
}

void exec(sqlite3* db, const std::string& sql, int number = kErrSyntax) {
  char* err = nullptr;
  if (const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err); rc != SQLITE_OK) {
    std::string m = err ? err : "error";
    sqlite3_free(err);
    if (storeFailed(sqlite3_extended_errcode(db))) storeFail(db, sqlite3_extended_errcode(db));
    throw RuntimeError(number, "SQL: " + m);
  }
}

// On the way out by another error: what cannot be undone stays as it is,
// and that error is the one raised.
void quietly(sqlite3* db, const std::string& sql) noexcept { sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }

std::string fixed(double x, int decimals) {
  double r = roundHalfAway(x, decimals);
  if (r == 0) r = 0;
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, r);
  return buf;
}

bool isNumericType(char t) { return t == 'N' || t == 'F' || t == 'I' || t == 'B' || t == 'Y'; }

const char* sqlType(char t) {
  if (isNumericType(t)) return "REAL NOT NULL DEFAULT 0";
  if (t == 'L') return "INTEGER NOT NULL DEFAULT 0";
  return "TEXT NOT NULL DEFAULT ''";
}

Field normalised(Field f) {
  f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(f.type)));
  switch (f.type) {
    case 'C':
      if (f.width < 1 || f.width > 254) throw RuntimeError(kErrInvalidArgument, "Field " + f.name + ": invalid width.");
      f.decimals = 0;
      break;
    case 'N':
    case 'F':
      if (f.width < 1 || f.width > 20 || f.decimals < 0 || (f.decimals > 0 && f.decimals > f.width - 2))
        throw RuntimeError(kErrInvalidArgument, "Field " + f.name + ": invalid width or decimals.");
      break;
    case 'D':
    case 'T':
    case 'B':
    case 'Y':
      f.width = 8;
      f.decimals = f.type == 'B' ? f.decimals : (f.type == 'Y' ? 4 : 0);
      break;
    case 'I':
      f.width = 4;
      f.decimals = 0;
      break;
    case 'L':
      f.width = 1;
      f.decimals = 0;
      break;
    default:
      if (f.width < 1 || f.width > 255) throw RuntimeError(kErrInvalidArgument, "Field " + f.name + ": invalid width.");
  }
  if (f.name.empty()) throw RuntimeError(kErrDuplicateField, "Field name is a duplicate or invalid.");
  return f;
}

std::string isoDate(const Date& d) { return d.empty() ? std::string() : d.isoText(); }
std::string isoDateTime(const DateTime& t) {
  if (t.empty()) return "";
  char buf[32];
  std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", t.seconds / 3600, t.seconds / 60 % 60, t.seconds % 60);
  return t.date.isoText() + buf;
}
Date parseIso(std::string_view s) {
  if (s.size() < 10) return Date();
  auto num = [&](size_t at, size_t n) { return std::atoi(std::string(s.substr(at, n)).c_str()); };
  auto d = Date::fromYmd(num(0, 4), num(5, 2), num(8, 2));
  return d ? *d : Date();
}
DateTime parseIsoTime(std::string_view s) {
  DateTime t{parseIso(s), 0};
  if (!t.date.empty() && s.size() >= 19) {
    auto num = [&](size_t at) { return std::atoi(std::string(s.substr(at, 2)).c_str()); };
    t.seconds = num(11) * 3600 + num(14) * 60 + num(17);
  }
  return t;
}

Cell emptyCell(const Field& f) {
  if (isNumericType(f.type)) return 0.0;
  switch (f.type) {
    case 'C':
      return std::string(static_cast<size_t>(f.width), ' ');
    case 'D':
      return Date();
    case 'T':
      return DateTime();
    case 'L':
      return false;
    default:
      return std::string();
  }
}

Cell fromColumn(const Field& f, sqlite3_stmt* s, int col) {
  if (isNumericType(f.type)) return sqlite3_column_double(s, col);
  if (f.type == 'L') return sqlite3_column_int(s, col) != 0;
  const unsigned char* p = sqlite3_column_text(s, col);
  std::string t = p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(s, col)) : std::string();
  switch (f.type) {
    case 'C': {
      const size_t n = text::utf8Length(t);
      if (n < static_cast<size_t>(f.width)) t.append(f.width - n, ' ');
      return t;
    }
    case 'D':
      return parseIso(t);
    case 'T':
      return parseIsoTime(t);
    default:
      return t;
  }
}

[[noreturn]] void mismatch() { throw RuntimeError(kErrTypeMismatch, "Data type mismatch."); }

int decimalDigits(uint64_t v) {
  int n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

// A number as an N field stores it: rounded to the field's decimals, read
// back from its text with those decimals, refused when that text does not
// fit the width.
double storedNumber(double x, const Field& f) {
  double r = roundHalfAway(x, f.decimals);
  if (r == 0) r = 0;
  const double a = std::fabs(r);
  // Below 2^52 units of its last decimal the rounded number prints as the
  // decimal it stands for and reads back as itself: its text is then sign,
  // whole digits, point and decimals, without printing it.
  static constexpr double kScale[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                      1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
  if (std::isfinite(r) && f.decimals >= 0 && f.decimals <= 18 && a * kScale[f.decimals] < 4.0e15) {
    const int length =
        (r < 0 ? 1 : 0) + decimalDigits(static_cast<uint64_t>(a)) + (f.decimals > 0 ? f.decimals + 1 : 0);
    if (length > f.width) throw RuntimeError(kErrOverflow, "Numeric overflow. Data was lost.");
    return r;
  }
  const std::string t = fixed(x, f.decimals);
  if (static_cast<int>(t.size()) > f.width) throw RuntimeError(kErrOverflow, "Numeric overflow. Data was lost.");
  return std::strtod(t.c_str(), nullptr);
}

// The empty value of a field as its column stores it (the column's default).
void bindEmpty(sqlite3_stmt* s, int pos, const Field& f) {
  if (isNumericType(f.type)) {
    sqlite3_bind_double(s, pos, 0.0);
  } else if (f.type == 'L') {
    sqlite3_bind_int(s, pos, 0);
  } else {
    sqlite3_bind_text(s, pos, "", 0, SQLITE_STATIC);
  }
}

// Binds a text: a copy of it, or, with a place to hold it until the
// statement has run, the text itself.
void bindText(sqlite3_stmt* s, int pos, std::string text, std::string* hold) {
  if (!hold) {
    sqlite3_bind_text(s, pos, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return;
  }
  *hold = std::move(text);
  sqlite3_bind_text(s, pos, hold->c_str(), static_cast<int>(hold->size()), SQLITE_STATIC);
}

// Binds a value converted to the field's storage form.
void bindCell(sqlite3_stmt* s, int pos, const Field& f, const Cell& v, std::string* hold = nullptr) {
  if (std::holds_alternative<std::monostate>(v))
    throw RuntimeError(kErrNoNulls, "Field " + f.name + " does not accept null values.");
  if (isNumericType(f.type)) {
    const double* x = std::get_if<double>(&v);
    if (!x) mismatch();
    double stored = *x;
    if (f.type == 'N' || f.type == 'F') {
      stored = storedNumber(*x, f);
    } else if (f.type == 'I') {
      stored = std::trunc(*x);
    } else if (f.type == 'Y') {
      stored = roundHalfAway(*x, 4);
    }
    sqlite3_bind_double(s, pos, stored);
    return;
  }
  switch (f.type) {
    case 'L': {
      const bool* b = std::get_if<bool>(&v);
      if (!b) mismatch();
      sqlite3_bind_int(s, pos, *b ? 1 : 0);
      return;
    }
    case 'D': {
      Date d;
      if (auto p = std::get_if<Date>(&v))
        d = *p;
      else if (auto q = std::get_if<DateTime>(&v))
        d = q->date;
      else
        mismatch();
      bindText(s, pos, isoDate(d), hold);
      return;
    }
    case 'T': {
      DateTime t;
      if (auto p = std::get_if<DateTime>(&v))
        t = *p;
      else if (auto q = std::get_if<Date>(&v))
        t = DateTime{*q, 0};
      else
        mismatch();
      bindText(s, pos, isoDateTime(t), hold);
      return;
    }
    default: {
      const std::string* t = std::get_if<std::string>(&v);
      if (!t) mismatch();
      bindText(s, pos, f.type == 'C' ? text::rtrim(text::utf8Prefix(*t, f.width), kFieldPadding) : *t, hold);
    }
  }
}

std::string createSql(const std::string& name, const std::vector<Field>& fields) {
  std::string sql = "CREATE TABLE " + name + " (";
  std::set<std::string> seen;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!seen.insert(text::lower(fields[i].name)).second)
      throw RuntimeError(kErrDuplicateField, "Field name is a duplicate or invalid: " + fields[i].name + ".");
    if (i) sql += ", ";
    sql += quote(fields[i].name) + " " + sqlType(fields[i].type);
  }
  return sql + ")";
}

// Little-endian integers of a table file's binary fields.
int64_t readLe(const unsigned char* p, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  if (n < 8 && (v >> (n * 8 - 1)) & 1) v |= ~uint64_t(0) << (n * 8);
  return static_cast<int64_t>(v);
}
void writeLe(unsigned char* p, int64_t v, int n) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<unsigned char>((static_cast<uint64_t>(v) >> (8 * i)) & 0xFF);
}
constexpr int64_t kJulianOfDay0 = 1721425;  // Julian day number of the day before 0001-01-01

}  // namespace

struct Engine::Table {
  std::string alias;
  std::string sqlName;
  std::vector<Field> fields;
  int64_t rows = 0;
  std::set<int64_t> deleted;  // records marked deleted in the file

  std::optional<fs::path> file;
  bool exclusive = false;
  bool utf8File = false;
  int lockFd = -1;
  bool dirty = false;

  std::string tagName, tagExpr;
  bool tagDesc = false;

  std::vector<int64_t> order;
  bool orderValid = false;
  size_t pos = 0;
  int64_t curRowid = 0;  // 0 at end of file

  std::vector<Cell> cache;
  int64_t cacheRowid = 0;
  Stmt selectRow, insertBlank, insertRow, insertBlock;
  std::vector<std::string> held;       // the texts insertRow is bound to
  std::vector<std::string> blockHeld;  // and insertBlock
  std::vector<Stmt> updates;           // one per field, made on first use

  ~Table() {
    if (lockFd >= 0) ::close(lockFd);
  }
  void invalidate() {
    orderValid = false;
    cacheRowid = 0;
  }
};

Engine::Engine() {
  // A private temporary database: SQLite makes its file only once the pages
  // outgrow the cache, under a name nobody can guess or make first
  // (O_EXCL, O_NOFOLLOW), readable by its owner only, and unlinks it at
  // once, so that nothing is left behind however the run ends. One thread
  // uses an engine: its database needs no locking of its own.
  if (sqlite3_open_v2("", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    sqlite3_close(db_);
    throw RuntimeError(kErrWrite, "Cannot start the table engine.");
  }
  // Incremental vacuum gives a closed table's pages back to the disk;
  // deleted pages need no wiping in a file that no one else can open.
  try {
    exec(db_, "PRAGMA auto_vacuum = INCREMENTAL; PRAGMA cache_size = " + std::to_string(-kCacheKiB) +
                  "; PRAGMA secure_delete = FAST; PRAGMA temp_store = FILE");
  } catch (const RuntimeError&) {
    sqlite3_close(db_);
    throw;
  }
}

Engine::~Engine() {
  std::optional<RuntimeError> lost;
  try {
    closeAll();
  } catch (const RuntimeError& e) {
    lost = e;
  } catch (const std::exception& e) {
    lost = RuntimeError(kErrWrite, e.what());
  }
  if (lost && lostChanges_) {
    lostChanges_(*lost);
  } else if (lost) {
    std::fprintf(stderr, "quelvo: %s\n", lost->what());
  }
  areas_.clear();
  sqlite3_close(db_);
}

void Engine::onLostChanges(std::function<void(const RuntimeError&)> report) { lostChanges_ = std::move(report); }

void Engine::select(int area) {
  if (area < 0) throw RuntimeError(kErrInvalidArgument, "Invalid work area.");
  current_ = area;
}

int Engine::freeArea() const {
  int a = 1;
  while (areas_.count(a)) ++a;
  return a;
}

int Engine::areaOf(std::string_view alias) const {
  for (const auto& [area, t] : areas_)
    if (text::iequals(t->alias, alias)) return area;
  return 0;
}

std::string Engine::aliasOf(int area) const {
  auto it = areas_.find(area);
  return it == areas_.end() ? std::string() : text::upper(it->second->alias);
}

void Engine::setSkipDeleted(bool on) {
  skipDeleted_ = on;
  for (auto& [a, t] : areas_) t->invalidate();
}

Engine::Table& Engine::table(int area) const {
  auto it = areas_.find(area);
  if (it == areas_.end()) throw RuntimeError(kErrNoTable, "No table is open in the work area.");
  return *it->second;
}

void Engine::place(int area, std::string_view alias, std::unique_ptr<Table> t) {
  if (area < 1) {
    quietly(db_, std::string("DROP TABLE IF EXISTS ") + kNewTable);
    throw RuntimeError(kErrInvalidArgument, "Invalid work area.");
  }
  try {
    close(area);
    if (int other = areaOf(alias)) close(other);
  } catch (...) {
    quietly(db_, std::string("DROP TABLE IF EXISTS ") + kNewTable);
    throw;
  }
  t->alias = std::string(alias);
  t->sqlName = quote(text::lower(alias));
  try {
    exec(db_, std::string("ALTER TABLE ") + kNewTable + " RENAME TO " + t->sqlName);
  } catch (...) {
    quietly(db_, std::string("DROP TABLE IF EXISTS ") + kNewTable);
    throw;
  }
  t->rows = 0;
  {
    Stmt c = prepare(db_, "SELECT count(*) FROM " + t->sqlName);
    if (sqlite3_step(c.get()) != SQLITE_ROW) {
      try {
        sqlFail(db_, kErrWrite);
      } catch (...) {
        c.reset();
        quietly(db_, "DROP TABLE IF EXISTS " + t->sqlName);
        throw;
      }
    }
    t->rows = sqlite3_column_int64(c.get(), 0);
  }
  areas_[area] = std::move(t);
  goTop(area);
}

void Engine::create(int area, std::string_view alias, const std::vector<Field>& fields) {
  auto t = std::make_unique<Table>();
  for (const Field& f : fields) t->fields.push_back(normalised(f));
  exec(db_, std::string("DROP TABLE IF EXISTS ") + kNewTable);
  exec(db_, createSql(kNewTable, t->fields));
  place(area, alias, std::move(t));
}

void Engine::createFromSelect(int area, std::string_view alias, std::string_view select) {
  Stmt s = prepare(db_, std::string(select));
  const int n = sqlite3_column_count(s.get());
  if (n == 0) throw RuntimeError(kErrSyntax, "SQL: the statement selects no columns.");
  std::vector<Field> fields(n);
  std::vector<bool> known(n, false);
  for (int i = 0; i < n; ++i) {
    fields[i].name = sqlite3_column_name(s.get(), i);
    const char* tab = sqlite3_column_table_name(s.get(), i);
    const char* col = sqlite3_column_origin_name(s.get(), i);
    if (!tab || !col) continue;
    for (const auto& [a, t] : areas_) {
      if (t->sqlName != quote(text::lower(tab))) continue;
      const int k = fieldIndex(a, col);
      if (k < 0) break;
      const std::string name = fields[i].name;
      fields[i] = t->fields[k];
      fields[i].name = name;
      known[i] = true;
    }
  }
  // Computed columns take their description from their values.
  std::vector<int> textLen(n, 0), decimals(n, 0);
  std::vector<bool> anyText(n, false), anyNumber(n, false);
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    for (int i = 0; i < n; ++i) {
      if (known[i]) continue;
      switch (sqlite3_column_type(s.get(), i)) {
        case SQLITE_INTEGER:
          anyNumber[i] = true;
          break;
        case SQLITE_FLOAT: {
          anyNumber[i] = true;
          const double x = sqlite3_column_double(s.get(), i);
          if (x != std::trunc(x)) decimals[i] = 4;
          break;
        }
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
          anyText[i] = true;
          const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), i));
          const int len =
              static_cast<int>(text::utf8Length(std::string_view(p ? p : "", sqlite3_column_bytes(s.get(), i))));
          textLen[i] = std::max(textLen[i], len);
          break;
        }
        default:
          break;
      }
    }
  }
  if (rc != SQLITE_DONE) sqlFail(db_, kErrSyntax);
  for (int i = 0; i < n; ++i) {
    if (known[i]) continue;
    if (anyNumber[i] && !anyText[i])
      fields[i] = Field{fields[i].name, 'N', 20, decimals[i]};
    else
      fields[i] = Field{fields[i].name, 'C', std::clamp(std::max(textLen[i], anyNumber[i] ? 20 : 1), 1, 254), 0};
  }
  auto t = std::make_unique<Table>();
  for (const Field& f : fields) t->fields.push_back(normalised(f));
  exec(db_, std::string("DROP TABLE IF EXISTS ") + kNewTable);
  exec(db_, createSql(kNewTable, t->fields));
  try {
    exec(db_, std::string("INSERT INTO ") + kNewTable + " SELECT * FROM (" + std::string(select) + ")");
  } catch (...) {
    quietly(db_, std::string("DROP TABLE IF EXISTS ") + kNewTable);
    throw;
  }
  place(area, alias, std::move(t));
}

int Engine::selectInto(std::string_view statement) {
  // Find the last " into cursor <alias>" at the end, case-blind.
  std::string text(statement);
  while (!text.empty() && (std::isspace(static_cast<unsigned char>(text.back())) || text.back() == ';'))
    text.pop_back();
  size_t end = text.size(), b = end;
  while (b > 0 && (std::isalnum(static_cast<unsigned char>(text[b - 1])) || text[b - 1] == '_')) --b;
  const std::string alias = text.substr(b, end - b);
  const std::string head = text::lower(text.substr(0, b));
  size_t k = head.size();
  auto backWord = [&](const char* w) {
    while (k > 0 && std::isspace(static_cast<unsigned char>(head[k - 1]))) --k;
    const size_t n = std::strlen(w);
    if (k < n || head.compare(k - n, n, w) != 0) return false;
    k -= n;
    return k > 0 && std::isspace(static_cast<unsigned char>(head[k - 1]));
  };
  const bool hasSpace = b > 0 && std::isspace(static_cast<unsigned char>(head[b - 1]));
  if (alias.empty() || !hasSpace || !backWord("cursor") || !backWord("into"))
    throw RuntimeError(kErrSyntax, "Syntax error: no INTO CURSOR clause.");
  const int area = areaOf(alias) ? areaOf(alias) : freeArea();
  createFromSelect(area, alias, text.substr(0, k));
  current_ = area;
  return area;
}

void Engine::copy(int fromArea, int area, std::string_view alias, std::string_view condition, bool structureOnly) {
  Table& src = table(fromArea);
  auto t = std::make_unique<Table>();
  t->fields = src.fields;
  exec(db_, std::string("DROP TABLE IF EXISTS ") + kNewTable);
  exec(db_, createSql(kNewTable, t->fields));
  if (!structureOnly) {
    std::string where = " WHERE 1";
    if (!condition.empty()) where += " AND (" + std::string(condition) + ")";
    if (skipDeleted_ && !src.deleted.empty()) {
      where += " AND rowid NOT IN (";
      bool first = true;
      for (int64_t r : src.deleted) {
        where += (first ? "" : ",") + std::to_string(r);
        first = false;
      }
      where += ")";
    }
    std::string orderBy = " ORDER BY ";
    if (!src.tagExpr.empty()) orderBy += "(" + src.tagExpr + ")" + (src.tagDesc ? " DESC" : "") + ", ";
    orderBy += "rowid";
    try {
      exec(db_, std::string("INSERT INTO ") + kNewTable + " SELECT * FROM " + src.sqlName + where + orderBy);
    } catch (...) {
      quietly(db_, std::string("DROP TABLE IF EXISTS ") + kNewTable);
      throw;
    }
  }
  place(area, alias, std::move(t));
}

namespace {

// Takes the file's lock beside the engine's copy of it: shared, or
// exclusive so that no other open, here or in another process, meets it.
int lockFile(const fs::path& file, bool exclusive) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw RuntimeError(kErrFileInUse, "File '" + file.string() + "' cannot be opened.");
  if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    ::close(fd);
    throw RuntimeError(kErrFileInUse, "File is in use: " + file.string() + ".");
  }
  return fd;
}

struct DbfCloser {
  DBFHandle h;
  ~DbfCloser() { DBFClose(h); }
};

// What the header of a table file says: its fields, where each begins in a
// record, and whether its texts are UTF-8 rather than code page 1252.
struct DbfLayout {
  std::vector<Field> fields;
  std::vector<int> offsets;
  bool utf8 = false;
};

DbfLayout readLayout(DBFHandle h) {
  DbfLayout l;
  if (const char* cp = DBFGetCodePage(h)) {
    const std::string c = text::upper(cp);
    l.utf8 = c.find("UTF-8") != std::string::npos || c.find("UTF8") != std::string::npos || c == "65001";
  }
  int offset = 1;
  for (int i = 0; i < DBFGetFieldCount(h); ++i) {
    char name[XBASE_FLDNAME_LEN_READ + 1] = {};
    int width = 0, dec = 0;
    DBFGetFieldInfo(h, i, name, &width, &dec);
    Field f{name, DBFGetNativeFieldType(h, i), width, dec};
    f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(f.type)));
    if (f.type == 'C' && (width < 1 || width > 254)) f.type = '?';  // kept as raw text
    l.fields.push_back(f);
    l.offsets.push_back(offset);
    offset += width;
  }
  return l;
}

// One field of a record as stored in the file.
Cell decodeField(const Field& f, const unsigned char* p, bool utf8) {
  std::string raw(reinterpret_cast<const char*>(p), f.width);
  auto decoded = [&](std::string s) { return utf8 ? s : text::decodeCp1252(s); };
  switch (f.type) {
    case 'C':
      return text::rtrim(decoded(raw), kFieldPadding);
    case 'N':
    case 'F': {
      const std::string s =
          raw.substr(raw.find_first_not_of(' ') == std::string::npos ? raw.size() : raw.find_first_not_of(' '));
      return s.empty() || s[0] == '*' ? 0.0 : std::strtod(s.c_str(), nullptr);
    }
    case 'D': {
      auto d = Date::fromYmd(std::atoi(raw.substr(0, 4).c_str()), std::atoi(raw.substr(4, 2).c_str()),
                             std::atoi(raw.substr(6, 2).c_str()));
      return d ? *d : Date();
    }
    case 'L':
      return raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y';
    case 'T': {
      const int64_t jd = readLe(p, 4), ms = readLe(p + 4, 4);
      return jd <= kJulianOfDay0
                 ? DateTime()
                 : DateTime{Date::fromDayNumber(jd - kJulianOfDay0), static_cast<int>((ms + 500) / 1000) % 86400};
    }
    case 'I':
      return static_cast<double>(readLe(p, 4));
    case 'Y':
      return static_cast<double>(readLe(p, 8)) / 10000.0;
    case 'B': {
      double x;
      std::memcpy(&x, p, 8);
      return x;
    }
    default:
      return decoded(raw);
  }
}

// Copies every record of the file into the new table; the records marked
// deleted go into deleted. On failure the new table is gone.
void loadRecords(sqlite3* db, DBFHandle h, const DbfLayout& l, std::set<int64_t>& deleted) {
  const int nf = static_cast<int>(l.fields.size());
  std::string ins = std::string("INSERT INTO ") + kNewTable + " VALUES (";
  for (int i = 0; i < nf; ++i) ins += i ? ",?" : "?";
  Stmt st = prepare(db, ins + ")");
  exec(db, "SAVEPOINT load");
  try {
    const int nr = DBFGetRecordCount(h);
    for (int r = 0; r < nr; ++r) {
      const auto* rec = reinterpret_cast<const unsigned char*>(DBFReadTuple(h, r));
      if (!rec) throw RuntimeError(kErrNotATable, "Cannot read record " + std::to_string(r + 1) + ".");
      if (DBFIsRecordDeleted(h, r)) deleted.insert(r + 1);
      sqlite3_reset(st.get());
      for (int i = 0; i < nf; ++i) {
        const Field& f = l.fields[i];
        const Cell v = decodeField(f, rec + l.offsets[i], l.utf8);
        if (f.type == 'C' || (!isNumericType(f.type) && f.type != 'L' && f.type != 'D' && f.type != 'T')) {
          const std::string& s = std::get<std::string>(v);
          sqlite3_bind_text(st.get(), i + 1, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        } else {
          bindCell(st.get(), i + 1, Field{f.name, f.type, 20, f.decimals}, v);
        }
      }
      if (sqlite3_step(st.get()) != SQLITE_DONE) sqlFail(db, kErrNotATable);
    }
    exec(db, "RELEASE load");
  } catch (...) {
    // A store that failed may have undone the savepoint already.
    st.reset();
    quietly(db, "ROLLBACK TO load");
    quietly(db, "RELEASE load");
    quietly(db, std::string("DROP TABLE IF EXISTS ") + kNewTable);
    throw;
  }
}

// Where each field begins in a record, and the record's length.
struct RecordLayout {
  std::vector<int> offsets;
  int length = 1;  // the deleted mark
};

// The fields of a new file, each name cut to the file's length; nullopt when
// the file refused one.
std::optional<RecordLayout> defineFields(DBFHandle h, const std::vector<Field>& fields) {
  RecordLayout l;
  bool ok = true;
  std::set<std::string> names;
  for (const Field& f : fields) {
    std::string name = text::upper(f.name).substr(0, XBASE_FLDNAME_LEN_WRITE);
    if (!names.insert(name).second)
      throw RuntimeError(kErrDuplicateField, "Field name is a duplicate or invalid in a table file: " + name + ".");
    const int width = f.type == 'C' || isNumericType(f.type) || f.type == '?' ? f.width
                                                                              : (f.type == 'L'   ? 1
                                                                                 : f.type == 'I' ? 4
                                                                                                 : 8);
    if (DBFAddNativeFieldType(h, name.c_str(), f.type == '?' ? 'C' : f.type, width, f.decimals) < 0) ok = false;
    l.offsets.push_back(l.length);
    l.length += width;
  }
  if (!ok) return std::nullopt;
  return l;
}

// One field of a record in the file's form, from column col of a row.
void encodeField(const Field& f, sqlite3_stmt* s, int col, unsigned char* p, bool utf8) {
  const auto* txt = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
  const std::string text = txt ? txt : "";
  switch (f.type) {
    case 'N':
    case 'F': {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%*.*f", f.width, f.decimals, sqlite3_column_double(s, col));
      if (static_cast<int>(std::strlen(buf)) > f.width) std::memset(buf, '*', f.width);
      std::memcpy(p, buf, f.width);
      break;
    }
    case 'D': {
      const Date d = parseIso(text);
      if (!d.empty()) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year(), d.month(), d.day());
        std::memcpy(p, buf, 8);
      }
      break;
    }
    case 'L':
      *p = sqlite3_column_int(s, col) ? 'T' : 'F';
      break;
    case 'T': {
      const DateTime dt = parseIsoTime(text);
      writeLe(p, dt.empty() ? 0 : dt.date.dayNumber() + kJulianOfDay0, 4);
      writeLe(p + 4, dt.empty() ? 0 : int64_t(dt.seconds) * 1000, 4);
      break;
    }
    case 'I':
      writeLe(p, static_cast<int64_t>(sqlite3_column_double(s, col)), 4);
      break;
    case 'Y':
      writeLe(p, static_cast<int64_t>(std::llround(sqlite3_column_double(s, col) * 10000.0)), 8);
      break;
    case 'B': {
      const double x = sqlite3_column_double(s, col);
      std::memcpy(p, &x, 8);
      break;
    }
    default: {
      const std::string bytes = utf8 ? text : text::encodeCp1252(text);
      std::memcpy(p, bytes.data(), std::min<size_t>(bytes.size(), f.width));
    }
  }
}

// What one table puts into its file.
struct FileImage {
  const std::string& sqlName;
  const std::vector<Field>& fields;
  const std::set<int64_t>& deleted;
  bool utf8;
};

// Every record in the order of appending, with its deleted mark; false when
// the file refused one.
bool writeRecords(sqlite3* db, DBFHandle h, const FileImage& t, const RecordLayout& l) {
  std::string rec(static_cast<size_t>(l.length), ' ');
  Stmt s = prepare(db, "SELECT rowid, * FROM " + t.sqlName + " ORDER BY rowid");
  int r = 0;
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    std::fill(rec.begin(), rec.end(), ' ');
    rec[0] = t.deleted.count(sqlite3_column_int64(s.get(), 0)) ? '*' : ' ';
    for (size_t i = 0; i < t.fields.size(); ++i)
      encodeField(t.fields[i], s.get(), static_cast<int>(i) + 1, reinterpret_cast<unsigned char*>(&rec[l.offsets[i]]),
                  t.utf8);
    if (!DBFWriteTuple(h, r++, rec.data())) return false;
  }
  // A record the store could not read back never makes a shorter file.
  if (rc != SQLITE_DONE) sqlFail(db, kErrWrite);
  return true;
}

// The size the file will have once closed: the library reports no failure
// of the writes it makes on closing (the last record, the end mark), so a
// full disk shows only as a shorter file.
std::uintmax_t closedSize(DBFHandle h) {
  return static_cast<std::uintmax_t>(h->nHeaderLength) +
         static_cast<std::uintmax_t>(h->nRecords) * static_cast<std::uintmax_t>(h->nRecordLength) +
         (h->bWriteEndOfFileChar ? 1 : 0);
}

}  // namespace

void Engine::openFile(int area, std::string_view alias, const fs::path& file, bool exclusive) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec))
    throw RuntimeError(kErrFileMissing, "File '" + file.string() + "' does not exist.");
  // The same file open in the area or under the alias being replaced is
  // closed first, so opening it again does not meet its own lock.
  for (int a : {area, areaOf(alias)}) {
    auto it = areas_.find(a);
    if (it != areas_.end() && it->second->file && fs::equivalent(*it->second->file, file, ec)) close(a);
  }
  auto t = std::make_unique<Table>();
  t->lockFd = lockFile(file, exclusive);
  t->file = file;
  t->exclusive = exclusive;

  DBFHandle h = DBFOpen(file.c_str(), "rb");
  if (!h) throw RuntimeError(kErrNotATable, "Not a table: " + file.string() + ".");
  DbfCloser closer{h};
  DbfLayout layout = readLayout(h);
  t->fields = layout.fields;
  t->utf8File = layout.utf8;
  exec(db_, std::string("DROP TABLE IF EXISTS ") + kNewTable);
  exec(db_, createSql(kNewTable, t->fields));
  loadRecords(db_, h, layout, t->deleted);
  place(area, alias, std::move(t));
}

void Engine::writeFile(int area, const fs::path& file) {
  Table& t = table(area);
  const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
  // A new file next to the old one, renamed over it once complete.
  const fs::path tmp = dir / ("." + file.stem().string() + ".quelvo-" + std::to_string(::getpid()) + ".dbf");
  const std::string cannot = "Cannot write " + file.string() + ".";
  DBFHandle h = DBFCreateEx(tmp.c_str(), t.utf8File ? "UTF-8" : "LDID/87");
  if (!h) throw RuntimeError(kErrWrite, cannot);
  // The header's last-update date is the day of writing, as dBASE keeps
  // it; the library would write a fixed date of its own.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  DBFSetLastModifiedDate(h, local.tm_year, local.tm_mon + 1, local.tm_mday);
  bool ok = false;
  std::uintmax_t size = 0;
  std::error_code ec;
  try {
    const std::optional<RecordLayout> layout = defineFields(h, t.fields);
    ok = layout && writeRecords(db_, h, FileImage{t.sqlName, t.fields, t.deleted, t.utf8File}, *layout);
    size = closedSize(h);
  } catch (...) {
    DBFClose(h);
    fs::remove(tmp, ec);
    throw;
  }
  DBFClose(h);
  if (!ok || fs::file_size(tmp, ec) != size || ec || putInPlace(tmp, file)) {
    fs::remove(tmp, ec);
    throw RuntimeError(kErrWrite, cannot);
  }
}

void Engine::flush(int area) {
  auto it = areas_.find(area);
  if (it == areas_.end()) return;
  Table& t = *it->second;
  if (!t.file || !t.dirty) return;
  try {
    writeFile(area, *t.file);
  } catch (const RuntimeError& e) {
    throw RuntimeError(e.number(), std::string(e.what()) + " Its changes were not saved.");
  }
  t.dirty = false;
  // The lock followed the old file; take it again on the new one.
  const int fd = ::open(t.file->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::flock(fd, (t.exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    if (t.lockFd >= 0) ::close(t.lockFd);
    t.lockFd = fd;
  }
}

void Engine::close(int area) {
  auto it = areas_.find(area);
  if (it == areas_.end()) return;
  std::exception_ptr failure;
  try {
    flush(area);
  } catch (...) {
    failure = std::current_exception();
  }
  const std::string name = it->second->sqlName;
  areas_.erase(it);
  exec(db_, "DROP TABLE IF EXISTS " + name);
  // The freed pages go back to the disk when they can; a store that cannot
  // shrink now keeps them for its next tables.
  quietly(db_, "PRAGMA incremental_vacuum");
  if (failure) std::rethrow_exception(failure);
}

void Engine::closeAll() {
  std::string lost;
  while (!areas_.empty()) {
    try {
      close(areas_.begin()->first);
    } catch (const RuntimeError& e) {
      lost += (lost.empty() ? "" : " ") + std::string(e.what());
    }
  }
  if (!lost.empty()) throw RuntimeError(kErrWrite, lost);
}

const std::vector<Field>& Engine::fields(int area) const { return table(area).fields; }

int Engine::fieldIndex(int area, std::string_view name) const {
  const Table& t = table(area);
  for (size_t i = 0; i < t.fields.size(); ++i)
    if (text::iequals(t.fields[i].name, name)) return static_cast<int>(i);
  return -1;
}

void Engine::addField(int area, const Field& field) {
  Table& t = table(area);
  const Field f = normalised(field);
  if (fieldIndex(area, f.name) >= 0)
    throw RuntimeError(kErrDuplicateField, "Field name is a duplicate or invalid: " + f.name + ".");
  exec(db_, "ALTER TABLE " + t.sqlName + " ADD COLUMN " + quote(f.name) + " " + sqlType(f.type));
  t.fields.push_back(f);
  t.selectRow.reset();
  t.insertBlank.reset();
  t.insertRow.reset();
  t.insertBlock.reset();
  t.updates.clear();
  t.cacheRowid = 0;
  t.dirty = true;
}

int64_t Engine::recordCount(int area) const { return table(area).rows; }

void Engine::ensureOrder(Table& t) const {
  if (t.orderValid) return;
  std::string sql = "SELECT rowid FROM " + t.sqlName + " ORDER BY ";
  if (!t.tagExpr.empty()) sql += "(" + t.tagExpr + ")" + (t.tagDesc ? " DESC" : "") + ", ";
  Stmt s = prepare(db_, sql + "rowid");
  t.order.clear();
  t.order.reserve(static_cast<size_t>(t.rows));
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    const int64_t r = sqlite3_column_int64(s.get(), 0);
    if (skipDeleted_ && t.deleted.count(r)) continue;
    t.order.push_back(r);
  }
  if (rc != SQLITE_DONE) sqlFail(db_, kErrSyntax);
  t.orderValid = true;
  auto it = std::find(t.order.begin(), t.order.end(), t.curRowid);
  t.pos = t.curRowid == 0 ? t.order.size() : static_cast<size_t>(it - t.order.begin());
  if (t.pos >= t.order.size()) t.curRowid = 0;
}

void Engine::goTop(int area) {
  Table& t = table(area);
  ensureOrder(t);
  t.pos = 0;
  t.curRowid = t.order.empty() ? 0 : t.order[0];
}

void Engine::skip(int area, int64_t n) {
  Table& t = table(area);
  ensureOrder(t);
  if (n > 0 && t.pos >= t.order.size()) throw RuntimeError(kErrEof, "End of file encountered.");
  const int64_t p = std::clamp<int64_t>(static_cast<int64_t>(t.pos) + n, 0, static_cast<int64_t>(t.order.size()));
  t.pos = static_cast<size_t>(p);
  t.curRowid = t.pos < t.order.size() ? t.order[t.pos] : 0;
}

bool Engine::eof(int area) const {
  Table& t = table(area);
  ensureOrder(t);
  return t.pos >= t.order.size();
}

int64_t Engine::recno(int area) const {
  Table& t = table(area);
  ensureOrder(t);
  return t.curRowid ? t.curRowid : t.rows + 1;
}

void Engine::append(int area) {
  Table& t = table(area);
  if (!t.insertBlank) t.insertBlank = prepare(db_, "INSERT INTO " + t.sqlName + " DEFAULT VALUES");
  sqlite3_reset(t.insertBlank.get());
  if (sqlite3_step(t.insertBlank.get()) != SQLITE_DONE) sqlFail(db_, kErrWrite);
  appended(t);
}

void Engine::appendRecord(int area, const std::vector<Cell>& values, int* failedField) {
  Table& t = table(area);
  if (!t.insertRow) {
    std::string names, marks;
    for (size_t i = 0; i < t.fields.size(); ++i) {
      names += (i ? ", " : "") + quote(t.fields[i].name);
      marks += (i ? ", ?" : "?");
    }
    t.insertRow = prepare(db_, "INSERT INTO " + t.sqlName + " (" + names + ") VALUES (" + marks + ")");
  }
  sqlite3_stmt* s = t.insertRow.get();
  sqlite3_reset(s);
  t.held.resize(t.fields.size());
  if (failedField) *failedField = -1;
  std::optional<RuntimeError> refused;
  for (size_t i = 0; i < t.fields.size(); ++i) {
    const int pos = static_cast<int>(i + 1);
    const bool given = !refused && i < values.size() && !std::holds_alternative<std::monostate>(values[i]);
    if (given) {
      try {
        bindCell(s, pos, t.fields[i], values[i], &t.held[i]);
        continue;
      } catch (const RuntimeError& e) {
        // The record keeps the values before the one refused, as an append
        // and a replace of each value in turn would leave it.
        refused = e;
        if (failedField) *failedField = static_cast<int>(i);
      }
    }
    bindEmpty(s, pos, t.fields[i]);
  }
  if (sqlite3_step(s) != SQLITE_DONE) sqlFail(db_, kErrWrite);
  sqlite3_reset(s);
  appended(t);
  if (refused) throw *refused;
}

void Engine::appendRecords(int area, const std::vector<std::vector<Cell>>& rows, size_t count, size_t* failedRow,
                           int* failedField) {
  Table& t = table(area);
  count = std::min(count, rows.size());
  if (failedRow) *failedRow = count;
  if (failedField) *failedField = -1;
  const size_t n = std::max<size_t>(1, t.fields.size());
  // As many rows a statement as its markers allow (SQLite takes 32,766).
  const size_t block = std::min<size_t>(kBlockRows, 32000 / n);
  size_t done = 0;
  while (block > 1 && count - done >= block) {
    if (!t.insertBlock) {
      std::string names, marks;
      for (size_t i = 0; i < t.fields.size(); ++i) {
        names += (i ? ", " : "") + quote(t.fields[i].name);
        marks += (i ? ", ?" : "(?");
      }
      marks += ")";
      std::string all;
      for (size_t r = 0; r < block; ++r) all += (r ? ", " : "") + marks;
      t.insertBlock = prepare(db_, "INSERT INTO " + t.sqlName + " (" + names + ") VALUES " + all);
    }
    sqlite3_stmt* s = t.insertBlock.get();
    sqlite3_reset(s);
    t.blockHeld.resize(block * t.fields.size());
    bool bound = true;
    for (size_t r = 0; r < block && bound; ++r) {
      const std::vector<Cell>& values = rows[done + r];
      for (size_t i = 0; i < t.fields.size() && bound; ++i) {
        const int pos = static_cast<int>(r * t.fields.size() + i + 1);
        if (i < values.size() && !std::holds_alternative<std::monostate>(values[i])) {
          try {
            bindCell(s, pos, t.fields[i], values[i], &t.blockHeld[r * t.fields.size() + i]);
          } catch (const RuntimeError&) {
            bound = false;  // that row goes in alone, and is refused there
          }
        } else {
          bindEmpty(s, pos, t.fields[i]);
        }
      }
    }
    if (!bound) break;
    if (sqlite3_step(s) != SQLITE_DONE) sqlFail(db_, kErrWrite);
    sqlite3_reset(s);
    // The rows of one insert take the rowids after the last one, in order.
    const int64_t last = sqlite3_last_insert_rowid(db_);
    for (size_t r = 0; r < block; ++r) appended(t, last - static_cast<int64_t>(block - 1 - r));
    done += block;
  }
  for (; done < count; ++done) {
    try {
      appendRecord(area, rows[done], failedField);
    } catch (const RuntimeError&) {
      if (failedRow) *failedRow = done;
      throw;
    }
  }
}

void Engine::appended(Table& t) { appended(t, sqlite3_last_insert_rowid(db_)); }

void Engine::appended(Table& t, int64_t r) {
  ++t.rows;
  t.dirty = true;
  t.curRowid = r;
  t.cacheRowid = 0;
  if (t.orderValid && t.tagExpr.empty()) {
    t.order.push_back(r);
    t.pos = t.order.size() - 1;
  } else {
    t.orderValid = false;
  }
}

void Engine::loadRecord(Table& t) const {
  if (t.cacheRowid == t.curRowid) return;
  if (!t.selectRow) t.selectRow = prepare(db_, "SELECT * FROM " + t.sqlName + " WHERE rowid = ?");
  sqlite3_stmt* s = t.selectRow.get();
  sqlite3_reset(s);
  sqlite3_bind_int64(s, 1, t.curRowid);
  if (sqlite3_step(s) != SQLITE_ROW) sqlFail(db_, kErrNoTable);
  t.cache.resize(t.fields.size());
  for (size_t i = 0; i < t.fields.size(); ++i) t.cache[i] = fromColumn(t.fields[i], s, static_cast<int>(i));
  t.cacheRowid = t.curRowid;
  sqlite3_reset(s);  // no read left open on the table (a drop would fail)
}

void Engine::go(int area, int64_t recno) {
  Table& t = table(area);
  ensureOrder(t);
  if (recno == 0) {
    t.pos = t.order.size();
    t.curRowid = 0;
    return;
  }
  if (t.pos < t.order.size() && t.order[t.pos] == recno) return;
  auto it = std::find(t.order.begin(), t.order.end(), recno);
  if (it == t.order.end()) throw RuntimeError(kErrRecordRange, "Record is out of range.");
  t.pos = static_cast<size_t>(it - t.order.begin());
  t.curRowid = recno;
}

std::vector<int64_t> Engine::records(int area, std::string_view expression, bool descending) {
  Table& t = table(area);
  ensureOrder(t);
  if (expression.empty()) return t.order;
  Stmt s = prepare(db_, "SELECT rowid FROM " + t.sqlName + " ORDER BY (" + std::string(expression) + ")" +
                            (descending ? " DESC" : "") + ", rowid");
  std::vector<int64_t> out;
  out.reserve(t.order.size());
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    const int64_t r = sqlite3_column_int64(s.get(), 0);
    if (skipDeleted_ && t.deleted.count(r)) continue;
    out.push_back(r);
  }
  if (rc != SQLITE_DONE) sqlFail(db_, kErrSyntax);
  return out;
}

Cell Engine::evaluate(int area, std::string_view expression) {
  Table& t = table(area);
  const std::string trimmed = text::trim(expression, " ");
  std::string_view name = trimmed;
  if (auto dot = name.find('.'); dot != std::string_view::npos && text::iequals(name.substr(0, dot), t.alias))
    name.remove_prefix(dot + 1);
  if (fieldIndex(area, name) >= 0) return value(area, name);
  ensureOrder(t);
  if (t.curRowid == 0) throw RuntimeError(kErrEof, "End of file encountered.");
  Stmt s = prepare(db_, "SELECT (" + std::string(expression) + ") FROM " + t.sqlName + " WHERE rowid = ?");
  sqlite3_bind_int64(s.get(), 1, t.curRowid);
  if (sqlite3_step(s.get()) != SQLITE_ROW) sqlFail(db_, kErrSyntax);
  switch (sqlite3_column_type(s.get(), 0)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
      return sqlite3_column_double(s.get(), 0);
    case SQLITE_NULL:
      return std::monostate{};
    default: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
      return std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(s.get(), 0)));
    }
  }
}

Cell Engine::value(int area, std::string_view field) {
  Table& t = table(area);
  const int k = fieldIndex(area, field);
  if (k < 0) throw RuntimeError(kErrVariableMissing, "Variable '" + text::upper(field) + "' is not found.");
  ensureOrder(t);
  if (t.curRowid == 0) return emptyCell(t.fields[k]);
  loadRecord(t);
  return t.cache[k];
}

void Engine::replace(int area, std::string_view field, const Cell& v) {
  Table& t = table(area);
  const int k = fieldIndex(area, field);
  if (k < 0) throw RuntimeError(kErrVariableMissing, "Variable '" + text::upper(field) + "' is not found.");
  ensureOrder(t);
  if (t.curRowid == 0) throw RuntimeError(kErrEof, "End of file encountered.");
  const Field& f = t.fields[k];
  if (t.updates.size() < t.fields.size()) t.updates.resize(t.fields.size());
  Stmt& s = t.updates[k];
  if (!s) s = prepare(db_, "UPDATE " + t.sqlName + " SET " + quote(f.name) + " = ?1 WHERE rowid = ?2");
  sqlite3_reset(s.get());
  bindCell(s.get(), 1, f, v);
  sqlite3_bind_int64(s.get(), 2, t.curRowid);
  if (sqlite3_step(s.get()) != SQLITE_DONE) sqlFail(db_, kErrWrite);
  t.dirty = true;
  t.cacheRowid = 0;
  if (!t.tagExpr.empty()) t.orderValid = false;
}

void Engine::indexOn(int area, std::string_view tagName, std::string_view expression, bool descending) {
  Table& t = table(area);
  prepare(db_, "SELECT (" + std::string(expression) + ") FROM " + t.sqlName);
  t.tagName = std::string(tagName);
  t.tagExpr = std::string(expression);
  t.tagDesc = descending;
  t.orderValid = false;
}

std::string Engine::tag(int area) const { return table(area).tagName; }

void Engine::deleteTag(int area) {
  Table& t = table(area);
  t.tagName.clear();
  t.tagExpr.clear();
  t.tagDesc = false;
  t.orderValid = false;
}

bool Engine::seek(int area, const Cell& key) {
  Table& t = table(area);
  if (t.tagExpr.empty()) throw RuntimeError(kErrNoIndexOrder, "Table has no index order set.");
  const std::string k = "(" + t.tagExpr + ")";
  const bool text = std::holds_alternative<std::string>(key);
  std::string sql = "SELECT rowid FROM " + t.sqlName + " WHERE " +
                    (text ? "substr(" + k + ", 1, ?2) = ?1" : k + " = ?1") + " ORDER BY " + k +
                    (t.tagDesc ? " DESC" : "") + ", rowid";
  Stmt s = prepare(db_, sql);
  if (text) {
    const std::string sought = text::rtrim(std::get<std::string>(key), kFieldPadding);
    sqlite3_bind_text(s.get(), 1, sought.c_str(), static_cast<int>(sought.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(s.get(), 2, static_cast<int64_t>(text::utf8Length(sought)));
  } else if (auto d = std::get_if<double>(&key)) {
    sqlite3_bind_double(s.get(), 1, *d);
  } else if (auto b = std::get_if<bool>(&key)) {
    sqlite3_bind_int(s.get(), 1, *b);
  } else if (auto dt = std::get_if<Date>(&key)) {
    sqlite3_bind_text(s.get(), 1, isoDate(*dt).c_str(), -1, SQLITE_TRANSIENT);
  } else if (auto tm = std::get_if<DateTime>(&key)) {
    sqlite3_bind_text(s.get(), 1, isoDateTime(*tm).c_str(), -1, SQLITE_TRANSIENT);
  } else {
    sqlite3_bind_null(s.get(), 1);
  }
  int64_t found = 0;
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    const int64_t r = sqlite3_column_int64(s.get(), 0);
    if (skipDeleted_ && t.deleted.count(r)) continue;
    found = r;
    break;
  }
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) sqlFail(db_, kErrSyntax);
  ensureOrder(t);
  t.curRowid = found;
  t.pos =
      found ? static_cast<size_t>(std::find(t.order.begin(), t.order.end(), found) - t.order.begin()) : t.order.size();
  return found != 0;
}

void Engine::resync() {
  // Tables that the store no longer holds (made inside the group) close;
  // the others take their fields and records from the store again.
  for (auto it = areas_.begin(); it != areas_.end();) {
    Table& t = *it->second;
    sqlite3_stmt* s = nullptr;
    int64_t rows = -1;
    size_t columns = 0;
    if (sqlite3_prepare_v2(db_, ("SELECT count(*), * FROM " + t.sqlName + " LIMIT 1").c_str(), -1, &s, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW) {
      rows = sqlite3_column_int64(s, 0);
      columns = static_cast<size_t>(sqlite3_column_count(s) - 1);
    }
    sqlite3_finalize(s);
    if (rows < 0) {
      it = areas_.erase(it);
      continue;
    }
    if (columns < t.fields.size()) {
      t.fields.resize(columns);
      t.selectRow.reset();
      t.insertBlank.reset();
      t.insertRow.reset();
      t.insertBlock.reset();
      t.updates.clear();
    }
    t.rows = rows;
    t.invalidate();
    ++it;
  }
  // Tables that no area holds (closed inside the group) go again.
  std::vector<std::string> orphans;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &s, nullptr) == SQLITE_OK) {
    while (sqlite3_step(s) == SQLITE_ROW) {
      const std::string name = quote(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
      bool held = false;
      for (const auto& [a, t] : areas_) held = held || t->sqlName == name;
      if (!held) orphans.push_back(name);
    }
  }
  sqlite3_finalize(s);
  for (const std::string& name : orphans) quietly(db_, "DROP TABLE IF EXISTS " + name);
}

Engine::Batch::Batch(Engine& e) : e_(e), name_("batch" + std::to_string(e.batches_++)) {
  exec(e_.db_, "SAVEPOINT " + name_);
}

bool Engine::Batch::release() noexcept {
  if (done_) return true;
  done_ = true;
  --e_.batches_;
  if (sqlite3_exec(e_.db_, ("RELEASE " + name_).c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  // A store that failed inside the group, or at its end, undid the whole
  // transaction: what the engine knows of its tables follows the store.
  if (!sqlite3_get_autocommit(e_.db_)) return true;
  try {
    e_.resync();
  } catch (...) {
    // Nothing more can be read from the store; its next use raises.
  }
  return false;
}

void Engine::Batch::end() {
  if (!release())
    throw RuntimeError(kErrWrite, "Cannot keep the work tables in the temporary folder " + scratchFolder() +
                                      ": the changes of the group were lost.");
}

Engine::Batch::~Batch() { release(); }

}  // namespace quelvo::tables
