#pragma once
// The spreadsheet application's place: what the kernel's export and pivot
// tables ask of the application (workbooks, sheets, cells with values,
// fonts, fills, borders, alignment and number formats, R1C1 formulas,
// inserted and grouped rows, names, AutoFilter, AutoFit, selection and
// frozen panes, print titles, pivot caches and tables), as one interface.
//
//   auto& apps = ctx.slot<workbook::Applications>();
//   std::shared_ptr<Application> app = apps.start();
//   BookId b = app->addWorkbook();
//   SheetId s = app->sheetAt(b, 1);
//   app->setValue(s, {1, 1}, std::string("Código"));
//   app->setVisible(true);   // saved to the workbook folder and opened
//
// A step that the application refuses (a name it does not accept, a field
// or item a pivot table does not have, a write into a pivot table, an
// object that does not exist) throws RuntimeError numbered
// kErrOle, with the application's reason; nothing is changed
// then. Rows and columns count from 1.
//
// The real backend (in_process.h) holds its workbooks in this process and
// saves them as Office Open XML workbooks (.xlsx). ForwardingApplication
// passes every call on, so that a test or a tracing layer overrides only
// the calls it cares about, or the one place every call goes through.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/runtime/run_context.h"
#include "platform/workbook/cell_value.h"

namespace quelvo::workbook {

using BookId = int;
using SheetId = int;
using CacheId = int;
using PivotId = int;

struct CellRef {
  int row = 1;
  int column = 1;
  bool operator==(const CellRef&) const = default;
};

// A block of cells, both corners included.
struct Area {
  int top = 1, left = 1, bottom = 1, right = 1;
  static Area cell(int row, int column) { return {row, column, row, column}; }
  bool operator==(const Area&) const = default;
};

// A field of a pivot table by its position in the table's source; an item
// by its position in the field's items.
struct PivotFieldRef {
  PivotId table = 0;
  int field = 0;
};
struct PivotItemRef {
  PivotFieldRef field;
  int item = 0;
};

// The application's published values that its callers pass.
inline constexpr int kAlignLeft = -4131;
inline constexpr int kAlignRight = -4152;
inline constexpr int kAlignCenter = -4108;
inline constexpr int kAlignGeneral = 1;
inline constexpr int kEdgeTop = 3;     // border index of a cell's top edge
inline constexpr int kEdgeBottom = 4;  // and of its bottom edge
inline constexpr int kLineContinuous = 1;
inline constexpr int kLineNone = -4142;
inline constexpr int kColorIndexNone = -4142;
inline constexpr int kSourceDatabase = 1;  // pivot cache source: a range
inline constexpr int kOrientHidden = 0;
inline constexpr int kOrientRow = 1;
inline constexpr int kOrientColumn = 2;
inline constexpr int kOrientPage = 3;
inline constexpr int kOrientData = 4;
inline constexpr int kFunctionSum = -4157;
inline constexpr int kFunctionAverage = -4106;
inline constexpr int kFunctionCount = -4112;
inline constexpr int kFunctionMax = -4136;
inline constexpr int kFunctionMin = -4139;
inline constexpr int kSortAscending = 1;
inline constexpr int kSortDescending = 2;
inline constexpr int kSelectDataAndLabel = 0;
inline constexpr int kSelectDataOnly = 2;
inline constexpr int kAutoFormatNone = 21;

class Application {
 public:
  Application() = default;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  virtual ~Application() = default;

  // The application's version text ("16.0"); its numeric value chooses
  // between the callers' older and newer ways.
  virtual std::string version() = 0;
  // False once the application has quit.
  virtual bool isRunning() = 0;
  virtual bool visible() = 0;
  // Making the application visible shows each workbook whose windows are
  // shown and that was not shown before: it is saved as a file in the
  // workbook folder, named after the workbook's first-made sheet, and
  // opened with the desktop's spreadsheet program unless that is turned off.
  // The file stays. A workbook that cannot be saved raises, after the
  // others were shown; shownFiles() tells what was saved.
  virtual void setVisible(bool on) = 0;
  // The files that making the application visible has saved, in order.
  virtual std::vector<std::filesystem::path> shownFiles() = 0;
  // Closes every workbook without saving; the application is gone
  // afterwards (every later call raises).
  virtual void quit() = 0;
  // Hides a command bar by name; a bar that is hidden stays hidden.
  virtual void hideCommandBar(std::string_view name) = 0;

