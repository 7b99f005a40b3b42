#pragma once
// A layer value read as a number, for the callers that hold a column or a
// parameter of any library type and want the number in it.

#include <exception>
#include <string>
#include <variant>

#include "platform/odbc/statement_layer.h"

namespace quelvo::odbc {

// A short, long or double as it is; a text as the number it begins with (0
// when it begins with none, or the number is out of range); NULL is 0.
// Never throws.
inline double valueNumber(const DbValue& v) {
  if (auto p = std::get_if<int16_t>(&v)) return *p;
  if (auto p = std::get_if<int32_t>(&v)) return *p;
  if (auto p = std::get_if<double>(&v)) return *p;
  if (auto p = std::get_if<std::string>(&v)) {
    try {
      return std::stod(*p);
    } catch (const std::exception&) {
      return 0;
    }
  }
  return 0;
}

}  // namespace quelvo::odbc
