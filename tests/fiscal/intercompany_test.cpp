/*
 * Checks how the envelope sent between companies is made from the one signed for the tax
 * authority. A table fixes where the result is written; the fixture then signs an envelope of two
 * CFEs, and the tests put it in a folder of their own, call xAdenda and compare the file written.
 * The expected text mixes values from the cover with the receiver found in the first CFE. xmllint
 * checks the result against the schema, and openssl recomputes the digest that xGetDigest reads
 * from the signature.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "einvoice/xcrypto5/intercompany.h"
#include "einvoice/xcrypto5/xcryptoutils.h"
#include "kernel/text/xmltext.h"
#include "tests/xcrypto5/company_certs.h"

using namespace quelvo;
using namespace quelvo::testcerts;

namespace {

TEST(AdendaPath, Table) {
  // The name is cut at the first point in the path and gets AD.xml. A folder called exactly
  // aceptads, in whatever case, is dropped with the folders below it:
  // c:\cfe\aceptads\2024\sobre12.xml gives c:\cfe\sobre12AD.xml. The rest keeps its case, and
  // aceptados is left alone.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"c:\\cfe\\aceptads\\sobre12.xml", "c:\\cfe\\sobre12AD.xml"},
      {"c:\\cfe\\sobre12.xml", "c:\\cfe\\sobre12AD.xml"},
      {"C:\\CFE\\AceptADS\\Sobre12.XML", "C:\\CFE\\Sobre12AD.xml"},
      {"c:\\cfe\\aceptads\\2024\\sobre12.xml", "c:\\cfe\\sobre12AD.xml"},
      // A point in a folder name cuts there: the file lies beside that folder.
      {"c:\\cfe.2024\\sobre12.xml", "c:\\cfeAD.xml"},
      {"c:\\cfe\\sobre12.firmado.xml", "c:\\cfe\\sobre12AD.xml"},
      // No point at all: the whole path takes the ending.
      {"c:\\cfe\\sobre12", "c:\\cfe\\sobre12AD.xml"},
      {"c:\\cfe\\aceptados\\sobre12.xml", "c:\\cfe\\aceptados\\sobre12AD.xml"},
  };
  for (const auto& c : cases) EXPECT_EQ(adendaPath(c.in), c.out) << c.in;
}

// A CFE with enough elements to pass the schema check. Its DocRecep differs from the RutReceptor
// that SetUp puts on the cover, so the tests can tell which of the two ends up in the result.
const std::string kCfe =
    "<CFE version=\"1.0\"><eFact><TmstFirma>2024-05-17T09:30:05-03:00</TmstFirma><Encabezado><IdDoc>"
    "<TipoCFE>111</TipoCFE><Serie>A</Serie><Nro>12</Nro><FchEmis>2024-05-17</FchEmis><FmaPago>1</FmaPago></IdDoc>"
    "<Emisor><RUCEmisor>219999990019</RUCEmisor><RznSoc>Empresa de Prueba</RznSoc><CdgDGISucur>1</CdgDGISucur>"
    "<DomFiscal>Av. Italia 1234</DomFiscal><Ciudad>Montevideo</Ciudad><Departamento>Montevideo</Departamento>"
    "</Emisor><Receptor><TipoDocRecep>2</TipoDocRecep><CodPaisRecep>UY</CodPaisRecep>"
    "<DocRecep>211111110012</DocRecep><RznSocRecep>Cliente</RznSocRecep><DirRecep>Calle 1</DirRecep>"
    "<CiudadRecep>Montevideo</CiudadRecep></Receptor><Totales><TpoMoneda>UYU</TpoMoneda>"
    "<MntNetoIVATasaBasica>100.00</MntNetoIVATasaBasica><IVATasaMin>10.000</IVATasaMin>"
    "<IVATasaBasica>22.000</IVATasaBasica><MntIVATasaBasica>22.00</MntIVATasaBasica><MntTotal>122.00</MntTotal>"
    "<CantLinDet>1</CantLinDet><MntPagar>122.00</MntPagar></Totales></Encabezado><Detalle><Item>"
    "<NroLinDet>1</NroLinDet><IndFact>3</IndFact><NomItem>Cafe</NomItem><Cantidad>1</Cantidad>"
    "<UniMed>N/A</UniMed><PrecioUnitario>100.00</PrecioUnitario><MontoItem>100.00</MontoItem></Item></Detalle>"
    "<CAEData><CAE_ID>90110000001</CAE_ID><DNro>1</DNro><HNro>1000</HNro><FecVenc>2025-12-31</FecVenc></CAEData>"
    "</eFact></CFE>";

// The certificates are made once for the suite. The run, the signed envelope and the folder are
// made anew for each test, so a test may write files freely.
class Adenda : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { certs_ = new CompanyCerts("adenda"); }
  static void TearDownTestSuite() {
    delete certs_;
    certs_ = nullptr;
  }
  void SetUp() override {
    run = std::make_unique<TestRun>(certs_->root);
    cert = xCrypCreate(ctx(), "c:\\certs\\empresa.pem", kEmpresaPassword);
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on cert and
    // signedEnvelope being filled.
    ASSERT_FALSE(cert.empty());
    std::string otherCfe = kCfe;
    // The 8 characters of "<Nro>12<" are replaced by as many. The second CFE then differs in its
    // number alone, which is enough to give it another digest.
    otherCfe.replace(otherCfe.find("<Nro>12<"), 8, "<Nro>13<");
    // The envelope for the tax authority as it is kept once signed: its cover
    // names the tax authority's own copy; the receiver is in the CFE.
    const std::string envelope =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<EnvioCFE version=\"1.0\" xmlns=\"http://cfe.dgi.gub.uy\">"
        "<Caratula version=\"1.0\"><RutReceptor>214844360018</RutReceptor><RUCEmisor> 219999990019 </RUCEmisor>"
        "<Idemisor> 12 </Idemisor><CantCFE>1</CantCFE><Fecha>2024-05-17T09:30:05-03:00</Fecha>"
        "<X509Certificate>" +
        cert + "</X509Certificate></Caratula>\n" + kCfe + "\n" + otherCfe + "\n</EnvioCFE>";
    // Signing comes last because the cover already carries the certificate text. The blanks around
    // RUCEmisor and Idemisor are there to be trimmed by xAdenda.
    signedEnvelope = xCryptoSign(ctx(), 1, envelope, "CFE", 1);
    ASSERT_FALSE(signedEnvelope.empty());
    dir = certs_->root / "c" / "cfe" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir / "aceptads");
  }
  RunContext& ctx() { return *run->ctx; }
  // Gives the path as the program spells it for a file in dir: in the test MissingFileOrElements,
  // "sobre13.xml" becomes c:\cfe\MissingFileOrElements\sobre13.xml.
  std::string program(const std::string& rel) const {
    return "c:\\cfe\\" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "\\" + rel;
  }

  static CompanyCerts* certs_;
  std::unique_ptr<TestRun> run;
  std::string cert, signedEnvelope;
  fs::path dir;
};
CompanyCerts* Adenda::certs_ = nullptr;

TEST_F(Adenda, WritesTheEnvelopeBesideTheAcceptedFolder) {
  writeAll(dir / "aceptads" / "sobre12.xml", signedEnvelope);
  // The remarks come in with one byte per accented letter, 0xF3 for ó, and must leave as UTF-8,
  // 0xC3 0xB3. The second literal is split because an "a" right after \xf1 would be read as one
  // more hexadecimal digit.
  xAdenda(ctx(), program("aceptads\\sobre12.xml"), "Entrega en dep\xf3sito",
          "Pag\xf3 con se\xf1"
          "a");
  ASSERT_TRUE(fs::exists(dir / "sobre12AD.xml"));
  EXPECT_FALSE(fs::exists(dir / "aceptads" / "sobre12AD.xml"));

  const std::string firstCfe = gettoken(signedEnvelope, "CFE", 1);
  // Makes sure the text compared below includes a signature, which has to reach the new envelope
  // unchanged.
  ASSERT_NE(firstCfe.find("<Signature "), std::string::npos);
  // RutReceptor holds the DocRecep of the first CFE, not the cover's value. The second CFE is left
  // out, in keeping with a CantCFE of 1.
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<EnvioCFE_entreEmpresas version=\"1.0\" xmlns=\"http://cfe.dgi.gub.uy\">\n"
      "<Caratula version=\"1.0\">\n"
      "<RutReceptor>211111110012</RutReceptor>\n"
      "<RUCEmisor>219999990019</RUCEmisor>\n"
      "<Idemisor>12</Idemisor>\n"
      "<CantCFE>1</CantCFE>\n"
      "<Fecha>2024-05-17T09:30:05-03:00</Fecha>\n"
      "<X509Certificate>" +
      cert +
      "</X509Certificate>\n"
      "</Caratula>\n"
      "<CFE_Adenda>\n" +
      firstCfe +
      "\n"
      "<Adenda>\n"
      "<Observaciones>Entrega en dep\xc3\xb3sito</Observaciones>\n"
      "<Notas>Pag\xc3\xb3 con se\xc3\xb1"
      "a</Notas>\n"
      "</Adenda>\n"
      "</CFE_Adenda>\n"
      "</EnvioCFE_entreEmpresas>";
  EXPECT_EQ(readAll(dir / "sobre12AD.xml"), expected);

  // The published schema of the inter-company envelope accepts it, signature included.
  const char* src = std::getenv("QUELVO_SOURCE_DIR");
  // Checked first because building a path from a null pointer is undefined. Without the variable
  // the test fails; it is not skipped.
  ASSERT_NE(src, nullptr);
  const fs::path xsd = fs::path(src) / "tests" / "xsdtclasses" / "schemas" / "EnvioCFE_entreEmpresas.xsd";
  ASSERT_TRUE(fs::exists(xsd)) << xsd;
  std::string out;
  // xmllint writes its complaints to the error stream; 2>&1 brings them into out, which is printed
  // when the check fails.
  EXPECT_EQ(testcerts::run("xmllint --noout --nonet --schema " + quote(xsd.string()) + " " +
                               quote((dir / "sobre12AD.xml").string()) + " 2>&1",
                           &out),
            0)
      << out;
}

TEST_F(Adenda, MissingFileOrElements) {
  // No sobre13.xml was written, so the call must leave neither a result nor any file in the
  // accepted folder.
  xAdenda(ctx(), program("sobre13.xml"), "obs", "notas");
  EXPECT_TRUE(fs::is_empty(dir / "aceptads"));
  EXPECT_FALSE(fs::exists(dir / "sobre13AD.xml"));

  // Whatever is missing leaves its line empty; the file is written all the same.
  writeAll(dir / "sobre14.xml", "<EnvioCFE><Caratula><Fecha> 2024-05-17 </Fecha></Caratula></EnvioCFE>");
  xAdenda(ctx(), program("sobre14.xml"), "", "");
  // Fecha keeps its blanks, unlike the trimmed fields of the cover. CantCFE is 1 even without a
  // CFE, whose place is an empty line.
  EXPECT_EQ(readAll(dir / "sobre14AD.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<EnvioCFE_entreEmpresas version=\"1.0\" xmlns=\"http://cfe.dgi.gub.uy\">\n"
            "<Caratula version=\"1.0\">\n<RutReceptor></RutReceptor>\n<RUCEmisor></RUCEmisor>\n"
            "<Idemisor></Idemisor>\n<CantCFE>1</CantCFE>\n<Fecha> 2024-05-17 </Fecha>\n"
            "<X509Certificate></X509Certificate>\n</Caratula>\n<CFE_Adenda>\n\n<Adenda>\n"
            "<Observaciones></Observaciones>\n<Notas></Notas>\n</Adenda>\n</CFE_Adenda>\n"
            "</EnvioCFE_entreEmpresas>");
  EXPECT_TRUE(run->screen.shown.empty());
}

TEST_F(Adenda, DigestOfTheFirstSignature) {
  const std::string digest = xGetDigest(signedEnvelope);
  // A SHA-1 digest has 20 bytes, which make 7 Base64 groups and so 28 characters.
  ASSERT_EQ(digest.size(), 28u);
  // SHA-1 of the first CFE as it stood before its signature, by openssl.
  std::string cfe = gettoken(signedEnvelope, "CFE", 1);
  // The signature lies inside the element it signs and is not part of its own digest, so it is cut
  // out. 12 is the length of the closing tag, which the count must include.
  cfe.erase(cfe.find("<Signature "), cfe.find("</Signature>") + 12 - cfe.find("<Signature "));
  writeAll(dir / "unsigned.xml", cfe);
  std::string out;
  // -binary passes on the raw digest and -A leaves out line breaks, so the output can be compared
  // as it is.
  ASSERT_EQ(testcerts::run(
                "openssl dgst -sha1 -binary " + quote((dir / "unsigned.xml").string()) + " | openssl base64 -A", &out),
            0);
  EXPECT_EQ(digest, out);
  EXPECT_NE(digest, getValue(gettoken(gettoken(signedEnvelope, "CFE", 2), "DigestValue", 1)));
  // Without a signature the answer is an empty text, not an error.
  EXPECT_EQ(xGetDigest("<CFE><eFact/></CFE>"), "");
  EXPECT_EQ(xGetDigest(""), "");
}

}  // namespace
