#pragma once
// Numbered temporary files: the temporary folder, the program's name,
// "-temp-", a number 001 to 100 and the extension asked for. Several
// instances of the program may share the folder, so each number in use is
// held by a lock on a hidden lock file beside it (".<name>.lock") for as long
// as this run keeps it; cleaning never removes a file whose lock another
// running instance holds, and only ever removes files of this program.

#include <map>
#include <string>
#include <string_view>

namespace quelvo {

class RunContext;

// The numbers this run holds: file name -> lock descriptor.
struct TempFileLocks {
  std::map<std::string, int> held;
  TempFileLocks() = default;
  TempFileLocks(const TempFileLocks&) = delete;
  TempFileLocks& operator=(const TempFileLocks&) = delete;
  ~TempFileLocks();
};

// The first of "c:\windows\temp\", "c:\" and ".\" that exists as a folder,
// as the program names it (with the trailing backslash).
std::string getTempDir(RunContext& ctx);

// Cleans first, then gives the first free name and holds its number for this
// run; "" when all 100 are held by other instances. The file is not created.
std::string getTempFile(RunContext& ctx, std::string_view extension);

// Deletes this program's temporary files, except those that another running
// instance holds; the numbers this run held are given up.
void cleanTempFiles(RunContext& ctx);

}  // namespace quelvo
