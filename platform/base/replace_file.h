#pragma once
// A file written anew with no moment at which it is half there: the new
// content goes to a part file beside it, which is synced to disk and renamed
// over the old file, and the folder is synced after the rename. A failure at
// any step removes the part file and leaves the old file as it was.

#include <filesystem>
#include <string_view>
#include <system_error>

namespace quelvo {

// The part file for a new version of path: beside it, named for this
// process.
std::filesystem::path partFileOf(const std::filesystem::path& path);

// Puts the complete part file in place of path. Empty on success; else what
// failed, with the part file removed.
std::error_code putInPlace(const std::filesystem::path& part, const std::filesystem::path& path);

// Writes bytes as the whole new content of path through its part file.
// Empty on success; else what failed, with path as it was.
std::error_code replaceFileWith(const std::filesystem::path& path, std::string_view bytes);

}  // namespace quelvo
