#include "kernel/qr/xqr.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "kernel/text/xmltext.h"
#include "platform/base/text.h"
#include "platform/qr/qr_image.h"

namespace quelvo {

namespace {
constexpr int kQrSize = 3;

double asNumber(RunContext& ctx, const Value& v) {
  if (v.isNumber()) return v.number();
  if (v.isText()) return leadingNumber(v.text(), ctx.settings);
  return 0;
}

}  // namespace

int xQRBitMap(RunContext& ctx, std::string_view text, std::string_view file) {
  const auto generator = qr::QrImageGenerator::make();
  const std::string made = generator->image(text, kQrSize, qr::ImageType::Bmp);
  if (made.empty()) return 0;
  const std::filesystem::path target = ctx.paths().resolve(file);
  std::error_code ec;
  std::filesystem::copy_file(made, target, std::filesystem::copy_options::overwrite_existing, ec);
  // A file left there from before does not make a failed copy a success.
  if (ec) return 0;
  return std::filesystem::is_regular_file(target, ec) ? 1 : 0;
}

std::string xGetHashKey(RunContext& ctx, const Value& type, const Value& series, const Value& number) {
  const long long t = std::llround(asNumber(ctx, type));
  std::string tipo = std::to_string(t);
  tipo = tipo.size() > 3 ? "***" : std::string(3 - tipo.size(), ' ') + tipo;
  const std::string serie = text::trim(series.isText() ? series.text() : plainText(series, ctx.settings), " ");
  const std::string nro = std::to_string(std::llround(asNumber(ctx, number)));
  return "<TipoCFE>" + tipo + "</TipoCFE>\n<Serie>" + serie + "</Serie>\n<Nro>" + nro + "</Nro>\n";
}

std::string xGetHash(RunContext& ctx, std::string_view xml, const Value& type, const Value& series,
                     const Value& number) {
  const std::string key = xGetHashKey(ctx, type, series, number);
  if (xml.find(key) == std::string_view::npos) return "";
  const std::string cfe = getEnvToken(xml, key, "CFE", 1);
  if (cfe.empty()) return "";
  const std::string digest = gettoken(cfe, "DigestValue", 1);
  return digest.empty() ? "" : getValue(digest);
}

}  // namespace quelvo
