#include "platform/workbook/sheet_name.h"

#include "platform/base/codepage.h"

namespace quelvo::workbook {

std::string cleanSheetName(std::string_view name) {
  std::string s;
  for (char c : name) s += std::string_view("[]:*?/\\").find(c) == std::string_view::npos ? c : '_';
  while (!s.empty() && s.front() == '\'') s.erase(s.begin());
  while (!s.empty() && s.back() == '\'') s.pop_back();
  return text::utf8Prefix(s, 31);
}

}  // namespace quelvo::workbook
