#pragma once
// Folders and files a test makes for itself.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace quelvo::testing {

// An empty folder "quelvo-<area>-<name>-<pid>" under the system's temp
// folder; whatever was there is removed first. The pid keeps test processes
// that run in parallel apart; the name keeps the tests of one process apart.
inline std::filesystem::path freshDir(const std::string& area, const std::string& name) {
  const std::filesystem::path d =
      std::filesystem::temp_directory_path() / ("quelvo-" + area + "-" + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d);
  return d;
}

// Writes the bytes as the whole file, making its folder when missing.
inline void put(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// The file's bytes; "" when it cannot be read.
inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes head, then unit again and again until the file holds at least
// bytes, then tail, making its folder when missing: a large file that is
// never held in memory whole. unit must not be empty.
inline void putRepeated(const std::filesystem::path& p, const std::string& head, const std::string& unit,
                        const std::string& tail, size_t bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << head;
  std::string block;
  while (block.size() < (1u << 20)) block += unit;
  for (size_t n = head.size(); n < bytes; n += block.size()) out << block;
  out << tail;
}

}  // namespace quelvo::testing