  // A new workbook with one empty sheet; it becomes the active workbook.
  virtual BookId addWorkbook() = 0;
  // The active workbook; raises when there is none.
  virtual BookId activeWorkbook() = 0;
  // Hides or shows all windows of a workbook.
  virtual void setWindowsVisible(BookId book, bool visible) = 0;
  // The workbook's "saved" mark: closing a marked workbook asks nothing.
  virtual void setSaved(BookId book, bool saved) = 0;
  // Saves the workbook as an .xlsx file at path, replacing one there (a
  // half-written file never stays at path).
  virtual void saveAs(BookId book, const std::filesystem::path& path) = 0;

  virtual int sheetCount(BookId book) = 0;
  // The sheet at a position (1 is the leftmost); raises outside them.
  virtual SheetId sheetAt(BookId book, int position) = 0;
  virtual SheetId activeSheet(BookId book) = 0;
  // A new empty sheet, placed before the active sheet, which it becomes.
  virtual SheetId addSheet(BookId book) = 0;
  virtual std::string sheetName(SheetId sheet) = 0;
  // Renames a sheet; raises for a name that workbooks do not accept (empty,
  // over 31 characters, one of []:*?/\, an apostrophe at either end, the
  // name of another sheet of the workbook, compared case-blind).
  virtual void renameSheet(SheetId sheet, std::string_view name) = 0;
  // A name of the workbook for a block of a sheet; an existing name of
  // that spelling (case-blind) is replaced. Raises for a name that is no
  // valid defined name.
  virtual void addName(BookId book, std::string_view name, SheetId sheet, const Area& area) = 0;

  // A cell's value; empty outside the cells written. A formula cell gives
  // its computed value.
  virtual CellValue value(SheetId sheet, CellRef cell) = 0;
  // Writes a value; a text is always a text, never read as a formula or a
  // number. A date or a date and time gets a date form unless the cell has
  // a number format of its own. Raises inside a pivot table.
  virtual void setValue(SheetId sheet, CellRef cell, const CellValue& v) = 0;
  // A formula in R1C1 notation ("=SUBTOTAL(9,R[3]C:R[12]C)"); raises when
  // it does not read as one.
  virtual void setFormulaR1C1(SheetId sheet, CellRef cell, std::string_view formula) = 0;

  // Formats of every cell of an area.
  virtual void setFontName(SheetId sheet, const Area& area, std::string_view name) = 0;
  virtual void setFontSize(SheetId sheet, const Area& area, double points) = 0;
  virtual void setBold(SheetId sheet, const Area& area, bool on) = 0;
  virtual void setItalic(SheetId sheet, const Area& area, bool on) = 0;
  // Colours as 0xRRGGBB; colour indexes from the application's 56-colour
  // palette (kColorIndexNone: automatic text, no fill).
  virtual void setFontColor(SheetId sheet, const Area& area, uint32_t rgb) = 0;
  virtual void setFontColorIndex(SheetId sheet, const Area& area, int index) = 0;
  virtual void setFillColor(SheetId sheet, const Area& area, uint32_t rgb) = 0;
  virtual void setFillColorIndex(SheetId sheet, const Area& area, int index) = 0;
  // A border edge (kEdgeTop, kEdgeBottom) of each cell: line style
  // kLineContinuous or kLineNone; weight 1 hairline, 2 thin, 3 medium, 4
  // thick (-4138 medium too); 0 keeps the edge's weight, thin for a new one.
  virtual void setBorder(SheetId sheet, const Area& area, int edge, int lineStyle, int weight) = 0;
  virtual void setHorizontalAlignment(SheetId sheet, const Area& area, int alignment) = 0;
  virtual void setNumberFormat(SheetId sheet, const Area& area, std::string_view format) = 0;

