#pragma once
// The table engine's export to the older spreadsheet formats, written from
// their published record layouts: Excel 2.x worksheets (BIFF2), Excel
// 5.0/95 workbooks (BIFF5 in an OLE compound file, through libgsf), Lotus
// 1-2-3 rev. 2 (WK1) and rev. 1A (WKS) worksheets. One sheet: a row of
// field names, then one row per record.
//
// Texts are written in the Windows code page (1252) for Excel and in code
// page 437 for 1-2-3, of which only the characters that code page 850
// puts on the same byte (LibreOffice and Gnumeric read some 1-2-3 files
// in 850; neither reads 1-2-3's own character set). Numbers keep the
// field's decimals as their format, dates and dates with times are date
// serials in a date format, logicals are logicals in Excel and 1 or 0 in
// 1-2-3. An Excel column is as wide as its heading and the widest value
// its format shows (in Arial, the sheet's font), so that readers neither
// clip it nor show ###.
//
// What a format cannot hold is refused before the file is touched, never
// cut or replaced: a character that the format does not carry (Á in
// 1-2-3, any character that 1252 lacks in Excel), a text longer than a
// cell of the format takes (255 characters in Excel 2.x and 5.0, 240 in
// 1-2-3), more rows than a sheet has (16,384 in Excel 2.x and 5.0, 8,192
// in WK1, 2,048 in WKS, the row of names included), more than 256 fields.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/workbook/cell_value.h"

namespace quelvo::workbook {

enum class LegacyFormat { Excel2, Excel5, Lotus2, Lotus1A };

struct LegacyField {
  std::string name;
  char type = 'C';  // C N D T L
  int width = 10;
  int decimals = 0;
};

struct LegacyLimits {
  int rows;  // the row of names included
  int columns;
  size_t text;  // characters of one cell
};
LegacyLimits legacyLimits(LegacyFormat f);

// The records, one call each: fills the row's cells (one per field, in
// field order) and returns true, or returns false after the last one.
using RecordSource = std::function<bool(std::vector<CellValue>&)>;

// Writes the sheet into a new file that replaces the one at path. Throws
// RuntimeError (kErrInvalidArgument) naming the record, the field and the
// limit or the character when something does not fit the format;
// RuntimeError (kErrWrite) when the file cannot be written. Either way the
// file that was at path stays as it was.
void writeLegacySheet(LegacyFormat format, const std::filesystem::path& path, const std::vector<LegacyField>& fields,
                      const RecordSource& records);

}  // namespace quelvo::workbook
