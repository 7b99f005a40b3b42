#include "platform/workbook/in_process.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "platform/base/codepage.h"
#include "platform/base/text.h"
#include "platform/runtime/runtime_error.h"
#include "platform/shell/shell.h"
#include "platform/workbook/formula.h"
#include "platform/workbook/model.h"
#include "platform/workbook/palette.h"
#include "platform/workbook/pivot.h"
#include "platform/workbook/xlsx_writer.h"

namespace quelvo::workbook {

namespace {

using namespace model;

[[noreturn]] void refuse(const std::string& why) {
  throw RuntimeError(kErrOle, "OLE IDispatch exception code 0 from Microsoft Excel: " + why);
}

bool validArea(const Area& a) {
  return a.top >= 1 && a.left >= 1 && a.bottom >= a.top && a.right >= a.left && a.bottom <= 1048576 && a.right <= 16384;
}

bool contains(const Area& a, int row, int column) {
  return row >= a.top && row <= a.bottom && column >= a.left && column <= a.right;
}

// A defined name as workbooks take it: a letter, "_" or "\" first, then
// letters, digits, "_" and "."; not a cell reference.
bool validDefinedName(std::string_view n) {
  if (n.empty() || n.size() > 255) return false;
  auto letter = [](unsigned char c) { return std::isalpha(c) || c >= 0x80; };
  if (!letter(static_cast<unsigned char>(n[0])) && n[0] != '_' && n[0] != '\\') return false;
  for (unsigned char c : n)
    if (!letter(c) && !std::isdigit(c) && c != '_' && c != '.' && c != '\\') return false;
  // "A1", "XFD1048576", "R1C1", "R", "C" read as references.
  size_t i = 0;
  while (i < n.size() && std::isalpha(static_cast<unsigned char>(n[i]))) ++i;
  size_t j = i;
  while (j < n.size() && std::isdigit(static_cast<unsigned char>(n[j]))) ++j;
  if (i >= 1 && i <= 3 && j > i && j == n.size()) return false;
  const std::string u = text::upper(n);
  if (u == "R" || u == "C") return false;
  if (u[0] == 'R' || u[0] == 'C') {
    size_t k = 1;
    while (k < u.size() && std::isdigit(static_cast<unsigned char>(u[k]))) ++k;
    if (k == u.size()) return false;
    if (u[0] == 'R' && u[k] == 'C') {
      size_t m = k + 1;
      while (m < u.size() && std::isdigit(static_cast<unsigned char>(u[m]))) ++m;
      if (m == u.size()) return false;
    }
  }
  return true;
}

std::string fileNameOf(const std::string& sheet) {
  std::string s;
  for (unsigned char c : sheet)
    s += (c < 0x20 || std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos)
             ? '_'
             : static_cast<char>(c);
  s = text::trim(s);
  while (!s.empty() && s.front() == '.') s.erase(s.begin());
  return s.empty() ? "Libro" : s;
}

Line lineOf(int style, int weight, Line current) {
  if (style == kLineNone) return Line::None;
  switch (weight) {
    case 1:
      return Line::Hair;
    case 2:
      return Line::Thin;
    case 3:
    case -4138:
      return Line::Medium;
    case 4:
      return Line::Thick;
    case 0:
      return current == Line::None ? Line::Thin : current;
    default:
      refuse("unknown border weight " + std::to_string(weight));
  }
}

// The characters a cell shows, for AutoFit.
size_t shownWidth(const Book& b, const Cell& c) {
  const Style& s = b.styles.at(c.style);
  switch (c.kind) {
    case Cell::Text:
      return text::utf8Length(b.strings.at(c.text));
    case Cell::Logical:
      return c.number != 0 ? 9 : 5;
    case Cell::Date:
      return 10;
    case Cell::DateTime:
      return 19;
    case Cell::Number: {
      int decimals = -1;
      const auto dot = s.numFmt.find('.');
      if (dot != std::string::npos) {
        decimals = 0;
        for (size_t i = dot + 1; i < s.numFmt.size() && (s.numFmt[i] == '0' || s.numFmt[i] == '#'); ++i) ++decimals;
      } else if (s.numFmt != "General") {
        decimals = 0;
      }
      const double x = std::fabs(c.number);
      size_t whole = x < 1 ? 1 : static_cast<size_t>(std::floor(std::log10(x))) + 1;
      if (s.numFmt.find(',') != std::string::npos) whole += (whole - 1) / 3;
      size_t n = whole + (c.number < 0 ? 1 : 0);
      if (decimals > 0) n += 1 + static_cast<size_t>(decimals);
      if (decimals < 0) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.10g", c.number);
        n = std::string(buf).size();
      }
      return n;
    }
    default:
      return 0;
  }
}

class InProcess : public Application {
 public:
  explicit InProcess(Options o) : options_(std::move(o)) {}

