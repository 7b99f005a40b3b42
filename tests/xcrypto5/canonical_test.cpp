// Equivalent texts of one document sign alike, to what independent verifiers
// accept: the signed element is brought to the canonical form the signature
// names before it is digested, and what is not XML is not signed.
#include <gtest/gtest.h>

#include "einvoice/xcrypto5/pki.h"
#include "einvoice/xcrypto5/signxml.h"
#include "einvoice/xcrypto5/xcryptoutils.h"
#include "kernel/text/xmltext.h"
#include "platform/xml/xml.h"
#include "tests/xcrypto5/signing_fixture.h"

using namespace quelvo;
using namespace quelvo::testcerts;

namespace {

const std::string kXenc = "http://www.w3.org/2001/04/xmlenc#";

// One e-Ticket in the form the program writes it (canonical); the fiscal data
// stand as the encryption writes them, with an empty element.
std::string eTicket(
    const std::string& cfeStart = "<CFE version=\"1.0\">", const std::string& serie = "<Serie>A</Serie>",
    const std::string& rznSoc =
        "<RznSoc>Ca\xc3\xb1"
        "a \"Dulce\" S.A.</RznSoc>",
    const std::string& dsc =
        "<DscItem>l\xc3\xad"
        "nea 1\nl\xc3\xad"
        "nea 2</DscItem>",
    const std::string& detalle = "<Detalle>",
    const std::string& encData = "<EncryptedData xmlns:xenc=\"" + kXenc + "\" Type=\"" + kXenc + "Element\">",
    const std::string& method = "<EncryptionMethod Algorithm=\"" + kXenc + "tripledes-cbc\"></EncryptionMethod>") {
  return cfeStart + "<eTck><TmstFirma>2024-05-17T09:30:05-03:00</TmstFirma><Encabezado><IdDoc><TipoCFE>101</TipoCFE>" +
         serie + "<Nro>7</Nro></IdDoc><Emisor><RUCEmisor>219999990019</RUCEmisor>" + rznSoc +
         "</Emisor><Totales><MntTotal>122.00</MntTotal></Totales></Encabezado>" + detalle +
         "<Item><NroLinDet>1</NroLinDet><NomItem>Az\xc3\xba"
         "car 1 kg</NomItem>" +
         dsc + "</Item></Detalle><Compl_Fiscal>" + encData + method +
         "<CipherData><CipherValue>Q0lQSEVS</CipherValue></CipherData></EncryptedData></Compl_Fiscal></eTck></CFE>";
}

// Before parsing, only what needs no XML reading is cleaned: a stray
// ampersand would stop the parser, an entity reference loses its ampersand
// as the cleaning says, and character references are the parser's to read.
TEST(CleanCfeTextForParsing, Table) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"<A b='1'>x\ty\r\n^`</A>", "<A b='1'>x\ty\r\n^`</A>"},
      {"&amp;&lt;&gt;&quot;&apos;", "amp;lt;gt;quot;apos;"},
      {"&#241;&#xF1;&#xf1;&#10;", "&#241;&#xF1;&#xf1;&#10;"},
      {"a & b &nbsp; &#X41; &#; &#x; &#12 &amp", "a  b nbsp; #X41; #; #x; #12 amp"},
      {"Compa\xc3\xb1\xc3\xad"
       "a \xc2\xb4\xe2\x82\xac",
       "Compania "},
      {"Espa\xf1"
       "a \xe9\xb4!\x80",
       "Espana e!"},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanCfeTextForParsing(c.in), c.out) << c.in;
}

class CanonicalTest : public SigningFixture<CanonicalTest> {
 public:
  static constexpr const char* kFolder = "canonical";

