#include <gtest/gtest.h>

#include "einvoice/xcrypto5/pki.h"
#include "einvoice/xcrypto5/signxml.h"
#include "einvoice/xcrypto5/xcryptoutils.h"
#include "kernel/text/xmltext.h"
#include "tests/xcrypto5/signing_fixture.h"

using namespace quelvo;
using namespace quelvo::testcerts;

namespace {

const std::string kNs =
    " xmlns=\"http://cfe.dgi.gub.uy\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";

TEST(CleanCfeText, Table) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain <A>1</A>\n", "plain <A>1</A>\n"},
      {"a\tb\rc'd^e`f&g", "abcdefg"},  // deleted wherever they stand
      {"a & b", "a  b"},               // both blanks stay
      {"R&amp;D", "Ramp;D"},           // entity references lose their ampersand
      {"Compa\xc3\xb1\xc3\xad"
       "a \xc3\x91"
       "and\xc3\xba",
       "Compania Nandu"},
      {"\xc3\xa0\xc3\xa1\xc3\x80\xc3\x81\xc3\xa8\xc3\xa9\xc3\xaa\xc3\x88\xc3\x89\xc3\xac\xc3\xad\xc3\x8c\xc3\x8d",
       "aaAAeeeEEiiII"},
      {"\xc3\xb2\xc3\xb3\xc3\x92\xc3\x93\xc3\xb9\xc3\xba\xc3\xbc\xc3\x99\xc3\x9a", "ooOOuuuUU"},
      // Not in the table: deleted (Ü, Ê, ç, the acute accent, €, ©, and beyond the code page).
      {"x\xc3\x9c\xc3\x8a\xc3\xa7\xc2\xb4\xe2\x82\xac\xc2\xa9\xe4\xb8\xadz", "xz"},
      // A text in the Windows code page rather than UTF-8: the same characters.
      {"Espa\xf1"
       "a \xe9\xb4!\x80",
       "Espana e!"},
      {"l\xc3\xadnea\r\nsiguiente", "linea\nsiguiente"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanCfeText(c.in), c.out) << c.in;
}

class SignTest : public SigningFixture<SignTest> {
 public:
  static constexpr const char* kFolder = "sign";

 protected:
  xCryptoUtils& context() { return signer(); }
};

TEST_F(SignTest, StartTagIsRewritten) {
  struct Case {
    std::string element, start;
  } cases[] = {
      {"<CFE version=\"1.0\" xmlns:ns0=\"http://x\" Id=\"a\"><A>1</A></CFE>", "<CFE" + kNs + " version=\"1.0\">"},
      {"<CFE><A>1</A></CFE>", "<CFE" + kNs + ">"},
      {"<CFE version=\"2.3\"><A>1</A></CFE>", "<CFE" + kNs + " version=\"1.0\">"},
      {"<CFE Id=\"x\" version='1.0'><A>1</A></CFE>", "<CFE" + kNs + " version=\"1.0\">"},
      {"<CFE Id=\"x\"><A version=\"9\">1</A></CFE>", "<CFE" + kNs + ">"},
  };
  for (const auto& c : cases) {
    std::string s = xCryptoSign(ctx(), 2, c.element, "CFE", 0);
    ASSERT_EQ(s.rfind(c.start, 0), 0u) << c.element << "\n" << s;
    const std::string rest = c.element.substr(c.element.find('>') + 1);
    const std::string inner = rest.substr(0, rest.rfind("</CFE>"));
    EXPECT_EQ(s.substr(c.start.size(), inner.size()), inner);
    EXPECT_EQ(s.substr(c.start.size() + inner.size(), 11), "<Signature ");
    EXPECT_EQ(s.substr(s.size() - 18), "</Signature></CFE>");
  }
  // Not an element of the tag: nothing to sign.
  EXPECT_EQ(xCryptoSign(ctx(), 2, "<CFE><A>1</A>", "CFE", 0), "");
  EXPECT_EQ(xCryptoSign(ctx(), 2, "no tags", "CFE", 0), "");
}