  std::string version() override {
    live();
    return options_.version;
  }
  bool isRunning() override { return alive_; }
  bool visible() override {
    live();
    return visible_;
  }

  void setVisible(bool on) override {
    live();
    visible_ = on;
    if (!on) return;
    std::string failures;
    for (auto& [id, book] : store_.books) {
      if (!book.windowsVisible || book.shown) continue;
      book.shown = true;
      std::filesystem::path path;
      try {
        std::error_code ec;
        std::filesystem::create_directories(options_.folder, ec);
        const std::string base = fileNameOf(store_.sheets.at(book.firstMade).name);
        path = options_.folder / (base + ".xlsx");
        for (int n = 2; std::filesystem::exists(path, ec); ++n)
          path = options_.folder / (base + " (" + std::to_string(n) + ").xlsx");
        saveAs(id, path);
      } catch (const RuntimeError& e) {
        failures += std::string(failures.empty() ? "" : "; ") + e.what();
        continue;
      }
      shown_.push_back(path);
      if (options_.openShown && !shell::Shell::standard().openWithDesktop(path))
        failures +=
            std::string(failures.empty() ? "" : "; ") + "the desktop's opener did not start for " + path.string();
    }
    if (!failures.empty()) refuse(failures);
  }

  std::vector<std::filesystem::path> shownFiles() override { return shown_; }

  void quit() override {
    live();
    alive_ = false;
    store_ = Store();
  }

  void hideCommandBar(std::string_view name) override {
    live();
    if (name.empty()) refuse("no command bar has an empty name");
    hiddenBars_.push_back(std::string(name));
  }

  BookId addWorkbook() override {
    live();
    const BookId id = store_.nextId++;
    Book& b = store_.books[id];
    b.id = id;
    active_ = id;
    const SheetId s = newSheet(b);
    b.order.push_back(s);
    b.active = s;
    b.firstMade = s;
    return id;
  }

  BookId activeWorkbook() override {
    live();
    if (!store_.books.count(active_)) refuse("no workbook is open");
    return active_;
  }

  void setWindowsVisible(BookId id, bool v) override { book(id).windowsVisible = v; }
  void setSaved(BookId id, bool s) override { book(id).saved = s; }

  void saveAs(BookId id, const std::filesystem::path& path) override {
    Book& b = book(id);
    for (SheetId s : b.order) ensure(store_.sheets.at(s));
    std::string error;
    if (!writeXlsx(store_, b, path, &error))
      refuse("the workbook could not be saved as " + path.string() + ": " + error);
  }

  int sheetCount(BookId id) override { return static_cast<int>(book(id).order.size()); }

  SheetId sheetAt(BookId id, int position) override {
    Book& b = book(id);
    if (position < 1 || position > static_cast<int>(b.order.size()))
      refuse("no sheet at position " + std::to_string(position));
    return b.order[static_cast<size_t>(position - 1)];
  }

  SheetId activeSheet(BookId id) override { return book(id).active; }

  SheetId addSheet(BookId id) override {
    Book& b = book(id);
    const SheetId s = newSheet(b);
    auto at = std::find(b.order.begin(), b.order.end(), b.active);
    b.order.insert(at, s);
    b.active = s;
    return s;
  }

  std::string sheetName(SheetId s) override { return sheet(s).name; }

  void renameSheet(SheetId s, std::string_view name) override {
    Sheet& sh = sheet(s);
    if (name.empty()) refuse("a sheet name cannot be empty");
    if (text::utf8Length(name) > 31) refuse("a sheet name has at most 31 characters");
    if (name.find_first_of("[]:*?/\\") != std::string_view::npos) refuse("a sheet name cannot hold []:*?/\\");
    if (name.front() == '\'' || name.back() == '\'') refuse("a sheet name cannot begin or end with an apostrophe");
    for (SheetId o : store_.books.at(sh.book).order)
      if (o != s && text::iequals(store_.sheets.at(o).name, name))
        refuse("another sheet is named " + std::string(name));
    sh.name = std::string(name);
  }

  void addName(BookId id, std::string_view name, SheetId s, const Area& area) override {
    Book& b = book(id);
    Sheet& sh = sheet(s);
    if (sh.book != id) refuse("the sheet is not in the workbook");
    if (!validDefinedName(name)) refuse("the name " + std::string(name) + " is not valid");
    if (!validArea(area)) refuse("no such range");
    for (Name& n : b.names)
      if (text::iequals(n.name, name)) {
        n = {std::string(name), s, area};
        return;
      }
    b.names.push_back({std::string(name), s, area});
  }

