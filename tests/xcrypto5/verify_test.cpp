#include <gtest/gtest.h>

#include "einvoice/xcrypto5/pki.h"
#include "einvoice/xcrypto5/xcryptoutils.h"
#include "kernel/text/scramble.h"
#include "kernel/text/xmltext.h"
#include "tests/xcrypto5/signing_fixture.h"

using namespace quelvo;
using namespace quelvo::testcerts;

namespace {

// An envelope with two e-Tickets as the schema classes write them: canonical
// text, with accents and an ampersand that the cleaning takes out.
std::string eTicket(int nro) {
  return "<CFE version=\"1.0\" xmlns:ns0=\"http://cfe.dgi.gub.uy\"><eTck><TmstFirma>2024-05-17T09:30:05-03:00"
         "</TmstFirma><Encabezado><IdDoc><TipoCFE>101</TipoCFE><Serie>A</Serie><Nro>" +
         std::to_string(nro) +
         "</Nro><FchEmis>2024-05-17</FchEmis><FmaPago>1</FmaPago></IdDoc><Emisor><RUCEmisor>219999990019"
         "</RUCEmisor><RznSoc>Compa\xc3\xb1\xc3\xad"
         "a \xc3\x91"
         "and\xc3\xba & C\xc3\xad"
         "a</RznSoc>"
         "<CdgDGISucur>1</CdgDGISucur><DomFiscal>Av. Espa\xc3\xb1"
         "a 1234</DomFiscal></Emisor><Totales>"
         "<TpoMoneda>UYU</TpoMoneda><MntTotal>122.00</MntTotal><CantLinDet>1</CantLinDet></Totales></Encabezado>"
         "<Detalle><Item><NroLinDet>1</NroLinDet><NomItem>Caf\xc3\xa9 \"molido\" 1/2 kg</NomItem>"
         "<Cantidad>1</Cantidad><PrecioUnitario>122.00</PrecioUnitario><MontoItem>122.00</MontoItem></Item>"
         "</Detalle></eTck></CFE>";
}

class VerifyTest : public SigningFixture<VerifyTest> {
 public:
  static constexpr const char* kFolder = "verify";

 protected:
  void SetUp() override {
    SigningFixture::SetUp();
    if (HasFatalFailure()) return;
    const std::string envelope = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<EnvioCFE version=\"1.0\">\n" +
                                 eTicket(1) + "\n" + eTicket(2) + "\n</EnvioCFE>\n";
    signedEnvelope = xCryptoSign(ctx(), 1, envelope, "CFE", 1);
    ASSERT_FALSE(signedEnvelope.empty());
  }
  std::string cert() { return certs_->host("empresa.pem").string(); }

  // The k-th signed CFE taken out as a document of its own.
  fs::path takeOut(int k, const std::string& name) {
    writeAll(file(name), gettoken(signedEnvelope, "CFE", k));
    return file(name);
  }
  // With a certificate's key alone; the certificate in the signature is not
  // trusted there, so xmlsec1 falls back to that key.
  int xmlsecVerify(const fs::path& doc, const std::string& pem = "empresa.pem") {
    return testcerts::run("xmlsec1 --verify --enabled-reference-uris empty --pubkey-cert-pem " +
                          quote(certs_->host(pem).string()) + " " + quote(doc.string()));
  }

