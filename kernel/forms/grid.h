#pragma once
// The framework's grid: the records of a table of the local table engine in
// rows, and a collection of columns, each with its header's caption and the
// data source of its bound control (an expression over the table, most
// often one of its fields). Moving to a row makes that record the table's
// current record. The column header carries the application's two hooks:
// a click sorts the grid by the header's field ("A" and "D" in turn), a
// right click runs the grid shortcut menu `gridmenu` at the mouse. The menu
// is a module of a layer above the kernel: the header finds it by name in
// the run's menu modules (platform/ui/menu_modules.h), where that layer
// registers it when the program's libraries are opened.
//
// Cells show a field's value in the run's forms (numbers with the field's
// decimals, dates in the run's date form, texts without trailing blanks).
// An editable grid (ReadOnly false) lets the user change the cells of the
// columns whose source is a field: the text is read as the field's type and
// stored in the table; a text that is no value of that type is refused with
// a message, and the cell keeps its value.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/forms/formcontrol.h"

namespace quelvo {

class Grid : public FormControl, private ui::GridSource {
 public:
  // The name under which the header looks for its shortcut menu's module.
  static constexpr std::string_view kMenuModule = "DATA003\\GRIDMENU";

  struct Column {
    std::string header;         // the header's caption
    std::string controlSource;  // expression over the table
    int width = 80;
  };

  Grid(ControlContainer& parent, std::string name, ui::Rect at);
  ui::Widget* widget() const override { return grid_; }
  ui::Grid& view() { return *grid_; }

  // The alias of the table the grid shows ("" none); reads it at once.
  void setRecordSource(std::string_view alias);
  const std::string& recordSource() const { return recordSource_; }
  // The column collection, in order.
  Column& addColumn(std::string header, std::string controlSource, int width = 80);
  const std::vector<Column>& columns() const { return columns_; }

  bool ReadOnly = true;
  bool AllowClickSort = true;  // a click on a header sorts the grid
  std::string clickSortOrder;  // "A" or "D" once sorted by a click
  bool restoreAfterLoad = true;

  // Reads the table's records again, in the grid's order.
  void Refresh() override;
  // The grid's own order: by an expression over the table, ascending or
  // descending; an empty expression gives the table's own order.
  void sortBy(std::string_view expression, bool descending);
  // The field a column's header names: its data source when that is one of
  // the table's fields (alone or after the alias and a point); "" otherwise.
  std::string headerField(int column) const;

  // The header's hooks. A click: when the header names a field and the grid
  // allows click sorting, the order becomes "D" after "A" and "A" after
  // anything else, the grid is sorted by that field in that order, and the
  // restore-after-load flag is cleared. A right click runs the module
  // kMenuModule (`gridmenu`); when none is registered under that name,
  // nothing is shown and the runtime's "File ... does not exist." error (1)
  // is raised, as running a missing menu does.
  virtual void HeaderClick(int column);
  virtual void HeaderRightClick(int column);

  // The record number shown in a row, 0 for none; the row of the table's
  // current record, 0 when it is not shown.
  int64_t recordOf(int row) const;
  int currentRow() const;
  // What the grid's widget shows, as the face reads it.
  ui::GridSource& source() { return *this; }

 private:
  int area() const;
  int rowCount() override;
  int columnCount() override;
  std::string header(int column) override;
  std::string text(int row, int column) override;
  bool numeric(int column) override;
  bool editable(int row, int column) override;
  bool setText(int row, int column, const std::string& text) override;

  ui::Grid* grid_;
  std::string recordSource_;
  std::vector<Column> columns_;
  std::vector<int64_t> records_;
  std::string sortExpression_;
  bool sortDescending_ = false;
};

}  // namespace quelvo
