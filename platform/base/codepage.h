#pragma once
// The Windows ANSI code page (1252) that the program's files are written in,
// to and from the UTF-8 that the program holds its texts in. Every byte has
// a code point (the five bytes that 1252 leaves undefined map to the C1
// controls U+0081 ...), so a decode and encode give back the same bytes.
// Also the DOS code page 437 that Lotus 1-2-3 files are written in, the
// code page 850 that some of their readers take them in, and the steps
// through UTF-8 that every conversion takes.

#include <string>
#include <string_view>

namespace quelvo::text {

std::string decodeCp1252(std::string_view bytes);
// Characters that 1252 cannot hold become '?'.
std::string encodeCp1252(std::string_view utf8);
// Likewise for code page 437.
std::string encodeCp437(std::string_view utf8);
// Code page 850's bytes as UTF-8; every byte has its character.
std::string decodeCp850(std::string_view bytes);

// The character that starts at utf8[i]: its code point in c and its length
// in bytes. A byte that starts no character (a continuation byte, a cut or
// overlong sequence, a surrogate, beyond U+10FFFF) is U+FFFD of length 1.
size_t utf8Next(std::string_view utf8, size_t i, char32_t& c);
// Whether every byte belongs to a character as utf8Next reads them.
bool isUtf8(std::string_view s);
// Appends the UTF-8 of a code point.
void appendUtf8(std::string& out, char32_t c);

// Number of characters (code points) of a UTF-8 text, and its first n
// characters; invalid bytes count as one character each.
size_t utf8Length(std::string_view utf8);
std::string utf8Prefix(std::string_view utf8, size_t n);

}  // namespace quelvo::text