  // Inserts an empty row before row; everything from that row down moves
  // one row down, pivot tables included.
  virtual void insertRow(SheetId sheet, int row) = 0;
  // One outline group of the rows first to last, which can be collapsed.
  virtual void groupRows(SheetId sheet, int first, int last) = 0;
  virtual void hideColumns(SheetId sheet, int first, int last) = 0;
  // Column widths of the area's columns fitted to the texts of the area's
  // cells, estimated from their characters and fonts.
  virtual void autoFitColumns(SheetId sheet, const Area& area) = 0;
  // AutoFilter on an area whose first row holds the headings.
  virtual void autoFilter(SheetId sheet, const Area& area) = 0;
  // Selects an area of the sheet (its top-left cell is the active cell).
  virtual void select(SheetId sheet, const Area& area) = 0;
  virtual Area selection(SheetId sheet) = 0;
  // Freezes the sheet's panes at its active cell: the rows above it and
  // the columns to its left stay in view.
  virtual void freezePanes(SheetId sheet) = 0;
  // The sheet's last used cell: the last row and the last column that hold
  // a value or a format ({1, 1} on an empty sheet).
  virtual CellRef lastUsedCell(SheetId sheet) = 0;
  // Print title rows ("$1:$3") and columns ("$A:$B"); empty clears them.
  virtual void setPrintTitleRows(SheetId sheet, std::string_view rows) = 0;
  virtual void setPrintTitleColumns(SheetId sheet, std::string_view columns) = 0;

  // A pivot cache over a named range of the workbook (sourceType
  // kSourceDatabase), read when it is made; raises for a name the
  // workbook lacks.
  virtual CacheId createPivotCache(BookId book, int sourceType, std::string_view source) = 0;
  // A pivot table from a cache with its top-left cell at a cell of a sheet;
  // an empty name gives one of the application's.
  virtual PivotId createPivotTable(CacheId cache, SheetId sheet, CellRef at, std::string_view name) = 0;
  // The older way: a pivot table with a cache of its own.
  virtual PivotId pivotTableWizard(SheetId dataSheet, int sourceType, std::string_view source, SheetId sheet,
                                   CellRef at, std::string_view name) = 0;
  // A sheet's pivot table by name (case-blind; empty: the last made).
  virtual PivotId pivotTable(SheetId sheet, std::string_view name) = 0;
  virtual void setPrintTitles(PivotId table, bool on) = 0;
  // A pivot format code (kAutoFormatNone: none), kept with the table.
  virtual void applyAutoFormat(PivotId table, int code) = 0;
  // Grand totals for rows (RowGrand, the file's rowGrandTotals) are the
  // table's last column, "Total general" beside the column items; grand
  // totals for columns (ColumnGrand, colGrandTotals) its last row, under the
  // row items; as the spreadsheet application draws them. A last column
  // needs a column field, a last row a row field.
  virtual void setColumnGrand(PivotId table, bool on) = 0;
  virtual void setRowGrand(PivotId table, bool on) = 0;