  std::string signedEnvelope;
};

TEST_F(VerifyTest, XmlsecVerifiesEachSignedCfe) {
  EXPECT_EQ(xmlsecVerify(takeOut(1, "cfe1.xml")), 0);
  EXPECT_EQ(xmlsecVerify(takeOut(2, "cfe2.xml")), 0);
  EXPECT_NE(xmlsecVerify(file("cfe1.xml"), "empresa2.pem"), 0);
  // Trusting the CA instead, xmlsec1 takes the key of the certificate that the signature carries.
  EXPECT_EQ(testcerts::run("xmlsec1 --verify --trusted-pem " + quote(certs_->ca->caCert().string()) + " " +
                           quote(file("cfe1.xml").string())),
            0);
  // A changed amount no longer verifies.
  std::string doc = gettoken(signedEnvelope, "CFE", 1);
  doc.replace(doc.find("<MntTotal>122.00"), 16, "<MntTotal>999.00");
  writeAll(file("tampered.xml"), doc);
  EXPECT_NE(xmlsecVerify(file("tampered.xml")), 0);
}

TEST_F(VerifyTest, OpensslVerifiesTheSignedInfo) {
  const std::string cfe = gettoken(signedEnvelope, "CFE", 1);
  writeAll(file("signedinfo.xml"), gettoken(cfe, "SignedInfo", 1));
  writeAll(file("signature.bin"), cnvBytesFromB64Str(ctx(), getValue(gettoken(cfe, "SignatureValue", 1))));
  ASSERT_EQ(
      testcerts::run("openssl x509 -in " + quote(cert()) + " -pubkey -noout -out " + quote(file("pub.pem").string())),
      0);
  std::string out;
  EXPECT_EQ(testcerts::run("openssl dgst -sha1 -verify " + quote(file("pub.pem").string()) + " -signature " +
                               quote(file("signature.bin").string()) + " " + quote(file("signedinfo.xml").string()),
                           &out),
            0);
  EXPECT_EQ(out, "Verified OK\n");
}

TEST_F(VerifyTest, DigestIsSha1OfTheInclusiveCanonicalForm) {
  for (int k : {1, 2}) {
    std::string cfe = gettoken(signedEnvelope, "CFE", k);
    const size_t from = cfe.find("<Signature "), to = cfe.find("</Signature>") + 12;
    ASSERT_NE(from, std::string::npos);
    const std::string unsignedCfe = cfe.substr(0, from) + cfe.substr(to);
    writeAll(file("unsigned.xml"), unsignedCfe);
    std::string c14n;
    ASSERT_EQ(testcerts::run("xmllint --c14n " + quote(file("unsigned.xml").string()), &c14n), 0);
    EXPECT_EQ(c14n, unsignedCfe);  // written in canonical form already
    std::string d(20, '\0');
    pkiToolkit(ctx()).HASH_Bytes(d.data(), 20, c14n, 0);
    EXPECT_EQ(getValue(gettoken(cfe, "DigestValue", 1)), cnvB64StrFromBytes(ctx(), d));
  }
}

// A certificate's issuer is outside text: its name is written as XML text,
// so that markup characters in it keep the signed document XML.
TEST(IssuerNameWithMarkup, SignedCfeVerifies) {
  const fs::path root = freshDir("issuer-markup");
  const fs::path certs = root / "c" / "certs";
  fs::create_directories(certs);
  TestCa ca(root / "ca", "/C=UY/O=Hern\xc3\xa1ndez & Hijos/CN=CA <Prueba> & Cia");
  ca.issue(certs / "marca", "/C=UY/O=Marca S.A./serialNumber=" + kEmpresaRut + "/CN=Marca", "0B1C2D3E");
  ca.pfx(certs / "marca", xencripta(kEmpresaPassword), certs / "marca.pfx");
  TestRun run(root);
  ASSERT_FALSE(xCrypCreate(*run.ctx, "c:\\certs\\marca.pem", kEmpresaPassword).empty());
  const std::string issuer = run.ctx->slot<_xCryptoPub>().value->issuername;
  ASSERT_NE(issuer.find("<Prueba"), std::string::npos) << issuer;

  const std::string cfe = "<CFE version=\"1.0\"><eTck><Nro>1</Nro><RznSoc>Marca</RznSoc></eTck></CFE>";
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    const std::string signedCfe = xCryptoSign(*run.ctx, mode, cfe, "CFE", 1);
    ASSERT_FALSE(signedCfe.empty());
    const fs::path doc = root / ("signed" + std::to_string(mode) + ".xml");
    writeAll(doc, signedCfe);
    // The name reads back as the certificate's issuer.
    std::string name;
    EXPECT_EQ(
        testcerts::run("xmllint --xpath \"string(//*[local-name()='X509IssuerName'])\" " + quote(doc.string()), &name),
        0);
    if (!name.empty() && name.back() == '\n') name.pop_back();
    EXPECT_EQ(name, issuer);
    EXPECT_EQ(testcerts::run("xmlsec1 --verify --enabled-reference-uris empty --pubkey-cert-pem " +
                             quote((certs / "marca.pem").string()) + " " + quote(doc.string())),
              0);
    EXPECT_EQ(
        testcerts::run("xmlsec1 --verify --trusted-pem " + quote(ca.caCert().string()) + " " + quote(doc.string())), 0);
  }
  fs::remove_all(root);
}

}  // namespace
