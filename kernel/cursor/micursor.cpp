/*
 * Keeps the run's work cursor, a table in the local engine under a fixed alias, together with the
 * layout that describes its fields. A list is built by xbegin, xnewatt per field and xend, which
 * turns the described rows into a table; records are then added, walked, read and replaced by
 * field name, and xuse ends both table and layout. The layout and the engine live in slots of the
 * RunContext, so they are shared by all callers of one run. Field access finds the work area by
 * alias on each call, so it does not depend on which table is current. Values cross to and from
 * the engine through toCell and fromCell.
 */
#include "kernel/cursor/micursor.h"

#include <cctype>
#include <map>

#include "data003/array.h"
#include "kernel/cursor/fromexcel.h"
#include "platform/base/codepage.h"
#include "platform/base/text.h"
#include "platform/ui/screen.h"

namespace quelvo {

namespace {

// Per-run state besides the table itself. The hooks are keyed by their owner, so registering twice
// leaves one hook, and xuse empties both members together.
struct CursorState {
  std::optional<ExportLayout> layout;
  std::map<std::string, std::function<void(RunContext&)>> releaseHooks;
};

CursorState& state(RunContext& ctx) { return ctx.slot<CursorState>(); }

// For work that needs an open cursor: area 0 means the alias is not in use and is raised here,
// before the engine is called with it. workCursorArea is the form that reports 0 instead.
int cursorArea(RunContext& ctx) {
  const int a = tableEngine(ctx).areaOf(kWorkCursor);
  if (a == 0) throw RuntimeError(kErrAliasMissing, "Alias 'MICURSOR' is not found.");
  return a;
}

ExportLayout& layoutOrRaise(RunContext& ctx) {
  auto& l = state(ctx).layout;
  if (!l) throw RuntimeError(kErrVariableMissing, "Variable '_MITOPE' is not found.");
  return *l;
}

// The empty alternative of the variant stands for a null field, so it is split off at compile
// time; the other alternatives go straight into a Value.
Value fromCell(const tables::Cell& c) {
  return std::visit(
      [](const auto& x) -> Value {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>)
          return Value::null();
        else
          return Value(x);
      },
      c);
}

// Runs f with micursor current, then makes the caller's table current
// again (none when there was none).
template <class F>
void withCursorCurrent(RunContext& ctx, F f) {
  auto& e = tableEngine(ctx);
  // The area is remembered by number. If it holds no table when f is done, its alias is empty and
  // 0 is selected, so no dead area is made current. The same restoring runs when f throws.
  const int remembered = e.current();
  const int area = cursorArea(ctx);
  e.select(area);
  try {
    f(area);
  } catch (...) {
    e.select(e.aliasOf(remembered).empty() ? 0 : remembered);
    throw;
  }
  e.select(e.aliasOf(remembered).empty() ? 0 : remembered);
}

// The count goes up first, so the new field's row number is the count and both tables are resized
// to exactly that many rows. This is also what drops rows that xbegin carried over: the first
// field after it cuts the tables to one row.
void describe(ExportLayout& l, std::string_view name, std::string_view type, int width, const Value& decimals,
              const Value& operation, const Value& freeze) {
  ++l._mitope;
  l._miarray.resize(l._mitope, 4);
  l._miarrayx.resize(l._mitope, 3);
  const int r = l._mitope;
  const double dec = decimals.isNumber() ? decimals.number() : 0;
  l._miarray.at(r, 1) = Value(name);
  l._miarray.at(r, 2) = Value(type);
  l._miarray.at(r, 3) = Value(width);
  l._miarray.at(r, 4) = Value(dec);
  l._miarrayx.at(r, 1) = operation;
  l._miarrayx.at(r, 2) = freeze;
  if (text::upper(type) == "N") {
    // Numbers given 2 decimals get "#,##0.00", given 0 or fewer "#,##0", and with none given the
    // plain "0". The last two differ only in the thousands separator, so an explicit 0 is not the
    // same as leaving decimals out.
    std::string format = "0";
    if (decimals.isNumber()) {
      const int d = static_cast<int>(decimals.number());
      format = d <= 0 ? "#,##0" : "#,##0." + std::string(static_cast<size_t>(d), '0');
    }
    l._miarrayx.at(r, 3) = Value(format);
  }
}

}  // namespace

namespace {

struct RunTables {
  explicit RunTables(RunContext& ctx) {
    // The callback keeps a reference to the context, which must therefore outlive the engine. It
    // is set in the constructor, before a table can be opened.
    engine.onLostChanges([&ctx](const RuntimeError& e) { showLostChanges(ctx, e); });
  }
  tables::Engine engine;
};

}  // namespace

tables::Engine& tableEngine(RunContext& ctx) { return ctx.slot<RunTables>().engine; }

