#pragma once
// The spreadsheet application's place for the import: reads the first
// worksheet of a file that the application would open through its text
// import as tab-delimited text in the Windows code page, with the double
// quote as text qualifier and consecutive tabs not merged. Each cell comes
// back as the application gives it: a number, a date, a date and time, a
// text (UTF-8), or empty (null), read under the run settings (day, month
// and year order, the century rule, the decimal point and separator).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kernel/value.h"

namespace quelvo {

class Sheet {
 public:
  // The sheet of a file; nullopt when it cannot be read as delimited text
  // (missing, unreadable, or a binary workbook).
  static std::optional<Sheet> open(const std::filesystem::path& file, const RunSettings& s);

  // The cell at a 1-based row and column; null outside the filled cells.
  Value cell(int row, int column) const;
  int rowCount() const { return static_cast<int>(rows_.size()); }

  // How the application's general format reads one cell's text.
  static Value readCell(const std::string& utf8, const RunSettings& s);

 private:
  // Cell texts in the file's bytes, qualifiers removed.
  std::vector<std::vector<std::string>> rows_;
  RunSettings settings_;
};

}  // namespace quelvo