 protected:
  // xmlsec1 on a document of its own, as verify_test checks it.
  int xmlsecVerifyCfe(const std::string& cfe, const std::string& name) {
    writeAll(file(name), cfe);
    return testcerts::run("xmlsec1 --verify --enabled-reference-uris empty --pubkey-cert-pem " +
                          quote(certs_->host("empresa.pem").string()) + " " + quote(file(name).string()));
  }
  int xmlsecVerifySoap(const std::string& envelope, const std::string& name) {
    writeAll(file(name), envelope);
    return testcerts::run("xmlsec1 --verify --pubkey-cert-pem " + quote(certs_->host("empresa.pem").string()) +
                          " --id-attr:Id http://schemas.xmlsoap.org/soap/envelope/:Body " + quote(file(name).string()));
  }
  // The signed element's text from its start tag's end to its signature.
  std::string signedContent(const std::string& text, int mode = 1) {
    const std::string s = xCryptoSign(ctx(), mode, text, "CFE", 0);
    const size_t from = s.find('>') + 1, to = s.find("<Signature ");
    return to == std::string::npos ? "(not signed)" : s.substr(from, to - from);
  }
};

// A fault each row would catch: the form that, hashed as it came, gave a
// signature xmlsec1 rejects while xCryptoSign reported success.
TEST_F(CanonicalTest, EquivalentFormsOfOneCfeSignAlike) {
  const std::string enc = "<EncryptedData xmlns:xenc=\"" + kXenc + "\" Type=\"" + kXenc + "Element\">";
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"canonical", eTicket()},
      {"single-quoted attributes",
       eTicket("<CFE version='1.0'>", "<Serie>A</Serie>",
               "<RznSoc>Ca\xc3\xb1"
               "a \"Dulce\" S.A.</RznSoc>",
               "<DscItem>l\xc3\xad"
               "nea 1\nl\xc3\xad"
               "nea 2</DscItem>",
               "<Detalle>", "<EncryptedData xmlns:xenc='" + kXenc + "' Type='" + kXenc + "Element'>",
               "<EncryptionMethod Algorithm='" + kXenc + "tripledes-cbc'></EncryptionMethod>")},
      {"blanks inside tags",
       eTicket("<CFE  version = \"1.0\" >", "<Serie >A</Serie >",
               "<RznSoc >Ca\xc3\xb1"
               "a \"Dulce\" S.A.</RznSoc\t>",
               "<DscItem>l\xc3\xad"
               "nea 1\nl\xc3\xad"
               "nea 2</DscItem>",
               "<Detalle >", "<EncryptedData\n  xmlns:xenc=\"" + kXenc + "\"\tType=\"" + kXenc + "Element\" >")},
      {"attributes in another order",
       eTicket("<CFE Id=\"x\" version=\"1.0\">", "<Serie>A</Serie>",
               "<RznSoc>Ca\xc3\xb1"
               "a \"Dulce\" S.A.</RznSoc>",
               "<DscItem>l\xc3\xad"
               "nea 1\nl\xc3\xad"
               "nea 2</DscItem>",
               "<Detalle>", "<EncryptedData Type=\"" + kXenc + "Element\" xmlns:xenc=\"" + kXenc + "\">")},
      {"empty-element tags", eTicket("<CFE version=\"1.0\">", "<Serie>A</Serie>",
                                     "<RznSoc>Ca\xc3\xb1"
                                     "a \"Dulce\" S.A.</RznSoc>",
                                     "<DscItem>l\xc3\xad"
                                     "nea 1\nl\xc3\xad"
                                     "nea 2</DscItem>",
                                     "<Detalle>", enc, "<EncryptionMethod Algorithm=\"" + kXenc + "tripledes-cbc\"/>")},
      {"character references",
       eTicket("<CFE version=\"1.0\">", "<Serie>&#65;</Serie>", "<RznSoc>Ca&#241;a &#34;Dulce&#x22; S.A.</RznSoc>",
               "<DscItem>l&#xED;nea 1&#10;l\xc3\xad"
               "nea 2</DscItem>",
               "<Detalle>",
               "<EncryptedData xmlns:xenc=\"" + kXenc + "\" Type=\"http://www.w3.org/2001/04/xmlenc&#35;Element\">")},
      {"namespace declared on an ancestor",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<EnvioCFE version=\"1.0\" xmlns=\"http://cfe.dgi.gub.uy\" "
       "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n" +
           eTicket("<CFE version=\"1.0\">", "<Serie>A</Serie>",
                   "<RznSoc>Ca\xc3\xb1"
                   "a \"Dulce\" S.A.</RznSoc>",
                   "<DscItem>l\xc3\xad"
                   "nea 1\nl\xc3\xad"
                   "nea 2</DscItem>",
                   "<Detalle xmlns=\"http://cfe.dgi.gub.uy\">") +
           "\n</EnvioCFE>\n"},
      {"CR LF line ends",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" +
           eTicket("<CFE version=\"1.0\">", "<Serie>A</Serie>",
                   "<RznSoc>Ca\xc3\xb1"
                   "a \"Dulce\" S.A.</RznSoc>",
                   "<DscItem>l\xc3\xad"
                   "nea 1\r\nl\xc3\xad"
                   "nea 2</DscItem>",
                   "<Detalle>", "<EncryptedData\r\nxmlns:xenc=\"" + kXenc + "\"\r\nType=\"" + kXenc + "Element\">") +
           "\r\n"},
      {"comments", "<!-- emitido -->" + eTicket("<CFE version=\"1.0\">", "<Serie>A<!-- serie --></Serie>",
                                                "<RznSoc>Ca\xc3\xb1"
                                                "a \"Dulce\" S.A.</RznSoc>",
                                                "<DscItem>l\xc3\xad"
                                                "nea 1\nl\xc3\xad"
                                                "nea 2</DscItem>",
                                                "<Detalle><!-- l\xc3\xadneas -->")},
      {"all of them",
       "<?xml version='1.0'?>\r\n<EnvioCFE xmlns='http://cfe.dgi.gub.uy'><!-- x -->" +
           eTicket("<CFE version = '1.0' >", "<Serie >&#x41;</Serie >", "<RznSoc>Ca&#xF1;a &#34;Dulce\" S.A.</RznSoc>",
                   "<DscItem>l&#237;nea 1\r\nl\xc3\xad"
                   "nea 2</DscItem>",
                   "<Detalle\r\n>", "<EncryptedData Type='" + kXenc + "Element' xmlns:xenc=\"" + kXenc + "\">",
                   "<EncryptionMethod Algorithm = \"" + kXenc + "tripledes-cbc\" />") +
           "</EnvioCFE>"},
  };

  const std::string canonical = gettoken(xCryptoSign(ctx(), 1, eTicket(), "CFE", 1), "CFE", 1);
  ASSERT_FALSE(canonical.empty());
  const std::string digest = getValue(gettoken(canonical, "DigestValue", 1));
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string signedText = xCryptoSign(ctx(), 1, c.text, "CFE", 1);
    ASSERT_FALSE(signedText.empty());
    const std::string cfe = gettoken(signedText, "CFE", 1);
    EXPECT_EQ(getValue(gettoken(cfe, "DigestValue", 1)), digest);
    EXPECT_EQ(cfe, canonical);
    EXPECT_EQ(xmlsecVerifyCfe(cfe, "form" + std::to_string(++k) + ".xml"), 0);
    EXPECT_TRUE(xml::canonicalizable(signedText)) << signedText.substr(0, 200);
  }
  // What canonical XML writes as a reference stays readable as text.
  EXPECT_NE(canonical.find("<RznSoc>Cana \"Dulce\" S.A.</RznSoc>"), std::string::npos);
  EXPECT_NE(canonical.find("<DscItem>linea 1\nlinea 2</DscItem>"), std::string::npos);
  EXPECT_NE(canonical.find("tripledes-cbc\"></EncryptionMethod>"), std::string::npos);
}

