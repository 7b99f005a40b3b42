#include <gtest/gtest.h>

#include "einvoice/xcrypto5/pki.h"
#include "einvoice/xcrypto5/xcryptoutils.h"
#include "kernel/text/xmltext.h"
#include "tests/xcrypto5/signing_fixture.h"

using namespace quelvo;
using namespace quelvo::testcerts;

namespace {

const char kWsu[] = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";

std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t nl; (nl = s.find('\n', from)) != std::string::npos; from = nl + 1)
    out.push_back(s.substr(from, nl - from));
  out.push_back(s.substr(from));
  return out;
}

std::string between(const std::string& s, const std::string& a, const std::string& b) {
  const size_t i = s.find(a);
  if (i == std::string::npos) return {};
  const size_t j = s.find(b, i + a.size());
  return j == std::string::npos ? std::string() : s.substr(i + a.size(), j - i - a.size());
}

class SignSoapTest : public SigningFixture<SignSoapTest> {
 public:
  static constexpr const char* kFolder = "signsoap";

 protected:
  // The envelope's signature checked by xmlsec1: the body found by its
  // wsu:Id, digested by inclusive c14n, SignedInfo by exclusive c14n.
  int xmlsecVerify(const std::string& envelope, const std::string& name) {
    writeAll(file(name), envelope);
    return testcerts::run("(xmlsec1 --verify --pubkey-cert-pem " + quote(certs_->host("empresa.pem").string()) +
                          " --id-attr:Id " + quote(std::string("http://schemas.xmlsoap.org/soap/envelope/:Body")) +
                          " " + quote(file(name).string()) + " 2>" + quote(file(name + ".log").string()) + ")");
  }
};

TEST_F(SignSoapTest, EnvelopeLayoutAndIds) {
  const std::string env = signer().SignSoap("<dgi:x>1</dgi:x>", "ruc");
  const auto l = lines(env);
  ASSERT_EQ(l.size(), 11u) << env;
  EXPECT_EQ(env.find('\r'), std::string::npos);
  EXPECT_NE(env.back(), '\n');
  EXPECT_EQ(l[0], "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  EXPECT_EQ(l[1], std::string("<s:Envelope xmlns:dgi=\"http://dgi.gub.uy\" xmlns:s=\"http://schemas.xmlsoap.org/soap/"
                              "envelope/\" xmlns:u=\"") +
                      kWsu + "\">");
  EXPECT_EQ(l[2].rfind("<s:Header><o:Security xmlns:o=\"http://docs.oasis-open.org/wss/2004/01/", 0), 0u);
  EXPECT_EQ(l[3],
            "<o:BinarySecurityToken u:Id=\"TheX509Certificate\" ValueType=\"http://docs.oasis-open.org/wss/"
            "2004/01/oasis-200401-wss-x509-token-profile-1.0#X509v3\" EncodingType=\"http://docs.oasis-open.org/"
            "wss/2004/01/oasis-200401-wss-soap-message-security-1.0#Base64Binary\">" +
                signer().x509certificate + "</o:BinarySecurityToken>");
  EXPECT_EQ(
      l[4].rfind("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo xmlns=\"http://www.w3.org/"
                 "2000/09/xmldsig#\"><CanonicalizationMethod Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\">"
                 "</CanonicalizationMethod>",
                 0),
      0u)
      << l[4];
  EXPECT_NE(l[4].find("<Reference URI=\"#TheBody\"><DigestMethod"), std::string::npos);
  EXPECT_EQ(l[4].find("Transforms"), std::string::npos);
  EXPECT_EQ(l[6],
            "<KeyInfo><o:SecurityTokenReference><o:Reference ValueType=\"http://docs.oasis-open.org/wss/2004/01/"
            "oasis-200401-wss-x509-token-profile-1.0#X509v3\" URI=\"#TheX509Certificate\"/>");
  EXPECT_EQ(l[7], "</o:SecurityTokenReference></KeyInfo></Signature>");
  EXPECT_EQ(l[8], "</o:Security></s:Header>");
  EXPECT_EQ(l[9], std::string("<s:Body xmlns=\"http://www.w3.org/2000/09/xmldsig#\" xmlns:dgi=\"http://dgi.gub.uy\" "
                              "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:u=\"") +
                      kWsu +
                      "\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/"
                      "XMLSchema-instance\" u:Id=\"TheBody\"><dgi:WS_eFactura_Consultas.EFACCONSULTARRUCEMISORES>"
                      "<dgi:Consultarucemisores><dgi:x>1</dgi:x></dgi:Consultarucemisores>"
                      "</dgi:WS_eFactura_Consultas.EFACCONSULTARRUCEMISORES></s:Body>");
  EXPECT_EQ(l[10], "</s:Envelope>");
}

