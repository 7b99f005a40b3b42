/*
 * Checks xtriple, which replaces the Compl_Fiscal_Data element of a CFE with an EncryptedData
 * block, using the openssl program as an independent reader. The suite shares one folder holding a
 * test CA and the receiver's certificate, and each test gets a fresh run over it with key and IV
 * in its settings. Helpers decode the two CipherValue texts: the private key opens the first, and
 * the key and IV found there open the second. Other tests fix the exact layout, what varies
 * between calls, and the rule that a failure returns the input text.
 */
#include <gtest/gtest.h>

#include "einvoice/xcrypto5/fiscalcrypt.h"
#include "kernel/text/xmltext.h"
#include "tests/xcrypto5/company_certs.h"

using namespace quelvo;
using namespace quelvo::testcerts;

namespace {

// 48 hexadecimal digits give the 24 bytes of a triple DES key, and the 16 below give the 8-byte
// IV. Letters are in upper case because the tests compare these texts with the output of hexOf.
const std::string kKeyHex = "0123456789ABCDEFFEDCBA987654321089ABCDEF01234567";
const std::string kIvHex = "1122334455667788";

// An element of exactly n characters (n >= 39).
std::string complFiscalData(size_t n) {
  const std::string open = "<Compl_Fiscal_Data>", close = "</Compl_Fiscal_Data>";
  const std::string body = "<RUCEmisor>219999990019</RUCEmisor><DocMdte>12345678</DocMdte><NombreMdte>X</NombreMdte>";
  // The tags take 39 characters and the body has 88, so n can run from 39 to 127; below 39 the
  // unsigned subtraction wraps and the whole body is taken. With n = 61 the body is cut to 22
  // characters, in the middle of RUCEmisor, which is harmless here because the element is
  // encrypted as plain text.
  return open + body.substr(0, n - open.size() - close.size()) + close;
}

std::string cfe(const std::string& compl_) {
  return "<CFE version=\"1.0\" xmlns=\"http://cfe.dgi.gub.uy\"><eFact><Encabezado><Compl_Fiscal>" + compl_ +
         "</Compl_Fiscal></Encabezado></eFact></CFE>";
}

class FiscalCrypt : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new fs::path(freshDir("fiscalcrypt"));
    ca_ = new TestCa(*root_ / "ca");
    // The tax authority's certificate in the working folder; its key stays with the test.
    ca_->issue(*root_ / "dgiprueba", "/C=UY/O=DGI/CN=CERT_DGI_EFACTURA", "0D61");
  }
  static void TearDownTestSuite() {
    delete ca_;
    // remove_all still reads *root_, so the path object is deleted after it.
    fs::remove_all(*root_);
    delete root_;
  }
  void SetUp() override {
    run = std::make_unique<TestRun>(*root_);
    ctx().config().set("fiscal.tdes_key", kKeyHex);
    ctx().config().set("fiscal.tdes_iv", kIvHex);
  }
  RunContext& ctx() { return *run->ctx; }
  // The folder is shared by the suite, so the test's name in the file name keeps one test from
  // reading another's leftovers.
  fs::path file(const std::string& name) const {
    return *root_ / (name + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }

  // The n-th CipherValue decoded by openssl.
  std::string cipherBytes(const std::string& enc, int n) {
    writeAll(file("b64"), getValue(gettoken(enc, "CipherValue", n)));
    // EXPECT_EQ and not ASSERT_EQ, here and in the helpers below: a fatal assertion returns
    // without a value, which a function returning a string cannot do.
    EXPECT_EQ(run_openssl("base64 -d -A -in " + quote(file("b64").string()) + " -out " + quote(file("bin").string())),
              0);
    return readAll(file("bin"));
  }
  // The key block opened with the tax authority's private key.
  std::string keyBlock(const std::string& enc) {
    writeAll(file("kb"), cipherBytes(enc, 1));
    // Without further options pkeyutl removes PKCS #1 v1.5 padding, which matches the rsa-1_5
    // algorithm named in the block.
    EXPECT_EQ(run_openssl("pkeyutl -decrypt -inkey " + quote((*root_ / "dgiprueba.key").string()) + " -in " +
                          quote(file("kb").string()) + " -out " + quote(file("kbout").string())),
              0);
    return readAll(file("kbout"));
  }
  std::string decrypt(const std::string& enc, const std::string& keyHex, const std::string& ivHex) {
    writeAll(file("ct"), cipherBytes(enc, 2));
    // With -nopad openssl leaves the last block alone, so the blanks that fill it stay visible to
    // the caller.
    EXPECT_EQ(run_openssl("enc -d -des-ede3-cbc -nopad -K " + keyHex + " -iv " + ivHex + " -in " +
                          quote(file("ct").string()) + " -out " + quote(file("pt").string())),
              0);
    return readAll(file("pt"));
  }

  static fs::path* root_;
  static TestCa* ca_;
  std::unique_ptr<TestRun> run;
};
fs::path* FiscalCrypt::root_ = nullptr;
TestCa* FiscalCrypt::ca_ = nullptr;