  // A field of the table's source by name (case-blind) or caption.
  virtual PivotFieldRef pivotField(PivotId table, std::string_view name) = 0;
  // kOrientRow, kOrientColumn and kOrientPage move the field to the end of
  // that axis; kOrientData adds a data field over it (the field keeps its
  // axis); kOrientHidden takes it out of the table.
  virtual void setOrientation(PivotFieldRef field, int orientation) = 0;
  // The field's automatic subtotal.
  virtual void setAutoSubtotal(PivotFieldRef field, bool on) = 0;
  virtual void setPageBreak(PivotFieldRef field, bool on) = 0;
  virtual void setBlankLine(PivotFieldRef field, bool on) = 0;
  // Sorts the field's items by their own names: kSortAscending or
  // kSortDescending.
  virtual void autoSort(PivotFieldRef field, int order, std::string_view byField) = 0;
  // The function of the field's data field (kFunctionSum ... kFunctionMin);
  // raises when the field has none.
  virtual void setFunction(PivotFieldRef field, int function) = 0;
  // The field's shown label (its data field's, when it has one); caption
  // and name are one label here.
  virtual void setFieldCaption(PivotFieldRef field, std::string_view caption) = 0;
  virtual void setFieldName(PivotFieldRef field, std::string_view name) = 0;
  // An item of a field by its name (the text of its value, case-blind) or
  // caption; raises when the field has no such item.
  virtual PivotItemRef pivotItem(PivotFieldRef field, std::string_view name) = 0;
  virtual void setItemCaption(PivotItemRef item, std::string_view caption) = 0;
  virtual void setItemName(PivotItemRef item, std::string_view name) = 0;
  // Hides or shows an item; the last shown item of a field cannot be hidden.
  virtual void setItemVisible(PivotItemRef item, bool visible) = 0;
  // Selects a part of the table: the field or data field named (empty: the
  // whole data area), its data only (kSelectDataOnly) or with its labels
  // (kSelectDataAndLabel). A number format set on that selection stays
  // with the table's part. Raises when the part is not in the table.
  virtual void pivotSelect(PivotId table, std::string_view name, int mode) = 0;
  // The number format of the sheet's selection; a pivot table's part keeps it.
  virtual void setSelectionNumberFormat(SheetId sheet, std::string_view format) = 0;
  // Where the table stands: without its page fields (TableRange1), the
  // cell of the data fields' label, the data body, a field's data.
  virtual Area tableRange(PivotId table) = 0;
  virtual Area dataLabelRange(PivotId table) = 0;
  virtual Area dataBodyRange(PivotId table) = 0;
  virtual Area fieldDataRange(PivotFieldRef field) = 0;
};

// Passes every call to another application. Every call goes through
// around() on its way, so that a layer that treats all calls alike (an
// error hook, a trace) overrides that one function, and a layer that cares
// about a few calls overrides those.
class ForwardingApplication : public Application {
 public:
  explicit ForwardingApplication(std::shared_ptr<Application> target) : target_(std::move(target)) {}