// Where the cleaning meets the XML: it is done on the canonical text, so a
// character reference is its character, and a reference that canonical XML
// writes for a character is cleaned as that character: it stays when the
// character stays and goes when it goes. An entity reference of the input
// loses its ampersand.
TEST_F(CanonicalTest, CleaningOfTheCanonicalText) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"<A>&#241;</A>", "<A>n</A>"},
      {"<A>\xc3\xb1</A>", "<A>n</A>"},
      {"<A>Espa\xf1"
       "a</A>",
       "<A>Espana</A>"},  // Windows Western text
      {"<A>&amp;</A>", "<A>amp;</A>"},
      {"<A>&#38;</A>", "<A></A>"},      // an ampersand, which the cleaning deletes
      {"<A>a & b</A>", "<A>a  b</A>"},  // a stray ampersand goes, as before
      {"<A>&nbsp;</A>", "<A>nbsp;</A>"},
      {"<A>a > b</A>", "<A>a &gt; b</A>"},
      {"<A>a &gt; b</A>", "<A>a gt; b</A>"},
      {"<A>a &#62; b</A>", "<A>a &gt; b</A>"},
      {"<A>a &lt; b</A>", "<A>a lt; b</A>"},
      {"<A>a &#60; b</A>", "<A>a &lt; b</A>"},
      {"<A>&quot;x&quot; \"y\" &#34;z&#34;</A>", "<A>quot;xquot; \"y\" \"z\"</A>"},
      {"<A><![CDATA[<x> & y]]></A>", "<A>&lt;x&gt;  y</A>"},
      {"<A>it's</A>", "<A>its</A>"},
      {"<A>&#39;&apos;</A>", "<A>apos;</A>"},
      {"<A>x\ty&#9;z</A>", "<A>xyz</A>"},
      {"<A>x&#13;y\r\nz</A>", "<A>xy\nz</A>"},
      {"<A b='1' a=\"&#241;\"/>", "<A a=\"n\" b=\"1\"></A>"},
      {"<A b='say \"hi\"'/>", "<A b=\"say &quot;hi&quot;\"></A>"},
      {"<A b=\"&#34;x&#34; &quot;y&quot;\"/>", "<A b=\"&quot;x&quot; quot;yquot;\"></A>"},
      {"<A b=\"a > b &#60; c\"/>", "<A b=\"a > b &lt; c\"></A>"},
      {"<A b=\"x&#9;y&#13;z&#10;w\"></A>", "<A b=\"xyz&#xA;w\"></A>"},
      {"<A b=\"x\ty\"></A>", "<A b=\"x y\"></A>"},  // attribute values read as XML reads them
      {"<A b=\"it's\"/>", "<A b=\"its\"></A>"},
      {"<?pi it's?><A/>", "<?pi its?><A></A>"},
  };
  for (const auto& c : cases) EXPECT_EQ(signedContent("<CFE>" + c.in + "</CFE>"), c.out) << c.in;
}