TEST_F(SignSoapTest, ActionsAndWrappers) {
  struct Case {
    const char* action;
    const char* bodyInner;
  } cases[] = {
      {"SOBRE",
       "<dgi:WS_eFactura.EFACRECEPCIONSOBRE><dgi:Datain><dgi:xmlData>&lt;a x=\"1\"&gt;b &amp; c&lt;/a&gt;"
       "</dgi:xmlData></dgi:Datain></dgi:WS_eFactura.EFACRECEPCIONSOBRE>"},
      {"reporte",
       "<dgi:WS_eFactura.EFACRECEPCIONREPORTE><dgi:Datain><dgi:xmlData>&lt;a x=\"1\"&gt;b &amp; c&lt;/a&gt;"},
      {"estadoenvio", "<dgi:WS_eFactura.EFACCONSULTARESTADOENVIO><dgi:Datain><dgi:xmlData>&lt;a"},
      {"statcfe", "<dgi:WS_eFactura_Consultas.EFACCONSULTARESTADOCFE><dgi:Cfeid><a x=\"1\">b &amp; c</a></dgi:Cfeid>"},
      {"envios", "<dgi:WS_eFactura_Consultas.EFACCONSULTARENVIOSCFE><dgi:Cfeid><a x=\"1\">b &amp; c</a></dgi:Cfeid>"},
      {"statrep", "<dgi:WS_eFactura_Consultas.EFACCONSULTARENVIOSREPORTE><dgi:Consultaenviosreporte><a"},
      {"diacfe", "<dgi:WS_eFactura_Consultas.EFACCONSULTARCFERECIBIDOS><dgi:Consultacferecibidos><a"},
      {"resprep", "<dgi:WS_eFactura_Consultas.EFACCONSULTARRESPUESTAREPORTE><dgi:Consultarespuestareporte><a"},
  };
  for (const auto& c : cases) {
    // An ampersand that begins a reference stands as it is.
    const std::string env = signer().SignSoap("<a x=\"1\">b &amp; c</a>", c.action);
    const std::string body = lines(env).at(9);
    EXPECT_NE(body.find(std::string("u:Id=\"TheBody\">") + c.bodyInner), std::string::npos) << c.action << "\n" << body;
    // A stray one makes a body that is not XML, whose signature no verifier
    // would accept: nothing is signed.
    EXPECT_EQ(signer().SignSoap("<a x=\"1\">b & c</a>", c.action), "") << c.action;
  }
  EXPECT_EQ(signer().SignSoap("<a/>", "SOBRE"), signer().SignSoap("<a/>", "sobre"));
  EXPECT_EQ(signer().SignSoap("<a/>", "otra"), "");
  EXPECT_EQ(signer().SignSoap("<a/>", ""), "");
}

