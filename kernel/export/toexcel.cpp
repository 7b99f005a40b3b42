/*
 * Fills a new workbook from the work cursor by driving the spreadsheet application one step at a
 * time. toExcel first checks that the records fit a sheet, then attaches to or starts the
 * application under the error hooks and hands over to toExcelOld through the shared ToExcelState.
 * toExcelOld walks down the sheet with a single row counter: layout texts, header row, records,
 * totals and footer. The positions it notes on the way drive the formulas, frozen panes, named
 * range and pivot tables that follow. rowsAroundRecords repeats the same row arithmetic in
 * advance, so a change to the fill's spacing must be made in both places.
 */
#include "kernel/export/toexcel.h"

#include <algorithm>
#include <vector>

#include "kernel/cursor/micursor.h"
#include "kernel/export/cellvalue.h"
#include "kernel/export/hookedapp.h"
#include "kernel/export/pivots.h"
#include "platform/base/text.h"
#include "platform/ui/screen.h"
#include "platform/workbook/sheet_limits.h"
#include "platform/workbook/sheet_name.h"

namespace quelvo {

namespace {

using workbook::Area;
using workbook::BookId;
using workbook::SheetId;

ToExcelState& state(RunContext& ctx) { return ctx.slot<ToExcelState>(); }

// The layout's texts count only when they are not empty; a text of blanks
// is empty, as a blank value is everywhere else.
struct Layout {
  std::string cab, tit, txt, txtcell, pie;
  // The cell where the first line of txtcell goes; further lines go below it in the same column.
  int row = 0, col = 0;
  bool magic = false;
  std::string tot;  // "C", "P", another text, or empty
  // Points into the run's ExportLayout rather than copying it, and is null when there is no
  // layout, which presentation() allows for.
  const ValueTable* x = nullptr;
};

// Without an ExportLayout the defaults stand: no texts and no totals row. The totals mode is
// trimmed and upper-cased, so " p " counts as "P"; a value that is not text leaves it empty.
Layout layoutOf(RunContext& ctx) {
  Layout l;
  if (const ExportLayout* e = exportLayout(ctx)) {
    auto given = [](const std::string& t) { return blankText(t) ? std::string() : t; };
    l.cab = given(e->_micab), l.tit = given(e->_mitit), l.txt = given(e->_mitxt);
    l.txtcell = given(e->_mitxtcell), l.pie = given(e->_mipie);
    l.row = e->_mirow, l.col = e->_micol;
    l.magic = e->_magic;
    if (e->_mitot.isText()) l.tot = text::upper(text::trim(e->_mitot.text()));
    l.x = &e->_miarrayx;
  }
  return l;
}

// The rows the fill puts around the records: those above the first (the
// header row included) and those below the last, counted as toExcelOld
// lays them out.
long rowsAroundRecords(const Layout& l) {
  // Example: a header (2), a title (2), a comment of two lines (1 + 2) and totals mode "C" (2)
  // give r = 9, so the column headings stand in row 10 and above is 10.
  long r = 0;
  if (!l.cab.empty()) r += 2;
  if (!l.tit.empty()) r += 2;
  if (!l.txt.empty()) r += 1 + static_cast<long>(commentLines(l.txt).size());
  // The placed text may overlap rows already counted, so it only extends the count when its last
  // line lies lower: three lines from row 5 end in row 7.
  if (!l.txtcell.empty()) r = std::max(r, l.row + static_cast<long>(commentLines(l.txtcell).size()) - 1);
  if (l.tot == "C") r += 2;
  const long above = r + 1;
  const bool totalsBelow = l.tot == "P";
  // With totals below, the fill leaves a blank row between totals and footer, hence 3; a footer
  // alone takes 1. Totals without a footer take 1, or none in magic mode, where no totals are
  // written.
  const long below = !l.pie.empty() ? (totalsBelow ? 3 : 1) : (totalsBelow && !l.magic ? 1 : 0);
  return above + below;
}

// A list longer than the sheet is refused before anything is opened, as the
// older formats refuse theirs: the fill would leave out what does not fit.
void refuseWhatNoSheetHolds(RunContext& ctx) {
  const int area = workCursorArea(ctx);
  if (!area) return;
  auto& engine = tableEngine(ctx);
  // Clamped at zero, so a layout taller than the sheet refuses any record while an empty cursor
  // still passes.
  const long fit = std::max(0L, workbook::kWorkbookRows - rowsAroundRecords(layoutOf(ctx)));
  // A raw count within the limit settles the matter; the list of records is fetched only when that
  // count is too high.
  if (engine.recordCount(area) <= fit) return;
  // The records the fill walks: those marked deleted may be left out.
  const long records = static_cast<long>(engine.records(area).size());
  if (records > fit) throw workbook::tooManyRecords("MSE", fit, records);
}

// A presentation entry of the i-th field (total, freeze flag, format).
Value presentation(const Layout& l, int field, int column) {
  // Fields and columns count from 1. Without a table, or outside its bounds, the result is an
  // empty Value, which callers read as no total, no freeze or no format.
  if (!l.x || field < 1 || field > l.x->rows() || column > l.x->columns()) return Value();
  return l.x->at(field, column);
}

}  // namespace

// The last line is added after the loop, so an empty text gives one empty line and a closing line
// break gives an extra one. "a\r\n\r\nb" gives "a", "" and "b", since the LF of a CR LF pair is
// skipped.
std::vector<std::string> commentLines(std::string_view t) {
  std::vector<std::string> out;
  std::string cur;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\r' || t[i] == '\n') {
      out.push_back(text::trim(cur));
      cur.clear();
      if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
    } else {
      cur += t[i];
    }
  }
  out.push_back(text::trim(cur));
  return out;
}