char valueLetter(char fieldType) {
  switch (fieldType) {
    case 'N':
    case 'F':
    case 'I':
    case 'B':
    case 'Y':
      return 'N';
    case 'D':
    case 'T':
    case 'L':
      return fieldType;
    default:
      return 'C';
  }
}

tables::Cell toCell(const Value& v) {
  switch (v.kind()) {
    case Kind::Logical:
      return v.logical();
    case Kind::Number:
      return v.number();
    case Kind::Text:
      return v.text();
    case Kind::Date:
      return v.date();
    case Kind::DateTime:
      return v.dateTime();
    case Kind::Null:
      return std::monostate{};
    case Kind::Object:
      break;
  }
  throw RuntimeError(kErrTypeMismatch, "Data type mismatch.");
}

void showLostChanges(RunContext& ctx, const RuntimeError& e) {
  ctx.screen().messageBox(e.what(), ctx.screen().activeTitle(), ui::Icon::Stop);
}

void closeOnTheWayOut(RunContext& ctx, int area) {
  try {
    tableEngine(ctx).close(area);
  } catch (const RuntimeError& e) {
    showLostChanges(ctx, e);
  }
}

void AreaCloser::close() {
  // Marked before the close is tried: if the close raises, the destructor that runs during
  // unwinding must not close the area a second time.
  closed = true;
  tableEngine(ctx).close(area);
}

AreaCloser::~AreaCloser() {
  // A destructor must not let an exception out, so this path uses the variant that shows the error
  // rather than raising it.
  if (!closed) closeOnTheWayOut(ctx, area);
}

int workCursorArea(RunContext& ctx) { return tableEngine(ctx).areaOf(kWorkCursor); }

// The pointer goes into the run's state and dangles once xuse resets the layout, so it should not
// be kept across calls.
const ExportLayout* exportLayout(RunContext& ctx) {
  auto& l = state(ctx).layout;
  return l ? &*l : nullptr;
}

void onLayoutRelease(RunContext& ctx, const std::string& key, std::function<void(RunContext&)> release) {
  state(ctx).releaseHooks[key] = std::move(release);
}

void xbegin(RunContext& ctx, const Value& magia, const Value& totales) {
  auto& l = state(ctx).layout;
  // Starting from a fresh layout sets the field count to 0 and clears titles, notes and cell
  // position; only the two tables are carried over.
  ExportLayout fresh;
  if (l) {
    // Rows of an earlier layout stay until the next xnewatt cuts them.
    fresh._miarray = std::move(l->_miarray);
    fresh._miarrayx = std::move(l->_miarrayx);
  }
  fresh._magic = !magia.isEmpty();
  fresh._mitot = totales;
  l = std::move(fresh);
}

void xheader(RunContext& ctx, std::string_view text) { layoutOrRaise(ctx)._micab = text; }
void xtitle(RunContext& ctx, std::string_view text) { layoutOrRaise(ctx)._mitit = text; }
void xcomment(RunContext& ctx, std::string_view text) { layoutOrRaise(ctx)._mitxt = text; }
void xfoot(RunContext& ctx, std::string_view text) { layoutOrRaise(ctx)._mipie = text; }
void xcommentOnCell(RunContext& ctx, std::string_view text, int row, int column) {
  auto& l = layoutOrRaise(ctx);
  l._mitxtcell = text;
  l._mirow = row;
  l._micol = column;
}

void xnewatt(RunContext& ctx, std::string_view name, std::string_view type, int width, const Value& decimals,
             const Value& operation, const Value& freeze) {
  describe(layoutOrRaise(ctx), name, type, width, decimals, operation, freeze);
}

void xaddatt(RunContext& ctx, std::string_view name, std::string_view type, int width, const Value& decimals,
             const Value& operation, const Value& freeze) {
  // Needs both an open work cursor and a layout. The engine gets the field first, so a field it
  // refuses adds no row to the layout.
  const int area = cursorArea(ctx);
  const int dec = decimals.isNumber() ? static_cast<int>(decimals.number()) : 0;
  const char t = type.empty() ? 'C' : static_cast<char>(std::toupper(static_cast<unsigned char>(type[0])));
  tableEngine(ctx).addField(area, {std::string(name), t, width, dec});
  xnewatt(ctx, name, type, width, decimals, operation, freeze);
}

