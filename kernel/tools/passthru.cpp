#include "kernel/tools/passthru.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdlib>

#include "kernel/cursor/micursor.h"
#include "platform/ui/screen.h"

namespace quelvo {

namespace {
PassThroughState& state(RunContext& ctx) { return ctx.slot<PassThroughState>(); }

// Wider texts have no field of their own in the table engine.
constexpr int kMaxTextWidth = 254;

tables::Field fieldOf(const odbc::ResultColumn& c) {
  tables::Field f;
  f.name = c.name;
  switch (c.sqlType) {
    case SQL_SMALLINT:
    case SQL_TINYINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
      f.type = 'N';
      f.width = 20;
      break;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      f.type = 'N';
      f.decimals = std::clamp(c.decimals, 0, 18);
      f.width = std::clamp(static_cast<int>(c.size) + 2, f.decimals + 3, 20);
      break;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
      f.type = 'N';
      f.width = 20;
      f.decimals = 6;
      break;
    case SQL_TYPE_DATE:
    case SQL_DATE:
      f.type = 'D';
      f.width = 8;
      break;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
      f.type = 'T';
      f.width = 8;
      break;
    case SQL_BIT:
      f.type = 'L';
      f.width = 1;
      break;
    default:
      f.type = 'C';
      f.width = c.size > 0 && c.size <= kMaxTextWidth ? static_cast<int>(c.size) : kMaxTextWidth;
  }
  return f;
}

std::optional<Date> isoDate(std::string_view s) {
  int y = 0, m = 0, d = 0;
  if (s.size() < 10 || std::sscanf(std::string(s.substr(0, 10)).c_str(), "%d-%d-%d", &y, &m, &d) != 3)
    return std::nullopt;
  return Date::fromYmd(y, m, d);
}

// A driver's text as the field's value; NULL and what does not read as the
// field's kind give its empty value.
tables::Cell cellOf(const tables::Field& f, const std::optional<std::string>& v) {
  switch (f.type) {
    case 'N': {
      if (!v || v->empty()) return 0.0;
      char* end = nullptr;
      const double x = std::strtod(v->c_str(), &end);
      return end == v->c_str() ? 0.0 : x;
    }
    case 'D':
      return v ? isoDate(*v).value_or(Date()) : Date();
    case 'T': {
      if (!v) return DateTime();
      DateTime t;
      t.date = isoDate(*v).value_or(Date());
      int h = 0, mi = 0, s = 0;
      if (t.date.empty() || v->size() < 19 || std::sscanf(v->c_str() + 11, "%d:%d:%d", &h, &mi, &s) != 3) return t;
      t.seconds = h * 3600 + mi * 60 + s;
      return t;
    }
    case 'L':
      return v && !v->empty() && *v != "0";
    default:
      return v.value_or(std::string());
  }
}

// The rows of a result as a work table under the alias, in the area given
// (0: the one that alias holds, else a free one); the caller's current table
// stays current.
void toTable(RunContext& ctx, const odbc::ResultSet& rs, std::string_view alias, int into) {
  auto& e = tableEngine(ctx);
  const int remembered = e.current();
  std::vector<tables::Field> fields;
  for (const auto& c : rs.columns) fields.push_back(fieldOf(c));
  const int old = e.areaOf(alias);
  const int area = into ? into : old ? old : e.freeArea();
  e.create(area, alias, fields);
  {
    tables::Engine::Batch batch(e);
    for (const auto& row : rs.rows) {
      e.append(area);
      for (size_t i = 0; i < fields.size() && i < row.size(); ++i)
        e.replace(area, fields[i].name, cellOf(fields[i], row[i]));
    }
    e.goTop(area);
  }
  e.select(e.aliasOf(remembered).empty() ? 0 : remembered);
}

int run(RunContext& ctx, std::string_view sql, std::string_view alias = kWorkCursor, int area = 0) {
  auto& st = state(ctx);
  odbc::ResultSet rs;
  const int r = sql.empty() ? st.conn.execPrepared(rs) : st.conn.exec(sql, rs);
  if (r > 0 && rs.hasRows) toTable(ctx, rs, alias, area);
  return r;
}
}  // namespace

int xconnect(RunContext& ctx) {
  auto& st = state(ctx);
  const std::string user = ctx.config().get("db.user", "");
  const std::string password = ctx.config().get("db.password", "");
  st.conn.setWarningSink([&ctx](const std::string& m) { ctx.screen().messageBox(m, "ODBC", ui::Icon::Exclamation); });
  int h = st.conn.connect(kPassThroughDsn, user, password);
  if (h < 0) {
    st.conn.setShowWarnings(true);
    h = st.conn.connect(kPassThroughDsn, user, password);
    st.conn.setShowWarnings(false);
  }
  st.xhandler = h;
  return h;
}

void xdisconn(RunContext& ctx) {
  auto& st = state(ctx);
  if (st.xhandler && *st.xhandler > 0) st.conn.disconnect();
}

bool isdbf(RunContext& ctx) { return !state(ctx).xhandler.has_value(); }

int prepareSQL(RunContext& ctx, std::string_view sql) { return state(ctx).conn.prepare(sql); }

int execSQL(RunContext& ctx, std::string_view sql) { return run(ctx, sql); }

int execSQLInto(RunContext& ctx, std::string_view sql, std::string_view alias, int area) {
  return run(ctx, sql, alias, area);
}

void beginWork(RunContext& ctx, const Value& readCommitted) {
  run(ctx, "begin work");
  run(ctx, readCommitted.isEmpty() ? "set transaction isolation level read uncommitted"
                                   : "set transaction isolation level read committed");
}

void commitWork(RunContext& ctx) { run(ctx, "commit work"); }

void xzapvmes(RunContext& ctx) {
  if (!isdbf(ctx)) {
    run(ctx, "delete from vmes");
    return;
  }
  auto& e = tableEngine(ctx);
  int area = e.current() ? e.current() : e.freeArea();
  e.select(area);
  try {
    const std::filesystem::path path = ctx.paths().resolve("vmes.dbf");
    e.openFile(area, "vmes", path, true);
    // The engine keeps no deleted records of its own, so an empty table of
    // the same fields written over the file removes them all for good.
    const std::vector<tables::Field> fields = e.fields(area);
    e.create(area, "vmes", fields);
    e.writeFile(area, path);
    e.close(area);
  } catch (const RuntimeError&) {
    e.close(area);
    throw;
  }
}

std::string selitemPlaceholder(RunContext& ctx, const Value& code, const Value& width, int answerKey) {
  const int w = width.isNumber() ? static_cast<int>(width.number()) : 0;
  std::string inner;
  if (w >= 4) {
    inner = plainText(code, ctx.settings);
    inner.resize(static_cast<size_t>(w - 2), ' ');
  } else {
    const double n = code.isNumber() ? code.number() : code.isText() ? leadingNumber(code.text(), ctx.settings) : 0;
    inner = numberText(n, ctx.settings);
  }
  const bool always = answerKey == 'S' || answerKey == 's';
  return (always ? "[" : "(") + inner + (always ? "]" : ")");
}

}  // namespace quelvo
