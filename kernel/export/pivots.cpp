/*
 * Collects pivot table definitions in a run-wide array and later builds the tables from them.
 * xBeginTable opens a definition, and the field routines add entries to the latest one through
 * xNewField, which codes their work as an orientation and a kind. createPivotTables reads the
 * array back, gives each definition a sheet, applies its entries in order, writes header lines
 * above the table and last fits and freezes the sheet. It switches the hook in ToExcelState where
 * it must know that a lookup was refused.
 */
#include "kernel/export/pivots.h"

#include <vector>

#include "kernel/cursor/micursor.h"
#include "kernel/export/toexcel.h"
#include "platform/base/text.h"
#include "platform/ui/screen.h"
#include "platform/workbook/sheet_name.h"

namespace quelvo {

namespace {

using workbook::Area;

bool given(const Value& v) { return !v.isEmpty(); }

std::string textOf(const Value& v, RunContext& ctx) {
  if (v.isText()) return v.text();
  if (v.isEmpty()) return "";
  return plainText(v, ctx.settings);
}

int numberOr(const Value& v, int fallback) { return v.isNumber() ? static_cast<int>(v.number()) : fallback; }

}  // namespace

// The array exists only once xBeginTable has run. The result points into the slot, so it must not
// be kept past the release of the layout, which drops the slot.
const PivotDefinitions* pivotDefinitions(RunContext& ctx) {
  const auto& d = ctx.slot<PivotDefinitions>();
  return d._qoxtablas ? &d : nullptr;
}

int pivotDefinitionCount(RunContext& ctx) {
  const PivotDefinitions* d = pivotDefinitions(ctx);
  return d && d->_qoxtopet.isNumber() && d->_qoxtopet.number() > 0 ? static_cast<int>(d->_qoxtopet.number()) : 0;
}

// A definition is a row of eight cells: name, format, list of entries, number of entries, grand
// totals, freeze, rows to fit above the data, header column. createPivotTables reads them by
// position, so both must change together.
void xBeginTable(RunContext& ctx, const Value& name, const Value& autoFormat, const Value& grandTotals,
                 const Value& freeze, const Value& autofitRows, const Value& headerColumn) {
  auto& d = ctx.slot<PivotDefinitions>();
  // Done once for a layout: its release drops the slot, and the next xBeginTable starts again from
  // zero.
  if (!d._qoxtablas) {
    d._qoxtablas = std::make_shared<qoxarray>(2, 8);
    d._qoxtopet = Value(0);
    // They go with the layout.
    onLayoutRelease(ctx, "pivot definitions", [](RunContext& c) { c.dropSlot<PivotDefinitions>(); });
  }
  const int n = static_cast<int>(d._qoxtopet.number()) + 1;
  d._qoxtopet = Value(n);
  const Value format = !autoFormat.isNumber() && autoFormat.isEmpty() ? Value(workbook::kAutoFormatNone) : autoFormat;
  // Freeze is stored as given, without a default, because createPivotTables chooses one from the
  // number of row fields when it is empty.
  d._qoxtablas->assign(n, {name, format, Value(std::static_pointer_cast<Object>(std::make_shared<qoxarray>(6, 7))),
                           Value(0), given(grandTotals) ? grandTotals : Value(0), freeze,
                           given(autofitRows) ? autofitRows : Value(2), given(headerColumn) ? headerColumn : Value(1)});
}

// Adds an entry of seven cells to the latest definition. Orientations 1 to 4 come from xRowField,
// xColField, xPageField and xDataField in that order; with 0 the entry changes something in the
// table, and orderOrKind says what.
void xNewField(RunContext& ctx, const Value& field, const Value& orientation, const Value& argument,
               const Value& subtotal, const Value& flag, const Value& orderOrKind, const Value& item) {
  auto& d = ctx.slot<PivotDefinitions>();
  if (!d._qoxtablas || pivotDefinitionCount(ctx) == 0)
    throw RuntimeError(kErrVariableMissing,
                       "No pivot table is being defined: call xBeginTable before its field "
                       "routines (field " +
                           textOf(field, ctx) + ").");
  const int n = pivotDefinitionCount(ctx);
  auto list = std::dynamic_pointer_cast<qoxarray>(d._qoxtablas->get(n, 3).object());
  const int k = static_cast<int>(d._qoxtablas->get(n, 4).number()) + 1;
  list->assign(k, {field, orientation, argument, Value(given(subtotal)), Value(given(flag)),
                   given(orderOrKind) ? orderOrKind : Value(1), item});
  // Raised only after the entry is stored, so a failed assign leaves no counted entry without its
  // cells.
  d._qoxtablas->set(n, 4, Value(k));
}

void xRowField(RunContext& ctx, const Value& field, const Value& subtotal, const Value& pageBreak) {
  xNewField(ctx, field, Value(1), Value(0), subtotal, pageBreak, Value(1));
}
// The sort order travels in the cell that holds the kind for orientation 0; a 2 makes
// createPivotTables sort the field descending.
void xColField(RunContext& ctx, const Value& field, const Value& subtotal, const Value& sortOrder) {
  xNewField(ctx, field, Value(2), Value(0), subtotal, Value(false), given(sortOrder) ? sortOrder : Value(1));
}
void xPageField(RunContext& ctx, const Value& field) {
  xNewField(ctx, field, Value(3), Value(), Value(), Value(), Value(1));
}
// Codes 1 to 4 ask for average, count, maximum and minimum; 0 or no number asks for the sum.
// Another number is stored unchanged and reaches the application as its function constant.
void xDataField(RunContext& ctx, const Value& field, const Value& function) {
  Value fn = function;
  if (!function.isNumber() || function.number() == 0)
    fn = Value(workbook::kFunctionSum);
  else if (function.number() == 1)
    fn = Value(workbook::kFunctionAverage);
  else if (function.number() == 2)
    fn = Value(workbook::kFunctionCount);
  else if (function.number() == 3)
    fn = Value(workbook::kFunctionMax);
  else if (function.number() == 4)
    fn = Value(workbook::kFunctionMin);
  xNewField(ctx, field, Value(4), fn, Value(), Value(), Value(1));
}
// The mode is kept in the item cell, where createPivotTables reads it as the selection mode for
// kind 1.
void xNumberFormat(RunContext& ctx, const Value& field, const Value& format, const Value& mode) {
  xNewField(ctx, field, Value(0), format, Value(), Value(), Value(1), given(mode) ? mode : Value(0));
}
void xFieldText(RunContext& ctx, const Value& field, const Value& caption) {
  xNewField(ctx, field, Value(0), caption, Value(), Value(), Value(2));
}
void xItemText(RunContext& ctx, const Value& field, const Value& item, const Value& caption) {
  xNewField(ctx, field, Value(0), caption, Value(), Value(), Value(20), item);
}
void xItemHidden(RunContext& ctx, const Value& field, const Value& item) {
  xNewField(ctx, field, Value(0), Value(""), Value(), Value(), Value(21), item);
}
void xFieldHidden(RunContext& ctx, const Value& field) {
  xNewField(ctx, field, Value(0), Value(""), Value(), Value(), Value(22), Value(""));
}
void xFieldBlankLine(RunContext& ctx, const Value& field, const Value& flag) {
  xNewField(ctx, field, Value(0), Value(""), Value(), flag, Value(23), Value(""));
}
void xFieldAlign(RunContext& ctx, const Value& field, const Value& code) {
  xNewField(ctx, field, Value(0), Value(text::upper(textOf(code, ctx))), Value(), Value(), Value(3));
}

// Both ways of building a table find their source by the name rango_tabla, so it must be defined
// by then. The first calls run under whatever hook the caller has put in force.
void createPivotTables(RunContext& ctx, HookedApplication& app, workbook::BookId book, workbook::SheetId dataSheet) {
  const PivotDefinitions* defs = pivotDefinitions(ctx);
  const int total = pivotDefinitionCount(ctx);
  if (!defs || total == 0) return;
  auto& st = ctx.slot<ToExcelState>();
  const ExportLayout* layout = exportLayout(ctx);

  const double v = versionNumber(app.version());
  const workbook::CacheId cache = v >= 9 ? app.createPivotCache(book, workbook::kSourceDatabase, "rango_tabla") : 0;

  for (int i = total; i >= 1; --i) {
    ctx.screen().messageLine("Creando tabla dinámica " + std::to_string(total - i + 1) + "/" + std::to_string(total));
    // The definitions are run-wide and anyone's to change: a cell that is
    // not there is skipped as a refused step is.
    Value def[9];
    for (int c = 1; c <= 8; ++c) app.step([&] { def[c] = defs->_qoxtablas->get(i, c); });
    const std::string name = textOf(def[1], ctx);
    int rowFields = 0;
    bool columnMark = false, hiddenMark = false;

    const workbook::SheetId sheet = app.addSheet(book);
    const std::string sheetName = workbook::cleanSheetName(text::trim(name));
    if (!sheetName.empty()) app.renameSheet(sheet, sheetName);

    workbook::PivotId pt = 0;
    if (v >= 9) {
      pt = app.createPivotTable(cache, sheet, {1, 1}, name);
      app.setPrintTitles(pt, true);
      app.applyAutoFormat(pt, numberOr(def[2], workbook::kAutoFormatNone));
    } else {
      // The lookup after it runs in a step so that a refusal leaves pt alone; called bare, it
      // would hand back a default id and lose the table the wizard made.
      pt = app.pivotTableWizard(dataSheet, workbook::kSourceDatabase, "rango_tabla", sheet, {1, 1}, name);
      // A table not found by its name stays the wizard's.
      app.step([&] { pt = app.pivotTable(sheet, name); });
    }

    // 1 shows the column totals, 2 the row totals, 3 both, and 0 turns both off. A value that is
    // no number reads as -1 and leaves the application's own setting.
    switch (numberOr(def[5], -1)) {
      case 0:
        app.setColumnGrand(pt, false), app.setRowGrand(pt, false);
        break;
      case 1:
        app.setColumnGrand(pt, true), app.setRowGrand(pt, false);
        break;
      case 2:
        app.setColumnGrand(pt, false), app.setRowGrand(pt, true);
        break;
      case 3:
        app.setColumnGrand(pt, true), app.setRowGrand(pt, true);
        break;
      default:
        break;
    }

    std::shared_ptr<qoxarray> list;
    if (def[3].isObject()) list = std::dynamic_pointer_cast<qoxarray>(def[3].object());
    const int entries = numberOr(def[4], 0);
    struct Entry {
      std::string field;
      int orientation = 0;
      Value argument;
      bool subtotal = false, flag = false;
      int kind = 1;
      Value item;
    };
    std::vector<Entry> all;
    for (int k = 1; list && k <= entries; ++k) {
      Entry e;
      // The whole entry is one step: when a cell cannot be read, those before it are kept, the
      // rest hold their defaults, and the entry is still added.
      app.step([&] {
        e.field = textOf(list->get(k, 1), ctx);
        e.orientation = numberOr(list->get(k, 2), 0);
        e.argument = list->get(k, 3);
        e.subtotal = list->get(k, 4).isLogical() && list->get(k, 4).logical();
        e.flag = list->get(k, 5).isLogical() && list->get(k, 5).logical();
        e.kind = numberOr(list->get(k, 6), 1);
        e.item = list->get(k, 7);
      });
      all.push_back(e);
    }

    for (const Entry& e : all) {
      if (e.orientation != 0) {
        // An entry whose field the table lacks is passed over whole.
        workbook::PivotFieldRef f;
        if (!app.step([&] { f = app.pivotField(pt, e.field); })) continue;
        app.setOrientation(f, e.orientation);
        switch (e.orientation) {
          case workbook::kOrientRow:
            if (!e.subtotal) app.setAutoSubtotal(f, false);
            if (v >= 9) app.setPageBreak(f, e.flag);
            ++rowFields;
            break;
          case workbook::kOrientColumn:
            if (!e.subtotal) app.setAutoSubtotal(f, false);
            if (e.kind == 2) app.autoSort(f, workbook::kSortDescending, e.field);
            columnMark = true;
            break;
          case workbook::kOrientData:
            if (v >= 9) app.setFunction(f, numberOr(e.argument, workbook::kFunctionSum));
            break;
          default:
            break;
        }
      } else if (e.kind == 2) {
        const workbook::PivotFieldRef f = app.pivotField(pt, e.field);
        if (v >= 9)
          app.setFieldCaption(f, textOf(e.argument, ctx));
        else
          app.setFieldName(f, textOf(e.argument, ctx));
      } else if (e.kind == 20 || e.kind == 21) {
        const workbook::PivotFieldRef f = app.pivotField(pt, e.field);
        // The flag may still be up from an earlier entry, so it is cleared before the lookup. Once
        // the item is found AnyError comes back, so that a refused change is not taken for a
        // missing item.
        st.handler = ExcelHook::NotFound;
        st.notFound = false;
        const workbook::PivotItemRef item = app.pivotItem(f, textOf(e.item, ctx));
        if (!st.notFound) {
          st.handler = ExcelHook::AnyError;
          if (e.kind == 20) {
            if (v >= 9)
              app.setItemCaption(item, textOf(e.argument, ctx));
            else
              app.setItemName(item, textOf(e.argument, ctx));
          } else {
            app.setItemVisible(item, false);
          }
        }
      } else if (e.kind == 22) {
        // Only marked here: the columns are hidden after the header rows are in and the widths are
        // fitted.
        hiddenMark = true;
      } else if (e.kind == 23) {
        if (v >= 9) app.setBlankLine(app.pivotField(pt, e.field), e.flag);
      } else {
        st.handler = ExcelHook::NotFound;
        st.notFound = false;
        // A prefix test in lower case: data2 selects the table's data area too, not a field of
        // that name.
        if (e.field.rfind("data", 0) == 0)
          app.pivotSelect(pt, "", workbook::kSelectDataOnly);
        else
          app.pivotSelect(pt, e.field, e.kind == 1 ? numberOr(e.item, 0) : 0);
        if (!st.notFound) {
          st.handler = ExcelHook::AnyError;
          if (e.kind == 1) app.setSelectionNumberFormat(sheet, textOf(e.argument, ctx));
        }
      }
      st.handler = ExcelHook::AnyError;
    }

    // Header lines above the table: each inserted row moves it down.
    const int col = numberOr(def[8], 1);
    // Up to the lines of _mitxt, h is the last inserted row. A heading, a title and a name take
    // rows 1, 3 and 4, rows 2 and 5 stay empty, and the table starts at row 6.
    int h = 0;
    auto put = [&](int row, int column, const std::string& t, const char* fontName, double size, bool bold,
                   bool italic) {
      app.setValue(sheet, {row, column}, t);
      if (v >= 9) {
        const Area a = Area::cell(row, column);
        app.setFontName(sheet, a, fontName);
        app.setFontSize(sheet, a, size);
        app.setBold(sheet, a, bold);
        app.setItalic(sheet, a, italic);
      }
    };
    // A text of blanks is no line, as in the data sheet.
    auto given = [](const std::string& t) { return blankText(t) ? std::string() : t; };
    const std::string cab = layout ? given(layout->_micab) : "", tit = layout ? given(layout->_mitit) : "";
    const std::string txt = layout ? given(layout->_mitxt) : "", txtcell = layout ? given(layout->_mitxtcell) : "";
    if (!cab.empty()) {
      app.insertRow(sheet, ++h);
      put(h, col, cab, "Arial", 10, false, false);
      app.insertRow(sheet, ++h);
    }
    if (!tit.empty()) {
      app.insertRow(sheet, ++h);
      put(h, col, tit, "Arial", 11, true, false);
      app.insertRow(sheet, ++h);
    }
    if (!blankText(name)) {
      // Under a title the name takes the empty row the title left; with no title it needs a row of
      // its own.
      if (tit.empty()) app.insertRow(sheet, ++h);
      put(h, col, name, "Arial", 10, true, true);
      app.insertRow(sheet, ++h);
    }
    if (!txt.empty()) {
      app.insertRow(sheet, ++h);
      for (const std::string& line : commentLines(txt)) {
        put(h, col, line, "Arial", 9, false, false);
        app.insertRow(sheet, ++h);
      }
    }
    if (!txtcell.empty()) {
      // Each further line one row lower, rows inserted as it takes to keep
      // them above the table and in the group.
      const std::vector<std::string> cl = commentLines(txtcell);
      for (size_t j = 0; j < cl.size(); ++j) {
        const int row = layout->_mirow + static_cast<int>(j);
        if (row > h) {
          for (int rr = h + 1; rr <= row; ++rr) app.insertRow(sheet, rr);
          h = row + 1;
        }
        put(row, layout->_micol, cl[j], "Arial", 9, true, false);
      }
    }
    // When the header lines end with h at 5, rows 1 to 4 are grouped and the empty row 5 stays
    // outside, above the table.
    if (h > 0) app.groupRows(sheet, 1, h - 1);

    std::string freeze = textOf(def[6], ctx);
    // When not given, panes are frozen for up to three row fields; rowFields leaves out entries
    // whose field the table lacks.
    if (def[6].isEmpty()) freeze = rowFields <= 3 ? "S" : "N";

    // Where the table ended up; a place not found stays 0, and a step
    // whose place was not found is skipped whole.
    int f1 = 0, fd = 0, ci = 0, ff = 0, cf = 0;
    app.step([&] { f1 = app.dataLabelRange(pt).top; });
    app.step([&] {
      // Selecting and reading share a step: were the selection refused on its own, the next call
      // would read the place of an older one.
      app.pivotSelect(pt, "", workbook::kSelectDataOnly);
      const Area s = app.selection(sheet);
      fd = s.top, ci = s.left;
    });
    app.step([&] {
      const workbook::CellRef last = app.lastUsedCell(sheet);
      ff = last.row + 1, cf = last.column;
    });
    // Needs a row between the labels' first row and the data: with f1 at 6 and fd at 8 row 6 is
    // aligned, with fd at 7 nothing is.
    if (v >= 9 && fd > f1 + 1) app.setHorizontalAlignment(sheet, {fd - 2, ci, fd - 2, cf}, workbook::kAlignLeft);
    const int fitRows = numberOr(def[7], 2);
    // Fitting starts below the label row, so long header lines do not widen the columns. With f1
    // at 6, fd at 9 and fitRows 2 it starts at row 7; with fd at 8 it would reach row 6, and the
    // table's own range is fitted instead.
    if (fd > f1 + fitRows)
      app.autoFitColumns(sheet, {fd - fitRows, 1, ff, cf});
    else
      app.step([&] { app.autoFitColumns(sheet, app.tableRange(pt)); });
    if (columnMark) {
      app.setFillColorIndex(sheet, {f1, 1, f1, cf}, workbook::kColorIndexNone);
      app.setFontColorIndex(sheet, {f1, 1, f1, cf}, 2);
    }
    if (hiddenMark) {
      for (const Entry& e : all) {
        if (e.orientation != 0 || e.kind != 22) continue;
        app.step([&] {
          const Area a = app.fieldDataRange(app.pivotField(pt, e.field));
          app.hideColumns(sheet, a.left, a.right);
        });
      }
    }
    if (freeze.rfind("S", 0) == 0) {
      app.step([&] {
        // Panes freeze at the selected cell, so choosing the first cell of the data body keeps the
        // labels above it and to its left in view.
        const Area body = app.dataBodyRange(pt);
        app.select(sheet, Area::cell(body.top, body.left));
      });
      app.freezePanes(sheet);
    } else {
      // Takes the selection off the data, where pivotSelect left it.
      app.select(sheet, Area::cell(1, 1));
    }
    app.setPrintTitleRows(sheet, "");
    app.setPrintTitleColumns(sheet, "");
  }
}

}  // namespace quelvo
