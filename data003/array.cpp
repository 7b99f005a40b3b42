#include "data003/array.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/base/text.h"

namespace quelvo {

namespace {

[[noreturn]] void operandMismatch() { throw RuntimeError(kErrOperandMismatch, "Operator/operand type mismatch."); }

// Equality of a cell with a sought value. exact: texts equal but for
// trailing blanks; otherwise the cell matches when it begins with the
// sought text (the shorter side padded with blanks).
bool cellEquals(const Value& cell, const Value& v, bool exact) {
  if (cell.isNull() || v.isNull()) return false;
  if (cell.kind() != v.kind()) operandMismatch();
  switch (v.kind()) {
    case Kind::Text: {
      const std::string& c = cell.text();
      const std::string& s = v.text();
      if (exact) return text::rtrim(c, " ") == text::rtrim(s, " ");
      if (s.size() <= c.size()) return c.compare(0, s.size(), s) == 0;
      return s.compare(0, c.size(), c) == 0 && text::rtrim(s, " ").size() <= c.size();
    }
    case Kind::Object:
      return cell.object() == v.object();
    default:
      return cell == v;
  }
}

int kindRank(const Value& v) {
  switch (v.kind()) {
    case Kind::Null:
      return 0;
    case Kind::Logical:
      return 1;
    case Kind::Number:
      return 2;
    case Kind::Date:
    case Kind::DateTime:
      return 3;
    case Kind::Text:
      return 4;
    case Kind::Object:
      return 5;
  }
  return 6;
}

// A total order over every kind, so sorting rows of mixed cells (never-
// written rows hold false) is well defined.
int compareForSort(const Value& a, const Value& b) {
  const int ra = kindRank(a), rb = kindRank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  switch (a.kind()) {
    case Kind::Logical:
      return static_cast<int>(a.logical()) - static_cast<int>(b.logical());
    case Kind::Number:
      return a.number() < b.number() ? -1 : (b.number() < a.number() ? 1 : 0);
    case Kind::Text: {
      const int c = a.text().compare(b.text());
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case Kind::Date:
    case Kind::DateTime: {
      auto instant = [](const Value& v) { return v.isDate() ? DateTime{v.date(), 0} : v.dateTime(); };
      const auto x = instant(a), y = instant(b);
      return x < y ? -1 : (y < x ? 1 : 0);
    }
    default:
      return 0;
  }
}

Value addValues(const Value& cell, const Value& v) {
  if (cell.isNumber() && v.isNumber()) return Value(cell.number() + v.number());
  if (cell.isText() && v.isText()) return Value(cell.text() + v.text());
  if (cell.isDate() && v.isNumber()) return Value(cell.date().plusDays(static_cast<int64_t>(std::trunc(v.number()))));
  if (cell.isNumber() && v.isDate()) return Value(v.date().plusDays(static_cast<int64_t>(std::trunc(cell.number()))));
  operandMismatch();
}

int orOne(int n) { return n == 0 ? 1 : n; }

}  // namespace

void ArrayCore::init(int rows, int columns) {
  rows = orOne(rows);
  columns = orOne(columns);
  if (rows < 0 || columns < 0) throw RuntimeError(kErrSubscript, "Subscript is outside defined range.");
  cells_.resize(rows, columns);
  tope_ = 0;
}

void ArrayCore::checksizeImpl(int row) {
  if (cells_.rows() < row) {
    const int by = std::max(step, 1);
    int rows = cells_.rows();
    while (rows < row) rows += by;
    cells_.resize(rows, cells_.columns());
  }
  if (tope_ < row) tope_ = row;
}

void ArrayCore::setImpl(int row, int column, const Value& v) {
  checksizeImpl(row);
  cells_.at(row, column) = v;
}

Value ArrayCore::getImpl(int row, int column) const { return cells_.at(row, orOne(column)); }

void ArrayCore::assignImpl(int row, const std::vector<Value>& values) {
  if (values.size() > 19) throw RuntimeError(kErrTooManyArguments, "Too many arguments.");
  // A value with no column to go to would be lost without a trace.
  if (static_cast<int>(values.size()) > cells_.columns())
    throw RuntimeError(kErrSubscript, "Subscript is outside defined range.");
  checksizeImpl(row);
  const int last = std::min(cells_.columns(), 19);
  for (int k = 1; k <= std::max(last, 1); ++k)
    cells_.at(row, k) = k <= static_cast<int>(values.size()) ? values[k - 1] : Value(false);
}

void ArrayCore::addtoImpl(int row, int column, const Value& v) {
  checksizeImpl(row);
  Value& cell = cells_.at(row, column);
  cell = addValues(cell, v);
}

void ArrayCore::cprowImpl(int from, int to) {
  checksizeImpl(to);
  for (int c = 1; c <= cells_.columns(); ++c) {
    const Value v = cells_.at(from, c);
    cells_.at(to, c) = v;
  }
}

int ArrayCore::findImpl(const Value& v, int column, std::optional<int> limit, bool exact) const {
  column = orOne(column);
  const int last = limit ? *limit : tope_;
  for (int r = 1; r <= last; ++r)
    if (cellEquals(cells_.at(r, column), v, exact)) return r;
  return 0;
}

void ArrayCore::sortImpl(int column, std::optional<int> count, int order) {
  column = orOne(column);
  const int n = count ? *count : cells_.rows();
  if (n == 0) return;
  if (n < 0 || n > cells_.rows() || column < 1 || column > cells_.columns())
    throw RuntimeError(kErrSubscript, "Subscript is outside defined range.");
  std::vector<int> idx(n);
  std::iota(idx.begin(), idx.end(), 1);
  const bool descending = order >= 1;
  std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) {
    const int c = compareForSort(cells_.at(a, column), cells_.at(b, column));
    return descending ? c > 0 : c < 0;
  });
  ValueTable sorted = cells_;
  for (int r = 1; r <= n; ++r)
    for (int c = 1; c <= cells_.columns(); ++c) sorted.at(r, c) = cells_.at(idx[r - 1], c);
  cells_ = std::move(sorted);
}

