#pragma once
// Small text helpers over bytes. lower, upper and iequals touch ASCII
// letters only, so UTF-8 and code-page text pass through unchanged (for
// names and codes); upperLetters upper-cases the letters of a UTF-8 text.
// "Blanks" are space, tab, CR and LF. Prefixes and suffixes:
// std::string_view's starts_with and ends_with.

#include <string>
#include <string_view>

namespace quelvo::text {

inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

inline std::string lower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

inline std::string upper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

// Every letter of a UTF-8 text that the Windows code page (1252) holds in
// both cases, upper-cased: a-z, the accented letters of Latin-1 ("año" is
// "AÑO"), š, œ, ž and ÿ. Letters without a capital there (ß, µ), all other
// characters and bytes that are not UTF-8 stay as they are.
std::string upperLetters(std::string_view utf8);

inline std::string rtrim(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && isBlank(s[n - 1])) --n;
  return std::string(s.substr(0, n));
}

inline std::string ltrim(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && isBlank(s[i])) ++i;
  return std::string(s.substr(i));
}

inline std::string trim(std::string_view s) { return ltrim(rtrim(s)); }

// The same for another set of characters: " " takes away spaces only, as
// the runtime's trimming functions do.
inline std::string rtrim(std::string_view s, std::string_view chars) {
  const size_t n = s.find_last_not_of(chars);
  return n == std::string_view::npos ? std::string() : std::string(s.substr(0, n + 1));
}

inline std::string ltrim(std::string_view s, std::string_view chars) {
  const size_t i = s.find_first_not_of(chars);
  return i == std::string_view::npos ? std::string() : std::string(s.substr(i));
}

inline std::string trim(std::string_view s, std::string_view chars) { return ltrim(rtrim(s, chars), chars); }

// The byte-order mark that editors put at the start of a file they save in
// UTF-8; it is no part of the file's text.
inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Takes a leading UTF-8 byte-order mark off s; true when there was one.
inline bool dropUtf8Mark(std::string_view& s) {
  if (!s.starts_with(kUtf8Mark)) return false;
  s.remove_prefix(kUtf8Mark.size());
  return true;
}

// Equal without regard to ASCII case.
inline bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace quelvo::text