std::string hexOf(const std::string& bytes) {
  static const char* d = "0123456789ABCDEF";
  std::string h;
  // The loop variable is unsigned so that a byte from 0x80 up cannot give a negative index; 0xA5
  // becomes "A5".
  for (unsigned char c : bytes) h += {d[c >> 4], d[c & 15]};
  return h;
}

TEST_F(FiscalCrypt, OpensslOpensWhatIsEncrypted) {
  struct Case {
    // padded is length rounded up to a multiple of 8: 61 takes three blanks, 65 takes seven and 64
    // none. 39 is the element with an empty body.
    size_t length, padded;
  } cases[] = {{61, 64}, {64, 64}, {39, 40}, {65, 72}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string element = complFiscalData(c.length);
    ASSERT_EQ(element.size(), c.length);
    const std::string out = xtriple(ctx(), cfe(element));
    // A failure hands the input back, so this must hold before the output is taken apart.
    ASSERT_NE(out, cfe(element));
    const std::string enc = gettoken(out, "EncryptedData", 1);

    // The key block: the IV, then the key, and nothing else.
    const std::string block = keyBlock(enc);
    ASSERT_EQ(block.size(), 32u);
    EXPECT_EQ(hexOf(block.substr(0, 8)), kIvHex);
    EXPECT_EQ(hexOf(block.substr(8)), kKeyHex);

    // The whole element with blanks up to a multiple of 8, and no padding block.
    EXPECT_EQ(cipherBytes(enc, 2).size(), c.padded);
    // The key and IV come from the opened block and not from the constants, so the data is read
    // with just what the receiver would have.
    EXPECT_EQ(decrypt(enc, hexOf(block.substr(8)), hexOf(block.substr(0, 8))),
              element + std::string(c.padded - c.length, ' '));
  }
}

TEST_F(FiscalCrypt, LayoutReplacesOnlyTheFirstElement) {
  const std::string first = complFiscalData(61);
  const std::string second = "<Compl_Fiscal_Data>otro</Compl_Fiscal_Data>";
  const std::string doc = cfe(first) + "\n" + cfe(second);
  const std::string out = xtriple(ctx(), doc);
  const std::string enc = gettoken(out, "EncryptedData", 1);
  // The two Base64 texts are taken from the output and put into the expected text, so everything
  // around them is compared character by character.
  const std::string keyB64 = getValue(gettoken(enc, "CipherValue", 1));
  const std::string dataB64 = getValue(gettoken(enc, "CipherValue", 2));
  ASSERT_FALSE(keyB64.empty());
  ASSERT_FALSE(dataB64.empty());
  const std::string expected =
      "<EncryptedData xmlns:xenc=\"http://www.w3.org/2001/04/xmlenc#\" "
      "Type=\"http://www.w3.org/2001/04/xmlenc#Element\">\n"
      "<EncryptionMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#tripledes-cbc\"/>\n"
      "<KeyInfo xmlns:dsig=\"http://www.w3.org/2000/09/xmldsig#\">\n"
      "<EncryptedKey Recipient=\"name:CERT_DGI_EFACTURA\">\n"
      "<EncryptionMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#rsa-1_5\"/>\n"
      "<KeyInfo><KeyName>CERT_DGI_EFACTURA</KeyName></KeyInfo>\n"
      "<CipherData><CipherValue>" +
      keyB64 +
      "</CipherValue></CipherData></EncryptedKey></KeyInfo>\n"
      "<CipherData><CipherValue>" +
      dataB64 + "</CipherValue></CipherData></EncryptedData>";
  EXPECT_EQ(out, cfe(expected) + "\n" + cfe(second));
  // A 2048-bit key block and 64 cipher bytes in Base64.
  EXPECT_EQ(keyB64.size(), 344u);
  // Base64 writes 4 characters for each started group of 3 bytes: 256 bytes make 86 groups and 344
  // characters, 64 bytes make 22 groups and 88.
  EXPECT_EQ(dataB64.size(), 88u);

  // The result is well-formed XML.
  writeAll(file("doc.xml"), cfe(expected));
  // The qualified name is needed because the fixture's member run hides the function. One CFE is
  // written, since two root elements would not be well-formed.
  EXPECT_EQ(testcerts::run("xmllint --noout --nonet " + quote(file("doc.xml").string())), 0);
  EXPECT_TRUE(run->screen.shown.empty());
}