void ArrayCore::copyImpl(const ValueTable& t) {
  if (t.rows() < 1 || t.columns() < 1) throw RuntimeError(kErrSubscript, "Subscript is outside defined range.");
  cells_ = t;
}

void ArrayCore::inscolImpl(int column) {
  const int cols = cells_.columns();
  if (column < 1 || column > cols + 1) throw RuntimeError(kErrSubscript, "Subscript is outside defined range.");
  cells_.resize(cells_.rows(), cols + 1);
  for (int r = 1; r <= cells_.rows(); ++r) {
    for (int c = cols + 1; c > column; --c) cells_.at(r, c) = std::move(cells_.at(r, c - 1));
    cells_.at(r, column) = Value(false);
  }
}

void ArrayCore::delcolImpl(int column) {
  const int cols = cells_.columns();
  if (column < 1 || column > cols || cols == 1)
    throw RuntimeError(kErrSubscript, "Subscript is outside defined range.");
  for (int r = 1; r <= cells_.rows(); ++r)
    for (int c = column; c < cols; ++c) cells_.at(r, c) = std::move(cells_.at(r, c + 1));
  cells_.resize(cells_.rows(), cols - 1);
}

array::array(const RunSettings& s, int rows, int columns) : settings_(&s) { init(rows, columns); }

void array::Error(const RuntimeError& e, std::optional<int> row, std::optional<int> column) const {
  std::string m = e.what();
  m += "\n\nArray dimensions: " + std::to_string(cells_.rows()) + " x " + std::to_string(cells_.columns()) + "\n";
  m += "Array parameters:";
  if (row) m += " fila = " + std::to_string(*row);
  if (column) m += " columna = " + std::to_string(*column);
  m += "\n\nArray dump:\n" + dump();
  throw ArrayError(e.number(), m);
}

// Runs a method's step and turns its failure into the diagnostic error.
template <class F>
auto array::guard(std::optional<int> row, std::optional<int> column, F step) -> decltype(step()) {
  try {
    return step();
  } catch (const ArrayError&) {
    throw;
  } catch (const RuntimeError& e) {
    Error(e, row, column);
  }
}

