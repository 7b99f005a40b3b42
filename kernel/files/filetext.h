#pragma once
// A file's whole content as one text and back, byte for byte: no code-page
// or line-end conversion and no byte-order mark. Paths are the program's own
// (Windows form or host form) and are resolved through the run's path map.

#include <cstdint>
#include <string>
#include <string_view>

namespace quelvo {

class RunContext;

// Creates the file, or empties an existing one, and writes the text as its
// whole content. The number of bytes written; 0 when it cannot be created.
int64_t WriteFileFromString(const RunContext& ctx, std::string_view path, std::string_view text);

// The file's whole content; "" when it cannot be opened.
std::string ReadStringfromFile(const RunContext& ctx, std::string_view path);

// The first four bytes as a 32-bit number, least significant first (read as
// unsigned); 0 when fewer than four bytes are given.
uint32_t buf2dword(std::string_view bytes);
// The first byte plus 256 times the second; 0 when fewer than two are given.
uint16_t buf2word(std::string_view bytes);

}  // namespace quelvo
