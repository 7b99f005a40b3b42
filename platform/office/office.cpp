/*
 * Turns a document into a PDF by running the word processor in a scratch directory of its own and
 * moving the result into place only after a check that it exists and is not empty. Every later
 * exit passes through the removal of that directory, which also held the program's profile.
 */
#include "platform/office/office.h"

#include <unistd.h>

#include <atomic>
#include <system_error>

#include "platform/shell/shell.h"

namespace quelvo::office {
namespace fs = std::filesystem;

bool LibreOfficeWriter::convertToPdf(const fs::path& document, const fs::path& pdf, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  std::error_code ec;
  if (!fs::is_regular_file(document, ec)) return fail("no such document: " + document.string());
  static std::atomic<int> serial{0};
  // The process id keeps processes apart and the serial keeps calls apart: the second call in
  // process 812 works in quelvo-office-812-1.
  const fs::path work =
      fs::temp_directory_path() / ("quelvo-office-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
  fs::remove_all(work, ec);
  fs::create_directories(work / "out", ec);
  if (ec) return fail("cannot make " + work.string());
  const int rc = shell_.runAndWait({program_, "-env:UserInstallation=file://" + (work / "profile").string(),
                                    "--headless", "--invisible", "--norestore", "--nologo", "--nodefault",
                                    "--nolockcheck", "--convert-to", "pdf:writer_pdf_Export", "--outdir",
                                    (work / "out").string(), fs::absolute(document).string()});
  // The output takes the document's stem, so report.v2.docx is expected as report.v2.pdf.
  const fs::path made = work / "out" / (document.stem().string() + ".pdf");
  bool ok = false;
  std::string why;
  if (rc != 0) {
    why = program_ + " ended with " + std::to_string(rc);
  } else if (!fs::is_regular_file(made, ec) || fs::file_size(made, ec) == 0) {
    why = program_ + " wrote no PDF";
  } else {
    fs::remove(pdf, ec);
    fs::rename(made, pdf, ec);
    if (ec) {
      // Another file system: copy, then drop the copy's source.
      fs::copy_file(made, pdf, fs::copy_options::overwrite_existing, ec);
    }
    ok = !ec && fs::is_regular_file(pdf, ec);
    if (!ok) why = "cannot write " + pdf.string();
  }
  // The outcome is already in ok, so reusing ec here cannot change it.
  fs::remove_all(work, ec);
  return ok ? true : fail(why);
}

WordProcessor& WordProcessor::standard() {
  static LibreOfficeWriter writer(shell::Shell::standard());
  return writer;
}

}  // namespace quelvo::office
