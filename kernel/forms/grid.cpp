/*
 * Shows a table's records as rows of a widget that pulls what it draws from this class. Refresh
 * loads record numbers into records_ in the chosen order, and the widget then asks for cells by
 * row and column, both counted from 1. recordOf turns a row into a record, and headerField turns a
 * column's source into a field, which decides sorting and editing. The table has one current
 * record: text moves it and puts it back, while changing rows or storing an edit leaves it on that
 * row's record.
 */
#include "kernel/forms/grid.h"

#include "kernel/cursor/micursor.h"
#include "platform/base/text.h"
#include "platform/ui/menu_modules.h"
#include "platform/ui/screen.h"

namespace quelvo {

namespace {

bool isNumeric(char t) { return t == 'N' || t == 'F' || t == 'I' || t == 'B' || t == 'Y'; }

// The type the cell holds picks the form. f only adds the field's decimals and is null for a
// column that is an expression, whose numbers then go through numberText. A cell of none of these
// types shows as blank.
std::string cellText(const tables::Cell& c, const tables::Field* f, const RunSettings& s) {
  if (auto d = std::get_if<double>(&c)) return f ? fixedText(*d, f->decimals, s) : numberText(*d, s);
  if (auto t = std::get_if<std::string>(&c)) return text::rtrim(*t);
  if (auto d = std::get_if<Date>(&c)) return d->empty() ? "" : dateText(*d, s);
  if (auto t = std::get_if<DateTime>(&c)) return t->empty() ? "" : dateTimeText(*t, s);
  if (auto b = std::get_if<bool>(&c)) return *b ? ".T." : ".F.";
  return "";
}

// A number as the user types it: a sign, digits, the run's point and
// digits, blanks around; nothing else.
std::optional<double> numberOf(const std::string& typed, const RunSettings& s) {
  const std::string t = text::trim(typed);
  // Clearing a numeric cell means zero and is not refused.
  if (t.empty()) return 0.0;
  size_t i = 0;
  if (t[i] == '-' || t[i] == '+') ++i;
  size_t digits = 0;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  if (i < t.size() && t[i] == s.point) {
    ++i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  }
  // With '.' as the point, "5." and "+.5" pass, while "-" has no digit and "1.2.3" stops at its
  // second point, so both are refused.
  if (i != t.size() || digits == 0) return std::nullopt;
  return leadingNumber(t, s);
}

std::optional<tables::Cell> cellOf(const tables::Field& f, const std::string& typed, const RunSettings& s) {
  if (isNumeric(f.type)) {
    if (auto n = numberOf(typed, s)) return tables::Cell(*n);
    return std::nullopt;
  }
  switch (f.type) {
    case 'D':
      if (auto d = readDate(typed, s)) return tables::Cell(*d);
      return std::nullopt;
    case 'T':
      if (auto t = readDateTime(typed, s)) return tables::Cell(*t);
      return std::nullopt;
    case 'L': {
      const std::string t = text::upper(text::trim(typed));
      if (t == "T" || t == ".T." || t == "S" || t == "Y") return tables::Cell(true);
      if (t == "F" || t == ".F." || t == "N") return tables::Cell(false);
      return std::nullopt;
    }
    // Other field types take the text as typed, blanks included, so nothing is refused here.
    default:
      return tables::Cell(typed);
  }
}

}  // namespace

Grid::Grid(ControlContainer& parent, std::string name, ui::Rect at)
    : FormControl(parent, "grid", std::move(name)), grid_(&parent.area().addGrid()) {
  grid_->setGeometry(at);
  wire(*grid_);
  grid_->onHeaderClick = [this](int c) { HeaderClick(c); };
  grid_->onHeaderRightClick = [this](int c) { HeaderRightClick(c); };
  // A row without a record gives 0 and leaves the table where it is.
  grid_->onRowChange = [this](int r) {
    if (const int64_t rec = recordOf(r); rec && area()) tableEngine(ctx()).go(area(), rec);
  };
  grid_->setSource(this);
}

int Grid::area() const { return recordSource_.empty() ? 0 : tableEngine(ctx()).areaOf(recordSource_); }

void Grid::setRecordSource(std::string_view alias) {
  recordSource_ = std::string(alias);
  Refresh();
}

// The reference points into columns_, so adding another column can invalidate it. A width changed
// through it reaches the widget at the next Refresh.
Grid::Column& Grid::addColumn(std::string header, std::string controlSource, int width) {
  columns_.push_back({std::move(header), std::move(controlSource), width});
  grid_->refresh();
  grid_->setColumnWidth(static_cast<int>(columns_.size()), width);
  return columns_.back();
}

void Grid::Refresh() {
  const int a = area();
  // Loaded before the widget refreshes, because rowCount, recordOf and currentRow all read this
  // list.
  records_ = a ? tableEngine(ctx()).records(a, sortExpression_, sortDescending_) : std::vector<int64_t>();
  grid_->refresh();
  for (size_t c = 0; c < columns_.size(); ++c) grid_->setColumnWidth(static_cast<int>(c) + 1, columns_[c].width);
  grid_->setCurrentRow(currentRow());
}

void Grid::sortBy(std::string_view expression, bool descending) {
  sortExpression_ = std::string(expression);
  sortDescending_ = descending;
  Refresh();
}

std::string Grid::headerField(int column) const {
  const int a = area();
  if (!a || column < 1 || column > static_cast<int>(columns_.size())) return "";
  std::string_view src = columns_[column - 1].controlSource;
  // src is a view, so the trimmed text needs a named string that outlives it. With recordSource_
  // "emp", " EMP.name " is reduced to "name".
  const std::string trimmed = text::trim(src);
  src = trimmed;
  if (auto dot = src.find('.'); dot != std::string_view::npos && text::iequals(src.substr(0, dot), recordSource_))
    src.remove_prefix(dot + 1);
  const auto& eng = tableEngine(ctx());
  const int k = eng.fieldIndex(a, src);
  return k < 0 ? "" : eng.fields(a)[static_cast<size_t>(k)].name;
}

void Grid::HeaderClick(int column) {
  const std::string field = headerField(column);
  // Returns before the toggle, so an ignored click leaves clickSortOrder as it was.
  if (field.empty() || !AllowClickSort) return;
  const bool wasAscending = clickSortOrder == "A";
  clickSortOrder = std::string(wasAscending ? "D" : "A");
  sortBy(field, clickSortOrder == "D");
  restoreAfterLoad = false;
}

void Grid::HeaderRightClick(int) {
  if (!ctx().slot<ui::MenuModules>().run(ctx(), kMenuModule))
    throw RuntimeError(kErrFileMissing, "File '" + std::string(kMenuModule) + "' does not exist.");
}

int64_t Grid::recordOf(int row) const {
  return row >= 1 && row <= static_cast<int>(records_.size()) ? records_[static_cast<size_t>(row) - 1] : 0;
}

int Grid::currentRow() const {
  const int a = area();
  if (!a) return 0;
  auto& eng = tableEngine(ctx());
  // At the end of the table there is no current record to look for.
  if (eng.eof(a)) return 0;
  const int64_t rec = eng.recno(a);
  for (size_t i = 0; i < records_.size(); ++i)
    if (records_[i] == rec) return static_cast<int>(i) + 1;
  return 0;
}

int Grid::rowCount() { return static_cast<int>(records_.size()); }
int Grid::columnCount() { return static_cast<int>(columns_.size()); }

std::string Grid::header(int column) {
  return column >= 1 && column <= columnCount() ? columns_[column - 1].header : "";
}

std::string Grid::text(int row, int column) {
  const int a = area();
  const int64_t rec = recordOf(row);
  if (!a || !rec || column < 1 || column > columnCount()) return "";
  auto& eng = tableEngine(ctx());
  // The table's pointer stays where the user put it.
  const int64_t was = eng.eof(a) ? 0 : eng.recno(a);
  eng.go(a, rec);
  std::string out;
  // Evaluating a column's expression can throw, so the pointer is put back on both ways out.
  try {
    const std::string field = headerField(column);
    const tables::Field* f = nullptr;
    // headerField found this name in the same area, so the index is valid. Expression columns
    // leave f null.
    if (!field.empty()) f = &eng.fields(a)[static_cast<size_t>(eng.fieldIndex(a, field))];
    out = cellText(eng.evaluate(a, columns_[column - 1].controlSource), f, ctx().settings);
  } catch (...) {
    eng.go(a, was);
    throw;
  }
  eng.go(a, was);
  return out;
}

bool Grid::numeric(int column) {
  const int a = area();
  const std::string field = headerField(column);
  if (!a || field.empty()) return false;
  const auto& eng = tableEngine(ctx());
  return isNumeric(eng.fields(a)[static_cast<size_t>(eng.fieldIndex(a, field))].type);
}

bool Grid::editable(int row, int column) { return !ReadOnly && recordOf(row) && !headerField(column).empty(); }

bool Grid::setText(int row, int column, const std::string& typed) {
  if (!editable(row, column)) return false;
  const int a = area();
  auto& eng = tableEngine(ctx());
  const std::string field = headerField(column);
  // Copied, so that f.name stays usable whatever go and replace do to the engine's field list.
  const tables::Field f = eng.fields(a)[static_cast<size_t>(eng.fieldIndex(a, field))];
  std::optional<tables::Cell> cell = cellOf(f, typed, ctx().settings);
  if (!cell) {
    ctx().screen().messageBox("Valor no válido para " + f.name + ": " + typed, ctx().screen().activeTitle(),
                              ui::Icon::Exclamation);
    return false;
  }
  // go comes first because replace writes to the current record. Only a RuntimeError becomes a
  // message; other exceptions pass on. records_ is not read again here, so after a change to the
  // sort field the row keeps its place until Refresh.
  try {
    eng.go(a, recordOf(row));
    eng.replace(a, f.name, *cell);
  } catch (const RuntimeError& e) {
    ctx().screen().messageBox(e.what(), ctx().screen().activeTitle(), ui::Icon::Exclamation);
    return false;
  }
  return true;
}

}  // namespace quelvo
