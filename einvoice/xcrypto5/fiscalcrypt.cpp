#include "einvoice/xcrypto5/fiscalcrypt.h"

#include "einvoice/xcrypto5/pki.h"
#include "kernel/text/xmltext.h"

namespace quelvo {

namespace {

constexpr const char* kTaxAuthorityCert = "dgiprueba.pem";
constexpr const char* kRecipient = "CERT_DGI_EFACTURA";

struct EncUris {
  std::string xenc, dsig, element, tripleDes, rsa15;
  static EncUris fromConfig(const Config& c) {
    EncUris u;
    u.xenc = c.get("xmlenc.namespace", "http://www.w3.org/2001/04/xmlenc#");
    u.dsig = c.get("xmldsig.namespace", "http://www.w3.org/2000/09/xmldsig#");
    u.element = c.get("xmlenc.element", "http://www.w3.org/2001/04/xmlenc#Element");
    u.tripleDes = c.get("xmlenc.tripledes_cbc", "http://www.w3.org/2001/04/xmlenc#tripledes-cbc");
    u.rsa15 = c.get("xmlenc.rsa_1_5", "http://www.w3.org/2001/04/xmlenc#rsa-1_5");
    return u;
  }
};

// The IV and key, RSA-encrypted for the tax authority's certificate; "" when
// the certificate or the RSA steps fail.
std::string encryptKeyBlock(RunContext& ctx, const std::string& keyBlock) {
  pki::Toolkit& tk = pkiToolkit(ctx);
  const std::string pub = rsaGetPublicKeyFromCert(ctx, kTaxAuthorityCert);
  if (pub.empty()) return {};
  std::string out;
  const long n = tk.RSA_KeyBytes(pub);
  if (n > 0) {
    std::string block(static_cast<size_t>(n), '\0');
    if (tk.RSA_EncodeMsg(block.data(), n, keyBlock, pki::kEncodeForEncryption) == 0 &&
        tk.RSA_RawPublic(block.data(), n, pub, 0) == 0)
      out = std::move(block);
  }
  tk.releaseKey(pub);
  return out;
}

}  // namespace

std::string xtriple(RunContext& ctx, const std::string& text) {
  // The key and IV are secrets: read here, never logged or shown. Without
  // them nothing is encrypted.
  const std::string key = cnvBytesFromHexStr(ctx, ctx.config().get("fiscal.tdes_key", ""));
  const std::string iv = cnvBytesFromHexStr(ctx, ctx.config().get("fiscal.tdes_iv", ""));
  if (key.size() != 24 || iv.size() != 8) return text;

  const std::string element = gettoken(text, "Compl_Fiscal_Data", 1);
  if (element.empty()) return text;
  const size_t at = text.find(element);
  if (at == std::string::npos) return text;

  // Blanks are the only padding: the tax authority strips them, and no
  // further block is added.
  std::string plain = element;
  plain.append((8 - plain.size() % 8) % 8, ' ');
  std::string cipher(plain.size(), '\0');
  if (pkiToolkit(ctx).CIPHER_Bytes(true, cipher.data(), plain, key, iv, "tdea-cbc-pkcs5", 0) != 0) return text;

  // The IV travels only inside the key block, ahead of the key.
  const std::string wrapped = encryptKeyBlock(ctx, iv + key);
  if (wrapped.empty()) return text;
  const std::string keyB64 = cnvB64StrFromBytes(ctx, wrapped);
  const std::string cipherB64 = cnvB64StrFromBytes(ctx, cipher);
  if (keyB64.empty() || cipherB64.empty()) return text;

  const EncUris u = EncUris::fromConfig(ctx.config());
  const std::string enc = "<EncryptedData xmlns:xenc=\"" + u.xenc + "\" Type=\"" + u.element +
                          "\">\n"
                          "<EncryptionMethod Algorithm=\"" +
                          u.tripleDes +
                          "\"/>\n"
                          "<KeyInfo xmlns:dsig=\"" +
                          u.dsig +
                          "\">\n"
                          "<EncryptedKey Recipient=\"name:" +
                          kRecipient +
                          "\">\n"
                          "<EncryptionMethod Algorithm=\"" +
                          u.rsa15 +
                          "\"/>\n"
                          "<KeyInfo><KeyName>" +
                          kRecipient +
                          "</KeyName></KeyInfo>\n"
                          "<CipherData><CipherValue>" +
                          keyB64 +
                          "</CipherValue></CipherData></EncryptedKey></KeyInfo>\n"
                          "<CipherData><CipherValue>" +
                          cipherB64 + "</CipherValue></CipherData></EncryptedData>";

  std::string out = text;
  out.replace(at, element.size(), enc);
  return out;
}

}  // namespace quelvo
