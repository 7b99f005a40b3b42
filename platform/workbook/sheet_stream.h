#pragma once
// The first worksheet of a real workbook, read row by row as the
// application gives its cells: numbers, dates, dates and times, texts,
// logicals and empty cells, each workbook's 1900 or 1904 date system
// applied. A binary workbook (.xls, BIFF 2 to 8, in or out of a compound
// file) is read through FreeXL; an Office Open XML workbook (.xlsx) is
// streamed from its package through libxml2's reader. Which of them a file
// is, is told by its first bytes, never by its name.
//
// The whole sheet is checked once when it is opened, as a spreadsheet
// program checks it, and a damaged one is refused then, before any row is
// given: in an .xlsx, rows and the cells of each row in ascending order
// within the format's 1,048,576 rows and 16,384 columns, each cell's
// reference in its own row, shared-text indexes within the table, numbers
// written as decimal numbers (an optional sign, digits, an optional
// fraction and exponent; no hexadecimal, infinity or NaN) and logicals as 0
// or 1; in an .xls, every cell readable and every number finite. Rows and
// cells left out because they are empty are no damage.
//
// Memory follows what the rows within the limits hold, never what the
// file inflates to: an .xlsx keeps, of its shared-string table, each text
// that those rows use once, however many cells use it.
//
//   auto sheet = workbook::openFirstWorksheet(path, {256, 65536}, &why);
//   workbook::ReadRow row;
//   while (sheet && sheet->next(row)) use(row.row, row.cells);

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/workbook/cell_value.h"

namespace quelvo::workbook {

// CompoundFile: an OLE compound file (Excel 5.0 to 2003); BiffStream: a bare
// worksheet of Excel 2.x to 4.0; ZipPackage: an Office Open XML package.
enum class FileKind { CompoundFile, BiffStream, ZipPackage, Other };

// The kind of a file by its first bytes; Other also when it cannot be read.
FileKind fileKind(const std::filesystem::path& file);

// How much of a sheet is read: columns 1 to columns, rows 1 to rows. A text
// keeps at most 32,767 characters, as a cell holds.
struct ReadLimits {
  int columns = 256;
  int rows = 65536;
};
inline constexpr size_t kCellTextLimit = 32767;

struct ReadRow {
  int row = 0;                   // 1-based
  std::vector<CellValue> cells;  // cells[c - 1]; as many as the row's last filled cell
};

class SheetStream {
 public:
  virtual ~SheetStream() = default;
  // The next row that holds a cell, in row order; false after the last one
  // within the limits. Throws RuntimeError when the file cannot be read
  // again (it changed or its disk failed since it was opened).
  virtual bool next(ReadRow& row) = 0;
  // Back before the first row.
  virtual void rewind() = 0;
};

// The first worksheet of a compound-file or zip-package workbook; nullptr,
// with the reason in *error, when the file is no workbook that can be read
// or its first worksheet is damaged anywhere (past the limits too).
std::unique_ptr<SheetStream> openFirstWorksheet(const std::filesystem::path& file, ReadLimits limits,
                                                std::string* error);

}  // namespace quelvo::workbook
