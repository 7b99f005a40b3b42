#pragma once
// The in-process workbook behind the application: books, sheets, cells with
// their styles, names, pivot caches and pivot tables, as the .xlsx writer
// saves them. Internal to platform/workbook (the callers see the
// Application interface only).

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/workbook/spreadsheet.h"

namespace quelvo::workbook::model {

inline constexpr uint32_t kAuto = 0xFF000000u;  // automatic colour, no fill

// Border weights as the file writes them.
enum class Line : uint8_t { None, Hair, Thin, Medium, Thick };
// Horizontal alignment.
enum class Align : uint8_t { General, Left, Center, Right };

struct Style {
  std::string fontName = "Calibri";
  double fontSize = 11;
  bool bold = false;
  bool italic = false;
  uint32_t fontColor = kAuto;
  uint32_t fill = kAuto;
  Line top = Line::None;
  Line bottom = Line::None;
  Align align = Align::General;
  std::string numFmt = "General";
  bool operator==(const Style&) const = default;
};

struct StyleHash {
  size_t operator()(const Style& s) const;
};

// Styles by number; 0 is the default style. The same style is always the
// same number.
class StyleTable {
 public:
  StyleTable() { intern(Style()); }
  uint32_t intern(const Style& s);
  const Style& at(uint32_t id) const { return styles_[id]; }
  size_t size() const { return styles_.size(); }

 private:
  std::vector<Style> styles_;
  std::unordered_map<Style, uint32_t, StyleHash> ids_;
};

// Texts by number, each once (the shared strings of the file).
class StringPool {
 public:
  StringPool() = default;
  StringPool(const StringPool& o);
  StringPool& operator=(const StringPool& o);
  StringPool(StringPool&&) = default;
  StringPool& operator=(StringPool&&) = default;

  uint32_t intern(std::string_view s);
  const std::string& at(uint32_t id) const { return strings_[id]; }
  size_t size() const { return strings_.size(); }

 private:
  // Each text kept once: the index looks at the texts themselves, which a
  // deque never moves.
  std::deque<std::string> strings_;
  std::unordered_map<std::string_view, uint32_t> ids_;
};

struct Cell {
  enum Kind : uint8_t { Empty, Number, Text, Logical, Date, DateTime };
  Kind kind = Empty;
  int32_t formula = -1;  // index into Sheet::formulas
  uint32_t style = 0;
  uint32_t text = 0;  // StringPool index
  double number = 0;  // the number; 0/1; the date's day number; a date-time's seconds since day 0
  bool used() const { return kind != Empty || style != 0 || formula >= 0; }
};

struct Row {
  std::vector<Cell> cells;
  uint8_t outline = 0;
};

struct Column {
  double width = -1;  // characters; below 0: the default width
  bool hidden = false;
};

// A part of a pivot table that a selection stands for.
struct PivotPart {
  PivotId table = 0;
  int field = -1;      // a source field, or -1
  int dataField = -1;  // a data field, or -1; both -1: the whole data area
};

struct Sheet {
  SheetId id = 0;
  BookId book = 0;
  std::string name;
  std::vector<Row> rows;  // rows[r - 1]
  std::vector<std::string> formulas;
  std::map<int, Column> columns;
  Area selection = Area::cell(1, 1);
  std::optional<PivotPart> pivotSelection;
  std::optional<CellRef> frozenAt;  // first cell of the scrolling pane
  std::optional<Area> autoFilter;
  std::string printTitleRows, printTitleColumns;
  std::vector<PivotId> pivots;

  Cell& cell(int row, int column);
  const Cell* find(int row, int column) const;
  int lastRow() const { return static_cast<int>(rows.size()); }
};

struct Name {
  std::string name;
  SheetId sheet = 0;
  Area area;
};

struct Book {
  BookId id = 0;
  std::vector<SheetId> order;  // left to right
  SheetId active = 0;
  SheetId firstMade = 0;
  std::vector<Name> names;
  std::vector<CacheId> caches;
  bool windowsVisible = true;
  bool saved = false;
  bool shown = false;
  int nextSheetNumber = 1;
  int nextPivotNumber = 1;
  StyleTable styles;
  StringPool strings;
};

// A pivot cache: the source's field names, each field's items (distinct
// values in the order they first appear) and each record's item per field.
struct PivotCache {
  CacheId id = 0;
  BookId book = 0;
  std::string sourceName;
  std::vector<std::string> fieldNames;
  std::vector<std::vector<CellValue>> items;
  std::vector<std::vector<uint32_t>> records;  // records[field][record]
  size_t recordCount = 0;
};

struct PivotFieldState {
  int axis = kOrientHidden;  // kOrientRow, kOrientColumn, kOrientPage or hidden
  bool subtotal = true;
  bool pageBreak = false;
  bool blankLine = false;
  int sort = kSortAscending;
  std::string caption;                   // empty: the source name
  std::vector<bool> hidden;              // by cache item
  std::vector<std::string> itemCaption;  // by cache item; empty: the item's name
  std::string labelFormat;               // number format of its labels
};

struct DataField {
  int field = 0;
  int function = kFunctionSum;
  std::string caption;  // empty: made from the function and the field
  std::string numFmt;
};

// One line of a pivot table's row or column axis.
struct AxisLine {
  enum Type : uint8_t { Data, Subtotal, Grand, Blank };
  Type type = Data;
  std::vector<int> members;  // cache item per axis field, as far as the line goes; data field for the data pseudo field
  int dataField = 0;         // the line's data field when data fields stand on this axis
};

struct PivotLayout {
  bool valid = false;
  Area range1, range2, body, label;
  int firstHeaderRow = 0, firstDataRow = 0, firstDataCol = 0;
  bool dataOnColumns = false;  // two or more data fields, as the last column field
  std::vector<AxisLine> rowLines, colLines;
  std::vector<std::vector<int>> order;  // per field: cache items in shown order
};

struct PivotTable {
  PivotId id = 0;
  std::string name;
  CacheId cache = 0;
  SheetId sheet = 0;
  CellRef at;  // top-left cell, page fields included
  bool colGrand = true, rowGrand = true;
  bool printTitles = false;
  int autoFormat = kAutoFormatNone;
  std::vector<PivotFieldState> fields;
  std::vector<int> rowFields, colFields, pageFields;
  std::vector<DataField> dataFields;
  std::string dataFormat;  // number format of the whole data area
  bool dirty = true;
  PivotLayout layout;
};

// Everything one application holds.
struct Store {
  std::map<BookId, Book> books;
  std::map<SheetId, Sheet> sheets;
  std::map<CacheId, PivotCache> caches;
  std::map<PivotId, PivotTable> pivots;
  int nextId = 1;
};

// The text a cell shows for a value in the general format, as the pivot
// tables name their items ("12.5", "01/07/2025", "VERDADERO").
std::string itemName(const CellValue& v);
// Orders items as the application sorts them: numbers and dates, then
// texts (case-blind), then logicals, then empty.
bool itemLess(const CellValue& a, const CellValue& b);

// A cell's value as the callers see it.
CellValue valueOf(const Book& b, const Cell& c);
// Stores a value in a cell, its kind and its number or text, as valueOf
// gives it back; the cell's formula and style stay as they are.
void storeValue(Book& b, Cell& c, const CellValue& v);

}  // namespace quelvo::workbook::model
