#include "platform/workbook/zip_package.h"

#include <stdlib.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>
#include <vector>

#include "platform/base/replace_file.h"

namespace quelvo::workbook {

namespace {

// An unlinked file only this process can open (mkstemp makes it owner-only),
// gone with the process whatever happens to it. nullptr with *error.
std::FILE* spoolFile(std::string* error) {
  std::string name = (std::filesystem::temp_directory_path() / "quelvo-part-XXXXXX").string();
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    *error = std::strerror(errno);
    return nullptr;
  }
  ::unlink(name.c_str());
  std::FILE* f = ::fdopen(fd, "w+b");
  if (!f) {
    *error = std::strerror(errno);
    ::close(fd);
  }
  return f;
}

// A spooled part read back for libzip. It answers as a buffer source does
// (seekable, stored, sized, made now, no file attributes), so that the
// package comes out byte for byte as it would from memory.
struct SpoolSource {
  std::FILE* file;
  zip_uint64_t size;
  zip_uint64_t offset = 0;
  time_t mtime;
  zip_error_t error;
};

zip_int64_t spoolCallback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* s = static_cast<SpoolSource*>(userdata);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      s->offset = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      const zip_uint64_t n = std::min(len, s->size - s->offset);
      size_t done = 0;
      while (done < n) {
        const ssize_t r = ::pread(fileno(s->file), static_cast<char*>(data) + done, n - done,
                                  static_cast<off_t>(s->offset + done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
          zip_error_set(&s->error, ZIP_ER_READ, r < 0 ? errno : EIO);
          return -1;
        }
        done += static_cast<size_t>(r);
      }
      s->offset += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &s->error);
      if (!st) return -1;
      zip_stat_init(st);
      st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_MTIME;
      st->size = st->comp_size = s->size;
      st->comp_method = ZIP_CM_STORE;
      st->encryption_method = ZIP_EM_NONE;
      st->mtime = s->mtime;
      return sizeof(*st);
    }
    case ZIP_SOURCE_SEEK: {
      const zip_int64_t at = zip_source_seek_compute_offset(s->offset, s->size, data, len, &s->error);
      if (at < 0) return -1;
      s->offset = static_cast<zip_uint64_t>(at);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(s->offset);
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&s->error, data, len);
    case ZIP_SOURCE_FREE:
      std::fclose(s->file);
      zip_error_fini(&s->error);
      delete s;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                            ZIP_SOURCE_SUPPORTS, -1);
    default:
      zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// The source for a spooled part; it owns the file once made. nullptr when
// it cannot be made (the file still the caller's).
zip_source_t* spoolSource(zip_t* z, std::FILE* f) {
  const off_t end = ::lseek(fileno(f), 0, SEEK_END);
  if (end < 0) return nullptr;
  auto* s = new SpoolSource{f, static_cast<zip_uint64_t>(end), 0, std::time(nullptr), {}};
  zip_error_init(&s->error);
  zip_source_t* src = zip_source_function(z, spoolCallback, s);
  if (!src) {
    zip_error_fini(&s->error);
    delete s;
  }
  return src;
}

}  // namespace

ZipWriter::~ZipWriter() {
  for (Part& p : parts_)
    if (p.spool) std::fclose(p.spool);
}

void ZipWriter::add(std::string name, std::string bytes) { parts_.push_back({std::move(name), std::move(bytes)}); }

void ZipWriter::addProduced(std::string name,
                            const std::function<void(const std::function<void(std::string_view)>&)>& produce) {
  Part& p = parts_.emplace_back(Part{std::move(name), {}});
  std::string error;
  p.spool = spoolFile(&error);
  bool ok = p.spool != nullptr;
  produce([&](std::string_view piece) {
    if (ok && !piece.empty() && std::fwrite(piece.data(), 1, piece.size(), p.spool) != piece.size()) {
      error = std::strerror(errno);
      ok = false;
    }
  });
  if (ok && std::fflush(p.spool) != 0) {
    error = std::strerror(errno);
    ok = false;
  }
  if (!ok && spoolError_.empty()) spoolError_ = "the part " + p.name + " could not be kept: " + error;
}

bool ZipWriter::write(const std::filesystem::path& path, std::string* error) {
  if (!spoolError_.empty()) {
    if (error) *error = spoolError_;
    return false;
  }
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
  std::stable_partition(parts_.begin(), parts_.end(), [](const Part& p) { return p.name == "[Content_Types].xml"; });
  for (Part& p : parts_) {
    zip_source_t* src = p.spool ? spoolSource(z, p.spool) : zip_source_buffer(z, p.bytes.data(), p.bytes.size(), 0);
    if (src) p.spool = nullptr;  // the source closes it from here on
    const zip_int64_t i = src ? zip_file_add(z, p.name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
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