  CellValue value(SheetId s, CellRef at) override {
    Sheet& sh = sheet(s);
    ensure(sh);
    const Cell* c = sh.find(at.row, at.column);
    if (!c) return std::monostate{};
    if (c->formula >= 0) {
      auto v = formula::evaluate(sh, store_.books.at(sh.book), at, sh.formulas[static_cast<size_t>(c->formula)]);
      return v ? CellValue(*v) : CellValue();
    }
    return valueOf(store_.books.at(sh.book), *c);
  }

  void setValue(SheetId s, CellRef at, const CellValue& v) override {
    Sheet& sh = sheet(s);
    writable(sh, at);
    Book& b = store_.books.at(sh.book);
    Cell& c = sh.cell(at.row, at.column);
    c.formula = -1;
    // An empty text or date leaves the cell empty.
    const auto* t = std::get_if<std::string>(&v);
    const auto* d = std::get_if<Date>(&v);
    const auto* dt = std::get_if<DateTime>(&v);
    if ((t && t->empty()) || (d && d->empty()) || (dt && dt->empty()))
      c.kind = Cell::Empty;
    else
      storeValue(b, c, v);
    if (c.kind == Cell::Date) dateForm(b, c, "dd/mm/yyyy");
    if (c.kind == Cell::DateTime) dateForm(b, c, "dd/mm/yyyy hh:mm:ss");
  }

  void setFormulaR1C1(SheetId s, CellRef at, std::string_view f) override {
    Sheet& sh = sheet(s);
    writable(sh, at);
    if (!formula::toA1(f, at)) refuse("the formula " + std::string(f) + " does not read");
    Cell& c = sh.cell(at.row, at.column);
    c.kind = Cell::Empty;
    if (c.formula >= 0) {
      sh.formulas[static_cast<size_t>(c.formula)] = std::string(f);
    } else {
      c.formula = static_cast<int32_t>(sh.formulas.size());
      sh.formulas.emplace_back(f);
    }
  }

  void setFontName(SheetId s, const Area& a, std::string_view n) override {
    if (n.empty()) refuse("a font needs a name");
    restyle(s, a, [&](Style& st) { st.fontName = std::string(n); });
  }
  void setFontSize(SheetId s, const Area& a, double p) override {
    if (!(p >= 1 && p <= 409)) refuse("a font size runs from 1 to 409 points");
    restyle(s, a, [&](Style& st) { st.fontSize = p; });
  }
  void setBold(SheetId s, const Area& a, bool on) override {
    restyle(s, a, [&](Style& st) { st.bold = on; });
  }
  void setItalic(SheetId s, const Area& a, bool on) override {
    restyle(s, a, [&](Style& st) { st.italic = on; });
  }
  void setFontColor(SheetId s, const Area& a, uint32_t rgb) override {
    restyle(s, a, [&](Style& st) { st.fontColor = rgb & 0xFFFFFF; });
  }
  void setFontColorIndex(SheetId s, const Area& a, int index) override {
    const uint32_t rgb = index == kColorIndexNone ? kAuto : paletteColor(index);
    restyle(s, a, [&](Style& st) { st.fontColor = rgb; });
  }
  void setFillColor(SheetId s, const Area& a, uint32_t rgb) override {
    restyle(s, a, [&](Style& st) { st.fill = rgb & 0xFFFFFF; });
  }
  void setFillColorIndex(SheetId s, const Area& a, int index) override {
    const uint32_t rgb = index == kColorIndexNone ? kAuto : paletteColor(index);
    restyle(s, a, [&](Style& st) { st.fill = rgb; });
  }
  void setBorder(SheetId s, const Area& a, int edge, int lineStyle, int weight) override {
    if (edge != kEdgeTop && edge != kEdgeBottom) refuse("unknown border index " + std::to_string(edge));
    if (lineStyle != kLineContinuous && lineStyle != kLineNone)
      refuse("unknown line style " + std::to_string(lineStyle));
    lineOf(lineStyle, weight, Line::None);  // refuses an unknown weight before anything changes
    restyle(s, a, [&](Style& st) {
      Line& l = edge == kEdgeTop ? st.top : st.bottom;
      l = lineOf(lineStyle, weight, l);
    });
  }
  void setHorizontalAlignment(SheetId s, const Area& a, int al) override {
    Align to;
    switch (al) {
      case kAlignLeft:
        to = Align::Left;
        break;
      case kAlignRight:
        to = Align::Right;
        break;
      case kAlignCenter:
        to = Align::Center;
        break;
      case kAlignGeneral:
        to = Align::General;
        break;
      default:
        refuse("unknown alignment " + std::to_string(al));
    }
    restyle(s, a, [&](Style& st) { st.align = to; });
  }
  void setNumberFormat(SheetId s, const Area& a, std::string_view f) override {
    const std::string fmt = f.empty() ? "General" : std::string(f);
    restyle(s, a, [&](Style& st) { st.numFmt = fmt; });
  }

