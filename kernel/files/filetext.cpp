#include "kernel/files/filetext.h"

#include <fstream>
#include <iterator>

#include "platform/runtime/run_context.h"

namespace quelvo {

int64_t WriteFileFromString(const RunContext& ctx, std::string_view path, std::string_view text) {
  std::ofstream out(ctx.paths().resolve(path), std::ios::binary | std::ios::trunc);
  if (!out) return 0;
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) return 0;
  return static_cast<int64_t>(text.size());
}

std::string ReadStringfromFile(const RunContext& ctx, std::string_view path) {
  std::ifstream in(ctx.paths().resolve(path), std::ios::binary);
  if (!in) return "";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t buf2dword(std::string_view b) {
  if (b.size() < 4) return 0;
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[static_cast<size_t>(i)]);
  return v;
}

uint16_t buf2word(std::string_view b) {
  if (b.size() < 2) return 0;
  return static_cast<uint16_t>(static_cast<unsigned char>(b[0]) + 256 * static_cast<unsigned char>(b[1]));
}

}  // namespace quelvo