// Text that does not start with a number gives 0, which toExcelOld treats as older than version 9.
double versionNumber(const std::string& version) { return std::strtod(version.c_str(), nullptr); }

void toExcelAnyError(RunContext&) {}

// Because AnyError takes over here, later failures do not raise the flag again until NotFound is
// installed anew.
void toExcelNotFound(RunContext& ctx) {
  state(ctx).notFound = true;
  state(ctx).handler = ExcelHook::AnyError;
}

// Leaves st.app null, which is how toExcel knows not to start the fill.
void toExcelCancel(RunContext& ctx) {
  auto& st = state(ctx);
  st.handler = st.saved;
  ctx.screen().messageBox("Imposible abrir aplicación Microsoft Excel", "QOX", ui::Icon::Information);
}

void toExcelCreate(RunContext& ctx) {
  auto& st = state(ctx);
  // Set before the start is tried, so that a failed start goes to toExcelCancel and does not come
  // back here through the Create hook.
  st.handler = ExcelHook::Cancel;
  underHook(ctx, [&] { st.app = ctx.slot<workbook::Applications>().start(); });
}

// The hook is read after the step has failed, so a step that changes the handler is judged by the
// new one. Once a hook has dealt with the error this returns normally, and the caller must look at
// the state, such as st.app, to learn whether the step worked. Exceptions other than RuntimeError
// pass straight through.
void underHook(RunContext& ctx, const std::function<void()>& step) {
  try {
    step();
  } catch (const RuntimeError&) {
    switch (state(ctx).handler) {
      case ExcelHook::None:
        throw;
      case ExcelHook::Create:
        toExcelCreate(ctx);
        break;
      case ExcelHook::Cancel:
        toExcelCancel(ctx);
        break;
      case ExcelHook::NotFound:
        toExcelNotFound(ctx);
        break;
      case ExcelHook::AnyError:
        toExcelAnyError(ctx);
        break;
    }
  }
}

void toExcel(RunContext& ctx, std::string_view sheetName, std::string_view fieldList) {
  refuseWhatNoSheetHolds(ctx);
  auto& st = state(ctx);
  ctx.screen().messageLine("Intentando abrir Microsoft Excel...");
  st.app = nullptr;
  st.saved = st.handler;
  st.handler = ExcelHook::Create;
  underHook(ctx, [&] {
    st.app = ctx.slot<workbook::Applications>().running();
    // Finding no running application is turned into an error so that it takes the same route as a
    // failed attach: the Create hook, which starts one.
    if (!st.app) throw RuntimeError(kErrOleClass, "OLE error code 0x800401e3: Operation unavailable.");
  });
  // Puts the caller's hook back on every handled route; after a successful start the handler would
  // otherwise still be Cancel.
  st.handler = st.saved;
  if (st.app) toExcelOld(ctx, sheetName, fieldList);
}

