#pragma once
// A settings file of name=value lines as start-up reads it (quelvo.conf, the
// saved-variables file). Only a regular file is read: a FIFO of that name
// would hold start-up up for ever, and a folder would pass for an empty
// file. A UTF-8 byte-order mark at its start, as editors save one, is no
// part of its first line.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quelvo {

// The exit status of a run that did not start because a settings file
// cannot be used.
inline constexpr int kExitSettingsUnusable = 3;

// The lines of the file, each without its line end (LF or CR LF), the
// whole file read before any is given. False, lines empty and *error
// naming the file (as `what` calls it) and the reason, when it cannot be
// used: it is not there or cannot be read, it is not a regular file, or
// ownerOnly is set and group or others may read or write it (it may hold a
// password). Opening never waits for a writer.
bool readSettingsFile(const std::filesystem::path& file, std::string_view what, bool ownerOnly,
                      std::vector<std::string>& lines, std::string* error);

}  // namespace quelvo
