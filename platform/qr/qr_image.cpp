#include "platform/qr/qr_image.h"

#include <qrencode.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace quelvo::qr {

namespace {
constexpr int kQuietZone = 4;

void put16(std::string& b, uint16_t v) {
  b += static_cast<char>(v & 0xff);
  b += static_cast<char>(v >> 8);
}
void put32(std::string& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xff);
}

class QrencodeGenerator : public QrImageGenerator {
 public:
  ~QrencodeGenerator() override {
    std::error_code ec;
    for (const auto& f : made_) std::filesystem::remove(f, ec);
  }

  std::string image(std::string_view text, int size, ImageType type) override {
    const auto modules = qrModules(text);
    if (modules.empty() || size < 1) return "";
    std::error_code ec;
    const auto dir = std::filesystem::temp_directory_path(ec);
    if (ec) return "";
    std::string pattern = (dir / "qrimage-XXXXXX.bmp").string();
    const int fd = mkstemps(pattern.data(), 4);
    if (fd < 0) return "";
    ::close(fd);
    made_.push_back(pattern);
    if (!writeBmp(pattern, modules, size)) return "";
    return pattern;
  }

 private:
  std::vector<std::filesystem::path> made_;
};
}  // namespace

std::vector<std::vector<bool>> qrModules(std::string_view text) {
  if (text.empty()) return {};
  const std::string s(text);
  // Mixed case and any byte: 8-bit mode keeps the text exactly as given.
  QRcode* code =
      QRcode_encodeData(static_cast<int>(s.size()), reinterpret_cast<const unsigned char*>(s.data()), 0, QR_ECLEVEL_M);
  if (!code) return {};
  std::vector<std::vector<bool>> m(static_cast<size_t>(code->width),
                                   std::vector<bool>(static_cast<size_t>(code->width)));
  for (int y = 0; y < code->width; ++y)
    for (int x = 0; x < code->width; ++x) m[y][x] = code->data[y * code->width + x] & 1;
  QRcode_free(code);
  return m;
}

bool writeBmp(const std::filesystem::path& file, const std::vector<std::vector<bool>>& modules, int n) {
  const int side = (static_cast<int>(modules.size()) + 2 * kQuietZone) * n;
  const int rowBytes = (side * 3 + 3) / 4 * 4;
  const uint32_t pixelBytes = static_cast<uint32_t>(rowBytes) * static_cast<uint32_t>(side);
  std::string b;
  b.reserve(54 + pixelBytes);
  b += "BM";
  put32(b, 54 + pixelBytes);
  put32(b, 0);
  put32(b, 54);
  put32(b, 40);  // BITMAPINFOHEADER
  put32(b, static_cast<uint32_t>(side));
  put32(b, static_cast<uint32_t>(side));
  put16(b, 1);
  put16(b, 24);
  put32(b, 0);  // no compression
  put32(b, pixelBytes);
  put32(b, 2835);  // 72 dpi
  put32(b, 2835);
  put32(b, 0);
  put32(b, 0);
  const int w = static_cast<int>(modules.size());
  // Rows are stored bottom-up.
  for (int py = side - 1; py >= 0; --py) {
    std::string row;
    for (int px = 0; px < side; ++px) {
      const int mx = px / n - kQuietZone, my = py / n - kQuietZone;
      const bool dark = mx >= 0 && my >= 0 && mx < w && my < w && modules[my][mx];
      row.append(3, dark ? '\0' : '\xff');
    }
    row.resize(static_cast<size_t>(rowBytes), '\0');
    b += row;
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(b.data(), static_cast<std::streamsize>(b.size()));
  out.close();
  return static_cast<bool>(out);
}

std::unique_ptr<QrImageGenerator> QrImageGenerator::make() { return std::make_unique<QrencodeGenerator>(); }

}  // namespace quelvo::qr
