#pragma once
// A sheet name as workbooks accept it, made from any text: the characters
// []:*?/\ become "_", apostrophes at either end go, and at most 31
// characters stay. It may come out empty.

#include <string>
#include <string_view>

namespace quelvo::workbook {

std::string cleanSheetName(std::string_view name);

}  // namespace quelvo::workbook