void xend(RunContext& ctx) {
  const ExportLayout& l = layoutOrRaise(ctx);
  if (l._mitope <= 0) return;
  std::vector<tables::Field> fields;
  // Only the first _mitope rows count, since rows of an earlier layout may still stand in the
  // tables.
  for (int r = 1; r <= l._mitope; ++r) {
    const Value& type = l._miarray.at(r, 2);
    // The engine gets the first letter in upper case, so "numeric" makes an N field; an empty or
    // non-text type makes a C field. Widths and decimals that are not numbers become 0.
    const std::string t = type.isText() && !type.text().empty() ? text::upper(type.text()) : "C";
    fields.push_back({plainText(l._miarray.at(r, 1), ctx.settings), t[0],
                      static_cast<int>(l._miarray.at(r, 3).isNumber() ? l._miarray.at(r, 3).number() : 0),
                      static_cast<int>(l._miarray.at(r, 4).isNumber() ? l._miarray.at(r, 4).number() : 0)});
  }
  auto& e = tableEngine(ctx);
  const int remembered = e.current();
  e.create(e.freeArea(), kWorkCursor, fields);
  e.select(e.aliasOf(remembered).empty() ? 0 : remembered);
}

void xgoTop(RunContext& ctx) {
  const int a = cursorArea(ctx);
  tableEngine(ctx).goTop(a);
}

void xskip(RunContext& ctx) {
  const int a = cursorArea(ctx);
  tableEngine(ctx).skip(a, 1);
}

bool xeof(RunContext& ctx) {
  const int a = cursorArea(ctx);
  return tableEngine(ctx).eof(a);
}

void xappe(RunContext& ctx) {
  const int a = cursorArea(ctx);
  tableEngine(ctx).append(a);
}

Value xvalue(RunContext& ctx, std::string_view name) {
  const int a = cursorArea(ctx);
  return fromCell(tableEngine(ctx).value(a, name));
}

void xreplace(RunContext& ctx, std::string_view name, const Value& v) {
  const int a = cursorArea(ctx);
  // Converted before the engine is touched, so an object raises while the record is still
  // unchanged.
  const tables::Cell c = toCell(v);
  tableEngine(ctx).replace(a, name, c);
}

void xaddrepl(RunContext& ctx, std::string_view name, const Value& v) {
  // Reads the current record's field, forms the sum and writes it back. Null fields, date-times
  // and mixed kinds such as text plus number match no branch and raise before anything is written.
  const Value cur = xvalue(ctx, name);
  Value sum;
  if (cur.isNumber() && v.isNumber()) {
    sum = cur.number() + v.number();
  } else if (cur.isText() && v.isText()) {
    // Without the trim the padding would stay in the middle: "AB   " plus "CD" must give "ABCD".
    sum = text::rtrim(cur.text(), " ") + v.text();
  } else if (cur.isDate() && v.isNumber()) {
    // Only whole days count; 2.7 adds 2 days.
    sum = cur.date().plusDays(static_cast<int64_t>(v.number()));
  } else {
    throw RuntimeError(kErrOperandMismatch, "Operator/operand type mismatch.");
  }
  xreplace(ctx, name, sum);
}

void xindexon(RunContext& ctx, std::string_view expression, const Value& direction) {
  const bool descending = direction.isNumber() && direction.number() != 0;
  withCursorCurrent(ctx, [&](int area) {
    auto& e = tableEngine(ctx);
    if (text::lower(e.tag(area)) == kWorkCursorTag) e.deleteTag(area);
    e.indexOn(area, kWorkCursorTag, expression, descending);
  });
}

bool xseek(RunContext& ctx, const Value& key) {
  const int a = cursorArea(ctx);
  const tables::Cell c = toCell(key);
  return tableEngine(ctx).seek(a, c);
}

void xAppendFrom(RunContext& ctx, const ValueTable& cells) {
  withCursorCurrent(ctx, [&](int area) {
    auto& e = tableEngine(ctx);
    const auto fields = e.fields(area);
    // Cells beyond the last field are ignored, and fields beyond the last cell keep what append
    // gave them.
    const int n = std::min<int>(cells.columns(), static_cast<int>(fields.size()));
    for (int r = 1; r <= cells.rows(); ++r) {
      e.append(area);
      for (int k = 1; k <= n; ++k) {
        const tables::Field& f = fields[k - 1];
        const Value v = xcast(ctx, cells.at(r, k), std::string(1, valueLetter(f.type)));
        if (v.isNull()) continue;
        e.replace(area, f.name, toCell(v));
      }
    }
  });
}

void xAppendFrom(RunContext& ctx, const array& o) { xAppendFrom(ctx, o.cells()); }

