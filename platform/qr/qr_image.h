#pragma once
// The QR-code image generator: given a text, a size and an image type it
// writes the code's image into a temporary file of its own and gives that
// file's path; the files it made go when the generator is discarded.
//
// Size n draws each module as an n-by-n block of pixels, inside a quiet
// zone of 4 modules; the error-correction level is M (15% of the code may
// be lost). The only image type is BMP: an uncompressed 24-bit bitmap.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quelvo::qr {

enum class ImageType { Bmp };

class QrImageGenerator {
 public:
  QrImageGenerator() = default;
  QrImageGenerator(const QrImageGenerator&) = delete;
  QrImageGenerator& operator=(const QrImageGenerator&) = delete;
  virtual ~QrImageGenerator() = default;

  // The path of a new image file of the text's QR code, or "" when the text
  // cannot be encoded (empty, too long) or the file cannot be written.
  virtual std::string image(std::string_view text, int size, ImageType type) = 0;

  // The generator on libqrencode, writing into the system's temporary folder.
  static std::unique_ptr<QrImageGenerator> make();
};

// The modules of the QR code of a text (row by row, true for dark), with
// its side in modules; empty when it cannot be encoded.
std::vector<std::vector<bool>> qrModules(std::string_view text);

// The modules as a 24-bit BMP file, each module n-by-n pixels inside a quiet
// zone of 4 modules. False when the file cannot be written.
bool writeBmp(const std::filesystem::path& file, const std::vector<std::vector<bool>>& modules, int n);

}  // namespace quelvo::qr
