/*
 * Runs the PKI wrapper functions on a RunContext and compares the strings they return, with an
 * empty string standing for failure. Text and encoding conversions come first, then the toolkit
 * bound to the context and its error texts, then keys that the openssl command line has just
 * written. Key and certificate paths are given with backslashes, sometimes a drive letter and a
 * different letter case, and must still reach the files of the run. Each test builds its own
 * context, so no binding or last error passes from one to the next.
 */
#include <gtest/gtest.h>

#include "einvoice/xcrypto5/pki.h"
#include "tests/xcrypto5/company_certs.h"

using namespace quelvo;
using namespace quelvo::testcerts;

namespace {

struct Plain {
  Plain() : root(freshDir("wrappers")), run(root) {}
  ~Plain() { fs::remove_all(root); }
  // Must stay declared before run: members are built in declaration order, and run is constructed
  // from root.
  fs::path root;
  TestRun run;
  RunContext& ctx() { return *run.ctx; }
};

TEST(PkiWrappers, Conversions) {
  Plain p;
  auto& c = p.ctx();
  EXPECT_EQ(ConvertUTF8(c, "ASCII only <a/>"), "ASCII only <a/>");
  EXPECT_EQ(ConvertUTF8(c, ""), "");
  // The literals are split because a hex escape takes every hex digit that follows it: "\xf1a"
  // would be one escape, not the byte F1 and the letter a.
  EXPECT_EQ(ConvertUTF8(c,
                        "Espa\xf1"
                        "a"),
            "Espa\xc3\xb1"
            "a");
  EXPECT_EQ(ConvertLatin1(c,
                          "Espa\xc3\xb1"
                          "a"),
            "Espa\xf1"
            "a");
  EXPECT_EQ(ConvertLatin1(c, ""), "");
  EXPECT_EQ(ConvertLatin1(c, "\xe2\x82\xac"), "");  // the euro sign has no Latin-1 byte

  const std::string hex48 = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
  EXPECT_EQ(cnvBytesFromHexStr(c, hex48).size(), 24u);
  EXPECT_EQ(cnvBytesFromHexStr(c, ""), "");
  // An odd number of digits cannot form whole bytes, so nothing is converted, not even "AB".
  EXPECT_EQ(cnvBytesFromHexStr(c, "ABC"), "");
  // The length is passed because the first byte is zero, which would end a C string at once.
  EXPECT_EQ(cnvHexStrFromBytes(c, std::string("\x00\x7f\xfe", 3)), "007FFE");
  EXPECT_EQ(cnvHexStrFromB64Str(c, cnvB64StrFromHexStr(c, hex48)), hex48);
  EXPECT_EQ(cnvHexStrFromB64Str(c, cnvB64StrFromHexStr(c, "0a0b")), "0A0B");
  EXPECT_EQ(cnvB64StrFromHexStr(c, "zz"), "");
  EXPECT_EQ(cnvHexStrFromB64Str(c, "***"), "");
  // Exactly the decoded bytes, not the room the size query asked for.
  EXPECT_EQ(cnvBytesFromB64Str(c, "QQ=="), "A");
  EXPECT_EQ(cnvB64StrFromBytes(c, "A"), "QQ==");
  EXPECT_EQ(cnvB64StrFromBytes(c, ""), "");
}

TEST(PkiWrappers, BindingAndErrorTexts) {
  Plain p;
  auto& c = p.ctx();
  EXPECT_EQ(c.slot<PkiBinding>().toolkit, nullptr);
  // The slot is empty until the first decpki. Later calls, and pkiToolkit, must reuse the same
  // toolkit and not replace it.
  decpki(c);
  pki::Toolkit* bound = c.slot<PkiBinding>().toolkit.get();
  ASSERT_NE(bound, nullptr);
  decpki(c);
  EXPECT_EQ(&pkiToolkit(c), bound);

  // The failed read leaves its text for pkiGetLastError, so no other wrapper call may come between
  // the two.
  EXPECT_EQ(rsaGetPublicKeyFromCert(c, "c:\\certs\\ninguno.pem"), "");
  const std::string last = pkiGetLastError(c);
  EXPECT_EQ(last.rfind("Cannot open input file", 0), 0u) << last;
  EXPECT_LE(last.size(), 511u);
  EXPECT_EQ(pkiErrorLookup(c, pki::kBadPassword), "Invalid password or damaged file");
  // Codes are looked up by their size alone, so a negated return value finds the same text.
  EXPECT_EQ(pkiErrorLookup(c, -pki::kBadPassword), "Invalid password or damaged file");
  EXPECT_EQ(pkiErrorLookup(c, 9999), "");
  EXPECT_TRUE(p.run.boxes().empty());  // the wrappers show nothing
}

TEST(PkiWrappers, KeyReadersTakeProgramPaths) {
  CompanyCerts certs("wrapkeys");
  TestRun run(certs.root);
  auto& c = *run.ctx;
  // The test CA keeps the companies' keys in "<root>\ca"; the run's working folder is root.
  ::setenv("QUELVO_TEST_KEY_PASSWORD", "clave del archivo", 1);
  ASSERT_EQ(
      run_openssl("pkcs8 -topk8 -v2 aes-256-cbc -in " + quote((certs.root / "ca" / "empresa.key").string()) +
                  " -passout env:QUELVO_TEST_KEY_PASSWORD -out " + quote((certs.root / "ca" / "enc.p8").string())),
      0);
  ::unsetenv("QUELVO_TEST_KEY_PASSWORD");
  ASSERT_EQ(run_openssl("pkey -pubout -in " + quote((certs.root / "ca" / "empresa.key").string()) + " -out " +
                        quote((certs.root / "ca" / "pub.pem").string())),
            0);
  const std::string priv = rsaReadPrivateKey(c, "CA\\ENC.P8", "clave del archivo");
  EXPECT_FALSE(priv.empty());
  EXPECT_EQ(rsaReadPrivateKey(c, "ca\\enc.p8", "otra"), "");
  EXPECT_FALSE(rsaReadPrivateKeyInfo(c, "ca\\empresa.key").empty());
  // This reader takes no password, so an encrypted key gives an empty string.
  EXPECT_EQ(rsaReadPrivateKeyInfo(c, "ca\\enc.p8"), "");
  const std::string pub = rsaReadPublicKey(c, "ca\\pub.pem"),
                    fromCert = rsaGetPublicKeyFromCert(c, "c:\\certs\\empresa.pem");
  ASSERT_FALSE(pub.empty());
  ASSERT_FALSE(fromCert.empty());
  auto& tk = pkiToolkit(c);
  // 256 bytes are the modulus of a 2048-bit key.
  EXPECT_EQ(tk.RSA_KeyBytes(priv), 256);
  // The key file's key and the certificate's are the same key.
  auto xml = [&](const std::string& k) {
    // The call writes into a fixed buffer. The string is then cut to the returned length, or to
    // nothing when that is zero or negative.
    std::string out(2048, '\0');
    long n = tk.RSA_ToXMLString(out.data(), 2048, k, 0);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
  };
  EXPECT_EQ(xml(pub), xml(fromCert));
  EXPECT_EQ(GetRSAKeyValueFromCert(c, "c:\\certs\\empresa.pem"), xml(fromCert));
}

}  // namespace