TEST_F(SignTest, SignatureTextIsWrittenInItsFixedForm) {
  const std::string s = xCryptoSign(ctx(), 2, "<CFE><A>1</A></CFE>", "CFE", 0);
  const std::string body = "<CFE" + kNs + "><A>1</A></CFE>";
  std::string d(20, '\0');
  pkiToolkit(ctx()).HASH_Bytes(d.data(), 20, body, 0);
  const std::string signedInfo =
      "<SignedInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
      "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"></CanonicalizationMethod>"
      "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"></SignatureMethod>"
      "<Reference URI=\"\"><Transforms><Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\">"
      "</Transform></Transforms><DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"></DigestMethod>"
      "<DigestValue>" +
      cnvB64StrFromBytes(ctx(), d) + "</DigestValue></Reference></SignedInfo>";
  const std::string sigValue = getValue(gettoken(s, "SignatureValue", 1));
  EXPECT_EQ(cnvBytesFromB64Str(ctx(), sigValue).size(), 256u);
  const std::string expected =
      "<CFE" + kNs + "><A>1</A><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">" + signedInfo +
      "<SignatureValue>" + sigValue + "</SignatureValue><KeyInfo><X509Data><X509IssuerSerial><X509IssuerName>" +
      "CN=CA de Prueba,O=Administraci\xc3\xb3n de Prueba,C=UY</X509IssuerName><X509SerialNumber>169552957" +
      "</X509SerialNumber></X509IssuerSerial><X509Certificate>" + context().x509certificate +
      "</X509Certificate></X509Data></KeyInfo></Signature></CFE>";
  EXPECT_EQ(s, expected);
}

TEST_F(SignTest, NamespacesAreSettings) {
  ctx().config().set("cfe.namespace", "http://example.test/cfe");
  ctx().config().set("xmldsig.sha1", "urn:test:sha1");
  const std::string s = xCryptoSign(ctx(), 2, "<CFE><A>1</A></CFE>", "CFE", 0);
  EXPECT_EQ(s.rfind("<CFE xmlns=\"http://example.test/cfe\" xmlns:xsd=", 0), 0u);
  EXPECT_NE(s.find("<DigestMethod Algorithm=\"urn:test:sha1\"></DigestMethod>"), std::string::npos);
}

TEST_F(SignTest, EveryElementSignedBetweenHeadAndTail) {
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<EnvioCFE version=\"1.0\">\n<Caratula/>\n";
  const std::string e1 = "<CFE version=\"1.0\"><Nro>1</Nro></CFE>", e2 = "<CFE version=\"1.0\"><Nro>2</Nro></CFE>",
                    e3 = "<CFE version=\"1.0\"><Nro>3</Nro></CFE>";
  const std::string text = head + e1 + "\n" + e2 + "\n" + e3 + "\n</EnvioCFE>\n";
  const std::string s = xCryptoSign(ctx(), 1, text, "CFE", 0);
  EXPECT_EQ(s, head + context().SignTag2(e1, "CFE") + context().SignTag2(e2, "CFE") + context().SignTag2(e3, "CFE") +
                   "\n</EnvioCFE>\n");
  // Bare start tags are found when there is none with attributes.
  EXPECT_EQ(xCryptoSign(ctx(), 1, "<R><CFE><N>1</N></CFE></R>", "CFE", 0),
            "<R>" + context().SignTag2("<CFE><N>1</N></CFE>", "CFE") + "</R>");
  // No element of the tag: no result, rather than the text passed on unsigned.
  EXPECT_EQ(xCryptoSign(ctx(), 1, "<R><Otro/></R>", "CFE", 0), "");
}

TEST_F(SignTest, SigningTwiceGivesTheSameSignature) {
  const std::string text =
      "<CFE version=\"1.0\"><Nro>7</Nro><RznSoc>Ca\xc3\xb1"
      "a & Cia</RznSoc></CFE>";
  const std::string a = xCryptoSign(ctx(), 1, text, "CFE", 0), b = xCryptoSign(ctx(), 1, text, "CFE", 1);
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(getValue(gettoken(a, "DigestValue", 1)), getValue(gettoken(b, "DigestValue", 1)));
  EXPECT_EQ(getValue(gettoken(a, "SignatureValue", 1)), getValue(gettoken(b, "SignatureValue", 1)));
  EXPECT_EQ(a, b);  // the certificate travels either way
  EXPECT_TRUE(context().includebase64cert);
  EXPECT_NE(a.find("<RznSoc>Cana  Cia</RznSoc>"), std::string::npos);
}

}  // namespace
