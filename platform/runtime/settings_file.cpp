#include "platform/runtime/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/text.h"

namespace quelvo {
namespace {

std::string kindOf(mode_t m) {
  if (S_ISDIR(m)) return "a folder";
  if (S_ISFIFO(m)) return "a FIFO";
  if (S_ISSOCK(m)) return "a socket";
  if (S_ISCHR(m) || S_ISBLK(m)) return "a device";
  return "not a plain file";
}

// Why a file of this status cannot be used, or "" when it can.
std::string refusal(const struct stat& st, const std::string& named, bool ownerOnly) {
  if (!S_ISREG(st.st_mode)) return named + " is not a regular file: it is " + kindOf(st.st_mode);
  if (ownerOnly && (st.st_mode & (S_IRWXG | S_IRWXO))) return named + " must be readable by its owner only (chmod 600)";
  return {};
}

}  // namespace

bool readSettingsFile(const std::filesystem::path& file, std::string_view what, bool ownerOnly,
                      std::vector<std::string>& lines, std::string* error) {
  lines.clear();
  const std::string named = std::string(what) + " " + file.string();
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  auto unreadable = [&](int e) { return fail("cannot read " + named + ": " + std::strerror(e)); };
  // Looked at before it is opened, so that nothing but a regular file is
  // ever opened; once open, looked at again, in case it was swapped.
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return unreadable(errno);
  if (auto why = refusal(st, named, ownerOnly); !why.empty()) return fail(why);
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return unreadable(errno);
  std::string body;
  int readError = 0;
  std::string why;
  if (::fstat(fd, &st) != 0) {
    readError = errno;
  } else if (why = refusal(st, named, ownerOnly); why.empty()) {
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) {
        body.append(buf, static_cast<size_t>(n));
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        readError = errno;
        break;
      }
    }
  }
  ::close(fd);
  if (!why.empty()) return fail(why);
  if (readError) return unreadable(readError);
  std::string_view rest = body;
  text::dropUtf8Mark(rest);
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return true;
}

}  // namespace quelvo
