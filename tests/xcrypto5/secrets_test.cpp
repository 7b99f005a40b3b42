#include <gtest/gtest.h>

#include <regex>

#include "einvoice/xcrypto5/pki.h"
#include "einvoice/xcrypto5/xcryptoutils.h"
#include "kernel/text/scramble.h"
#include "tests/xcrypto5/company_certs.h"

using namespace quelvo;
using namespace quelvo::testcerts;

namespace {

std::string lowerHex(const std::string& bytes) {
  static const char d[] = "0123456789abcdef";
  std::string h;
  for (unsigned char c : bytes) {
    h += d[c >> 4];
    h += d[c & 15];
  }
  return h;
}

// Neither the key file's password (as given or as derived) nor the private
// key reaches the screen, the error texts, the output streams, the files or
// the signed text, through any routine of the signing side.
TEST(Secrets, PasswordAndPrivateKeyStayInside) {
  CompanyCerts certs("secrets");
  TestRun run(certs.root);
  auto& ctx = *run.ctx;
  const std::string wrong = "NoEsLaClave99";
  const std::string derived = xencripta(kEmpresaPassword);
  ASSERT_NE(derived, kEmpresaPassword);

  // The private exponent of the company's key, as the openssl tool prints it.
  std::string text;
  ASSERT_EQ(
      testcerts::run("openssl rsa -noout -text -in " + quote((certs.root / "ca" / "empresa.key").string()), &text), 0);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, std::regex("privateExponent:\\s*\\n((?:\\s+[0-9a-f:]+\\n)+)")));
  std::string d = std::regex_replace(m[1].str(), std::regex("[\\s:]"), "");
  if (d.rfind("00", 0) == 0) d = d.substr(2);
  const std::string dBytes = cnvBytesFromHexStr(ctx, d);
  ASSERT_GT(dBytes.size(), 200u);
  std::string der;
  testcerts::run("openssl pkey -outform DER -in " + quote((certs.root / "ca" / "empresa.key").string()), &der);
  ASSERT_NE(lowerHex(der).find(lowerHex(dBytes)), std::string::npos);  // the search would find the key
  const std::vector<std::string> secrets = {kEmpresaPassword,
                                            derived,
                                            wrong,
                                            xencripta(wrong),
                                            d.substr(0, 32),
                                            cnvHexStrFromBytes(ctx, dBytes).substr(0, 32),
                                            cnvB64StrFromBytes(ctx, dBytes).substr(0, 24),
                                            cnvB64StrFromBytes(ctx, dBytes.substr(1)).substr(0, 24),
                                            cnvB64StrFromBytes(ctx, dBytes.substr(2)).substr(0, 24)};

  fs::create_directories(certs.root / "c" / "nuevo");
  fs::copy_file(certs.host("empresa.pfx"), certs.root / "c" / "nuevo" / "empresa.pfx");

  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  std::vector<std::string> seen;
  EXPECT_EQ(xCrypCreate(ctx, "c:\\certs\\empresa.pem", wrong), "");
  seen.push_back(pkiGetLastError(ctx));
  EXPECT_FALSE(xCrypCreate(ctx, "c:\\certs\\empresa.pem", kEmpresaPassword).empty());
  xCryptoUtils& c = *ctx.slot<_xCryptoPub>().value;
  seen.push_back(c.privatekey);
  seen.push_back(c.publickey);
  seen.push_back(xCryptoSign(ctx, 1, "<CFE version=\"1.0\"><Nro>1</Nro></CFE>", "CFE", 1));
  seen.push_back(xCryptoSign(ctx, 2, "<CFE><Nro>2</Nro></CFE>", "CFE", 1));
  EXPECT_LE(xmakecert(ctx, "c:\\nuevo\\empresa", wrong), 0);
  seen.push_back(pkiGetLastError(ctx));
  EXPECT_EQ(xmakecert(ctx, "c:\\nuevo\\empresa", derived), 0);
  c._notafter = "2020-01-01T00:00:00Z";
  EXPECT_EQ(xCryptoSign(ctx, 1, "<CFE><Nro>3</Nro></CFE>", "CFE", 0), "");
  seen.push_back(::testing::internal::GetCapturedStdout());
  seen.push_back(::testing::internal::GetCapturedStderr());
  for (const auto& s : run.screen.shown) {
    seen.push_back(s.text);
    seen.push_back(s.title);
  }
  for (const auto& e : fs::recursive_directory_iterator(certs.root / "c"))
    if (e.is_regular_file()) seen.push_back(readAll(e.path()));
  EXPECT_EQ(run.boxes().size(), 2u);  // the wrong password, then the expiry

  EXPECT_LT(seen[1].size(), 40u);  // a handle, not a key
  for (const auto& s : seen)
    for (const auto& secret : secrets)
      EXPECT_EQ(s.find(secret), std::string::npos) << secret << " in " << s.substr(0, 80);
  for (const auto& s : seen) EXPECT_EQ(s.find("PRIVATE KEY"), std::string::npos);
}

}  // namespace
