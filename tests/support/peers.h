#pragma once
// Programs nobody here wrote, as tests read back what the program wrote:
// LibreOffice headless (a workbook's sheets as CSV, one file converted to
// another format), Gnumeric's ssconvert, poppler's pdftotext and Debian's
// Python 3 with openpyxl and xlrd.
//
//   auto sheets = libreOfficeSheets(dir / "ventas.xlsx", dir);
//   EXPECT_EQ(sheets.at("Datos")[1][0], "FC");
//   auto facts = pythonFacts(kScript, {path});   // "key=value" lines

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quelvo::testing {

struct ProgramRun {
  int status = -1;     // exit status; -1 when it did not exit normally
  std::string output;  // standard output; standard error too when asked
};

// Runs a program (looked up on PATH) with its arguments and waits for it.
ProgramRun runProgram(const std::vector<std::string>& argv, bool withStderr = false);

bool haveLibreOffice();
bool havePythonModule(const std::string& module);

using Csv = std::vector<std::vector<std::string>>;
Csv parseCsv(const std::string& text);

// Each sheet of a workbook as LibreOffice shows it, by sheet name, its
// cells' values as CSV (numbers in their plain form, dates as the file
// shows them). Empty when LibreOffice could not convert it.
std::map<std::string, Csv> libreOfficeSheets(const std::filesystem::path& workbook, const std::filesystem::path& work);

// Converts a file with LibreOffice ("xls", "xlsx", "xls:MS Excel 95" ...);
// infilter as soffice's --infilter (empty for none). The converted file, or
// an empty path when there is none.
std::filesystem::path libreOfficeConvert(const std::filesystem::path& input, const std::string& to,
                                         const std::filesystem::path& outDir, const std::string& infilter = "");

// The first sheet of a workbook as Gnumeric reads it (ssconvert), its
// cells' values as CSV. Empty when ssconvert could not convert it.
bool haveGnumeric();
Csv gnumericSheet(const std::filesystem::path& workbook, const std::filesystem::path& work);

// The text of a PDF as pdftotext lays it out (-layout: the columns of a
// line stay on it); empty when there is none.
bool havePdfToText();
std::string pdfText(const std::filesystem::path& pdf);

// Runs a Python script under /usr/bin/python3 with the arguments; its
// output lines "key=value" as a map (a key seen again keeps the last
// value). A script that fails puts its error under "error".
std::map<std::string, std::string> pythonFacts(const std::string& script, const std::vector<std::string>& args);

// pythonFacts of tests/support/workbook_facts.py: what openpyxl reads
// from an .xlsx.
std::map<std::string, std::string> workbookFacts(const std::filesystem::path& xlsx);

}  // namespace quelvo::testing