// What the cleaning keeps means what it meant: the signed document read
// back gives the text and the attribute of the input, and independent
// verifiers accept its signature.
TEST_F(CanonicalTest, KeptCharactersKeepTheirMeaning) {
  const std::string cfe =
      "<CFE version=\"1.0\"><NomItem b='say \"hi\"' c=\"1 &#60; 2\">a > b</NomItem>"
      "<DscItem>x &#60; y, 1 &#38; 2, tab&#9;cr&#13;end</DscItem></CFE>";
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    const std::string signedText = xCryptoSign(ctx(), mode, cfe, "CFE", 1);
    ASSERT_FALSE(signedText.empty());
    const auto doc = xml::Document::loadText(signedText);
    ASSERT_NE(doc, nullptr) << signedText;
    const auto children = doc->root().childElements();
    ASSERT_GE(children.size(), 3u);
    EXPECT_EQ(children[0].text(), "a > b");
    EXPECT_EQ(children[0].attribute("b"), "say \"hi\"");
    EXPECT_EQ(children[0].attribute("c"), "1 < 2");
    EXPECT_EQ(children[1].text(), mode == 1 ? "x < y, 1  2, tabcrend" : "x < y, 1 & 2, tab\tcr\rend");
    EXPECT_EQ(xmlsecVerifyCfe(signedText, "meaning" + std::to_string(mode) + ".xml"), 0);
  }
}