TEST_F(FiscalCrypt, KeyBlockIsRandomCipherValueIsNot) {
  const std::string doc = cfe(complFiscalData(61));
  const std::string a = gettoken(xtriple(ctx(), doc), "EncryptedData", 1);
  const std::string b = gettoken(xtriple(ctx(), doc), "EncryptedData", 1);
  // PKCS #1 v1.5 padding contains random bytes, so the same key block encrypts differently each
  // time. The data has a fixed key, IV and text, and CBC then gives the same bytes.
  EXPECT_NE(getValue(gettoken(a, "CipherValue", 1)), getValue(gettoken(b, "CipherValue", 1)));
  EXPECT_EQ(getValue(gettoken(a, "CipherValue", 2)), getValue(gettoken(b, "CipherValue", 2)));
}

TEST_F(FiscalCrypt, AnyFailureGivesTheTextUnchanged) {
  const std::string doc = cfe(complFiscalData(61));
  EXPECT_EQ(xtriple(ctx(), "<CFE><eFact/></CFE>"), "<CFE><eFact/></CFE>");
  EXPECT_EQ(xtriple(ctx(), "<Compl_Fiscal_Data>sin fin"), "<Compl_Fiscal_Data>sin fin");
  EXPECT_EQ(xtriple(ctx(), ""), "");

  struct Case {
    const char* what;
    // The short key has 46 digits, 23 bytes, and the long IV 18 digits, 9 bytes; neither is cut or
    // filled to fit.
    std::string key, iv;
  } settings[] = {
      {"no key", "", kIvHex},
      {"no iv", kKeyHex, ""},
      {"short key", kKeyHex.substr(0, 46), kIvHex},
      {"key not hexadecimal", "Z" + kKeyHex.substr(1), kIvHex},
      {"long iv", kKeyHex, kIvHex + "00"},
  };
  for (const auto& c : settings) {
    // A separate run over the same folder: the certificate is present, so the changed setting is
    // what makes the call fail.
    TestRun r(*root_);
    r.ctx->config().set("fiscal.tdes_key", c.key);
    r.ctx->config().set("fiscal.tdes_iv", c.iv);
    EXPECT_EQ(xtriple(*r.ctx, doc), doc) << c.what;
  }

  // No certificate in the working folder, or one that is not a certificate.
  for (const std::string content : {"", "-----BEGIN CERTIFICATE-----\nroto\n-----END CERTIFICATE-----\n"}) {
    const fs::path other = freshDir("fiscalcrypt-nocert");
    // Empty content stands for no file at all. The settings below are good, so the certificate
    // alone decides the result.
    if (!content.empty()) writeAll(other / "dgiprueba.pem", content);
    TestRun r(other);
    r.ctx->config().set("fiscal.tdes_key", kKeyHex);
    r.ctx->config().set("fiscal.tdes_iv", kIvHex);
    EXPECT_EQ(xtriple(*r.ctx, doc), doc);
    EXPECT_TRUE(r.screen.shown.empty());
    fs::remove_all(other);
  }
}

}  // namespace