void array::Init(int rows, int columns) {
  guard({}, {}, [&] { init(rows, columns); });
}
void array::set(int row, int column, const Value& v) {
  guard(row, column, [&] { setImpl(row, column, v); });
}
Value array::get(int row, int column) {
  return guard(row, column, [&] { return getImpl(row, column); });
}
void array::sort(int column, std::optional<int> count, int order) {
  guard({}, column, [&] { sortImpl(column, count, order); });
}
int array::find(const Value& v, int column, std::optional<int> limit) {
  return guard({}, column, [&] { return findImpl(v, column, limit, true); });
}
void array::assign(int row, std::initializer_list<Value> values) { assign(row, std::vector<Value>(values)); }
void array::assign(int row, const std::vector<Value>& values) {
  guard(row, {}, [&] { assignImpl(row, values); });
}
void array::checksize(int row) {
  guard(row, {}, [&] { checksizeImpl(row); });
}
void array::copy(ValueTable& t) {
  guard({}, {}, [&] { copyImpl(t); });
}
void array::cprow(int from, int to) {
  guard(from, {}, [&] { cprowImpl(from, to); });
}
void array::addto(int row, int column, const Value& v) {
  guard(row, column, [&] { addtoImpl(row, column, v); });
}
void array::inscol(int column) {
  guard({}, column, [&] { inscolImpl(column); });
}
void array::delcol(int column) {
  guard({}, column, [&] { delcolImpl(column); });
}

std::shared_ptr<array> array::clone() const {
  auto c = std::make_shared<array>(*settings_, 1, 1);
  c->cells_ = cells_;
  c->step = 10;
  return c;
}

std::string array::dump() const {
  std::string out;
  const int last = std::min(cells_.rows(), 10);
  for (int r = 1; r <= last; ++r) {
    char num[16];
    std::snprintf(num, sizeof num, "%02d: ", r);
    out += num;
    for (int c = 1; c <= cells_.columns(); ++c) {
      const Value& v = cells_.at(r, c);
      out += v.isObject() ? std::string("object") : plainText(v, *settings_);
      out += "; ";
    }
    out += "\n";
  }
  return out;
}

qoxarray::qoxarray(int rows, int columns) {
  cells_.resize(1, 1);
  cells_.at(1, 1) = Value("");
  init(rows, columns);
}

void qoxarray::Init(int rows, int columns) { init(rows, columns); }
void qoxarray::assign(int row, std::initializer_list<Value> values) { assignImpl(row, std::vector<Value>(values)); }
void qoxarray::assign(int row, const std::vector<Value>& values) { assignImpl(row, values); }
void qoxarray::checkSize(int row) { checksizeImpl(row); }
void qoxarray::copy(ValueTable& t) { copyImpl(t); }
void qoxarray::cprow(int from, int to) { cprowImpl(from, to); }
int qoxarray::find(const Value& v, int column, std::optional<int> limit) { return findImpl(v, column, limit, false); }
void qoxarray::addTo(int row, int column, const Value& v) { addtoImpl(row, column, v); }
Value qoxarray::get(int row, int column) { return getImpl(row, column); }
void qoxarray::set(int row, int column, const Value& v) { setImpl(row, column, v); }
void qoxarray::sort(int column, std::optional<int> count, int order) { sortImpl(column, count, order); }
void qoxarray::delCol(int column) { delcolImpl(column); }
void qoxarray::insCol(int column) { inscolImpl(column); }

std::shared_ptr<array> xarray(RunContext& ctx, int rows, int columns) {
  return std::make_shared<array>(ctx.settings, rows, columns);
}
void xassign(array& o, int row, std::initializer_list<Value> values) { o.assign(row, values); }
int xfind(array& o, const Value& v, int column, std::optional<int> limit) { return o.find(v, column, limit); }
void xset(array& o, int row, int column, const Value& v) { o.set(row, column, v); }
void xaddto(array& o, int row, int column, const Value& v) { o.addto(row, column, v); }
Value xget(array& o, int row, int column) { return o.get(row, column); }
void xsort(array& o, int column, std::optional<int> count, int order) { o.sort(column, count, order); }
void xatope(array& o, int newTope) { o.tope_ = newTope; }
void xcopy(array& o, ValueTable& t) { o.copy(t); }
void xcprow(array& o, int from, int to) { o.cprow(from, to); }
void xinscol(array& o, int column) { o.inscol(column); }
void xdelcol(array& o, int column) { o.delcol(column); }
std::shared_ptr<array> xclone(const array& o) { return o.clone(); }

}  // namespace quelvo
