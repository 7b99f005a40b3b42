#include "platform/runtime/paths.h"

#include <cctype>
#include <system_error>

#include "platform/base/text.h"
#include "platform/runtime/config.h"

namespace quelvo {
namespace fs = std::filesystem;

namespace {

// The entry of dir whose name matches name without regard to case; the exact
// spelling is preferred when both exist.
fs::path matchEntry(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  if (fs::exists(dir / name, ec)) return dir / name;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (text::iequals(it->path().filename().string(), name)) return it->path();
  }
  return dir / name;
}
}  // namespace

PathMap::PathMap(fs::path workdir, const Config& config) : workdir_(std::move(workdir)), config_(config) {}

fs::path PathMap::driveRoot(char letter) const {
  const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  std::string key = "drive.";
  key += l;
  if (auto v = config_.get(key)) return fs::path(*v);
  return workdir_ / std::string(1, l);
}

fs::path PathMap::resolve(std::string_view p) const {
  fs::path base = workdir_;
  size_t i = 0;
  if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
    base = driveRoot(p[0]);
    i = 2;
  } else if (!p.empty() && p[0] == '/') {
    base = "/";  // already a host path
  }
  fs::path out = base;
  std::string part;
  auto flush = [&] {
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      out = out.parent_path();
    } else {
      out = matchEntry(out, part);
    }
    part.clear();
  };
  for (; i < p.size(); ++i) {
    if (p[i] == '\\' || p[i] == '/')
      flush();
    else
      part += p[i];
  }
  flush();
  return out;
}

}  // namespace quelvo