  std::string version() override { return pass(&Application::version); }
  bool isRunning() override { return pass(&Application::isRunning); }
  bool visible() override { return pass(&Application::visible); }
  void setVisible(bool on) override { pass(&Application::setVisible, on); }
  std::vector<std::filesystem::path> shownFiles() override { return pass(&Application::shownFiles); }
  void quit() override { pass(&Application::quit); }
  void hideCommandBar(std::string_view name) override { pass(&Application::hideCommandBar, name); }
  BookId addWorkbook() override { return pass(&Application::addWorkbook); }
  BookId activeWorkbook() override { return pass(&Application::activeWorkbook); }
  void setWindowsVisible(BookId b, bool v) override { pass(&Application::setWindowsVisible, b, v); }
  void setSaved(BookId b, bool s) override { pass(&Application::setSaved, b, s); }
  void saveAs(BookId b, const std::filesystem::path& p) override { pass(&Application::saveAs, b, p); }
  int sheetCount(BookId b) override { return pass(&Application::sheetCount, b); }
  SheetId sheetAt(BookId b, int position) override { return pass(&Application::sheetAt, b, position); }
  SheetId activeSheet(BookId b) override { return pass(&Application::activeSheet, b); }
  SheetId addSheet(BookId b) override { return pass(&Application::addSheet, b); }
  std::string sheetName(SheetId s) override { return pass(&Application::sheetName, s); }
  void renameSheet(SheetId s, std::string_view name) override { pass(&Application::renameSheet, s, name); }
  void addName(BookId b, std::string_view name, SheetId s, const Area& a) override {
    pass(&Application::addName, b, name, s, a);
  }
  CellValue value(SheetId s, CellRef c) override { return pass(&Application::value, s, c); }
  void setValue(SheetId s, CellRef c, const CellValue& v) override { pass(&Application::setValue, s, c, v); }
  void setFormulaR1C1(SheetId s, CellRef c, std::string_view f) override {
    pass(&Application::setFormulaR1C1, s, c, f);
  }
  void setFontName(SheetId s, const Area& a, std::string_view n) override { pass(&Application::setFontName, s, a, n); }
  void setFontSize(SheetId s, const Area& a, double p) override { pass(&Application::setFontSize, s, a, p); }
  void setBold(SheetId s, const Area& a, bool on) override { pass(&Application::setBold, s, a, on); }
  void setItalic(SheetId s, const Area& a, bool on) override { pass(&Application::setItalic, s, a, on); }
  void setFontColor(SheetId s, const Area& a, uint32_t rgb) override { pass(&Application::setFontColor, s, a, rgb); }
  void setFontColorIndex(SheetId s, const Area& a, int i) override { pass(&Application::setFontColorIndex, s, a, i); }
  void setFillColor(SheetId s, const Area& a, uint32_t rgb) override { pass(&Application::setFillColor, s, a, rgb); }
  void setFillColorIndex(SheetId s, const Area& a, int i) override { pass(&Application::setFillColorIndex, s, a, i); }
  void setBorder(SheetId s, const Area& a, int edge, int style, int weight) override {
    pass(&Application::setBorder, s, a, edge, style, weight);
  }
  void setHorizontalAlignment(SheetId s, const Area& a, int al) override {
    pass(&Application::setHorizontalAlignment, s, a, al);
  }
  void setNumberFormat(SheetId s, const Area& a, std::string_view f) override {
    pass(&Application::setNumberFormat, s, a, f);
  }
  void insertRow(SheetId s, int row) override { pass(&Application::insertRow, s, row); }
  void groupRows(SheetId s, int first, int last) override { pass(&Application::groupRows, s, first, last); }
  void hideColumns(SheetId s, int first, int last) override { pass(&Application::hideColumns, s, first, last); }
  void autoFitColumns(SheetId s, const Area& a) override { pass(&Application::autoFitColumns, s, a); }
  void autoFilter(SheetId s, const Area& a) override { pass(&Application::autoFilter, s, a); }
  void select(SheetId s, const Area& a) override { pass(&Application::select, s, a); }
  Area selection(SheetId s) override { return pass(&Application::selection, s); }
  void freezePanes(SheetId s) override { pass(&Application::freezePanes, s); }
  CellRef lastUsedCell(SheetId s) override { return pass(&Application::lastUsedCell, s); }
  void setPrintTitleRows(SheetId s, std::string_view r) override { pass(&Application::setPrintTitleRows, s, r); }
  void setPrintTitleColumns(SheetId s, std::string_view c) override { pass(&Application::setPrintTitleColumns, s, c); }
  CacheId createPivotCache(BookId b, int type, std::string_view src) override {
    return pass(&Application::createPivotCache, b, type, src);
  }
  PivotId createPivotTable(CacheId c, SheetId s, CellRef at, std::string_view name) override {
    return pass(&Application::createPivotTable, c, s, at, name);
  }
  PivotId pivotTableWizard(SheetId data, int type, std::string_view src, SheetId s, CellRef at,
                           std::string_view name) override {
    return pass(&Application::pivotTableWizard, data, type, src, s, at, name);
  }
  PivotId pivotTable(SheetId s, std::string_view name) override { return pass(&Application::pivotTable, s, name); }
  void setPrintTitles(PivotId t, bool on) override { pass(&Application::setPrintTitles, t, on); }
  void applyAutoFormat(PivotId t, int code) override { pass(&Application::applyAutoFormat, t, code); }
  void setColumnGrand(PivotId t, bool on) override { pass(&Application::setColumnGrand, t, on); }
  void setRowGrand(PivotId t, bool on) override { pass(&Application::setRowGrand, t, on); }
  PivotFieldRef pivotField(PivotId t, std::string_view name) override {
    return pass(&Application::pivotField, t, name);
  }
  void setOrientation(PivotFieldRef f, int o) override { pass(&Application::setOrientation, f, o); }
  void setAutoSubtotal(PivotFieldRef f, bool on) override { pass(&Application::setAutoSubtotal, f, on); }
  void setPageBreak(PivotFieldRef f, bool on) override { pass(&Application::setPageBreak, f, on); }
  void setBlankLine(PivotFieldRef f, bool on) override { pass(&Application::setBlankLine, f, on); }
  void autoSort(PivotFieldRef f, int order, std::string_view by) override {
    pass(&Application::autoSort, f, order, by);
  }
  void setFunction(PivotFieldRef f, int fn) override { pass(&Application::setFunction, f, fn); }
  void setFieldCaption(PivotFieldRef f, std::string_view c) override { pass(&Application::setFieldCaption, f, c); }
  void setFieldName(PivotFieldRef f, std::string_view n) override { pass(&Application::setFieldName, f, n); }
  PivotItemRef pivotItem(PivotFieldRef f, std::string_view name) override {
    return pass(&Application::pivotItem, f, name);
  }
  void setItemCaption(PivotItemRef i, std::string_view c) override { pass(&Application::setItemCaption, i, c); }
  void setItemName(PivotItemRef i, std::string_view n) override { pass(&Application::setItemName, i, n); }
  void setItemVisible(PivotItemRef i, bool v) override { pass(&Application::setItemVisible, i, v); }
  void pivotSelect(PivotId t, std::string_view name, int mode) override {
    pass(&Application::pivotSelect, t, name, mode);
  }
  void setSelectionNumberFormat(SheetId s, std::string_view f) override {
    pass(&Application::setSelectionNumberFormat, s, f);
  }
  Area tableRange(PivotId t) override { return pass(&Application::tableRange, t); }
  Area dataLabelRange(PivotId t) override { return pass(&Application::dataLabelRange, t); }
  Area dataBodyRange(PivotId t) override { return pass(&Application::dataBodyRange, t); }
  Area fieldDataRange(PivotFieldRef f) override { return pass(&Application::fieldDataRange, f); }

