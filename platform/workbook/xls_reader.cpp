// The first worksheet of a binary workbook through FreeXL, which reads
// BIFF 2 to 8 and applies the workbook's date system to date cells.

#include <freexl.h>

#include <cmath>
#include <cstdio>

#include "platform/base/codepage.h"
#include "platform/runtime/runtime_error.h"
#include "platform/workbook/readers.h"

namespace quelvo::workbook {

namespace {

std::string capped(const char* s) { return text::utf8Prefix(s ? s : "", kCellTextLimit); }

CellValue fromText(int type, const char* s) {
  int y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0;
  if (type == FREEXL_CELL_DATE && std::sscanf(s, "%d-%d-%d", &y, &m, &d) == 3) {
    if (auto date = Date::fromYmd(y, m, d)) return *date;
  } else if (type == FREEXL_CELL_DATETIME && std::sscanf(s, "%d-%d-%d %d:%d:%d", &y, &m, &d, &hh, &mm, &ss) == 6) {
    if (auto date = Date::fromYmd(y, m, d)) {
      const int secs = hh * 3600 + mm * 60 + ss;
      return secs ? CellValue(DateTime{*date, secs}) : CellValue(*date);
    }
  } else if (type == FREEXL_CELL_TIME && std::sscanf(s, "%d:%d:%d", &hh, &mm, &ss) == 3) {
    return DateTime{*Date::fromYmd(1899, 12, 30), hh * 3600 + mm * 60 + ss};
  }
  return std::monostate{};
}

// A cell as FreeXL gives it; a cell it cannot give, or a number that is
// no finite number (no spreadsheet program writes one), is damage.
CellValue cellAt(const void* h, unsigned row, unsigned short column) {
  FreeXL_CellValue v;
  if (const int rc = freexl_get_cell_value(h, row, column, &v); rc != FREEXL_OK)
    throw RuntimeError(kErrOle, "the worksheet is damaged (FreeXL error " + std::to_string(rc) + ")");
  switch (v.type) {
    case FREEXL_CELL_INT:
      return static_cast<double>(v.value.int_value);
    case FREEXL_CELL_DOUBLE:
      if (!std::isfinite(v.value.double_value))
        throw RuntimeError(kErrOle, "the worksheet is damaged: a number cell that holds no number");
      return v.value.double_value;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT: {
      std::string t = capped(v.value.text_value);
      if (t.empty()) return std::monostate{};
      return t;
    }
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
      return fromText(v.type, v.value.text_value);
    default:
      return std::monostate{};
  }
}

class XlsSheet : public SheetStream {
 public:
  XlsSheet(const void* handle, unsigned rows, unsigned short columns, ReadLimits limits)
      : h_(handle), rows_(rows), columns_(columns), limits_(limits) {}
  ~XlsSheet() override { freexl_close(h_); }

  // Reads every cell of the sheet once, so that a damaged one is found
  // before any row is given; throws then.
  void check() const {
    for (unsigned r = 0; r < rows_; ++r)
      for (unsigned short c = 0; c < columns_; ++c) cellAt(h_, r, c);
  }

  bool next(ReadRow& out) override {
    const unsigned lastRow = std::min<unsigned>(rows_, static_cast<unsigned>(limits_.rows));
    const unsigned lastCol = std::min<unsigned>(columns_, static_cast<unsigned>(limits_.columns));
    while (row_ < lastRow) {
      const unsigned r = row_++;
      out.row = static_cast<int>(r) + 1;
      out.cells.clear();
      for (unsigned c = 0; c < lastCol; ++c) {
        CellValue cell = cellAt(h_, r, static_cast<unsigned short>(c));
        if (isEmpty(cell)) continue;
        out.cells.resize(c + 1);
        out.cells[c] = std::move(cell);
      }
      if (!out.cells.empty()) return true;
    }
    return false;
  }

  void rewind() override { row_ = 0; }

 private:
  const void* h_;
  unsigned rows_;
  unsigned short columns_;
  ReadLimits limits_;
  unsigned row_ = 0;
};

std::string freexlError(int rc) {
  switch (rc) {
    case FREEXL_FILE_NOT_FOUND:
      return "the file cannot be opened";
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_BIFF_INVALID_BOF:
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
      return "the file is no Excel workbook";
    case FREEXL_INSUFFICIENT_MEMORY:
      return "the workbook is too large";
    default:
      return "the workbook is damaged (FreeXL error " + std::to_string(rc) + ")";
  }
}

}  // namespace

std::unique_ptr<SheetStream> openXls(const std::filesystem::path& file, ReadLimits limits, std::string* error) {
  const void* h = nullptr;
  int rc = freexl_open(file.c_str(), &h);
  if (rc != FREEXL_OK) {
    if (h) freexl_close(h);
    if (error) *error = freexlError(rc);
    return nullptr;
  }
  unsigned sheets = 0;
  if (freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0 ||
      freexl_select_active_worksheet(h, 0) != FREEXL_OK) {
    freexl_close(h);
    if (error) *error = "the workbook has no worksheet";
    return nullptr;
  }
  unsigned rows = 0;
  unsigned short columns = 0;
  if (freexl_worksheet_dimensions(h, &rows, &columns) != FREEXL_OK) {
    freexl_close(h);
    if (error) *error = "the worksheet cannot be read";
    return nullptr;
  }
  auto sheet = std::make_unique<XlsSheet>(h, rows, columns, limits);
  try {
    sheet->check();
  } catch (const RuntimeError& e) {
    if (error) *error = e.what();
    return nullptr;
  }
  return sheet;
}

}  // namespace quelvo::workbook
