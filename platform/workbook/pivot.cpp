#include "platform/workbook/pivot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <unordered_map>

#include "platform/base/text.h"
#include "platform/runtime/runtime_error.h"

namespace quelvo::workbook::pivot {

namespace {

[[noreturn]] void refuse(const std::string& why) {
  throw RuntimeError(kErrOle, "OLE IDispatch exception code 0 from Microsoft Excel: " + why);
}

struct ValueKey {
  size_t operator()(const CellValue& v) const {
    switch (v.index()) {
      case 1:
        return std::hash<double>()(std::get<double>(v));
      case 2:
        return std::hash<std::string>()(std::get<std::string>(v)) ^ 0x51;
      case 3:
        return std::get<bool>(v) ? 7 : 11;
      case 4:
        return std::hash<int64_t>()(std::get<Date>(v).dayNumber()) ^ 0x99;
      case 5:
        return std::hash<int64_t>()(std::get<DateTime>(v).date.dayNumber() * 86400 + std::get<DateTime>(v).seconds);
      default:
        return 0;
    }
  }
};

double numeric(const CellValue& v, bool& isNumber) {
  isNumber = true;
  if (auto* d = std::get_if<double>(&v)) return *d;
  if (auto* d = std::get_if<Date>(&v)) return serialOf(*d);
  if (auto* t = std::get_if<DateTime>(&v)) return serialOf(*t);
  isNumber = false;
  return 0;
}

// What one cell of the body gathers.
struct Acc {
  double sum = 0;
  double min = std::numeric_limits<double>::infinity();
  double max = -std::numeric_limits<double>::infinity();
  long numbers = 0;
  long filled = 0;
  long records = 0;
};

// The 15 significant digits a spreadsheet keeps of a number, so that a sum
// is stored as 1536019.58 and not with the binary noise of its additions.
double significant15(double x) {
  if (!std::isfinite(x) || x == 0) return x;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.15g", x);
  return std::strtod(buf, nullptr);
}

std::optional<double> computed(const Acc& a, int function) {
  if (a.records == 0) return std::nullopt;
  switch (function) {
    case kFunctionCount:
      return static_cast<double>(a.filled);
    case kFunctionAverage:
      if (a.numbers == 0) return std::nullopt;
      return a.sum / static_cast<double>(a.numbers);
    case kFunctionMax:
      return a.numbers ? a.max : 0;
    case kFunctionMin:
      return a.numbers ? a.min : 0;
    default:
      return a.sum;
  }
}

std::optional<double> result(const Acc& a, int function) {
  std::optional<double> v = computed(a, function);
  if (v) *v = significant15(*v);
  return v;
}

// One axis laid out: its lines, and for each line the line that holds it
// one level up (-1 for the outermost), so that a record reaches every line
// that sums it from its innermost line.
struct Axis {
  std::vector<AxisLine> lines;
  std::vector<int> parent;
  std::vector<int> leafOf;  // per record: its innermost line (the first of its data fields' lines); -1 when hidden
  int perLine = 1;          // lines per tuple: the data fields when they stand on this axis
};

class AxisBuilder {
 public:
  // Blank lines after items belong to the rows only.
  AxisBuilder(const PivotCache& c, const PivotTable& t, const std::vector<int>& fields, int perLine, bool grand,
              bool blankLines, const std::vector<uint32_t>& visible)
      : c_(c), t_(t), fields_(fields), perLine_(perLine), grand_(grand), blankLines_(blankLines), visible_(visible) {}

  Axis build() {
    axis_.perLine = perLine_;
    axis_.leafOf.assign(c_.recordCount, -1);
    std::vector<uint32_t> recs = visible_;
    // Each field's shown order as a rank per cache item.
    std::vector<std::vector<int>> rank;
    for (int f : fields_) {
      std::vector<int> r(c_.items[static_cast<size_t>(f)].size());
      const auto& order = t_.layout.order[static_cast<size_t>(f)];
      for (size_t i = 0; i < order.size(); ++i) r[static_cast<size_t>(order[i])] = static_cast<int>(i);
      rank.push_back(std::move(r));
    }
    std::stable_sort(recs.begin(), recs.end(), [&](uint32_t a, uint32_t b) {
      for (size_t k = 0; k < fields_.size(); ++k) {
        const auto& col = c_.records[static_cast<size_t>(fields_[k])];
        const int ra = rank[k][col[a]], rb = rank[k][col[b]];
        if (ra != rb) return ra < rb;
      }
      return false;
    });
    int grandLine = -1;
    if (fields_.empty()) {
      const int line = add(AxisLine::Data, {}, -1);
      for (uint32_t r : recs) axis_.leafOf[r] = line;
      return std::move(axis_);
    }
    if (grand_) grandLine = -2;  // placed last; parents point at it afterwards
    walk(0, recs, 0, recs.size(), {}, grandLine);
    if (grand_) {
      const int g = add(AxisLine::Grand, {}, -1);
      for (int i = 0; i < g; ++i)
        if (axis_.parent[static_cast<size_t>(i)] == -2)
          axis_.parent[static_cast<size_t>(i)] = g + axis_.lines[static_cast<size_t>(i)].dataField;
    }
    return std::move(axis_);
  }