 protected:
  Application& target() { return *target_; }
  // Runs one call on the target; this default runs it as it is. A call
  // that around() returns from without running it to its end hands back
  // its result type's default: "", 0, false, an empty list, an empty
  // CellValue, Area{} and CellRef{} (both the cell A1), field and item
  // references of 0.
  virtual void around(const std::function<void()>& call) { call(); }

 private:
  template <class R, class... Params, class... Args>
  R pass(R (Application::*op)(Params...), Args&&... args) {
    if constexpr (std::is_void_v<R>) {
      around([&] { (target_.get()->*op)(std::forward<Args>(args)...); });
    } else {
      R result{};
      around([&] { result = (target_.get()->*op)(std::forward<Args>(args)...); });
      return result;
    }
  }

  std::shared_ptr<Application> target_;
};

// Where shown workbooks go, and the version the application gives.
struct Options {
  std::string version = "16.0";
  std::filesystem::path folder;  // the workbook folder
  bool openShown = true;         // open shown workbooks with the desktop's program
};

// Options from the settings: workbook.version (default "16.0"),
// workbook.folder ("documents", the default: the user's documents folder;
// "temp": the temporary folder), workbook.open ("no" leaves shown
// workbooks unopened).
Options optionsFrom(const Config& config);

// The user's documents folder: XDG_DOCUMENTS_DIR, else the one that
// ~/.config/user-dirs.dirs names, else ~/Documents when it exists, else the
// home folder.
std::filesystem::path documentsFolder();

// The applications of a run (in ctx.slot<Applications>()): the running
// instance is the one last started and not quit.
class Applications {
 public:
  explicit Applications(RunContext& ctx);

  // The running instance, or nullptr when none is running.
  std::shared_ptr<Application> running();
  // Starts a new instance, which becomes the running one; raises
  // RuntimeError (kErrOleClass) when none can be started.
  std::shared_ptr<Application> start();

  // What starts an instance; a test replaces it (with one that raises, or
  // one that wraps the real application).
  using Starter = std::function<std::shared_ptr<Application>(const Options&)>;
  void setStarter(Starter s) { starter_ = std::move(s); }

 private:
  RunContext& ctx_;
  Starter starter_;
  std::vector<std::shared_ptr<Application>> started_;
};

}  // namespace quelvo::workbook
