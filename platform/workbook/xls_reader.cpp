// The first worksheet of a binary workbook through FreeXL, which reads
// BIFF 2 to 8 and applies the workbook's date system to date cells.

#include <freexl.h>

#include <cstdio>

#include "platform/base/codepage.h"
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

class XlsSheet : public SheetStream {
 public:
  XlsSheet(const void* handle, unsigned rows, unsigned short columns, ReadLimits limits)
      : h_(handle), rows_(rows), columns_(columns), limits_(limits) {}
  ~XlsSheet() override { freexl_close(h_); }

  bool next(ReadRow& out) override {
    const unsigned lastRow = std::min<unsigned>(rows_, static_cast<unsigned>(limits_.rows));
    const unsigned lastCol = std::min<unsigned>(columns_, static_cast<unsigned>(limits_.columns));
    while (row_ < lastRow) {
      const unsigned r = row_++;
      out.row = static_cast<int>(r) + 1;
      out.cells.clear();
      for (unsigned c = 0; c < lastCol; ++c) {
        FreeXL_CellValue v;
        if (freexl_get_cell_value(h_, r, static_cast<unsigned short>(c), &v) != FREEXL_OK) continue;
        CellValue cell;
        switch (v.type) {
          case FREEXL_CELL_INT:
            cell = static_cast<double>(v.value.int_value);
            break;
          case FREEXL_CELL_DOUBLE:
            cell = v.value.double_value;
            break;
          case FREEXL_CELL_TEXT:
          case FREEXL_CELL_SST_TEXT: {
            std::string t = capped(v.value.text_value);
            if (!t.empty()) cell = std::move(t);
            break;
          }
          case FREEXL_CELL_DATE:
          case FREEXL_CELL_DATETIME:
          case FREEXL_CELL_TIME:
            cell = fromText(v.type, v.value.text_value);
            break;
          default:
            break;
        }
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
  return std::make_unique<XlsSheet>(h, rows, columns, limits);
}

}  // namespace quelvo::workbook