// The text around the signed elements is cleaned as before, but its markup
// stays XML: what the cleaning would break there is written as XML writes it.
TEST_F(CanonicalTest, TextAroundTheElementsStaysXml) {
  const std::string cfe = "<CFE version=\"1.0\"><A>1</A></CFE>";
  const std::string signedCfe = xCryptoSign(ctx(), 2, cfe, "CFE", 0);
  struct Case {
    std::string head, tail, signedHead, signedTail;
  } cases[] = {
      {"<?xml version='1.0' encoding='utf-8'?>\n<EnvioCFE version='1.0'>", "</EnvioCFE>",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<EnvioCFE version=\"1.0\">", "</EnvioCFE>"},
      {"<EnvioCFE\tversion=\"1.0\"\r\nId='a\"b'>", "</EnvioCFE\t>\r\n", "<EnvioCFE version=\"1.0\" \nId=\"a&quot;b\">",
       "</EnvioCFE >\n"},
      {"<R a=\"x>y\"><!-- it's\t> --><N>O'Neil &amp; Ca\xc3\xb1"
       "a</N>",
       "<?pi it's?></R>", "<R a=\"x>y\"><!-- its> --><N>ONeil amp; Cana</N>", "<?pi its?></R>"},
  };
  for (const auto& c : cases) {
    const std::string s = xCryptoSign(ctx(), 1, c.head + cfe + c.tail, "CFE", 0);
    EXPECT_EQ(s, c.signedHead + signedCfe + c.signedTail) << c.head;
    EXPECT_TRUE(xml::canonicalizable(s)) << c.head;
  }
  // The start tag ends at its first > outside attribute values.
  EXPECT_EQ(signedContent("<CFE Id=\"a>b\" version=\"1.0\"><A>1</A></CFE>"), "<A>1</A>");
}

