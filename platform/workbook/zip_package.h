#pragma once
// The zip package of an Office Open XML file, on libzip: parts written
// deflated into a new file, and parts read back whole or in pieces.
// Internal to platform/workbook.

#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct zip;
struct zip_file;

namespace quelvo::workbook {

class ZipWriter {
 public:
  ZipWriter() = default;
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;
  ~ZipWriter();

  // Adds a part; the writer keeps the bytes until the package is written.
  void add(std::string name, std::string bytes);
  // Adds a part that produce makes now, handing its bytes to the sink in
  // pieces: they wait in an unlinked temporary file, not in memory, so a
  // large part costs no more memory than a small one. A file that cannot be
  // made or written makes write() fail.
  void addProduced(std::string name, const std::function<void(const std::function<void(std::string_view)>&)>& produce);
  // Writes every part, in the order added with the content types first,
  // into a new file that then replaces the one at path, so that a failure
  // never leaves half a package there. False with *error.
  bool write(const std::filesystem::path& path, std::string* error);

 private:
  struct Part {
    std::string name;
    std::string bytes;
    std::FILE* spool = nullptr;  // the bytes, when they wait in a file
  };
  std::deque<Part> parts_;
  std::string spoolError_;
};

class ZipReader {
 public:
  // nullopt when the file is no zip package (with the reason in *error).
  static std::optional<ZipReader> open(const std::filesystem::path& path, std::string* error);
  ZipReader(ZipReader&& o) noexcept : z_(o.z_) { o.z_ = nullptr; }
  ZipReader& operator=(ZipReader&&) = delete;
  ~ZipReader();

  bool has(std::string_view name) const;
  // The whole part; nullopt when it is missing, unreadable or larger than limit.
  std::optional<std::string> read(std::string_view name, size_t limit = 256u << 20) const;
  // Hands the part to sink in pieces, until the sink returns false or the
  // part ends. False when the part is missing or unreadable.
  bool stream(std::string_view name, const std::function<bool(std::string_view)>& sink) const;

  // A part read as it is asked for: read() gives up to n bytes, 0 at its
  // end, -1 on a damaged part.
  class Part {
   public:
    ~Part();
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;
    long long read(char* buf, size_t n);

   private:
    friend class ZipReader;
    explicit Part(zip_file* f) : f_(f) {}
    zip_file* f_;
  };
  // nullptr when the part is missing or cannot be opened.
  std::unique_ptr<Part> open(std::string_view name) const;

 private:
  explicit ZipReader(zip* z) : z_(z) {}
  zip* z_;
};

}  // namespace quelvo::workbook
