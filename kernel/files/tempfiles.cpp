#include "kernel/files/tempfiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "kernel/files/files.h"
#include "platform/base/text.h"
#include "platform/runtime/run_context.h"

namespace quelvo {
namespace fs = std::filesystem;

namespace {

fs::path lockPathOf(const fs::path& file) { return file.parent_path() / ("." + file.filename().string() + ".lock"); }

// Takes the lock of a file without waiting: its descriptor, or -1 when
// another holder has it. The lock file may be removed by a cleaner between
// open and lock, so the lock counts only while the path still names the
// locked file.
int tryLock(const fs::path& file) {
  const fs::path lp = lockPathOf(file);
  for (int attempt = 0; attempt < 5; ++attempt) {
    const int fd = ::open(lp.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      return -1;
    }
    struct stat a {
    }, b{};
    if (fstat(fd, &a) == 0 && ::stat(lp.c_str(), &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev) return fd;
    ::close(fd);
  }
  return -1;
}

// Drops a held lock and its lock file (unlinked while still locked, so no
// other instance can take the old one meanwhile).
void release(const fs::path& file, int fd) {
  std::error_code ec;
  fs::remove(lockPathOf(file), ec);
  ::close(fd);
}

std::string prefixOf() { return getprogramname() + "-temp-"; }
}  // namespace

TempFileLocks::~TempFileLocks() {
  for (auto& [name, fd] : held) ::close(fd);
}

std::string getTempDir(RunContext& ctx) {
  std::error_code ec;
  for (const char* dir : {"c:\\windows\\temp\\", "c:\\"})
    if (fs::is_directory(ctx.paths().resolve(dir), ec)) return dir;
  return ".\\";
}

void cleanTempFiles(RunContext& ctx) {
  auto& locks = ctx.slot<TempFileLocks>();
  const fs::path dir = ctx.paths().resolve(getTempDir(ctx));
  const std::string prefix = text::lower(prefixOf());
  std::vector<fs::path> mine;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (text::lower(it->path().filename().string()).starts_with(prefix)) mine.push_back(it->path());
  }
  for (const auto& file : mine) {
    auto held = locks.held.find(file.filename().string());
    int fd;
    if (held != locks.held.end()) {
      fd = held->second;
      locks.held.erase(held);
    } else {
      fd = tryLock(file);
      if (fd < 0) continue;  // another running instance uses it
    }
    fs::remove(file, ec);
    release(file, fd);
  }
  // Numbers held but never written.
  for (auto& [name, fd] : locks.held) release(dir / name, fd);
  locks.held.clear();
}

std::string getTempFile(RunContext& ctx, std::string_view extension) {
  cleanTempFiles(ctx);
  auto& locks = ctx.slot<TempFileLocks>();
  const std::string folder = getTempDir(ctx);
  const fs::path dir = ctx.paths().resolve(folder);
  for (int i = 1; i <= 100; ++i) {
    char num[8];
    std::snprintf(num, sizeof num, "%03d", i);
    const std::string name = prefixOf() + num + "." + std::string(extension);
    const int fd = tryLock(dir / name);
    if (fd < 0) continue;
    locks.held[name] = fd;
    return folder + name;
  }
  return "";
}

}  // namespace quelvo
