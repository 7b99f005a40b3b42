#pragma once
// The spreadsheet application's place for the import: the first worksheet
// of a file, row by row, as the application gives its cells: a number, a
// date, a date and time, a text (UTF-8), a logical, or empty (null).
//
// What the file is, its content tells, never its name:
//   - a binary workbook (.xls) or an Office Open XML workbook (.xlsx): its
//     first worksheet, read through platform/workbook, each cell of the kind
//     the workbook gives it;
//   - anything else: the application's text import of tab-delimited text in
//     the Windows code page, the double quote as text qualifier, consecutive
//     tabs not merged; each cell's text read as the general format reads it
//     under the run settings (day, month and year order, the century rule,
//     the decimal point and separator).
//
// The file is streamed: one row is held at a time, rows past 65536 and
// columns past 256 are never kept, a cell keeps at most 32,767 characters,
// so memory does not grow with the file. A workbook is checked whole when
// it is opened, and a damaged one is not opened (platform/workbook's
// sheet_stream.h says what is checked).

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/value.h"

namespace quelvo {

class Sheet {
 public:
  static constexpr int kLastRow = 65536;
  static constexpr int kLastColumn = 256;

  // The first worksheet of a file; nullptr when it cannot be read as one
  // (missing, unreadable, a foreign binary file, a workbook damaged
  // anywhere in its first worksheet).
  static std::unique_ptr<Sheet> open(const std::filesystem::path& file, const RunSettings& s);
  virtual ~Sheet() = default;

  // The cells of the next row, from row 1 on (cells[c - 1] for column c, as
  // far as its last filled cell); an empty row gives no cells. False after
  // row 65536 and after the file's last row. Throws RuntimeError when the
  // file can no longer be read (a text file's disk failing, a workbook
  // changed since it was opened).
  virtual bool nextRow(std::vector<Value>& cells) = 0;
  // Back before row 1.
  virtual void rewind() = 0;

  // How the application's general format reads one cell's text.
  static Value readCell(const std::string& utf8, const RunSettings& s);
};

}  // namespace quelvo