  void insertRow(SheetId s, int row) override {
    Sheet& sh = sheet(s);
    if (row < 1 || row > 1048576) refuse("no row " + std::to_string(row));
    ensure(sh);
    for (PivotId p : sh.pivots) {
      const PivotTable& t = store_.pivots.at(p);
      if (t.layout.valid && row > t.layout.range2.top && row <= t.layout.range2.bottom)
        refuse("a row cannot be inserted inside a pivot table");
    }
    if (row <= sh.lastRow()) sh.rows.insert(sh.rows.begin() + (row - 1), Row());
    auto shift = [row](Area& a) {
      if (a.top >= row) ++a.top;
      if (a.bottom >= row) ++a.bottom;
    };
    shift(sh.selection);
    if (sh.frozenAt && sh.frozenAt->row >= row) ++sh.frozenAt->row;
    if (sh.autoFilter) shift(*sh.autoFilter);
    for (Name& n : store_.books.at(sh.book).names)
      if (n.sheet == s) shift(n.area);
    for (PivotId p : sh.pivots) {
      PivotTable& t = store_.pivots.at(p);
      if (t.at.row < row) continue;
      ++t.at.row;
      for (Area* a : {&t.layout.range1, &t.layout.range2, &t.layout.body, &t.layout.label}) shift(*a);
    }
  }

  void groupRows(SheetId s, int first, int last) override {
    Sheet& sh = sheet(s);
    if (first < 1 || last < first) refuse("no rows to group");
    if (sh.lastRow() < last) sh.rows.resize(static_cast<size_t>(last));
    for (int r = first; r <= last; ++r) {
      auto& o = sh.rows[static_cast<size_t>(r - 1)].outline;
      if (o >= 7) refuse("rows are grouped at most seven levels deep");
      ++o;
    }
  }

  void hideColumns(SheetId s, int first, int last) override {
    Sheet& sh = sheet(s);
    if (first < 1 || last < first || last > 16384) refuse("no columns to hide");
    for (int c = first; c <= last; ++c) sh.columns[c].hidden = true;
  }

  void autoFitColumns(SheetId s, const Area& a) override {
    Sheet& sh = sheet(s);
    if (!validArea(a)) refuse("no such range");
    ensure(sh);
    const Book& b = store_.books.at(sh.book);
    for (int col = a.left; col <= a.right; ++col) {
      double width = 0;
      for (int r = a.top; r <= std::min(a.bottom, sh.lastRow()); ++r) {
        const Cell* c = sh.find(r, col);
        if (!c) continue;
        size_t chars = shownWidth(b, *c);
        if (c->formula >= 0) chars = 12;
        if (!chars) continue;
        const Style& st = b.styles.at(c->style);
        width = std::max(width, static_cast<double>(chars) * st.fontSize / 11.0 * (st.bold ? 1.1 : 1.0) + 1.0);
      }
      if (width > 0) sh.columns[col].width = std::min(255.0, std::ceil(width * 4) / 4);
    }
  }

  void autoFilter(SheetId s, const Area& a) override {
    Sheet& sh = sheet(s);
    if (!validArea(a)) refuse("no such range");
    sh.autoFilter = a;
  }

  void select(SheetId s, const Area& a) override {
    Sheet& sh = sheet(s);
    if (!validArea(a)) refuse("no such range");
    sh.selection = a;
    sh.pivotSelection.reset();
  }

  Area selection(SheetId s) override { return sheet(s).selection; }

  void freezePanes(SheetId s) override {
    Sheet& sh = sheet(s);
    const CellRef at{sh.selection.top, sh.selection.left};
    if (at.row == 1 && at.column == 1)
      sh.frozenAt.reset();
    else
      sh.frozenAt = at;
  }

  CellRef lastUsedCell(SheetId s) override {
    Sheet& sh = sheet(s);
    ensure(sh);
    CellRef last{1, 1};
    for (int r = 1; r <= sh.lastRow(); ++r) {
      const auto& cells = sh.rows[static_cast<size_t>(r - 1)].cells;
      for (int c = static_cast<int>(cells.size()); c >= 1; --c)
        if (cells[static_cast<size_t>(c - 1)].used()) {
          last.row = r;
          last.column = std::max(last.column, c);
          break;
        }
    }
    return last;
  }

  void setPrintTitleRows(SheetId s, std::string_view r) override { sheet(s).printTitleRows = std::string(r); }
  void setPrintTitleColumns(SheetId s, std::string_view c) override { sheet(s).printTitleColumns = std::string(c); }

