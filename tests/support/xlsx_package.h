#pragma once
// Workbook packages made part by part with libzip, so that a test gives the
// first sheet exactly the XML it needs, damaged XML included. A part is
// made piece by piece while libzip deflates it, so a sheet that inflates to
// gigabytes is never held whole.
//
//   testing::writeXlsx(file, "<row r=\"1\"><c t=\"s\"><v>0</v></c></row>", {"tip"});

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvo::testing {

// The next piece of a part: appends it to out and returns true, or returns
// false once the part is complete.
using PartPieces = std::function<bool(std::string& out)>;

// A part of one text.
PartPieces wholeText(std::string text);
// The parts' pieces one part after the other.
PartPieces joined(std::vector<PartPieces> parts);
// The rows first to last, each one's XML as row(r) gives it, made about a
// megabyte at a time.
PartPieces eachRow(long first, long last, std::function<std::string(long)> row);

// Writes an .xlsx at path (making its folder) whose first sheet's
// <sheetData> holds the rows' XML, and whose shared-string table holds the
// <si> elements that items gives (no table when items is empty). Throws
// std::runtime_error when the file cannot be written.
void writeXlsx(const std::filesystem::path& path, PartPieces rows, PartPieces items = {});
// The same with the table's texts, each one <si><t> of its own (escaped).
void writeXlsx(const std::filesystem::path& path, const std::string& rows, const std::vector<std::string>& shared = {});

// One <si> element of the shared-string table, its text escaped.
std::string sharedItem(std::string_view text);

}  // namespace quelvo::testing
