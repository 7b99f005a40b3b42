/*
 * Tests the pki toolkit's conversions, hash, cipher, RSA and certificate calls against fixed
 * values and against what the openssl command makes of the same input. Most calls that return text
 * or bytes go through twoCalls, which sizes the buffer, fills it and trims it. ToolkitTest gives
 * each test a new toolkit, and CertTest adds one folder with a key, a certificate and PKCS#12
 * files, made once and shared by its tests. Those tests write further files into that folder, so
 * their names must not clash with the shared ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pki/toolkit.h"
#include "tests/platform/pki/test_certs.h"

using namespace quelvo;
using namespace quelvo::testcerts;

namespace {

// The two-call protocol, as a caller uses it; nullopt-like "" plus the code.
template <class F>
std::string twoCalls(F f, long* code = nullptr) {
  // A null buffer asks for the size. Zero or a negative error code ends here, and code then holds
  // the first call's answer instead of the second's.
  long n = f(nullptr, 0L);
  if (code) *code = n;
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  long m = f(out.data(), n);
  if (code) *code = m;
  if (m <= 0) return {};
  // The fill can write less than the size query promised. For "QQ==" the query says more than 1
  // but one byte is written, and without the trim the result would carry extra zero bytes.
  out.resize(static_cast<size_t>(m));
  return out;
}

// Written by hand so that the digest check does not lean on the toolkit's own hex conversion. The
// loop variable is unsigned because a negative char would index outside the digits; 0xa9 gives
// d[10] and d[9], "a9".
std::string hexOf(const std::string& b) {
  static const char d[] = "0123456789abcdef";
  std::string h;
  for (unsigned char c : b) {
    h += d[c >> 4];
    h += d[c & 15];
  }
  return h;
}

class ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override { tk = pki::newOpenSslToolkit(); }
  std::unique_ptr<pki::Toolkit> tk;

  std::string b64(const std::string& b) {
    return twoCalls([&](char* o, long n) { return tk->CNV_B64StrFromBytes(o, n, b); });
  }
  std::string unb64(const std::string& t, long* code = nullptr) {
    return twoCalls([&](char* o, long n) { return tk->CNV_BytesFromB64Str(o, n, t); }, code);
  }
};

TEST_F(ToolkitTest, Base64BothWaysExactLength) {
  // The lengths cover both kinds of padding and none: one byte ends in two signs, two bytes in
  // one, three bytes in none. The binary case passes its length because its first byte is zero and
  // a plain literal would end there.
  struct Case {
    std::string bytes, text;
  } cases[] = {
      {"", ""},
      {"A", "QQ=="},
      {"AB", "QUI="},
      {"ABC", "QUJD"},
      {std::string("\0\xff\x10", 3), "AP8Q"},
      {"hello world!", "aGVsbG8gd29ybGQh"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(b64(c.bytes), c.text) << c.text;
    EXPECT_EQ(unb64(c.text), c.bytes) << c.text;
  }
  // The size query may overstate; the result is what the fill wrote.
  EXPECT_GT(tk->CNV_BytesFromB64Str(nullptr, 0, "QQ=="), 1);
  // Line breaks between groups are skipped: QUJD gives 3 bytes and QUI= gives 2, 5 in all.
  EXPECT_EQ(unb64("QUJD\r\nQUI=").size(), 5u);
  // In turn: a group one character short, too much padding, data after a padded group, a character
  // outside the alphabet, and data after a padding sign within a group.
  for (const char* bad : {"QQ=", "Q===", "QQ==QUJD", "QU*D", "QQ=A"}) {
    long code = 0;
    EXPECT_EQ(unb64(bad, &code), "") << bad;
    EXPECT_EQ(code, -pki::kBadFormat) << bad;
  }
}

TEST_F(ToolkitTest, HexBothWays) {
  auto hex = [&](const std::string& b) {
    return twoCalls([&](char* o, long n) { return tk->CNV_HexStrFromBytes(o, n, b); });
  };
  auto unhex = [&](const std::string& h) {
    return twoCalls([&](char* o, long n) { return tk->CNV_BytesFromHexStr(o, n, h); });
  };
  // Hex is written in upper case but read in either case.
  EXPECT_EQ(hex(std::string("\x01\xab\xff\x00", 4)), "01ABFF00");
  EXPECT_EQ(unhex("01abFF00"), std::string("\x01\xab\xff\x00", 4));
  EXPECT_EQ(unhex(std::string(48, '7')).size(), 24u);
  for (const char* bad : {"abc", "zz", "0g"}) EXPECT_EQ(unhex(bad), "") << bad;
  // Empty text is a valid input of zero bytes, so the answer is 0 and not a negative error code.
  EXPECT_EQ(tk->CNV_BytesFromHexStr(nullptr, 0, ""), 0);
}

TEST_F(ToolkitTest, Latin1AndUtf8) {
  auto toUtf8 = [&](const std::string& l) {
    return twoCalls([&](char* o, long n) { return tk->CNV_UTF8BytesFromLatin1(o, n, l); });
  };
  auto toLatin1 = [&](const std::string& u) {
    return twoCalls([&](char* o, long n) { return tk->CNV_Latin1FromUTF8Bytes(o, n, u); });
  };
  // The literals are split after \xf1 and \xb1 because a hex escape takes in every hex digit that
  // follows, and the letter a is one. Latin-1 0xF1 becomes the two bytes C3 B1 in UTF-8.
  struct Case {
    std::string latin1, utf8;
  } cases[] = {
      {"plain ASCII", "plain ASCII"},
      {"Espa\xf1"
       "a",
       "Espa\xc3\xb1"
       "a"},
      {"\xff\xa0", "\xc3\xbf\xc2\xa0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toUtf8(c.latin1), c.utf8);
    EXPECT_EQ(toLatin1(c.utf8), c.latin1);
  }
  // Not UTF-8, or beyond Latin-1 (the euro sign): cannot convert.
  for (const char* bad : {"\xf1", "\xe2\x82\xac", "\xc3"}) EXPECT_EQ(toLatin1(bad), "") << hexOf(bad);
}

TEST_F(ToolkitTest, Sha1AndShortBuffer) {
  // The digest is 20 raw bytes, not hex text, and the size query gives the same figure as the
  // fill.
  EXPECT_EQ(tk->HASH_Bytes(nullptr, 0, "abc", pki::kHashSha1), 20);
  std::string d(20, '\0');
  EXPECT_EQ(tk->HASH_Bytes(d.data(), 20, "abc", pki::kHashSha1), 20);
  EXPECT_EQ(hexOf(d), "a9993e364706816aba3e25717850c26c9cd0d89d");
  char small[10];
  // A buffer below 20 bytes is refused with an error, not filled with part of the digest. An
  // unknown algorithm number fails even when only the size is asked.
  EXPECT_EQ(tk->HASH_Bytes(small, 10, "abc", pki::kHashSha1), -pki::kShortBuffer);
  EXPECT_EQ(tk->HASH_Bytes(nullptr, 0, "abc", 99), -pki::kBadParameter);
}

TEST_F(ToolkitTest, TripleDesCbcMatchesOpensslWithoutPadding) {
  fs::path dir = freshDir("tdes");
  const std::string keyHex = "0123456789ABCDEFFEDCBA987654321089ABCDEF01234567", ivHex = "1234567890ABCDEF";
  auto unhex = [&](const std::string& h) {
    return twoCalls([&](char* o, long n) { return tk->CNV_BytesFromHexStr(o, n, h); });
  };
  const std::string key = unhex(keyHex), iv = unhex(ivHex);
  // The text is 44 characters, and the four spaces bring it to six whole 8-byte blocks.
  const std::string plain = "<Compl_Fiscal_Data>datos</Compl_Fiscal_Data>    ";  // 48 bytes
  ASSERT_EQ(plain.size() % 8, 0u);
  std::string cipher(plain.size(), '\0');
  // Despite the pkcs5 in the mode name no padding is added: the output is as long as the input and
  // must equal what openssl gives with -nopad. The decryption below uses the plain mode name and
  // gets the text back.
  ASSERT_EQ(tk->CIPHER_Bytes(true, cipher.data(), plain, key, iv, "tdea-cbc-pkcs5", 0), 0);
  writeAll(dir / "plain.bin", plain);
  std::string expected;
  ASSERT_EQ(run("openssl enc -des-ede3-cbc -nopad -K " + keyHex + " -iv " + ivHex + " -in " +
                    quote((dir / "plain.bin").string()),
                &expected),
            0);
  EXPECT_EQ(cipher, expected);
  std::string back(plain.size(), '\0');
  ASSERT_EQ(tk->CIPHER_Bytes(false, back.data(), cipher, key, iv, "tdea-cbc", 0), 0);
  EXPECT_EQ(back, plain);

  char out[16];
  EXPECT_LT(tk->CIPHER_Bytes(true, out, "seven b", key, iv, "tdea-cbc", 0), 0);  // not whole blocks
  // A 23-byte key, another cipher's name, and a known name with one letter too many are each
  // refused, so a mode name that merely begins correctly does not pass.
  EXPECT_LT(tk->CIPHER_Bytes(true, out, "8 bytes!", key.substr(1), iv, "tdea-cbc", 0), 0);
  EXPECT_LT(tk->CIPHER_Bytes(true, out, "8 bytes!", key, iv, "aes128-cbc", 0), 0);
  EXPECT_LT(tk->CIPHER_Bytes(true, out, "8 bytes!", key, iv, "tdea-cbcx", 0), 0);
}

// One company key and certificate, shared by the RSA and X.509 cases.
class CertTest : public ToolkitTest {
 protected:
  // Runs once before the first test of the suite, as making RSA keys is slow. The certificate is
  // issued before the PKCS#12 files because they are packed from its .key and .pem. The CA object
  // can go at the end, since the tests need only the files.
  static void SetUpTestSuite() {
    dir_ = new fs::path(freshDir("toolkit"));
    TestCa ca(*dir_ / "ca");
    stem_ = new fs::path(*dir_ / "empresa");
    ca.issue(*stem_,
             "/C=UY/O=Compa\xc3\xb1\xc3\xad"
             "a de Prueba S.A./serialNumber=RUC219999990019/CN=Empresa",
             "1A2B3C4D5E", "20240101000000Z", "20400101120000Z");
    ca.pfx(*stem_,
           "cl\xc3\xa1ve s\xc3\xa9"
           "creta",
           *dir_ / "empresa.pfx");
    ca.pfx(*stem_, "legacy pass", *dir_ / "legacy.pfx", true);
    run("openssl x509 -in " + quote(pem()) + " -outform DER -out " + quote(der()));
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
    delete stem_;
  }
  static std::string pem() { return stem_->string() + ".pem"; }
  static std::string der() { return stem_->string() + ".cer"; }
  static std::string keyPem() { return stem_->string() + ".key"; }
  static std::string file(const std::string& name) { return (*dir_ / name).string(); }

  std::string pfxKey(const std::string& f, const std::string& pw, long* code = nullptr) {
    return twoCalls([&](char* o, long n) { return tk->RSA_ReadPrivateKeyFromPFX(o, n, f, pw, 0); }, code);
  }
  std::string certKey(const std::string& f) {
    return twoCalls([&](char* o, long n) { return tk->RSA_GetPublicKeyFromCert(o, n, f, 0); });
  }
  // Asks for Latin-1 output, so expected names hold one byte for each accented letter although the
  // certificate was made from UTF-8.
  std::string query(const std::string& f, const std::string& q) {
    return twoCalls([&](char* o, long n) { return tk->X509_QueryCert(o, n, f, q, pki::kQueryLatin1); });
  }
  std::string lastError() {
    return twoCalls([&](char* o, long n) { return tk->PKI_LastError(o, n); });
  }

  // GoogleTest builds a new fixture object for each test, so what the suite shares must be static.
  // Both pointers are set in SetUpTestSuite and freed in TearDownTestSuite.
  static fs::path* dir_;
  static fs::path* stem_;
};
fs::path* CertTest::dir_ = nullptr;
fs::path* CertTest::stem_ = nullptr;

TEST_F(CertTest, CertificateFieldsFromPemAndDer) {
  std::string derBytes = readAll(der());
  // The same certificate as PEM and as DER must give the same answers, the first being the base64
  // of the DER bytes.
  for (const std::string& f : {pem(), der()}) {
    EXPECT_EQ(twoCalls([&](char* o, long n) { return tk->X509_ReadStringFromFile(o, n, f, 0); }), b64(derBytes));
    EXPECT_EQ(twoCalls([&](char* o, long n) { return tk->X509_CertSerialNumber(o, n, f, pki::kSerialDecimal); }),
              "112394521950");  // 0x1A2B3C4D5E
    // Names are listed from the last part to the first: the subject was given as C, O,
    // serialNumber, CN and comes back with CN in front.
    EXPECT_EQ(query(f, "subjectName"),
              "CN=Empresa,serialNumber=RUC219999990019,O=Compa\xf1\xed"
              "a de Prueba S.A.,C=UY");
    EXPECT_EQ(query(f, "issuerName"), "CN=CA de Prueba,O=Autoridad de Prueba,C=UY");
    EXPECT_EQ(query(f, "notBefore"), "2024-01-01T00:00:00Z");
    // The query name is matched without regard to case.
    EXPECT_EQ(query(f, "NOTAFTER"), "2040-01-01T12:00:00Z");
  }
  EXPECT_EQ(query(pem(), "email"), "");
  long code = tk->X509_ReadStringFromFile(nullptr, 0, file("missing.pem"), 0);
  EXPECT_EQ(code, -pki::kOpenFailed);
  EXPECT_NE(lastError().find("missing.pem"), std::string::npos);
  // This file is readable PEM but holds a private key and no certificate, so the error is about
  // its format and not about opening it.
  EXPECT_EQ(tk->X509_ReadStringFromFile(nullptr, 0, keyPem(), 0), -pki::kBadFormat);
}

TEST_F(CertTest, PfxKeyOpensOnlyWithItsPassword) {
  const std::string pw =
      "cl\xc3\xa1ve s\xc3\xa9"
      "creta";
  std::string key = pfxKey(file("empresa.pfx"), pw);
  ASSERT_FALSE(key.empty());
  // A 2048-bit modulus takes 256 bytes, the block size the RSA tests below use.
  EXPECT_EQ(tk->RSA_KeyBytes(key), 256);
  EXPECT_FALSE(pfxKey(file("legacy.pfx"), "legacy pass").empty());  // RC2/3DES-protected file

  long code = 0;
  // The same words without accents must fail, so the password's accented letters count.
  EXPECT_EQ(pfxKey(file("empresa.pfx"), "clave secreta", &code), "");
  EXPECT_EQ(code, -pki::kBadPassword);
  EXPECT_EQ(pfxKey(file("none.pfx"), pw, &code), "");
  EXPECT_EQ(code, -pki::kOpenFailed);
  // For an empty file name the test asks only for a result that is not positive, without fixing
  // which code.
  EXPECT_EQ(pfxKey("", pw, &code), "");
  EXPECT_LE(code, 0);
  EXPECT_EQ(pfxKey(pem(), pw, &code), "");
  EXPECT_EQ(code, -pki::kBadFormat);
}

TEST_F(CertTest, SignatureEncodingAndRawPrivateMatchOpensslSha1Signature) {
  std::string key = pfxKey(file("empresa.pfx"),
                           "cl\xc3\xa1ve s\xc3\xa9"
                           "creta");
  ASSERT_FALSE(key.empty());
  const std::string msg = "<SignedInfo>texto firmado</SignedInfo>";
  std::string block(256, '\0');
  // The SHA-1 signature encoding has no random part, so encoding and then the raw private
  // operation must give openssl's signature byte for byte. Both steps work in the same block, so
  // their order matters.
  ASSERT_EQ(tk->RSA_EncodeMsg(block.data(), 256, msg, pki::kEncodeForSignatureSha1), 0);
  ASSERT_EQ(tk->RSA_RawPrivate(block.data(), 256, key, 0), 0);
  writeAll(file("msg.txt"), msg);
  std::string expected;
  ASSERT_EQ(run("openssl dgst -sha1 -sign " + quote(keyPem()) + " " + quote(file("msg.txt")), &expected), 0);
  EXPECT_EQ(block, expected);

  // And the raw public operation undoes it, back to the encoded block.
  std::string pub = certKey(pem());
  ASSERT_FALSE(pub.empty());
  ASSERT_EQ(tk->RSA_RawPublic(block.data(), 256, pub, 0), 0);
  std::string encoded(256, '\0');
  tk->RSA_EncodeMsg(encoded.data(), 256, msg, pki::kEncodeForSignatureSha1);
  EXPECT_EQ(block, encoded);
  // The second byte is the PKCS#1 block type, 1 for signatures.
  EXPECT_EQ(static_cast<unsigned char>(encoded[1]), 1);
}

TEST_F(CertTest, EncryptionEncodingIsRandomAndOpensslDecryptsIt) {
  std::string pub = certKey(pem());
  ASSERT_FALSE(pub.empty());
  const std::string keyBlock = std::string(8, 'I') + std::string(24, 'K');
  std::string a(256, '\0'), b(256, '\0');
  ASSERT_EQ(tk->RSA_EncodeMsg(a.data(), 256, keyBlock, pki::kEncodeForEncryption), 0);
  ASSERT_EQ(tk->RSA_EncodeMsg(b.data(), 256, keyBlock, pki::kEncodeForEncryption), 0);
  // Encryption padding is random, so two encodings of one message differ and the ciphertext cannot
  // be compared with a fixed value. The test has openssl decrypt it instead.
  EXPECT_NE(a, b);
  ASSERT_EQ(tk->RSA_RawPublic(a.data(), 256, pub, 0), 0);
  writeAll(file("enc.bin"), a);
  std::string plain;
  ASSERT_EQ(run("openssl pkeyutl -decrypt -inkey " + quote(keyPem()) + " -in " + quote(file("enc.bin")), &plain), 0);
  EXPECT_EQ(plain, keyBlock);
  // PKCS#1 v1.5 encryption padding needs at least 11 bytes, so a 256-byte block holds at most 245
  // bytes of data and 246 is one too many.
  EXPECT_EQ(tk->RSA_EncodeMsg(a.data(), 256, std::string(246, 'x'), pki::kEncodeForEncryption), -pki::kTooLong);
}

TEST_F(CertTest, KeyFilesAndXmlKeyValue) {
  // Encrypted PKCS#8, unencrypted key, public key file.
  ::setenv("QUELVO_TEST_KEY_PASSWORD", "otra clave", 1);
  ASSERT_EQ(run("openssl pkcs8 -topk8 -v2 aes-256-cbc -in " + quote(keyPem()) +
                " -passout env:QUELVO_TEST_KEY_PASSWORD -out " + quote(file("enc.p8"))),
            0);
  ::unsetenv("QUELVO_TEST_KEY_PASSWORD");
  ASSERT_EQ(run("openssl pkey -in " + quote(keyPem()) + " -pubout -out " + quote(file("pub.pem"))), 0);
  auto encKey = [&](const std::string& pw) {
    return twoCalls([&](char* o, long n) { return tk->RSA_ReadEncPrivateKey(o, n, file("enc.p8"), pw, 0); });
  };
  EXPECT_FALSE(encKey("otra clave").empty());
  // The start of the right password is not enough to open the file.
  EXPECT_EQ(encKey("otra"), "");
  EXPECT_FALSE(twoCalls([&](char* o, long n) { return tk->RSA_ReadPrivateKeyInfo(o, n, keyPem(), 0); }).empty());
  // This call takes no password, so it reads the plain key above but gives nothing for the
  // encrypted file.
  EXPECT_EQ(twoCalls([&](char* o, long n) { return tk->RSA_ReadPrivateKeyInfo(o, n, file("enc.p8"), 0); }), "");
  std::string pub = twoCalls([&](char* o, long n) { return tk->RSA_ReadPublicKey(o, n, file("pub.pem"), 0); });
  ASSERT_FALSE(pub.empty());

  std::string xml = twoCalls([&](char* o, long n) { return tk->RSA_ToXMLString(o, n, pub, 0); });
  std::string modulus;
  run("openssl rsa -in " + quote(keyPem()) + " -noout -modulus", &modulus);  // Modulus=HEX
  // Drops the "Modulus=" label and the closing line break, as only hex digits can be converted to
  // bytes.
  modulus = modulus.substr(modulus.find('=') + 1);
  modulus.erase(modulus.find_last_not_of("\n") + 1);
  std::string modBytes = twoCalls([&](char* o, long n) { return tk->CNV_BytesFromHexStr(o, n, modulus); });
  // AQAB is the base64 of the bytes 01 00 01, the exponent 65537 that openssl uses by default.
  EXPECT_EQ(xml, "<RSAKeyValue><Modulus>" + b64(modBytes) + "</Modulus><Exponent>AQAB</Exponent></RSAKeyValue>");
}

TEST_F(CertTest, KeyStringsAreHandlesWithoutKeyMaterial) {
  std::string key = pfxKey(file("empresa.pfx"),
                           "cl\xc3\xa1ve s\xc3\xa9"
                           "creta");
  std::string pub = certKey(pem());
  ASSERT_FALSE(key.empty());
  // Under 40 characters there is no room for a 2048-bit key, even in base64. The check below also
  // looks for a 16-character piece of the real key's base64.
  EXPECT_LT(key.size(), 40u);
  std::string pkcs8;
  run("openssl pkey -in " + quote(keyPem()) + " -outform DER", &pkcs8);
  EXPECT_EQ(key.find(b64(pkcs8).substr(40, 16)), std::string::npos);
  EXPECT_NE(key, pub);

  std::string block(256, '\x01');
  // A leading zero byte keeps the block, read as a number, below the modulus, so the refusals that
  // follow come from the key string or the length and not from the data.
  block[0] = 0;
  EXPECT_EQ(tk->RSA_RawPrivate(block.data(), 256, pub, 0), -pki::kBadKeyString);  // a public key cannot sign
  EXPECT_EQ(tk->RSA_RawPrivate(block.data(), 256, "pki:rsa-private:999", 0), -pki::kBadKeyString);
  // The length must equal the key's 256 bytes; one byte less is refused even with a good key.
  EXPECT_EQ(tk->RSA_RawPrivate(block.data(), 255, key, 0), -pki::kBadParameter);
  // Releasing one key string makes it unknown from then on but leaves the public key's string
  // working.
  tk->releaseKey(key);
  EXPECT_EQ(tk->RSA_KeyBytes(key), -pki::kBadKeyString);
  EXPECT_EQ(tk->RSA_KeyBytes(pub), 256);
}

TEST_F(CertTest, CertificateFromPfxAndPemFile) {
  const std::string pw =
      "cl\xc3\xa1ve s\xc3\xa9"
      "creta";
  // Returns the number of bytes written, and the file must be the same DER that openssl made from
  // the certificate.
  EXPECT_EQ(tk->X509_GetCertFromPFX(file("out.cer"), file("empresa.pfx"), pw, 0),
            static_cast<long>(readAll(der()).size()));
  EXPECT_EQ(readAll(file("out.cer")), readAll(der()));
  EXPECT_LE(tk->X509_GetCertFromPFX(file("bad.cer"), file("empresa.pfx"), "wrong", 0), 0);
  // A wrong password must leave no output file behind, not even an empty one.
  EXPECT_FALSE(fs::exists(file("bad.cer")));

  // The 64 is the line width, which must match openssl's own PEM for the files to be equal.
  ASSERT_EQ(tk->PEM_FileFromBinFile(file("out.pem"), file("out.cer"), "CERTIFICATE", 64), 0);
  std::string expected;
  run("openssl x509 -inform DER -in " + quote(der()), &expected);
  EXPECT_EQ(readAll(file("out.pem")), expected);
  EXPECT_LT(tk->PEM_FileFromBinFile(file("x.pem"), file("none.cer"), "CERTIFICATE", 64), 0);
}

TEST_F(CertTest, ErrorTextsNeverHoldThePassword) {
  const std::string wrong =
      "Contrase\xc3\xb1"
      "aEquivocada";
  EXPECT_EQ(pfxKey(file("empresa.pfx"), wrong), "");
  // Reading the error text does not clear it: lastError() makes two calls and the second still
  // finds it.
  std::string text = lastError();
  EXPECT_NE(text.find("Invalid password"), std::string::npos) << text;
  EXPECT_EQ(text.find(wrong), std::string::npos);
  // The part before the accented letter is searched for on its own, so the password would also be
  // noticed if its accent had been converted to another encoding.
  EXPECT_EQ(text.find("Contrase"), std::string::npos);
  char cut[8];
  // A short buffer gets the start of the text and the count written, unlike the hash call, which
  // refuses one.
  EXPECT_EQ(tk->PKI_LastError(cut, 7), 7);
  EXPECT_EQ(std::string(cut, 7), text.substr(0, 7));

  char buf[128];
  long n = tk->PKI_ErrorLookup(buf, 127, pki::kBadPassword);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "Invalid password or damaged file");
  EXPECT_EQ(tk->PKI_ErrorLookup(buf, 127, 4242), 0);
  // A call that succeeds clears the last error.
  EXPECT_FALSE(b64("x").empty());
  EXPECT_EQ(lastError(), "");
}

}  // namespace