  CacheId createPivotCache(BookId id, int sourceType, std::string_view source) override {
    Book& b = book(id);
    if (sourceType != kSourceDatabase) refuse("only a range can be a pivot cache's source");
    const Name* n = nullptr;
    for (const Name& x : b.names)
      if (text::iequals(x.name, source)) n = &x;
    if (!n) refuse("the workbook has no range named " + std::string(source));
    ensure(store_.sheets.at(n->sheet));
    PivotCache c = pivot::readCache(store_, b, *n);
    c.id = store_.nextId++;
    b.caches.push_back(c.id);
    const CacheId id2 = c.id;
    store_.caches.emplace(id2, std::move(c));
    return id2;
  }

  PivotId createPivotTable(CacheId cache, SheetId s, CellRef at, std::string_view name) override {
    live();
    auto it = store_.caches.find(cache);
    if (it == store_.caches.end()) refuse("no such pivot cache");
    Sheet& sh = sheet(s);
    if (sh.book != it->second.book) refuse("the pivot cache belongs to another workbook");
    if (at.row < 1 || at.column < 1) refuse("no such cell");
    Book& b = store_.books.at(sh.book);
    std::string n(name);
    if (n.empty()) n = "TablaDinámica" + std::to_string(b.nextPivotNumber++);
    for (PivotId p : sh.pivots)
      if (text::iequals(store_.pivots.at(p).name, n)) refuse("the sheet has a pivot table named " + n);
    PivotTable t;
    t.id = store_.nextId++;
    t.name = n;
    t.cache = cache;
    t.sheet = s;
    t.at = at;
    t.fields.resize(it->second.fieldNames.size());
    sh.pivots.push_back(t.id);
    const PivotId id = t.id;
    store_.pivots.emplace(id, std::move(t));
    return id;
  }

  PivotId pivotTableWizard(SheetId dataSheet, int sourceType, std::string_view source, SheetId s, CellRef at,
                           std::string_view name) override {
    const BookId b = sheet(dataSheet).book;
    const CacheId c = createPivotCache(b, sourceType, source);
    return createPivotTable(c, s, at, name);
  }

  PivotId pivotTable(SheetId s, std::string_view name) override {
    Sheet& sh = sheet(s);
    if (name.empty() && !sh.pivots.empty()) return sh.pivots.back();
    for (PivotId p : sh.pivots)
      if (text::iequals(store_.pivots.at(p).name, name)) return p;
    refuse("the sheet has no pivot table named " + std::string(name));
  }

  void setPrintTitles(PivotId t, bool on) override { table(t).printTitles = on; }
  void applyAutoFormat(PivotId t, int code) override {
    if (code < 0 || code > 32) refuse("unknown pivot format " + std::to_string(code));
    table(t).autoFormat = code;
  }
  void setColumnGrand(PivotId t, bool on) override { change(t).colGrand = on; }
  void setRowGrand(PivotId t, bool on) override { change(t).rowGrand = on; }

  PivotFieldRef pivotField(PivotId id, std::string_view name) override {
    PivotTable& t = table(id);
    const PivotCache& c = store_.caches.at(t.cache);
    for (size_t f = 0; f < c.fieldNames.size(); ++f)
      if (text::iequals(c.fieldNames[f], name) || text::iequals(t.fields[f].caption, name))
        return {id, static_cast<int>(f)};
    refuse("the pivot table has no field named " + std::string(name));
  }

  void setOrientation(PivotFieldRef f, int o) override {
    PivotTable& t = change(f.table);
    fieldState(f);
    auto drop = [&](std::vector<int>& v) { v.erase(std::remove(v.begin(), v.end(), f.field), v.end()); };
    switch (o) {
      case kOrientRow:
      case kOrientColumn:
      case kOrientPage:
        drop(t.rowFields), drop(t.colFields), drop(t.pageFields);
        (o == kOrientRow ? t.rowFields : o == kOrientColumn ? t.colFields : t.pageFields).push_back(f.field);
        t.fields[static_cast<size_t>(f.field)].axis = o;
        break;
      case kOrientData: {
        DataField d;
        d.field = f.field;
        d.function = pivot::defaultFunction(store_.caches.at(t.cache), f.field);
        d.numFmt = t.dataFormat;
        t.dataFields.push_back(d);
        break;
      }
      case kOrientHidden:
        drop(t.rowFields), drop(t.colFields), drop(t.pageFields);
        t.fields[static_cast<size_t>(f.field)].axis = kOrientHidden;
        t.dataFields.erase(std::remove_if(t.dataFields.begin(), t.dataFields.end(),
                                          [&](const DataField& d) { return d.field == f.field; }),
                           t.dataFields.end());
        break;
      default:
        refuse("unknown orientation " + std::to_string(o));
    }
  }

  void setAutoSubtotal(PivotFieldRef f, bool on) override {
    change(f.table);
    fieldState(f).subtotal = on;
  }
  void setPageBreak(PivotFieldRef f, bool on) override { fieldState(f).pageBreak = on; }
  void setBlankLine(PivotFieldRef f, bool on) override {
    change(f.table);
    fieldState(f).blankLine = on;
  }

