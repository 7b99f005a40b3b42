#include "platform/base/replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace quelvo {

namespace fs = std::filesystem;

namespace {

std::error_code lastError() { return {errno ? errno : EIO, std::generic_category()}; }

// Flushes what the system holds of a file or folder to the disk.
std::error_code sync(const fs::path& p, int flags) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0) return lastError();
  const std::error_code ec = ::fsync(fd) == 0 ? std::error_code() : lastError();
  ::close(fd);
  return ec;
}

}  // namespace

fs::path partFileOf(const fs::path& path) { return path.string() + ".part-" + std::to_string(::getpid()); }

std::error_code putInPlace(const fs::path& part, const fs::path& path) {
  std::error_code ec = sync(part, 0);
  if (!ec) fs::rename(part, path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(part, ignored);
    return ec;
  }
  // The rename itself reaches the disk with the folder; the file is already
  // in place, so a failure here is not one of the write.
  sync(path.has_parent_path() ? path.parent_path() : fs::path("."), O_DIRECTORY);
  return {};
}

std::error_code replaceFileWith(const fs::path& path, std::string_view bytes) {
  const fs::path part = partFileOf(path);
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      const std::error_code ec = lastError();
      std::error_code ignored;
      fs::remove(part, ignored);
      return ec;
    }
  }
  return putInPlace(part, path);
}

}  // namespace quelvo
