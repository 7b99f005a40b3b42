#include "kernel/cursor/fromexcel.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "kernel/cursor/micursor.h"
#include "kernel/cursor/sheet_reader.h"
#include "platform/base/codepage.h"
#include "platform/ui/screen.h"

namespace quelvo {

namespace {

constexpr int kLastRow = 65536;
constexpr int kLastColumn = 256;
constexpr int kWidestText = 254;  // the engine's widest text field

struct Column {
  int sheetColumn;
  std::string name;
  char kind;  // the row-2 kind letter every later cell is cast to
};

bool blank(const Value& v) { return v.isNull() || (v.isText() && v.isEmpty()); }

// A name not yet taken: the cut name, else its start with "_2", "_3", ...
// so that the whole stays within 10 characters.
std::string uniqueName(const std::string& cut, std::set<std::string>& taken) {
  std::string name = cut;
  for (int k = 2; taken.count(name); ++k) {
    const std::string suffix = "_" + std::to_string(k);
    name = cut.substr(0, std::min(cut.size(), 10 - suffix.size())) + suffix;
  }
  taken.insert(name);
  return name;
}

}  // namespace

Value xcast(RunContext& ctx, const Value& v, std::string_view typeLetter) {
  const char t = typeLetter.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(typeLetter[0])));
  const RunSettings& s = ctx.settings;
  if (v.letter() == t) return v;
  switch (v.kind()) {
    case Kind::Date:
      if (t == 'C') return Value(dateText(v.date(), s));
      if (t == 'T') return Value(DateTime{v.date(), 0});
      break;
    case Kind::Text:
      if (t == 'D') return Value(readDate(v.text(), s).value_or(Date()));
      if (t == 'N') return Value(leadingNumber(v.text(), s));
      if (t == 'T') return Value(readDateTime(v.text(), s).value_or(DateTime()));
      break;
    case Kind::Number:
      if (t == 'C') return Value(fixedText(v.number(), 0, s));
      break;
    case Kind::DateTime:
      if (t == 'D') return Value(v.dateTime().date);
      if (t == 'C') return Value(dateTimeText(v.dateTime(), s));
      break;
    default:
      break;
  }
  switch (t) {
    case 'C':
    case 'N':
    case 'D':
    case 'T':
    case 'L':
      return Value::emptyOf(t);
    default:
      return Value::null();
  }
}