  void autoSort(PivotFieldRef f, int order, std::string_view byField) override {
    PivotTable& t = change(f.table);
    auto& st = fieldState(f);
    const PivotCache& c = store_.caches.at(t.cache);
    if (!text::iequals(byField, c.fieldNames[static_cast<size_t>(f.field)]) && !text::iequals(byField, st.caption))
      refuse("a field sorts here by its own name only");
    if (order != kSortAscending && order != kSortDescending) refuse("unknown sort order " + std::to_string(order));
    st.sort = order;
  }

  void setFunction(PivotFieldRef f, int fn) override {
    PivotTable& t = change(f.table);
    if (fn != kFunctionSum && fn != kFunctionAverage && fn != kFunctionCount && fn != kFunctionMax &&
        fn != kFunctionMin)
      refuse("unknown function " + std::to_string(fn));
    DataField* d = lastDataField(t, f.field);
    if (!d) refuse("the field is no data field");
    d->function = fn;
  }

  void setFieldCaption(PivotFieldRef f, std::string_view caption) override {
    PivotTable& t = change(f.table);
    const PivotCache& c = store_.caches.at(t.cache);
    if (caption.empty()) refuse("a caption cannot be empty");
    DataField* d = lastDataField(t, f.field);
    for (size_t i = 0; i < c.fieldNames.size(); ++i)
      if (static_cast<int>(i) != f.field && text::iequals(pivot::fieldLabel(c, t, static_cast<int>(i)), caption))
        refuse("another field is named " + std::string(caption));
    for (const DataField& o : t.dataFields)
      if (&o != d && text::iequals(pivot::dataLabel(c, o), caption))
        refuse("another data field is named " + std::string(caption));
    if (d)
      d->caption = std::string(caption);
    else
      fieldState(f).caption = std::string(caption);
  }
  void setFieldName(PivotFieldRef f, std::string_view name) override { setFieldCaption(f, name); }

  PivotItemRef pivotItem(PivotFieldRef f, std::string_view name) override {
    PivotTable& t = table(f.table);
    fieldState(f);
    const PivotCache& c = store_.caches.at(t.cache);
    const auto& items = c.items[static_cast<size_t>(f.field)];
    for (size_t i = 0; i < items.size(); ++i)
      if (text::iequals(model::itemName(items[i]), name) ||
          text::iequals(pivot::itemLabel(c, t, f.field, static_cast<int>(i)), name))
        return {f, static_cast<int>(i)};
    refuse("the field has no item named " + std::string(name));
  }

  void setItemCaption(PivotItemRef i, std::string_view caption) override {
    PivotTable& t = change(i.field.table);
    const PivotCache& c = store_.caches.at(t.cache);
    if (caption.empty()) refuse("a caption cannot be empty");
    auto& st = fieldState(i.field);
    for (size_t k = 0; k < c.items[static_cast<size_t>(i.field.field)].size(); ++k)
      if (static_cast<int>(k) != i.item &&
          text::iequals(pivot::itemLabel(c, t, i.field.field, static_cast<int>(k)), caption))
        refuse("another item is named " + std::string(caption));
    st.itemCaption.resize(c.items[static_cast<size_t>(i.field.field)].size());
    st.itemCaption[static_cast<size_t>(i.item)] = std::string(caption);
  }
  void setItemName(PivotItemRef i, std::string_view name) override { setItemCaption(i, name); }

  void setItemVisible(PivotItemRef i, bool visible) override {
    PivotTable& t = change(i.field.table);
    auto& st = fieldState(i.field);
    st.hidden.resize(store_.caches.at(t.cache).items[static_cast<size_t>(i.field.field)].size(), false);
    if (!visible && std::count(st.hidden.begin(), st.hidden.end(), false) == 1 &&
        !st.hidden[static_cast<size_t>(i.item)])
      refuse("at least one item of a field must stay visible");
    st.hidden[static_cast<size_t>(i.item)] = !visible;
  }

