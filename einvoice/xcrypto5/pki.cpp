#include "einvoice/xcrypto5/pki.h"

#include "platform/ui/screen.h"

namespace quelvo {
namespace {

std::string host(RunContext& ctx, const std::string& programPath) {
  if (programPath.empty()) return {};
  return ctx.paths().resolve(programPath).string();
}

}  // namespace

void decpki(RunContext& ctx) {
  auto& b = ctx.slot<PkiBinding>();
  if (!b.toolkit) b.toolkit = pki::newOpenSslToolkit();
}

pki::Toolkit& pkiToolkit(RunContext& ctx) { return *sharedPkiToolkit(ctx); }

std::shared_ptr<pki::Toolkit> sharedPkiToolkit(RunContext& ctx) {
  decpki(ctx);
  return ctx.slot<PkiBinding>().toolkit;
}

void pkiMessageBox(RunContext& ctx, const std::string& text) {
  auto& s = ctx.screen();
  s.messageBox(text, s.activeTitle(), ui::Icon::Exclamation);
}

std::string cnvB64StrFromBytes(RunContext& ctx, const std::string& bytes) {
  auto& t = pkiToolkit(ctx);
  return pki::sized([&](char* o, long n) { return t.CNV_B64StrFromBytes(o, n, bytes); });
}

std::string cnvBytesFromB64Str(RunContext& ctx, const std::string& b64) {
  auto& t = pkiToolkit(ctx);
  return pki::sized([&](char* o, long n) { return t.CNV_BytesFromB64Str(o, n, b64); });
}

std::string cnvHexStrFromBytes(RunContext& ctx, const std::string& bytes) {
  auto& t = pkiToolkit(ctx);
  return pki::sized([&](char* o, long n) { return t.CNV_HexStrFromBytes(o, n, bytes); });
}

std::string cnvBytesFromHexStr(RunContext& ctx, const std::string& hex) {
  if (hex.empty()) return {};
  auto& t = pkiToolkit(ctx);
  return pki::sized([&](char* o, long n) { return t.CNV_BytesFromHexStr(o, n, hex); });
}

std::string cnvB64StrFromHexStr(RunContext& ctx, const std::string& hex) {
  std::string bytes = cnvBytesFromHexStr(ctx, hex);
  if (bytes.empty()) return {};
  return cnvB64StrFromBytes(ctx, bytes);
}

std::string cnvHexStrFromB64Str(RunContext& ctx, const std::string& b64) {
  std::string bytes = cnvBytesFromB64Str(ctx, b64);
  if (bytes.empty()) return {};
  return cnvHexStrFromBytes(ctx, bytes);
}

std::string ConvertUTF8(RunContext& ctx, const std::string& latin1) {
  if (latin1.empty()) return {};
  auto& t = pkiToolkit(ctx);
  return pki::sized([&](char* o, long n) { return t.CNV_UTF8BytesFromLatin1(o, n, latin1); });
}

std::string ConvertLatin1(RunContext& ctx, const std::string& utf8) {
  if (utf8.empty()) return {};
  auto& t = pkiToolkit(ctx);
  return pki::sized([&](char* o, long n) { return t.CNV_Latin1FromUTF8Bytes(o, n, utf8); });
}

std::string rsaReadPrivateKey(RunContext& ctx, const std::string& keyFile, const std::string& password) {
  auto& t = pkiToolkit(ctx);
  const std::string f = host(ctx, keyFile);
  return pki::sized([&](char* o, long n) { return t.RSA_ReadEncPrivateKey(o, n, f, password, pki::kDefault); });
}

std::string rsaReadPublicKey(RunContext& ctx, const std::string& keyFile) {
  auto& t = pkiToolkit(ctx);
  const std::string f = host(ctx, keyFile);
  return pki::sized([&](char* o, long n) { return t.RSA_ReadPublicKey(o, n, f, pki::kDefault); });
}

std::string rsaReadPrivateKeyInfo(RunContext& ctx, const std::string& keyFile) {
  auto& t = pkiToolkit(ctx);
  const std::string f = host(ctx, keyFile);
  return pki::sized([&](char* o, long n) { return t.RSA_ReadPrivateKeyInfo(o, n, f, pki::kDefault); });
}

std::string rsaGetPublicKeyFromCert(RunContext& ctx, const std::string& certFile) {
  auto& t = pkiToolkit(ctx);
  const std::string f = host(ctx, certFile);
  return pki::sized([&](char* o, long n) { return t.RSA_GetPublicKeyFromCert(o, n, f, pki::kDefault); });
}

std::string GetRSAKeyValueFromCert(RunContext& ctx, const std::string& certFile) {
  std::string key = rsaGetPublicKeyFromCert(ctx, certFile);
  if (key.empty()) {
    pkiMessageBox(ctx, "Cannot read certificate file '" + certFile + "'");
    return {};
  }
  auto& t = pkiToolkit(ctx);
  std::string xml = pki::sized([&](char* o, long n) { return t.RSA_ToXMLString(o, n, key, pki::kDefault); });
  t.releaseKey(key);
  return xml;
}

std::string pkiGetLastError(RunContext& ctx) {
  char buf[512];
  long n = pkiToolkit(ctx).PKI_LastError(buf, 511);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string pkiErrorLookup(RunContext& ctx, long code) {
  char buf[128];
  long n = pkiToolkit(ctx).PKI_ErrorLookup(buf, 127, code);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string rsaSha1SignatureValue(RunContext& ctx, pki::Toolkit& tk, const std::string& privateKey,
                                  const std::string& signedInfo) {
  const long keyBytes = tk.RSA_KeyBytes(privateKey);
  if (keyBytes <= 0) return {};
  std::string block(static_cast<size_t>(keyBytes), '\0');
  if (tk.RSA_EncodeMsg(block.data(), keyBytes, signedInfo, pki::kEncodeForSignatureSha1) != 0 ||
      tk.RSA_RawPrivate(block.data(), keyBytes, privateKey, pki::kDefault) != 0)
    return {};
  return cnvB64StrFromBytes(ctx, block);
}

}  // namespace quelvo
