#pragma once
// The word processor, run headless as a separate program (LibreOffice
// Writer), for conversions of documents to PDF.

#include <filesystem>
#include <string>
#include <utility>

namespace quelvo::shell {
class Shell;
}

namespace quelvo::office {

class WordProcessor {
 public:
  WordProcessor() = default;
  WordProcessor(const WordProcessor&) = delete;
  WordProcessor& operator=(const WordProcessor&) = delete;
  virtual ~WordProcessor() = default;

  // Opens the document and saves it as PDF at pdf, replacing a file there.
  // True when the PDF exists afterwards; otherwise false with *error set.
  // Never leaves a half-written PDF at pdf.
  virtual bool convertToPdf(const std::filesystem::path& document, const std::filesystem::path& pdf,
                            std::string* error) = 0;

  // LibreOffice's soffice, started through the shell with a profile of its
  // own for each conversion, so that runs at the same time do not meet.
  static WordProcessor& standard();
};

// The soffice program with an explicit shell (tests, other programs).
class LibreOfficeWriter : public WordProcessor {
 public:
  explicit LibreOfficeWriter(shell::Shell& shell, std::string program = "soffice")
      : shell_(shell), program_(std::move(program)) {}
  bool convertToPdf(const std::filesystem::path& document, const std::filesystem::path& pdf,
                    std::string* error) override;

 private:
  shell::Shell& shell_;
  std::string program_;
};

}  // namespace quelvo::office