  void pivotSelect(PivotId id, std::string_view name, int mode) override {
    PivotTable& t = table(id);
    Sheet& sh = store_.sheets.at(t.sheet);
    ensure(sh);
    if (mode != kSelectDataOnly && mode != kSelectDataAndLabel)
      refuse("unknown selection mode " + std::to_string(mode));
    PivotPart part{id, -1, -1};
    Area area;
    const PivotCache& c = store_.caches.at(t.cache);
    if (name.empty()) {
      if (t.dataFields.empty()) refuse("the pivot table has no data");
      area = mode == kSelectDataOnly ? t.layout.body : t.layout.range1;
    } else {
      for (size_t d = 0; d < t.dataFields.size() && part.dataField < 0; ++d)
        if (text::iequals(pivot::dataLabel(c, t.dataFields[d]), name)) part.dataField = static_cast<int>(d);
      if (part.dataField < 0) {
        const PivotFieldRef f = pivotField(id, name);
        if (t.fields[static_cast<size_t>(f.field)].axis != kOrientHidden) {
          part.field = f.field;
        } else {
          for (size_t d = 0; d < t.dataFields.size(); ++d)
            if (t.dataFields[d].field == f.field) part.dataField = static_cast<int>(d);
          if (part.dataField < 0) refuse("the field " + std::string(name) + " is not in the pivot table");
        }
      }
      area = part.field >= 0 ? fieldArea(t, part.field) : dataFieldArea(t, part.dataField);
      if (mode == kSelectDataAndLabel) {
        const Area lab = part.field >= 0 ? fieldButton(t, part.field) : t.layout.label;
        area = {std::min(area.top, lab.top), std::min(area.left, lab.left), std::max(area.bottom, lab.bottom),
                std::max(area.right, lab.right)};
      }
    }
    sh.selection = area;
    sh.pivotSelection = part;
  }

  void setSelectionNumberFormat(SheetId s, std::string_view f) override {
    Sheet& sh = sheet(s);
    if (!sh.pivotSelection) {
      setNumberFormat(s, sh.selection, f);
      return;
    }
    const PivotPart p = *sh.pivotSelection;
    PivotTable& t = change(p.table);
    const std::string fmt(f);
    if (p.field >= 0) {
      t.fields[static_cast<size_t>(p.field)].labelFormat = fmt;
    } else if (p.dataField >= 0) {
      t.dataFields[static_cast<size_t>(p.dataField)].numFmt = fmt;
    } else {
      t.dataFormat = fmt;
      for (DataField& d : t.dataFields) d.numFmt = fmt;
    }
  }

  Area tableRange(PivotId id) override { return rendered(id).layout.range1; }
  Area dataLabelRange(PivotId id) override {
    PivotTable& t = rendered(id);
    if (t.dataFields.empty()) refuse("the pivot table has no data");
    return t.layout.label;
  }
  Area dataBodyRange(PivotId id) override {
    PivotTable& t = rendered(id);
    if (t.dataFields.empty()) refuse("the pivot table has no data");
    return t.layout.body;
  }
  Area fieldDataRange(PivotFieldRef f) override {
    PivotTable& t = rendered(f.table);
    fieldState(f);
    if (t.fields[static_cast<size_t>(f.field)].axis != kOrientHidden) return fieldArea(t, f.field);
    for (size_t d = 0; d < t.dataFields.size(); ++d)
      if (t.dataFields[d].field == f.field) return dataFieldArea(t, static_cast<int>(d));
    refuse("the field is not in the pivot table");
  }

 private:
  void live() const {
    if (!alive_) throw RuntimeError(kErrOleClass, "OLE error code 0x800706ba: The RPC server is unavailable.");
  }

  Book& book(BookId id) {
    live();
    auto it = store_.books.find(id);
    if (it == store_.books.end()) refuse("no such workbook");
    return it->second;
  }
  Sheet& sheet(SheetId id) {
    live();
    auto it = store_.sheets.find(id);
    if (it == store_.sheets.end()) refuse("no such sheet");
    return it->second;
  }
  PivotTable& table(PivotId id) {
    live();
    auto it = store_.pivots.find(id);
    if (it == store_.pivots.end()) refuse("no such pivot table");
    return it->second;
  }
  PivotTable& change(PivotId id) {
    PivotTable& t = table(id);
    t.dirty = true;
    return t;
  }
  PivotTable& rendered(PivotId id) {
    PivotTable& t = table(id);
    if (t.dirty) pivot::render(store_, t);
    return t;
  }
  PivotFieldState& fieldState(PivotFieldRef f) {
    PivotTable& t = table(f.table);
    if (f.field < 0 || f.field >= static_cast<int>(t.fields.size())) refuse("no such pivot field");
    return t.fields[static_cast<size_t>(f.field)];
  }
  static DataField* lastDataField(PivotTable& t, int field) {
    for (auto it = t.dataFields.rbegin(); it != t.dataFields.rend(); ++it)
      if (it->field == field) return &*it;
    return nullptr;
  }

