#pragma once
// The program names its files by Windows paths ("c:\qox\malosdef.xls",
// "c:\windows\temp\"). They stay the program's texts and are resolved here
// only: a drive letter maps to a folder (setting "drive.<letter>", by default
// the folder "<letter>" under the working folder), and each further component
// is matched against what exists without regard to case, as Windows would.
// A path without a drive is relative to the working folder.

#include <filesystem>
#include <string>
#include <string_view>

namespace quelvo {

class Config;

class PathMap {
 public:
  PathMap(std::filesystem::path workdir, const Config& config);

  // The host path of a program path. Components that do not exist yet keep
  // the spelling given, so a file can be created under that name.
  std::filesystem::path resolve(std::string_view programPath) const;

  const std::filesystem::path& workdir() const { return workdir_; }
  std::filesystem::path driveRoot(char letter) const;

 private:
  std::filesystem::path workdir_;
  const Config& config_;
};

}  // namespace quelvo