bool xDBFtoCursor(RunContext& ctx, std::string_view file, std::string_view condition, const Value& structureOnly) {
  auto& e = tableEngine(ctx);
  const int remembered = e.current();
  const bool skipDeleted = e.skipDeleted();
  e.setSkipDeleted(true);
  bool ok = true;
  int source = 0;
  try {
    std::filesystem::path path = ctx.paths().resolve(file);
    // The extension is added only when the resolved path has none: "clientes" becomes
    // "clientes.dbf", while "clientes.tmp" is opened as it is.
    if (!path.has_extension()) path = ctx.paths().resolve(std::string(file) + ".dbf");
    source = e.freeArea();
    e.openFile(source, "mitablaorigen", path, false);
    // The free area is asked for after the source is open, so it differs from the source's own
    // area.
    e.copy(source, e.freeArea(), kWorkCursor, condition, !structureOnly.isEmpty());
  } catch (const std::exception&) {
    ok = false;
  }
  try {
    // The open may have failed before the alias existed, so the area is closed only if it really
    // holds the source table. A failure here must not escape either, as the settings below still
    // have to be restored.
    if (source && e.aliasOf(source) == "MITABLAORIGEN") e.close(source);
  } catch (const std::exception&) {
    ok = false;
  }
  e.setSkipDeleted(skipDeleted);
  e.select(e.aliasOf(remembered).empty() ? 0 : remembered);
  return ok;
}

// Finds the first field, in table order, whose name contains the pattern in either case: "DOC"
// finds "cdocutip". An empty pattern matches the first field; no match gives an empty text.
std::string findAtt(RunContext& ctx, std::string_view pattern) {
  const int a = cursorArea(ctx);
  const std::string p = text::upper(pattern);
  for (const auto& f : tableEngine(ctx).fields(a))
    if (text::upper(f.name).find(p) != std::string::npos) return f.name;
  return "";
}

bool assertAtt(RunContext& ctx, std::string_view name, std::string_view typeLetter) {
  const int a = cursorArea(ctx);
  for (const auto& f : tableEngine(ctx).fields(a))
    if (text::upper(f.name) == text::upper(name))
      return typeLetter.empty() || text::upper(typeLetter) == std::string(1, f.type);
  return false;
}

// Turns a caption into a field name of A-Z, 0-9 and "_" that starts with a letter: "Año 1" gives
// "A_O_1", "1er mes" gives "X1ER_MES" and a blank caption "X". The length is not limited here;
// fromexcel cuts the result to 10 characters.
std::string xvalatt(std::string_view caption) {
  size_t b = 0, e = caption.size();
  while (b < e && caption[b] == ' ') ++b;
  while (e > b && caption[e - 1] == ' ') --e;
  const std::string_view t = caption.substr(b, e - b);
  auto keep = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; };
  std::string out;
  // Characters, not bytes: an accented letter is one "_".
  std::vector<std::string> chars;
  for (size_t i = 0; i < t.size();) {
    size_t n = text::utf8Prefix(t.substr(i), 1).size();
    // A prefix of length 0 is taken as one byte, so the loop moves on and ends on any input.
    chars.emplace_back(t.substr(i, n ? n : 1));
    i += n ? n : 1;
  }
  size_t from = 0;
  const auto first =
      chars.empty() ? 0 : static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(chars[0][0])));
  if (!chars.empty() && chars[0].size() == 1 && first >= 'A' && first <= 'Z') {
    out.push_back(static_cast<char>(first));
    // A leading letter has been used up; otherwise the loop starts at 0, so the first character
    // still follows the "X".
    from = 1;
  } else {
    out.push_back('X');
  }
  for (size_t i = from; i < chars.size(); ++i) {
    const auto c = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(chars[i][0])));
    out.push_back(chars[i].size() == 1 && keep(c) ? static_cast<char>(c) : '_');
  }
  return out;
}

void xuse(RunContext& ctx, std::string_view file) {
  auto& e = tableEngine(ctx);
  // Remembered by alias, not by area number, because the work cursor's area may be closed or
  // reused below. If the caller's current table was the work cursor, no table is current
  // afterwards, even when a file was just opened.
  const std::string remembered = e.aliasOf(e.current());
  if (!file.empty()) {
    std::filesystem::path path = ctx.paths().resolve(file);
    if (!path.has_extension()) path = ctx.paths().resolve(std::string(file) + ".dbf");
    const int old = e.areaOf(kWorkCursor);
    e.openFile(old ? old : e.freeArea(), kWorkCursor, path, true);
  } else if (const int a = e.areaOf(kWorkCursor)) {
    e.close(a);
  }
  if (text::upper(remembered) == "MICURSOR" || remembered.empty())
    e.select(0);
  else
    e.select(e.areaOf(remembered) ? e.areaOf(remembered) : 0);
  auto& st = state(ctx);
  st.layout.reset();
  // The hooks are moved out before they run, so one that registers again lands in the emptied map
  // and waits for the next xuse. The layout is already gone by then, so exportLayout gives nullptr
  // inside a hook.
  auto hooks = std::move(st.releaseHooks);
  st.releaseHooks.clear();
  for (auto& [key, release] : hooks) release(ctx);
}

}  // namespace quelvo