// Nothing a verifier could accept: no signature, as for the other failures.
TEST_F(CanonicalTest, WhatIsNotXmlIsNotSigned) {
  struct Case {
    const char* what;
    std::string text;
    bool elementAlone;  // the element taken alone is not XML either
  } cases[] = {
      {"end tag of another element", "<CFE><A>1</B></CFE>", true},
      {"an angle bracket in text", "<CFE><A>a < b</A></CFE>", true},
      {"an attribute without quotes", "<CFE><A b=1>1</A></CFE>", true},
      {"a broken start tag of the element", "<R><CFE version=\"1.0\" x><A>1</A></CFE></R>", true},
      {"a prefix never declared", "<CFE><p:A>1</p:A></CFE>", true},
      {"a prefix declared on an ancestor only", "<R xmlns:p=\"urn:p\"><CFE><p:A>1</p:A></CFE></R>", true},
      {"a character that XML does not have", "<CFE><A>&#1;</A></CFE>", true},
      {"a text around it that is not XML", "<R><CFE><A>1</A></CFE>", false},
      {"a document type", "<!DOCTYPE R [<!ATTLIST A b CDATA \"x\">]><R><CFE><A>1</A></CFE></R>", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(xCryptoSign(ctx(), 1, c.text, "CFE", 1), "") << c.what;
    if (c.elementAlone) {
      EXPECT_EQ(xCryptoSign(ctx(), 2, gettoken(c.text, "CFE", 1), "CFE", 1), "") << c.what;
    }
  }
  // Mode 2 signs the element as given, uncleaned: a stray ampersand or text
  // that is not UTF-8 is not XML there.
  EXPECT_EQ(xCryptoSign(ctx(), 2, "<CFE><A>a & b</A></CFE>", "CFE", 0), "");
  EXPECT_EQ(xCryptoSign(ctx(), 2,
                        "<CFE><A>Espa\xf1"
                        "a</A></CFE>",
                        "CFE", 0),
            "");
  EXPECT_EQ(signedContent("<CFE><A>&#241; &amp; <B/></A></CFE>", 2), "<A>\xc3\xb1 &amp; <B></B></A>");
}

// The body of a query request, digested by inclusive Canonical XML as the
// reference names it; SignedInfo under the exclusive canonicalisation the
// signature names.
TEST_F(CanonicalTest, EquivalentPayloadsOfOneRequestSignAlike) {
  struct Case {
    const char* what;
    std::string payload;
  } cases[] = {
      {"canonical",
       "<dgi:TipoCFE>101</dgi:TipoCFE><dgi:Serie>A</dgi:Serie><dgi:Nro a=\"1\" b=\"2\">7</dgi:Nro>"
       "<dgi:Obs>x\ny</dgi:Obs><dgi:Extra></dgi:Extra>"},
      {"single-quoted attributes",
       "<dgi:TipoCFE>101</dgi:TipoCFE><dgi:Serie>A</dgi:Serie><dgi:Nro a='1' b='2'>7"
       "</dgi:Nro><dgi:Obs>x\ny</dgi:Obs><dgi:Extra></dgi:Extra>"},
      {"blanks inside tags",
       "<dgi:TipoCFE >101</dgi:TipoCFE ><dgi:Serie\t>A</dgi:Serie><dgi:Nro  a=\"1\"\nb = \"2\" >7"
       "</dgi:Nro ><dgi:Obs>x\ny</dgi:Obs><dgi:Extra ></dgi:Extra>"},
      {"attributes in another order",
       "<dgi:TipoCFE>101</dgi:TipoCFE><dgi:Serie>A</dgi:Serie><dgi:Nro b=\"2\" a=\"1\">"
       "7</dgi:Nro><dgi:Obs>x\ny</dgi:Obs><dgi:Extra></dgi:Extra>"},
      {"empty-element tag",
       "<dgi:TipoCFE>101</dgi:TipoCFE><dgi:Serie>A</dgi:Serie><dgi:Nro a=\"1\" b=\"2\">7"
       "</dgi:Nro><dgi:Obs>x\ny</dgi:Obs><dgi:Extra/>"},
      {"character references",
       "<dgi:TipoCFE>&#49;01</dgi:TipoCFE><dgi:Serie>&#x41;</dgi:Serie><dgi:Nro a=\"&#49;\" "
       "b=\"2\">7</dgi:Nro><dgi:Obs>x&#10;y</dgi:Obs><dgi:Extra></dgi:Extra>"},
      {"namespace declared on an ancestor",
       "<dgi:TipoCFE xmlns:dgi=\"http://dgi.gub.uy\">101</dgi:TipoCFE>"
       "<dgi:Serie>A</dgi:Serie><dgi:Nro a=\"1\" b=\"2\" xmlns:s=\"http://"
       "schemas.xmlsoap.org/soap/envelope/\">7</dgi:Nro><dgi:Obs>x\ny</dgi:Obs>"
       "<dgi:Extra></dgi:Extra>"},
      {"CR LF line ends",
       "<dgi:TipoCFE>101</dgi:TipoCFE><dgi:Serie>A</dgi:Serie><dgi:Nro\r\na=\"1\" b=\"2\">7"
       "</dgi:Nro><dgi:Obs>x\r\ny</dgi:Obs><dgi:Extra></dgi:Extra>"},
      {"comments",
       "<dgi:TipoCFE>101</dgi:TipoCFE><!-- serie --><dgi:Serie>A<!-- a --></dgi:Serie><dgi:Nro a=\"1\" "
       "b=\"2\">7</dgi:Nro><dgi:Obs>x\ny</dgi:Obs><dgi:Extra></dgi:Extra>"},
  };
  const std::string canonical = signer().SignSoap(cases[0].payload, "statcfe");
  ASSERT_FALSE(canonical.empty());
  const std::string digest = getValue(gettoken(canonical, "DigestValue", 1));
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string env = signer().SignSoap(c.payload, "statcfe");
    EXPECT_EQ(getValue(gettoken(env, "DigestValue", 1)), digest);
    EXPECT_EQ(env, canonical);
    EXPECT_EQ(xmlsecVerifySoap(env, "request" + std::to_string(++k) + ".xml"), 0);
  }

  // A reception payload travels as text: its line ends and references are
  // read as XML reads them.
  const std::string sobre = signer().SignSoap("<EnvioCFE>\n<CFE>A</CFE></EnvioCFE>", "sobre");
  for (const char* payload : {"<EnvioCFE>\r\n<CFE>A</CFE></EnvioCFE>", "<EnvioCFE>&#10;<CFE>&#65;</CFE></EnvioCFE>"}) {
    const std::string env = signer().SignSoap(payload, "sobre");
    EXPECT_EQ(env, sobre) << payload;
    EXPECT_EQ(xmlsecVerifySoap(env, "sobre" + std::to_string(++k) + ".xml"), 0) << payload;
  }
}

}  // namespace