// The signature checks out with independent verifiers, for a query and for
// a reception envelope; a body altered after signing no longer does.
TEST_F(SignSoapTest, SignatureVerifies) {
  for (const char* action : {"ruc", "sobre"}) {
    const std::string payload = std::string(action) == "ruc"
                                    ? "<dgi:Filtro_eFacDocNro>219999990019</dgi:Filtro_eFacDocNro>"
                                    : "<?xml version=\"1.0\"?><EnvioCFE version=\"1.0\"><Caratula/></EnvioCFE>";
    const std::string env = signer().SignSoap(payload, action);
    ASSERT_FALSE(env.empty());
    EXPECT_EQ(xmlsecVerify(env, std::string(action) + ".xml"), 0) << readAll(file(std::string(action) + ".xml.log"));

    // SignedInfo as written, against the signature value and the certificate.
    const std::string signedInfo = "<SignedInfo" + between(env, "<SignedInfo", "</SignedInfo>") + "</SignedInfo>";
    writeAll(file("si.xml"), signedInfo);
    writeAll(file("sig.b64"), between(env, "<SignatureValue>", "</SignatureValue>") + "\n");
    ASSERT_EQ(testcerts::run("openssl base64 -d -A -in " + quote(file("sig.b64").string()) + " -out " +
                             quote(file("sig.bin").string())),
              0);
    ASSERT_EQ(testcerts::run("openssl x509 -in " + quote(certs_->host("empresa.pem").string()) + " -pubkey -noout > " +
                             quote(file("pub.pem").string())),
              0);
    EXPECT_EQ(testcerts::run("openssl dgst -sha1 -verify " + quote(file("pub.pem").string()) + " -signature " +
                             quote(file("sig.bin").string()) + " " + quote(file("si.xml").string()) + " >/dev/null"),
              0);
    // SignedInfo is already in exclusive canonical form.
    std::string c14n;
    testcerts::run("xmllint --exc-c14n " + quote(file("si.xml").string()), &c14n);
    EXPECT_EQ(c14n, signedInfo);

    std::string tampered = env;
    const size_t at =
        tampered.find("EnvioCFE") != std::string::npos ? tampered.find("Caratula") : tampered.find("219999990019");
    tampered.replace(at, 1, "X");
    EXPECT_NE(xmlsecVerify(tampered, std::string(action) + "-bad.xml"), 0);
  }
}

// No time stamp or nonce: the same request signs to the same envelope.
TEST_F(SignSoapTest, SameRequestSameEnvelope) {
  EXPECT_EQ(signer().SignSoap("<x/>", "statcfe"), signer().SignSoap("<x/>", "statcfe"));
  EXPECT_NE(signer().SignSoap("<x/>", "statcfe"), signer().SignSoap("<x/>", "envios"));
}

// A reception body goes out in Latin-1, its digest taken over the UTF-8 text;
// a query body goes out as given; text that is not UTF-8 is not signed.
TEST_F(SignSoapTest, ReceptionBodySentInLatin1) {
  const std::string utf8 =
      "Espa\xc3\xb1"
      "a";
  const std::string sobre = lines(signer().SignSoap(utf8, "sobre")).at(9);
  EXPECT_NE(sobre.find("Espa\xf1"
                       "a"),
            std::string::npos);
  EXPECT_EQ(sobre.find(utf8), std::string::npos);
  const std::string ruc = lines(signer().SignSoap(utf8, "ruc")).at(9);
  EXPECT_NE(ruc.find(utf8), std::string::npos);

  // The digest is of the UTF-8 body.
  std::string body = sobre;
  body.replace(body.find("Espa\xf1"
                         "a"),
               6, utf8);
  std::string digest(20, '\0');
  pkiToolkit(ctx()).HASH_Bytes(digest.data(), 20, body, pki::kHashSha1);
  EXPECT_NE(signer().SignSoap(utf8, "sobre").find("<DigestValue>" + cnvB64StrFromBytes(ctx(), digest) + "<"),
            std::string::npos);

  // Bytes that are not UTF-8 are no XML text: nothing is signed.
  EXPECT_EQ(signer().SignSoap("Ni\xf1o", "sobre"), "");
  EXPECT_EQ(signer().SignSoap("Ni\xf1o", "ruc"), "");
}

TEST_F(SignSoapTest, NamespacesAreSettings) {
  ctx().config().set("dgi.namespace", "http://example.test");
  const std::string env = signer().SignSoap("<dgi:x></dgi:x>", "ruc");
  EXPECT_NE(lines(env).at(1).find("xmlns:dgi=\"http://example.test\""), std::string::npos);
  EXPECT_NE(lines(env).at(9).find("xmlns:dgi=\"http://example.test\""), std::string::npos);
  EXPECT_EQ(xmlsecVerify(env, "ns.xml"), 0) << readAll(file("ns.xml.log"));
}

}  // namespace