  // The cells of an axis field's items (its labels), and its button.
  Area fieldArea(const PivotTable& t, int field) {
    const PivotLayout& L = t.layout;
    const auto pos = [](const std::vector<int>& v, int f) {
      return static_cast<int>(std::find(v.begin(), v.end(), f) - v.begin());
    };
    const auto& st = t.fields[static_cast<size_t>(field)];
    if (st.axis == kOrientRow) {
      int last = L.body.top;
      for (size_t i = 0; i < L.rowLines.size(); ++i)
        if (L.rowLines[i].type != AxisLine::Grand) last = L.body.top + static_cast<int>(i);
      const int col = L.range1.left + pos(t.rowFields, field);
      return {L.body.top, col, last, col};
    }
    if (st.axis == kOrientColumn) {
      int last = L.body.left;
      for (size_t i = 0; i < L.colLines.size(); ++i)
        if (L.colLines[i].type != AxisLine::Grand) last = L.body.left + static_cast<int>(i);
      const int row = L.range1.top + 1 + pos(t.colFields, field);
      return {row, L.body.left, row, last};
    }
    const int row = t.at.row + pos(t.pageFields, field);
    return Area::cell(row, t.at.column + 1);
  }
  Area fieldButton(const PivotTable& t, int field) {
    const PivotLayout& L = t.layout;
    const auto& st = t.fields[static_cast<size_t>(field)];
    const auto pos = [](const std::vector<int>& v, int f) {
      return static_cast<int>(std::find(v.begin(), v.end(), f) - v.begin());
    };
    if (st.axis == kOrientRow) return Area::cell(L.body.top - 1, L.range1.left + pos(t.rowFields, field));
    if (st.axis == kOrientColumn) return Area::cell(L.range1.top, L.body.left + pos(t.colFields, field));
    return Area::cell(t.at.row + pos(t.pageFields, field), t.at.column);
  }
  Area dataFieldArea(const PivotTable& t, int d) {
    const PivotLayout& L = t.layout;
    if (!L.dataOnColumns) return L.body;
    int first = -1, last = -1;
    for (size_t i = 0; i < L.colLines.size(); ++i)
      if (L.colLines[i].dataField == d) {
        if (first < 0) first = static_cast<int>(i);
        last = static_cast<int>(i);
      }
    return {L.body.top, L.body.left + first, L.body.bottom, L.body.left + last};
  }

  SheetId newSheet(Book& b) {
    const SheetId id = store_.nextId++;
    Sheet& s = store_.sheets[id];
    s.id = id;
    s.book = b.id;
    for (;;) {
      const std::string name = "Hoja" + std::to_string(b.nextSheetNumber++);
      bool taken = false;
      for (SheetId o : b.order) taken = taken || text::iequals(store_.sheets.at(o).name, name);
      if (!taken) {
        s.name = name;
        break;
      }
    }
    return id;
  }

  // Pivot tables that changed are laid out again before their sheet is read
  // or written.
  void ensure(Sheet& sh) {
    for (PivotId p : sh.pivots) {
      PivotTable& t = store_.pivots.at(p);
      if (t.dirty) pivot::render(store_, t);
    }
  }

  void writable(Sheet& sh, CellRef at) {
    if (at.row < 1 || at.column < 1 || at.row > 1048576 || at.column > 16384) refuse("no such cell");
    ensure(sh);
    for (PivotId p : sh.pivots) {
      const PivotTable& t = store_.pivots.at(p);
      if (t.layout.valid && contains(t.layout.range2, at.row, at.column) &&
          !(t.rowFields.empty() && t.colFields.empty() && t.pageFields.empty() && t.dataFields.empty()))
        refuse("a pivot table's cells cannot be changed");
    }
  }

  void dateForm(Book& b, Cell& c, const char* form) {
    Style s = b.styles.at(c.style);
    if (s.numFmt != "General") return;
    s.numFmt = form;
    c.style = b.styles.intern(s);
  }

  template <class F>
  void restyle(SheetId s, const Area& a, F change) {
    Sheet& sh = sheet(s);
    if (!validArea(a)) refuse("no such range");
    if (static_cast<long long>(a.bottom - a.top + 1) * (a.right - a.left + 1) > 4'000'000)
      refuse("the range is too large to format cell by cell");
    ensure(sh);
    Book& b = store_.books.at(sh.book);
    uint32_t lastFrom = UINT32_MAX, lastTo = 0;
    for (int r = a.top; r <= a.bottom; ++r)
      for (int col = a.left; col <= a.right; ++col) {
        Cell& c = sh.cell(r, col);
        if (c.style != lastFrom) {
          Style st = b.styles.at(c.style);
          change(st);
          lastFrom = c.style;
          lastTo = b.styles.intern(st);
        }
        c.style = lastTo;
      }
  }

  Options options_;
  Store store_;
  BookId active_ = 0;
  bool alive_ = true;
  bool visible_ = false;
  std::vector<std::string> hiddenBars_;
  std::vector<std::filesystem::path> shown_;
};

}  // namespace

std::shared_ptr<Application> startInProcess(const Options& options) { return std::make_shared<InProcess>(options); }

}  // namespace quelvo::workbook