 private:
  // Adds perLine lines of one tuple; the first one's index.
  int add(AxisLine::Type type, const std::vector<int>& members, int parent) {
    const int first = static_cast<int>(axis_.lines.size());
    for (int d = 0; d < perLine_; ++d) {
      AxisLine l;
      l.type = type;
      l.members = members;
      l.dataField = perLine_ > 1 ? d : 0;
      axis_.lines.push_back(std::move(l));
      axis_.parent.push_back(parent < 0 ? parent : parent + d);
    }
    return first;
  }

  // Lines of the records [b, e) at a level; parent is the line that sums
  // them one level up. Children are made before their subtotal, so their
  // parent is patched once it exists.
  void walk(size_t level, const std::vector<uint32_t>& recs, size_t b, size_t e, std::vector<int> prefix, int parent) {
    const int f = fields_[level];
    const auto& col = c_.records[static_cast<size_t>(f)];
    const PivotFieldState& st = t_.fields[static_cast<size_t>(f)];
    const bool inner = level + 1 == fields_.size();
    for (size_t i = b; i < e;) {
      const uint32_t item = col[recs[i]];
      size_t j = i;
      while (j < e && col[recs[j]] == item) ++j;
      std::vector<int> members = prefix;
      members.push_back(static_cast<int>(item));
      if (inner) {
        const int line = add(AxisLine::Data, members, parent);
        for (size_t k = i; k < j; ++k) axis_.leafOf[recs[k]] = line;
      } else if (st.subtotal) {
        const int firstChild = static_cast<int>(axis_.lines.size());
        walk(level + 1, recs, i, j, members, -3);
        const int sub = add(AxisLine::Subtotal, members, parent);
        for (int k = firstChild; k < sub; ++k)
          if (axis_.parent[static_cast<size_t>(k)] == -3)
            axis_.parent[static_cast<size_t>(k)] = sub + axis_.lines[static_cast<size_t>(k)].dataField;
      } else {
        walk(level + 1, recs, i, j, members, parent);
      }
      if (st.blankLine && blankLines_) {
        AxisLine l;
        l.type = AxisLine::Blank;
        l.members = members;
        axis_.lines.push_back(std::move(l));
        axis_.parent.push_back(-1);
      }
      i = j;
    }
  }