bool fromexcel(RunContext& ctx, std::string_view path) {
  const std::filesystem::path file = ctx.paths().resolve(path);
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return true;
  std::unique_ptr<Sheet> sheet = Sheet::open(file, ctx.settings);
  if (!sheet) {
    ctx.screen().messageBox("No se pudo abrir Excel", "", ui::Icon::None);
    return false;
  }
  auto cellOf = [](const std::vector<Value>& cells, int column) {
    return column <= static_cast<int>(cells.size()) ? cells[static_cast<size_t>(column - 1)] : Value::null();
  };

  // Each field keeps its sheet column, so a gap between headers never
  // shifts data into the wrong field.
  std::vector<Value> cells;
  sheet->nextRow(cells);
  std::vector<Column> columns;
  std::set<std::string> taken;
  for (int c = 1; c <= kLastColumn; ++c) {
    const Value head = cellOf(cells, c);
    if (blank(head)) continue;
    const std::string cut = xvalatt(plainText(head, ctx.settings)).substr(0, 10);
    columns.push_back({c, uniqueName(cut, taken), 'C'});
  }
  xbegin(ctx);
  if (columns.empty()) {
    // No field to read into: no work cursor, and none of an earlier list
    // left for the caller to walk.
    if (const int a = workCursorArea(ctx)) tableEngine(ctx).close(a);
    return true;
  }

  // Row 2 gives each field its kind; an empty row-2 cell takes it from the
  // first filled cell below it, among the rows that hold something before
  // the first empty one. Only as many rows are read as that takes.
  std::vector<Value> samples(columns.size(), Value::null());
  size_t missing = columns.size();
  for (int r = 2; missing > 0 && r <= kLastRow && sheet->nextRow(cells); ++r) {
    bool any = false;
    for (const Column& col : columns) any = any || !blank(cellOf(cells, col.sheetColumn));
    if (!any) break;
    for (size_t i = 0; i < columns.size(); ++i) {
      const Value v = cellOf(cells, columns[i].sheetColumn);
      if (blank(samples[i]) && !blank(v)) {
        samples[i] = v;
        --missing;
      }
    }
  }
  for (size_t i = 0; i < columns.size(); ++i) {
    Column& col = columns[i];
    const Value& sample = samples[i];
    const Value decimals4(4);
    switch (sample.kind()) {
      case Kind::Number:
        col.kind = 'N';
        xnewatt(ctx, col.name, "N", 14, decimals4);
        break;
      case Kind::Date:
      case Kind::DateTime:
        col.kind = sample.isDate() ? 'D' : 'T';
        xnewatt(ctx, col.name, "D", 8);
        break;
      default: {
        // A text, or a column with nothing in it: a text field.
        col.kind = 'C';
        const int len = sample.isText() ? static_cast<int>(text::utf8Length(sample.text())) : 0;
        xnewatt(ctx, col.name, "C", std::clamp(len, 30, kWidestText));
      }
    }
  }
  xend(ctx);

  sheet->rewind();
  sheet->nextRow(cells);  // the headers
  tables::Engine& engine = tableEngine(ctx);
  const int area = workCursorArea(ctx);
  tables::Engine::Batch batch(engine);
  // The fields stand in the columns' order; each row is one record of the
  // cells that are not empty once cast. Rows go to the table some at a
  // time (never more than about a megabyte of text held), as they would one
  // by one.
  constexpr size_t kHeldRows = 64, kHeldBytes = 1 << 20;
  std::vector<std::vector<tables::Cell>> held(kHeldRows, std::vector<tables::Cell>(columns.size()));
  size_t count = 0, bytes = 0;
  int firstRow = 2;
  auto flush = [&] {
    size_t failedRow = count;
    int failedField = -1;
    try {
      engine.appendRecords(area, held, count, &failedRow, &failedField);
    } catch (const RuntimeError& e) {
      // Rows that the store could not take, rather than a value refused,
      // leave no part of the list behind.
      if (failedField < 0) closeOnTheWayOut(ctx, area);
      const std::string field = failedField >= 0 ? ", " + columns[static_cast<size_t>(failedField)].name : "";
      throw RuntimeError(e.number(), std::string(e.what()) + " (fila " +
                                         std::to_string(firstRow + static_cast<int>(failedRow)) + field + ")");
    }
    firstRow += static_cast<int>(count);
    count = bytes = 0;
  };
  for (int r = 2; r <= kLastRow; ++r) {
    bool read = false;
    try {
      read = sheet->nextRow(cells);
    } catch (const RuntimeError&) {
      flush();  // the rows before stay in the work cursor
      throw;
    }
    if (!read) cells.clear();
    std::vector<tables::Cell>& record = held[count++];
    bool stored = false;
    for (size_t i = 0; i < columns.size(); ++i) {
      const Column& col = columns[i];
      static const Value kNull = Value::null();
      const Value& cell =
          col.sheetColumn <= static_cast<int>(cells.size()) ? cells[static_cast<size_t>(col.sheetColumn - 1)] : kNull;
      // A cell of its column's kind is cast to itself.
      const Value cast = cell.letter() == col.kind ? Value() : xcast(ctx, cell, std::string_view(&col.kind, 1));
      const Value& v = cell.letter() == col.kind ? cell : cast;
      if (v.isEmpty()) {
        record[i] = std::monostate{};
        continue;
      }
      record[i] = toCell(v);
      if (const auto* t = std::get_if<std::string>(&record[i])) bytes += t->size();
      stored = true;
    }
    if (!stored) break;
    if (count == kHeldRows || bytes >= kHeldBytes) flush();
  }
  flush();
  try {
    batch.end();
  } catch (const RuntimeError&) {
    closeOnTheWayOut(ctx, area);
    throw;
  }
  xgoTop(ctx);
  return true;
}

}  // namespace quelvo