void toExcelOld(RunContext& ctx, std::string_view sheetName, std::string_view) {
  auto& st = state(ctx);
  ui::Screen& screen = ctx.screen();
  const ExcelHook saved = st.handler;
  screen.messageLine("Enviando información a Microsoft Excel...");
  st.handler = ExcelHook::AnyError;
  // This copy keeps the application alive after st.app is cleared and allows the final setVisible
  // call to bypass the hooked wrapper.
  const std::shared_ptr<workbook::Application> target = st.app;
  HookedApplication app(ctx, target);
  const Layout L = layoutOf(ctx);
  auto& engine = tableEngine(ctx);
  const int area = workCursorArea(ctx);
  const std::vector<tables::Field> fields = area ? engine.fields(area) : std::vector<tables::Field>();

  const double v = versionNumber(app.version());
  const BookId book = app.addWorkbook();
  app.setWindowsVisible(book, false);
  const SheetId sheet = app.sheetAt(book, 1);

  auto font = [&](int row, int col, const char* name, double size, bool bold) {
    const Area a = Area::cell(row, col);
    app.setFontName(sheet, a, name);
    app.setFontSize(sheet, a, size);
    app.setBold(sheet, a, bold);
  };
  int r = 0;
  if (!L.cab.empty()) {
    ++r;
    app.setValue(sheet, {r, 1}, L.cab);
    font(r, 1, "Arial", 10, false);
    ++r;
  }
  if (!L.tit.empty()) {
    ++r;
    app.setValue(sheet, {r, 1}, L.tit);
    font(r, 1, "Arial", 11, true);
    ++r;
  }
  if (!L.txt.empty()) {
    ++r;
    for (const std::string& line : commentLines(L.txt)) {
      app.setValue(sheet, {r, 1}, line);
      font(r, 1, "Arial", 9, false);
      ++r;
    }
  }
  if (!L.txtcell.empty()) {
    int k = L.row;
    for (const std::string& line : commentLines(L.txtcell)) {
      // The row counter only moves down. With r = 4, two lines from row 3 leave it at 4, while two
      // lines from row 6 take it to 7.
      if (k > r) r = k;
      app.setValue(sheet, {k, L.col}, line);
      if (v >= 9) font(k, L.col, "Arial", 9, true);
      ++k;
    }
  }
  // T is the totals row, 0 for none. Mode "C" reserves it here, above the headings, with a blank
  // row after it; its formulas must wait until the last record row is known.
  int T = 0;
  if (L.tot == "C") {
    T = ++r;
    ++r;
  }
  const int H = ++r;
  // In magic mode the last two fields share one closing column, "Valor": five fields give three
  // ordinary columns and "Valor" in the fourth.
  const int shown = static_cast<int>(fields.size()) - (L.magic ? 2 : 0);
  auto headStyle = [&](int row, int col) {
    const Area a = Area::cell(row, col);
    app.setFontColor(sheet, a, 0xFFFFFF);
    app.setFillColor(sheet, a, 0x000000);
    app.setFontSize(sheet, a, 10);
    app.setBold(sheet, a, true);
  };
  auto heading = [&](int col, const std::string& name) {
    headStyle(H, col);
    app.setValue(sheet, {H, col}, name);
    app.setBorder(sheet, Area::cell(H, col), workbook::kEdgeTop, workbook::kLineContinuous, 3);
    app.setBorder(sheet, Area::cell(H, col), workbook::kEdgeBottom, workbook::kLineContinuous, 0);
  };
  for (int i = 1; i <= shown; ++i) heading(i, fields[static_cast<size_t>(i - 1)].name);
  if (L.magic) heading(shown + 1, "Valor");

  // Data rows, in the work cursor's order.
  auto isNumeric = [&](int i) { return fields[static_cast<size_t>(i - 1)].type == 'N'; };
  long records = 0;
  if (area) {
    engine.goTop(area);
    while (!engine.eof(area)) {
      ++r;
      ++records;
      for (int i = 1; i <= shown; ++i) {
        Value val = xvalue(ctx, fields[static_cast<size_t>(i - 1)].name);
        // Magic mode strips blanks at both ends; otherwise leading blanks are kept, as they may be
        // indentation in the data.
        if (val.isText()) val = L.magic ? text::trim(val.text()) : text::rtrim(val.text());
        app.setValue(sheet, {r, i}, cellValueOf(val));
        if (isNumeric(i)) {
          app.setHorizontalAlignment(sheet, Area::cell(r, i), workbook::kAlignRight);
          if (!L.magic) {
            const Value fmt = presentation(L, i, 3);
            if (fmt.isText()) app.setNumberFormat(sheet, Area::cell(r, i), fmt.text());
          }
        } else {
          app.setHorizontalAlignment(sheet, Area::cell(r, i), workbook::kAlignLeft);
        }
      }
      if (L.magic) {
        const int n = static_cast<int>(fields.size());
        // The last field but one wins when it is not empty, otherwise the last one is shown.
        // Alignment follows the type of the field chosen, and if both are empty the cell gets an
        // empty text, aligned left.
        const Value a = n >= 2 ? xvalue(ctx, fields[static_cast<size_t>(n - 2)].name) : Value();
        const Value b = n >= 1 ? xvalue(ctx, fields[static_cast<size_t>(n - 1)].name) : Value();
        workbook::CellValue shownValue = std::string();
        bool right = false;
        if (!a.isEmpty())
          shownValue = cellValueOf(a), right = isNumeric(n - 1);
        else if (!b.isEmpty())
          shownValue = cellValueOf(b), right = isNumeric(n);
        app.setValue(sheet, {r, shown + 1}, shownValue);
        app.setHorizontalAlignment(sheet, Area::cell(r, shown + 1),
                                   right ? workbook::kAlignRight : workbook::kAlignLeft);
      }
      engine.skip(area, 1);
    }
    if (records > 0) {
      const int last = shown + (L.magic ? 1 : 0);
      for (int i = 1; i <= last; ++i)
        app.setBorder(sheet, Area::cell(r, i), workbook::kEdgeBottom, workbook::kLineContinuous, 3);
    }
  }
  // Taken before the totals and footer move r on, so F is the last record row, or the heading row
  // H when there are no records.
  const int F = r;
  if (L.tot == "P") {
    T = ++r;
    ++r;
  }
  if (!L.pie.empty()) {
    ++r;
    app.setValue(sheet, {r, 1}, L.pie);
    font(r, 1, "Arial", 10, false);
    ++r;
  }
  if (T > 0 && !L.magic && records > 0) {
    for (int i = 1; i <= shown; ++i) {
      headStyle(T, i);
      const Value op = presentation(L, i, 1);
      if (!op.isEmpty()) {
        // SUBTOTAL function 1 averages and 9 sums: an entry of "P" gives the average, any other
        // non-empty entry the sum. Rows hidden by the filter set below drop out of the result.
        const int fn = op.isText() && text::upper(text::trim(op.text())) == "P" ? 1 : 9;
        // Row offsets are relative to T, so the same text serves totals above or below. With ten
        // records and no layout texts, "C" has T = 1, H = 3, F = 13 and gives R[3]C:R[12]C, rows 4
        // to 13; "P" has H = 1, F = 11, T = 12 and gives R[-10]C:R[-1]C, rows 2 to 11.
        const std::string f = "= subtotal(" + std::to_string(fn) + ", R[" + std::to_string(H + 1 - T) + "]C:R[" +
                              std::to_string(F - T) + "]C)";
        app.setFormulaR1C1(sheet, {T, i}, f);
      }
      if (isNumeric(i)) {
        app.setHorizontalAlignment(sheet, Area::cell(T, i), workbook::kAlignRight);
        const Value fmt = presentation(L, i, 3);
        if (fmt.isText()) app.setNumberFormat(sheet, Area::cell(T, i), fmt.text());
      } else {
        app.setHorizontalAlignment(sheet, Area::cell(T, i), workbook::kAlignLeft);
      }
    }
  }
  app.setWindowsVisible(book, true);

  // The first field with a freeze entry is the last column kept in view: a flag on field 2 gives c
  // = 3. Without one, c stays 1 and only the rows down to the headings are frozen.
  int c = 1;
  for (int i = 1; i <= shown; ++i)
    if (!presentation(L, i, 2).isEmpty()) {
      c = 1 + i;
      break;
    }
  // Must come before freezePanes, which splits the sheet above and to the left of the selected
  // cell.
  app.select(sheet, Area::cell(H + 1, c));
  app.freezePanes(sheet);
  const int columns = shown + (L.magic ? 1 : 0);
  if (records > 0) {
    // Runs from the headings to the last record, leaving the totals row out so that it is neither
    // filtered nor counted as data by the pivot tables.
    const Area range{H, 1, F, std::max(columns, 1)};
    app.addName(book, "rango_tabla", sheet, range);
    app.autoFilter(sheet, range);
    app.autoFitColumns(sheet, range);
  }
  // A name that workbooks do not take is cleaned first, so that the data
  // sheet is named as the caller asked as far as it can be.
  const std::string name = workbook::cleanSheetName(text::trim(sheetName));
  if (!name.empty()) app.renameSheet(sheet, name);
  // Comes after rango_tabla is defined, because the pivot tables read their data through that
  // name; with no records the name does not exist and they are not built.
  if (records > 0 && pivotDefinitionCount(ctx) > 0) {
    screen.messageLine("Creando tablas dinámicas...");
    createPivotTables(ctx, app, book, sheet);
    app.hideCommandBar("PivotTable");
  }
  app.setSaved(book, true);
  // Showing the application saves the workbook; a failure there is the
  // user's to know, not a step to skip, so it goes past the hook.
  std::string notShown;
  try {
    target->setVisible(true);
  } catch (const RuntimeError& e) {
    notShown = e.what();
  }
  // The shared state is cleared and the earlier hook restored before the failure box is shown, so
  // the export is already closed off while the user reads it.
  st.app = nullptr;
  st.handler = saved;
  screen.messageLine("");
  if (!notShown.empty())
    screen.messageBox("No se pudo guardar ni abrir el libro de Excel.\r" + notShown, "QOX", ui::Icon::Exclamation);
}

}  // namespace quelvo
