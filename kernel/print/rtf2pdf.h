#pragma once
// Rich-text documents to PDF through the word processor, and raw printing.

#include <string>
#include <string_view>

namespace quelvo {

class RunContext;

// True when the path ends in ".rtf" and the file exists. A path without any
// backslash is first completed, in the caller's variable too, with the
// working folder and a backslash.
bool ChkParms(RunContext& ctx, std::string& path);

// Converts the document to "c:\windows\temp\" + its file name with ".pdf"
// for its last four characters, replacing an earlier PDF there. That path
// when the PDF was written, else "".
std::string xrtf2pdf(RunContext& ctx, std::string_view path);

// Sends the text to the current printer (see printers.h) as raw characters. A printer that
// cannot take it raises the runtime's "Printer is not ready" error (125).
void lpr(RunContext& ctx, std::string_view text);

}  // namespace quelvo
