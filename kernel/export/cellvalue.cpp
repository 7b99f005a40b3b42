/*
 * Picks the cell's type by the kind of the value, with the blank cell as the fallback.
 */
#include "kernel/export/cellvalue.h"

namespace quelvo {

workbook::CellValue cellValueOf(const Value& v) {
  switch (v.kind()) {
    case Kind::Number:
      return v.number();
    case Kind::Text:
      return v.text();
    case Kind::Logical:
      return v.logical();
    case Kind::Date:
      // Tested first, so that no cell gets a date without a day.
      return v.date().empty() ? workbook::CellValue() : workbook::CellValue(v.date());
    case Kind::DateTime:
      return v.dateTime().empty() ? workbook::CellValue() : workbook::CellValue(v.dateTime());
    default:
      return std::monostate{};
  }
}

}  // namespace quelvo
