#include "einvoice/xcrypto5/signxml.h"

#include "einvoice/xcrypto5/pki.h"
#include "einvoice/xcrypto5/uris.h"
#include "einvoice/xcrypto5/xcryptoutils.h"
#include "kernel/text/xmltext.h"
#include "platform/base/codepage.h"
#include "platform/xml/xml.h"

namespace quelvo {
namespace {

// The code of the character at text[i] and its length in bytes; a byte
// that starts no UTF-8 character stands for itself, as in Latin-1.
unsigned decodeAt(std::string_view t, size_t i, size_t& len) {
  char32_t c;
  len = text::utf8Next(t, i, c);
  return len == 1 && c == 0xFFFD ? static_cast<unsigned char>(t[i]) : static_cast<unsigned>(c);
}

char unaccented(unsigned code) {
  switch (code) {
    case 209:
      return 'N';
    case 241:
      return 'n';
    case 224:
    case 225:
      return 'a';
    case 192:
    case 193:
      return 'A';
    case 232:
    case 233:
    case 234:
      return 'e';
    case 200:
    case 201:
      return 'E';
    case 236:
    case 237:
      return 'i';
    case 204:
    case 205:
      return 'I';
    case 242:
    case 243:
      return 'o';
    case 210:
    case 211:
      return 'O';
    case 249:
    case 250:
    case 252:
      return 'u';
    case 217:
    case 218:
      return 'U';
    default:
      return 0;
  }
}

std::string attr(const char* name, const std::string& value) { return std::string(" ") + name + "=\"" + value + "\""; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The characters below 128 that the cleaning deletes wherever they stand.
bool deletedByCleaning(char c) { return c == 9 || c == 13 || c == 39 || c == 94 || c == 96 || c == 38; }

// Whether the ampersand at t[i] begins a character reference, which the
// parser reads as its character.
bool beginsCharacterReference(std::string_view t, size_t i) {
  std::string_view r = t.substr(i + 1);
  if (r.empty() || r[0] != '#') return false;
  size_t k = 1;
  const bool hex = r.size() > 1 && r[1] == 'x';
  if (hex) ++k;
  const size_t first = k;
  while (k < r.size() && (hex ? isHexDigit(r[k]) : isDigit(r[k]))) ++k;
  return k > first && k < r.size() && r[k] == ';';
}

// The cleaning of Windows Western characters; keepMarkup leaves what the
// parser needs (see cleanCfeTextForParsing).
std::string clean(std::string_view text, bool keepMarkup) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t len = 1;
    const size_t at = i;
    const unsigned c = decodeAt(text, i, len);
    i += len;
    if (c < 0x80) {
      if (keepMarkup) {
        if (c == 38 && !beginsCharacterReference(text, at)) continue;
      } else if (deletedByCleaning(static_cast<char>(c))) {
        continue;
      }
      out += static_cast<char>(c);
    } else if (char a = unaccented(c)) {
      out += a;
    }
    // Everything else beyond ASCII (the acute accent 180 among it) goes.
  }
  return out;
}

// The references that canonical XML writes for characters, with the
// character each stands for.
struct CanonicalEscape {
  std::string_view text;
  char c;
};
constexpr CanonicalEscape kCanonicalEscapes[] = {{"&amp;", '&'},  {"&lt;", '<'},   {"&gt;", '>'},  {"&quot;", '"'},
                                                 {"&#x9;", '\t'}, {"&#xA;", '\n'}, {"&#xD;", '\r'}};

// The cleaning done on the canonical text: what the input's characters
// become. A character that canonical XML writes as a reference is cleaned
// as that character, so a reference stays as written when its character
// stays ("a > b" keeps its &gt;) and goes when it goes (&#xD;, &amp;); the
// input's own entity references lost their ampersand before parsing.
// touchedAttribute tells whether an attribute value changed: only there can
// the cleaning undo the canonical form (a namespace URI that changes may
// reorder attributes or make a declaration superfluous); names are ASCII
// by then and never change.
std::string cleanCanonical(std::string_view c14n, bool& touchedAttribute) {
  std::string out;
  out.reserve(c14n.size());
  touchedAttribute = false;
  enum { Text, Tag, Value, Pi } state = Text;
  for (size_t i = 0; i < c14n.size();) {
    const char ch = c14n[i];
    if (state == Tag) {
      if (ch == '"') state = Value;
      if (ch == '>') state = Text;
      out += ch;
      ++i;
      continue;
    }
    if (state == Text && ch == '<') {
      state = c14n.substr(i, 2) == "<?" ? Pi : Tag;
      out += ch;
      ++i;
      continue;
    }
    if (state == Value && ch == '"') {
      state = Tag;
      out += ch;
      ++i;
      continue;
    }
    if (state == Pi && c14n.substr(i, 2) == "?>") {
      state = Text;
      out += "?>";
      i += 2;
      continue;
    }
    size_t len = 1;
    bool changed = false;
    if (ch == '&' && state != Pi) {
      // Canonical XML writes no other reference.
      const CanonicalEscape* e = nullptr;
      for (const auto& k : kCanonicalEscapes)
        if (c14n.substr(i, k.text.size()) == k.text) e = &k;
      if (e) {
        len = e->text.size();
        changed = deletedByCleaning(e->c);
        if (!changed) out += e->text;
      } else {
        out += ch;
      }
    } else {
      const unsigned c = decodeAt(c14n, i, len);
      if (c < 0x80) {
        changed = deletedByCleaning(static_cast<char>(c));
        if (!changed) out += static_cast<char>(c);
      } else {
        changed = true;
        if (char a = unaccented(c)) out += a;
      }
    }
    if (state == Value && changed) touchedAttribute = true;
    i += len;
  }
  return out;
}

// The text around the signed elements (ASCII by now) keeps its markup
// readable: the cleaning deletes apostrophes, tabs and carriage returns, so
// within a tag or the XML declaration an attribute value in apostrophes
// takes quotation marks and a tab or carriage return between attributes
// becomes a blank. Comments, CDATA sections and other processing
// instructions are cleaned as text.
std::string cleanAroundElements(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  size_t i = 0;
  const auto plain = [&](size_t end) {
    for (; i < end; ++i) {
      if (!deletedByCleaning(t[i])) out += t[i];
    }
  };
  const auto through = [&](std::string_view close) {
    const size_t e = t.find(close, i);
    return e == std::string_view::npos ? t.size() : e + close.size();
  };
  while (i < t.size()) {
    const size_t lt = t.find('<', i);
    plain(lt == std::string_view::npos ? t.size() : lt);
    if (i == t.size()) break;
    const std::string_view rest = t.substr(i);
    if (rest.substr(0, 4) == "<!--") {
      plain(through("-->"));
    } else if (rest.substr(0, 9) == "<![CDATA[") {
      plain(through("]]>"));
    } else if (rest.substr(0, 2) == "<?" &&
               !(rest.size() > 5 && rest.substr(0, 5) == "<?xml" &&
                 (rest[5] == ' ' || rest[5] == '\t' || rest[5] == '\r' || rest[5] == '\n'))) {
      plain(through("?>"));
    } else {
      for (char q = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (q) {
          if (c == q) {
            out += '"';
            q = 0;
          } else if (c == '"') {
            out += "&quot;";  // the value keeps its meaning
          } else if (!deletedByCleaning(c)) {
            out += c;
          }
        } else if (c == '"' || c == '\'') {
          out += '"';
          q = c;
        } else if (c == '\t' || c == '\r') {
          out += ' ';
        } else {
          out += c;
          if (c == '>') {
            ++i;
            break;
          }
        }
      }
    }
  }
  return out;
}

// The end of the start tag that element begins with: its first > outside
// attribute values.
size_t startTagEnd(std::string_view element) {
  char q = 0;
  for (size_t i = 0; i < element.size(); ++i) {
    if (q) {
      if (element[i] == q) q = 0;
    } else if (element[i] == '"' || element[i] == '\'') {
      q = element[i];
    } else if (element[i] == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

// Whether the start tag names a version attribute, blanks around its = allowed.
bool hasVersion(std::string_view startTag) {
  for (size_t at = startTag.find("version"); at != std::string_view::npos; at = startTag.find("version", at + 1)) {
    size_t k = at + 7;
    while (k < startTag.size() &&
           (startTag[k] == ' ' || startTag[k] == '\t' || startTag[k] == '\n' || startTag[k] == '\r'))
      ++k;
    if (k < startTag.size() && startTag[k] == '=') return true;
  }
  return false;
}

}  // namespace

std::string cleanCfeText(std::string_view text) { return clean(text, false); }

std::string cleanCfeTextForParsing(std::string_view text) { return clean(text, true); }

std::string xCryptoUtils::SignXML(const std::string& text, const std::string& tag, int includeCert) {
  if (includeCert == 1) includebase64cert = true;
  // The XML is read before the rest of the cleaning (see signxml.h); a text
  // that is not XML has no canonical form and is not signed.
  const std::string t = ConvertUTF8(ctx_, cleanCfeTextForParsing(text));
  if (tag.empty() || gettoken(t, tag, 1).empty()) return {};
  if (!xml::canonicalizable(t)) return {};

  size_t start = t.find("<" + tag + " ");
  if (start == std::string::npos) start = t.find("<" + tag + ">");
  const std::string endTag = "</" + tag + ">";
  const size_t last = t.rfind(endTag);
  if (start == std::string::npos || last == std::string::npos) return {};

  std::string out = cleanAroundElements(std::string_view(t).substr(0, start));
  for (int k = 1;; ++k) {
    const std::string element = gettoken(t, tag, k);
    if (element.empty()) break;
    const std::string body = canonicalElement(element, tag, true);
    if (body.empty()) return {};
    const std::string signedElement = signCanonical(body, tag);
    if (signedElement.empty()) return {};
    out += signedElement;
  }
  out += cleanAroundElements(std::string_view(t).substr(last + endTag.size()));
  return out;
}

std::string xCryptoUtils::SignTag2(const std::string& element, const std::string& tag) {
  // Its start tag is replaced, but what was given must be XML all the same.
  if (!xml::canonicalizable(element)) return {};
  const std::string body = canonicalElement(element, tag, false);
  return body.empty() ? body : signCanonical(body, tag);
}

std::string xCryptoUtils::canonicalElement(const std::string& element, const std::string& tag, bool cleaned) {
  const SignatureUris u = SignatureUris::fromConfig(ctx_.config());
  const size_t gt = startTagEnd(element);
  if (gt == std::string::npos || tag.empty()) return {};
  const std::string oldStart = element.substr(0, gt + 1);

  // Written as inclusive Canonical XML gives it inside the signed document.
  std::string newStart = "<" + tag + attr("xmlns", u.cfe) + attr("xmlns:xsd", u.xsd) + attr("xmlns:xsi", u.xsi);
  if (hasVersion(oldStart)) newStart += attr("version", "1.0");
  newStart += ">";

  // The element as a document of its own, which is how it is verified: its
  // canonical form is what the enveloped signature digests.
  auto c14n = xml::canonicalize(newStart + element.substr(gt + 1), xml::Canonicalization::Inclusive);
  if (!c14n) return {};
  if (!cleaned) return *c14n;
  bool touchedAttribute = false;
  std::string body = cleanCanonical(*c14n, touchedAttribute);
  if (touchedAttribute) {
    c14n = xml::canonicalize(body, xml::Canonicalization::Inclusive);
    if (!c14n) return {};
    body = std::move(*c14n);
  }
  return body;
}

std::string xCryptoUtils::signCanonical(const std::string& body, const std::string& tag) {
  const SignatureUris u = SignatureUris::fromConfig(ctx_.config());
  const std::string endTag = "</" + tag + ">";
  const size_t endAt = body.rfind(endTag);
  if (endAt == std::string::npos) return {};

  auto& tk = *tk_;
  std::string digest(20, '\0');
  if (tk.HASH_Bytes(digest.data(), 20, body, pki::kHashSha1) != 20) return {};
  const std::string digestB64 = cnvB64StrFromBytes(ctx_, digest);

  // Its three declarations are those in scope inside the signed element, so
  // that the text alone canonicalises as it does in the document.
  const auto signedInfo = xml::canonicalize(
      "<SignedInfo" + attr("xmlns", u.dsig) + attr("xmlns:xsd", u.xsd) + attr("xmlns:xsi", u.xsi) + ">" +
          "<CanonicalizationMethod" + attr("Algorithm", u.c14n) + "></CanonicalizationMethod>" + "<SignatureMethod" +
          attr("Algorithm", u.rsaSha1) + "></SignatureMethod>" + "<Reference" + attr("URI", "") +
          "><Transforms><Transform" + attr("Algorithm", u.enveloped) + "></Transform></Transforms>" + "<DigestMethod" +
          attr("Algorithm", u.sha1) + "></DigestMethod>" + "<DigestValue>" + digestB64 +
          "</DigestValue></Reference></SignedInfo>",
      xml::Canonicalization::Inclusive);
  if (!signedInfo) return {};

  const std::string signatureValue = rsaSha1SignatureValue(ctx_, tk, privatekey, *signedInfo);
  if (signatureValue.empty()) return {};

  const std::string signature =
      "<Signature" + attr("xmlns", u.dsig) + ">" + *signedInfo + "<SignatureValue>" + signatureValue +
      "</SignatureValue><KeyInfo><X509Data><X509IssuerSerial><X509IssuerName>" + xml::escapeText(issuername) +
      "</X509IssuerName><X509SerialNumber>" + issuerserial + "</X509SerialNumber></X509IssuerSerial>" +
      "<X509Certificate>" + x509certificate + "</X509Certificate></X509Data></KeyInfo></Signature>";

  return body.substr(0, endAt) + signature + body.substr(endAt);
}

}  // namespace quelvo