  const PivotCache& c_;
  const PivotTable& t_;
  const std::vector<int>& fields_;
  int perLine_;
  bool grand_;
  bool blankLines_;
  const std::vector<uint32_t>& visible_;
  Axis axis_;
};

void put(Store& store, Sheet& sheet, int row, int column, const CellValue& v, const std::string& numFmt = {}) {
  Book& book = store.books.at(sheet.book);
  Cell& c = sheet.cell(row, column);
  c.formula = -1;
  storeValue(book, c, v);
  std::string fmt = numFmt;
  if (fmt.empty() && c.kind == Cell::Date) fmt = "dd/mm/yyyy";
  if (fmt.empty() && c.kind == Cell::DateTime) fmt = "dd/mm/yyyy hh:mm:ss";
  Style s;
  if (!fmt.empty()) s.numFmt = fmt;
  c.style = book.styles.intern(s);
}

void clear(Sheet& sheet, const Area& a) {
  for (int r = a.top; r <= std::min(a.bottom, sheet.lastRow()); ++r) {
    auto& cells = sheet.rows[static_cast<size_t>(r - 1)].cells;
    for (int c = a.left; c <= std::min(a.right, static_cast<int>(cells.size())); ++c)
      cells[static_cast<size_t>(c - 1)] = Cell();
  }
}

}  // namespace

PivotCache readCache(const Store& store, const Book& book, const Name& source) {
  const Sheet& sheet = store.sheets.at(source.sheet);
  PivotCache c;
  c.book = book.id;
  c.sourceName = source.name;
  const Area& a = source.area;
  for (int col = a.left; col <= a.right; ++col) {
    const Cell* h = sheet.find(a.top, col);
    const std::string name = h ? model::itemName(valueOf(book, *h)) : "";
    if (!h || h->kind == Cell::Empty || name.empty()) refuse("the source has a column without a heading");
    if (std::any_of(c.fieldNames.begin(), c.fieldNames.end(),
                    [&](const std::string& n) { return text::iequals(n, name); }))
      refuse("two columns of the source have the heading " + name);
    c.fieldNames.push_back(name);
  }
  if (c.fieldNames.empty()) refuse("the source has no field");
  c.recordCount = static_cast<size_t>(std::max(0, a.bottom - a.top));
  c.items.resize(c.fieldNames.size());
  c.records.resize(c.fieldNames.size());
  for (size_t f = 0; f < c.fieldNames.size(); ++f) {
    std::unordered_map<CellValue, uint32_t, ValueKey> ids;
    auto& col = c.records[f];
    col.reserve(c.recordCount);
    for (int r = a.top + 1; r <= a.bottom; ++r) {
      const Cell* cell = sheet.find(r, a.left + static_cast<int>(f));
      CellValue v = cell ? valueOf(book, *cell) : CellValue();
      if (auto* s = std::get_if<std::string>(&v); s && s->empty()) v = std::monostate{};
      auto [it, fresh] = ids.emplace(v, static_cast<uint32_t>(c.items[f].size()));
      if (fresh) c.items[f].push_back(v);
      col.push_back(it->second);
    }
  }
  return c;
}

std::string fieldLabel(const PivotCache& cache, const PivotTable& t, int field) {
  const auto& st = t.fields[static_cast<size_t>(field)];
  return st.caption.empty() ? cache.fieldNames[static_cast<size_t>(field)] : st.caption;
}

std::string dataLabel(const PivotCache& cache, const DataField& d) {
  if (!d.caption.empty()) return d.caption;
  const char* prefix = "Suma de ";
  switch (d.function) {
    case kFunctionCount:
      prefix = "Cuenta de ";
      break;
    case kFunctionAverage:
      prefix = "Promedio de ";
      break;
    case kFunctionMax:
      prefix = "Máx. de ";
      break;
    case kFunctionMin:
      prefix = "Mín. de ";
      break;
    default:
      break;
  }
  return prefix + cache.fieldNames[static_cast<size_t>(d.field)];
}

std::string itemLabel(const PivotCache& cache, const PivotTable& t, int field, int item) {
  const auto& caps = t.fields[static_cast<size_t>(field)].itemCaption;
  if (static_cast<size_t>(item) < caps.size() && !caps[static_cast<size_t>(item)].empty())
    return caps[static_cast<size_t>(item)];
  return model::itemName(cache.items[static_cast<size_t>(field)][static_cast<size_t>(item)]);
}

int defaultFunction(const PivotCache& cache, int field) {
  for (const CellValue& v : cache.items[static_cast<size_t>(field)]) {
    bool isNumber;
    numeric(v, isNumber);
    if (!isNumber && !isEmpty(v)) return kFunctionCount;
  }
  return kFunctionSum;
}

void render(Store& store, PivotTable& t) {
  Sheet& sheet = store.sheets.at(t.sheet);
  const PivotCache& c = store.caches.at(t.cache);
  if (t.layout.valid) clear(sheet, t.layout.range2);
  PivotLayout& L = t.layout;
  L = PivotLayout();
  L.valid = true;

  // Each field's shown order of items.
  L.order.resize(c.fieldNames.size());
  for (size_t f = 0; f < c.fieldNames.size(); ++f) {
    if (t.fields[f].axis == kOrientHidden) continue;
    auto& o = L.order[f];
    o.resize(c.items[f].size());
    std::iota(o.begin(), o.end(), 0);
    const auto& items = c.items[f];
    std::stable_sort(o.begin(), o.end(), [&](int a, int b) {
      return model::itemLess(items[static_cast<size_t>(a)], items[static_cast<size_t>(b)]);
    });
    if (t.fields[f].sort == kSortDescending) {
      // Empty stays last.
      auto end =
          std::stable_partition(o.begin(), o.end(), [&](int i) { return !isEmpty(items[static_cast<size_t>(i)]); });
      std::reverse(o.begin(), end);
    }
  }

  // The records that every hidden item of the table's fields lets through.
  std::vector<uint32_t> visible;
  visible.reserve(c.recordCount);
  for (uint32_t r = 0; r < c.recordCount; ++r) {
    bool shown = true;
    for (size_t f = 0; f < c.fieldNames.size() && shown; ++f) {
      const auto& st = t.fields[f];
      if (st.axis == kOrientHidden || st.hidden.empty()) continue;
      shown = !st.hidden[c.records[f][r]];
    }
    if (shown) visible.push_back(r);
  }

  const int nd = static_cast<int>(t.dataFields.size());
  const int nr = static_cast<int>(t.rowFields.size());
  const int nc = static_cast<int>(t.colFields.size());
  L.dataOnColumns = nd >= 2;
  const int k = nc + (L.dataOnColumns ? 1 : 0);
  // Grand totals for rows sum each row: a last column. Grand totals for
  // columns sum each column: a last row.
  Axis rows = AxisBuilder(c, t, t.rowFields, 1, t.colGrand, true, visible).build();
  Axis cols = AxisBuilder(c, t, t.colFields, L.dataOnColumns ? nd : 1, t.rowGrand && nc > 0, false, visible).build();
  L.rowLines = rows.lines;
  L.colLines = cols.lines;

  // The body: every record adds its data value to each line that holds it.
  std::unordered_map<uint64_t, Acc> body;
  if (nd > 0) {
    for (uint32_t r : visible) {
      for (int rl = rows.leafOf[r]; rl >= 0; rl = rows.parent[static_cast<size_t>(rl)]) {
        for (int d = 0; d < cols.perLine; ++d) {
          const int leaf = cols.leafOf[r];
          if (leaf < 0) continue;
          for (int cl = leaf + d; cl >= 0; cl = cols.parent[static_cast<size_t>(cl)]) {
            const DataField& df = t.dataFields[static_cast<size_t>(L.dataOnColumns ? d : 0)];
            const CellValue& v = c.items[static_cast<size_t>(df.field)][c.records[static_cast<size_t>(df.field)][r]];
            Acc& a = body[static_cast<uint64_t>(rl) << 32 | static_cast<uint32_t>(cl)];
            ++a.records;
            if (!isEmpty(v)) ++a.filled;
            bool isNumber;
            const double x = numeric(v, isNumber);
            if (isNumber) {
              ++a.numbers;
              a.sum += x;
              a.min = std::min(a.min, x);
              a.max = std::max(a.max, x);
            }
          }
        }
      }
    }
  }

  const int top = t.at.row, left = t.at.column;
  const int pages = static_cast<int>(t.pageFields.size());
  const int t1 = top + (pages ? pages + 1 : 0);
  const int headerRows = std::max(k, 1);
  const int labelCols = std::max(nr, 1);
  const int dataRow = t1 + headerRows + 1, dataCol = left + labelCols;
  const int nrows = static_cast<int>(L.rowLines.size()), ncols = static_cast<int>(L.colLines.size());
  L.range1 = {t1, left, dataRow + nrows - 1, dataCol + ncols - 1};
  L.range2 = {top, left, L.range1.bottom, std::max(L.range1.right, pages ? left + 1 : left)};
  L.body = {dataRow, dataCol, dataRow + nrows - 1, dataCol + ncols - 1};
  L.label = Area::cell(t1, left);
  L.firstHeaderRow = 1;
  L.firstDataRow = headerRows + 1;
  L.firstDataCol = labelCols;
  clear(sheet, L.range2);

  for (int i = 0; i < pages; ++i) {
    const int f = t.pageFields[static_cast<size_t>(i)];
    put(store, sheet, top + i, left, fieldLabel(c, t, f));
    const auto& st = t.fields[static_cast<size_t>(f)];
    const int shown = static_cast<int>(std::count(st.hidden.begin(), st.hidden.end(), false)) +
                      (st.hidden.empty() ? static_cast<int>(c.items[static_cast<size_t>(f)].size()) : 0);
    std::string what = "(Todas)";
    if (!st.hidden.empty() && shown < static_cast<int>(st.hidden.size())) {
      what = "(Varios elementos)";
      if (shown == 1)
        what = itemLabel(c, t, f,
                         static_cast<int>(std::find(st.hidden.begin(), st.hidden.end(), false) - st.hidden.begin()));
    }
    put(store, sheet, top + i, left + 1, what);
  }

  if (nd == 1) put(store, sheet, t1, left, dataLabel(c, t.dataFields[0]));
  for (int j = 0; j < k; ++j)
    put(store, sheet, t1, dataCol + j, j < nc ? fieldLabel(c, t, t.colFields[static_cast<size_t>(j)]) : "Datos");
  for (int i = 0; i < nr; ++i)
    put(store, sheet, t1 + headerRows, left + i, fieldLabel(c, t, t.rowFields[static_cast<size_t>(i)]));

  auto label = [&](const std::vector<int>& fields, const AxisLine& line, int level, int row, int col, bool dataPseudo) {
    if (dataPseudo && level == static_cast<int>(fields.size())) {
      put(store, sheet, row, col, dataLabel(c, t.dataFields[static_cast<size_t>(line.dataField)]));
      return;
    }
    const int f = fields[static_cast<size_t>(level)];
    const int item = line.members[static_cast<size_t>(level)];
    const auto& caps = t.fields[static_cast<size_t>(f)].itemCaption;
    const CellValue& v = c.items[static_cast<size_t>(f)][static_cast<size_t>(item)];
    if ((static_cast<size_t>(item) < caps.size() && !caps[static_cast<size_t>(item)].empty()) || isEmpty(v))
      put(store, sheet, row, col, itemLabel(c, t, f, item));
    else
      put(store, sheet, row, col, v, t.fields[static_cast<size_t>(f)].labelFormat);
  };
  auto totalText = [&](const std::vector<int>& fields, const AxisLine& line, bool withData) {
    std::string s;
    if (line.type == AxisLine::Grand) {
      s = withData ? "Total " + dataLabel(c, t.dataFields[static_cast<size_t>(line.dataField)]) : "Total general";
      return s;
    }
    const size_t level = line.members.size() - 1;
    s = "Total " + itemLabel(c, t, fields[level], line.members[level]);
    if (withData) s += " " + dataLabel(c, t.dataFields[static_cast<size_t>(line.dataField)]);
    return s;
  };

  // Column headings.
  if (k == 0) {
    put(store, sheet, t1 + 1, dataCol, "Total");
  } else {
    const AxisLine* prev = nullptr;
    for (int ci = 0; ci < ncols; ++ci) {
      const AxisLine& line = L.colLines[static_cast<size_t>(ci)];
      const int col = dataCol + ci;
      if (line.type == AxisLine::Data) {
        const int levels = static_cast<int>(line.members.size()) + (L.dataOnColumns ? 1 : 0);
        for (int j = 0; j < levels; ++j) {
          bool same = prev && j < static_cast<int>(line.members.size()) && j < static_cast<int>(prev->members.size()) &&
                      std::equal(line.members.begin(), line.members.begin() + j + 1, prev->members.begin());
          if (!same) label(t.colFields, line, j, t1 + 1 + j, col, L.dataOnColumns);
        }
        prev = &line;
      } else if (line.type != AxisLine::Blank) {
        const int level = line.type == AxisLine::Grand ? 0 : static_cast<int>(line.members.size()) - 1;
        put(store, sheet, t1 + 1 + level, col, totalText(t.colFields, line, L.dataOnColumns));
      }
    }
  }

  // Rows: labels and values.
  const AxisLine* prev = nullptr;
  for (int ri = 0; ri < nrows; ++ri) {
    const AxisLine& line = L.rowLines[static_cast<size_t>(ri)];
    const int row = dataRow + ri;
    if (line.type == AxisLine::Blank) continue;
    if (nr == 0) {
      put(store, sheet, row, left, "Total");
    } else if (line.type == AxisLine::Data) {
      for (int j = 0; j < nr; ++j) {
        const bool same = prev && std::equal(line.members.begin(), line.members.begin() + j + 1, prev->members.begin());
        if (!same) label(t.rowFields, line, j, row, left + j, false);
      }
      prev = &line;
    } else {
      const int level = line.type == AxisLine::Grand ? 0 : static_cast<int>(line.members.size()) - 1;
      put(store, sheet, row, left + level, totalText(t.rowFields, line, false));
    }
    if (nd == 0) continue;
    for (int ci = 0; ci < ncols; ++ci) {
      const AxisLine& cline = L.colLines[static_cast<size_t>(ci)];
      if (cline.type == AxisLine::Blank) continue;
      auto it = body.find(static_cast<uint64_t>(ri) << 32 | static_cast<uint32_t>(ci));
      if (it == body.end()) continue;
      const DataField& df = t.dataFields[static_cast<size_t>(L.dataOnColumns ? cline.dataField : 0)];
      if (auto v = result(it->second, df.function)) put(store, sheet, row, dataCol + ci, *v, df.numFmt);
    }
  }
  t.dirty = false;
}

}  // namespace quelvo::workbook::pivot
