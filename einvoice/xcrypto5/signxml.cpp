#include "einvoice/xcrypto5/signxml.h"

#include "einvoice/xcrypto5/pki.h"
#include "einvoice/xcrypto5/uris.h"
#include "einvoice/xcrypto5/xcryptoutils.h"
#include "kernel/xmltext.h"

namespace quelvo {
namespace {

// The code of the character at text[i] and its length in bytes.
unsigned decodeAt(std::string_view t, size_t i, size_t& len) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(t[k]); };
  const unsigned c = b(i);
  len = 1;
  if (c < 0x80) return c;
  size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (n == 0 || i + n > t.size()) return c;
  unsigned cp = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return c;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Overlong forms and surrogates are not characters: take the lead byte alone.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
    return c;
  len = n;
  return cp;
}

char unaccented(unsigned code) {
  switch (code) {
    case 209: return 'N';
    case 241: return 'n';
    case 224: case 225: return 'a';
    case 192: case 193: return 'A';
    case 232: case 233: case 234: return 'e';
    case 200: case 201: return 'E';
    case 236: case 237: return 'i';
    case 204: case 205: return 'I';
    case 242: case 243: return 'o';
    case 210: case 211: return 'O';
    case 249: case 250: case 252: return 'u';
    case 217: case 218: return 'U';
    default: return 0;
  }
}

std::string attr(const char* name, const std::string& value) {
  return std::string(" ") + name + "=\"" + value + "\"";
}

}  // namespace

std::string cleanCfeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t len = 1;
    const unsigned c = decodeAt(text, i, len);
    i += len;
    if (c < 0x80) {
      if (c == 9 || c == 13 || c == 39 || c == 94 || c == 96 || c == 38) continue;
      out += static_cast<char>(c);
    } else if (char a = unaccented(c)) {
      out += a;
    }
    // Everything else beyond ASCII (the acute accent 180 among it) goes.
  }
  return out;
}

std::string xCryptoUtils::SignXML(const std::string& text, const std::string& tag, int includeCert) {
  if (includeCert == 1) includebase64cert = true;
  const std::string t = ConvertUTF8(ctx_, cleanCfeText(text));
  // A text without the tag has nothing to sign; an empty result says so
  // rather than passing the text on unsigned.
  if (tag.empty() || gettoken(t, tag, 1).empty()) return {};

  size_t start = t.find("<" + tag + " ");
  if (start == std::string::npos) start = t.find("<" + tag + ">");
  const std::string endTag = "</" + tag + ">";
  const size_t last = t.rfind(endTag);
  if (start == std::string::npos || last == std::string::npos) return {};

  std::string out = t.substr(0, start);
  for (int k = 1;; ++k) {
    const std::string element = gettoken(t, tag, k);
    if (element.empty()) break;
    const std::string signedElement = SignTag2(element, tag);
    if (signedElement.empty()) return {};
    out += signedElement;
  }
  out += t.substr(last + endTag.size());
  return out;
}

std::string xCryptoUtils::SignTag2(const std::string& element, const std::string& tag) {
  const SignatureUris u = SignatureUris::fromConfig(ctx_.config());
  const size_t gt = element.find('>');
  if (gt == std::string::npos || tag.empty()) return {};
  const std::string oldStart = element.substr(0, gt + 1);

  // Written as inclusive Canonical XML gives it inside the signed document.
  std::string newStart = "<" + tag + attr("xmlns", u.cfe) + attr("xmlns:xsd", u.xsd) + attr("xmlns:xsi", u.xsi);
  if (oldStart.find("version=") != std::string::npos) newStart += attr("version", "1.0");
  newStart += ">";
  const std::string body = newStart + element.substr(gt + 1);
  const std::string endTag = "</" + tag + ">";
  const size_t endAt = body.rfind(endTag);
  if (endAt == std::string::npos || endAt < newStart.size()) return {};

  auto& tk = *tk_;
  std::string digest(20, '\0');
  if (tk.HASH_Bytes(digest.data(), 20, body, pki::kHashSha1) != 20) return {};
  const std::string digestB64 = cnvB64StrFromBytes(ctx_, digest);

  const std::string signedInfo =
      "<SignedInfo" + attr("xmlns", u.dsig) + attr("xmlns:xsd", u.xsd) + attr("xmlns:xsi", u.xsi) + ">" +
      "<CanonicalizationMethod" + attr("Algorithm", u.c14n) + "></CanonicalizationMethod>" +
      "<SignatureMethod" + attr("Algorithm", u.rsaSha1) + "></SignatureMethod>" +
      "<Reference" + attr("URI", "") + "><Transforms><Transform" + attr("Algorithm", u.enveloped) +
      "></Transform></Transforms>" +
      "<DigestMethod" + attr("Algorithm", u.sha1) + "></DigestMethod>" +
      "<DigestValue>" + digestB64 + "</DigestValue></Reference></SignedInfo>";

  const std::string signatureValue = rsaSha1SignatureValue(ctx_, tk, privatekey, signedInfo);
  if (signatureValue.empty()) return {};

  const std::string signature =
      "<Signature" + attr("xmlns", u.dsig) + ">" + signedInfo + "<SignatureValue>" + signatureValue +
      "</SignatureValue><KeyInfo><X509Data><X509IssuerSerial><X509IssuerName>" + issuername +
      "</X509IssuerName><X509SerialNumber>" + issuerserial + "</X509SerialNumber></X509IssuerSerial>" +
      "<X509Certificate>" + x509certificate + "</X509Certificate></X509Data></KeyInfo></Signature>";

  return body.substr(0, endAt) + signature + body.substr(endAt);
}

}  // namespace quelvo
