#include "platform/workbook/zip_package.h"

#include <zip.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "platform/base/replace_file.h"

namespace quelvo::workbook {

void ZipWriter::add(std::string name, std::string bytes) { parts_.emplace_back(std::move(name), std::move(bytes)); }

bool ZipWriter::write(const std::filesystem::path& path, std::string* error) {
  const std::filesystem::path tmp = partFileOf(path);
  int code = 0;
  zip_t* z = zip_open(tmp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!z) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    if (error) *error = zip_error_strerror(&e);
    zip_error_fini(&e);
    return false;
  }
  // The content types first, where the simplest readers look for them.
  std::stable_partition(parts_.begin(), parts_.end(), [](const auto& p) { return p.first == "[Content_Types].xml"; });
  for (const auto& [name, bytes] : parts_) {
    zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    const zip_int64_t i = src ? zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
    if (i < 0) {
      if (src) zip_source_free(src);
      if (error) *error = zip_strerror(z);
      zip_discard(z);
      return false;
    }
    // The deflate level the common writers use: the files are as small, and
    // the best level costs three times the time.
    zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 6);
  }
  if (zip_close(z) != 0) {
    if (error) *error = zip_strerror(z);
    zip_discard(z);
    std::error_code ec;
    std::filesystem::remove(tmp, ec);
    return false;
  }
  if (const std::error_code ec = putInPlace(tmp, path)) {
    if (error) *error = ec.message();
    return false;
  }
  return true;
}

std::optional<ZipReader> ZipReader::open(const std::filesystem::path& path, std::string* error) {
  int code = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!z) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    if (error) *error = zip_error_strerror(&e);
    zip_error_fini(&e);
    return std::nullopt;
  }
  return ZipReader(z);
}

ZipReader::~ZipReader() {
  if (z_) zip_discard(z_);
}

bool ZipReader::has(std::string_view name) const { return zip_name_locate(z_, std::string(name).c_str(), 0) >= 0; }

std::optional<std::string> ZipReader::read(std::string_view name, size_t limit) const {
  std::string out;
  bool tooLarge = false;
  const bool ok = stream(name, [&](std::string_view piece) {
    if (out.size() + piece.size() > limit) {
      tooLarge = true;
      return false;
    }
    out.append(piece);
    return true;
  });
  if (!ok || tooLarge) return std::nullopt;
  return out;
}

bool ZipReader::stream(std::string_view name, const std::function<bool(std::string_view)>& sink) const {
  const zip_int64_t i = zip_name_locate(z_, std::string(name).c_str(), 0);
  if (i < 0) return false;
  zip_file_t* f = zip_fopen_index(z_, static_cast<zip_uint64_t>(i), 0);
  if (!f) return false;
  std::vector<char> buf(1 << 16);
  bool ok = true;
  for (;;) {
    const zip_int64_t n = zip_fread(f, buf.data(), buf.size());
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0 || !sink(std::string_view(buf.data(), static_cast<size_t>(n)))) break;
  }
  zip_fclose(f);
  return ok;
}

ZipReader::Part::~Part() { zip_fclose(f_); }

long long ZipReader::Part::read(char* buf, size_t n) { return zip_fread(f_, buf, n); }

std::unique_ptr<ZipReader::Part> ZipReader::open(std::string_view name) const {
  const zip_int64_t i = zip_name_locate(z_, std::string(name).c_str(), 0);
  if (i < 0) return nullptr;
  zip_file_t* f = zip_fopen_index(z_, static_cast<zip_uint64_t>(i), 0);
  if (!f) return nullptr;
  return std::unique_ptr<Part>(new Part(f));
}

}  // namespace quelvo::workbook
