#include <gtest/gtest.h>

#include "einvoice/xcrypto5/pki.h"
#include "einvoice/xcrypto5/xcryptoutils.h"
#include "kernel/text/scramble.h"
#include "platform/pki/toolkit_wrapper.h"
#include "tests/xcrypto5/company_certs.h"

using namespace quelvo;
using namespace quelvo::testcerts;

namespace {

class SigningContextTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { certs_ = new CompanyCerts("context"); }
  static void TearDownTestSuite() {
    delete certs_;
    certs_ = nullptr;
  }
  void SetUp() override { run = std::make_unique<TestRun>(certs_->root); }

  RunContext& ctx() { return *run->ctx; }
  xCryptoUtils* context() { return ctx().slot<_xCryptoPub>().value.get(); }
  std::string derB64(const std::string& file) { return cnvB64StrFromBytes(ctx(), readAll(certs_->host(file))); }
  std::string certB64(const std::string& pem) {
    std::string der;
    run_("openssl x509 -outform DER -in " + quote(certs_->host(pem).string()), &der);
    return cnvB64StrFromBytes(ctx(), der);
  }
  static int run_(const std::string& cmd, std::string* out) { return testcerts::run(cmd, out); }

  static CompanyCerts* certs_;
  std::unique_ptr<TestRun> run;
};
CompanyCerts* SigningContextTest::certs_ = nullptr;

TEST_F(SigningContextTest, CompanyCertificateMakesTheContext) {
  std::string b64 = xCrypCreate(ctx(), "  C:\\Certs\\Empresa.PEM ", " " + kEmpresaPassword + " ");
  EXPECT_EQ(b64, derB64("empresa.cer"));
  EXPECT_TRUE(run->boxes().empty());
  xCryptoUtils* c = context();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->_rut, kEmpresaRut);
  EXPECT_EQ(c->x509certificate, b64);
  EXPECT_EQ(c->issuerserial, "169552957");  // 0x0A1B2C3D
  EXPECT_EQ(c->issuername, "CN=CA de Prueba,O=Administraci\xc3\xb3n de Prueba,C=UY");
  EXPECT_EQ(c->_base, "c:\\certs\\empresa");
  EXPECT_EQ(c->privkfile, "c:\\certs\\empresa.pfx");
  EXPECT_EQ(c->_notafter.size(), 20u);
  EXPECT_EQ(c->_notafter.back(), 'Z');
  EXPECT_FALSE(c->privatekey.empty());
  EXPECT_FALSE(c->publickey.empty());
  EXPECT_FALSE(c->includebase64cert);
}

TEST_F(SigningContextTest, EveryFailureShowsItsBoxAndLeavesNoContext) {
  struct Case {
    std::string file, password, box;
  } cases[] = {
      {"c:\\certs\\roto.pem", kEmpresaPassword, "No pudo leerse el Archivo de Certificado 'c:\\certs\\roto.pem'"},
      {" C:\\CERTS\\NINGUNO.PEM", kEmpresaPassword,
       "No pudo leerse el Archivo de Certificado 'c:\\certs\\ninguno.pem'"},
      {"", "", "No pudo leerse el Archivo de Certificado ''"},
      {"c:\\certs\\futuro.pem", kEmpresaPassword,
       "Este Certificado reci\xc3\xa9n ser\xc3\xa1 v\xc3\xa1lido a partir de 2045-01-01T00:00:00Z"},
      {"c:\\certs\\vencido.pem", kEmpresaPassword, "Este Certificado caduc\xc3\xb3 en 2021-01-01T00:00:00Z"},
      {"c:\\certs\\sinpfx.pem", kEmpresaPassword, "No se encuentra Archivo de Clave Privada 'c:\\certs\\sinpfx.pfx'"},
      {"c:\\certs\\empresa.pem", "wrong",
       "No es v\xc3\xa1lida la contrase\xc3\xb1"
       "a"},
      {"c:\\certs\\empresa.pem", "",
       "No es v\xc3\xa1lida la contrase\xc3\xb1"
       "a"},
      // The key file's password is the scrambled one, not the stored one itself.
      {"c:\\certs\\empresa.pem", xencripta(kEmpresaPassword),
       "No es v\xc3\xa1lida la contrase\xc3\xb1"
       "a"},
      // A DER certificate reads, but a name not ending in "pem" has no key file.
      {"c:\\certs\\empresa.cer", kEmpresaPassword,
       "No es v\xc3\xa1lida la contrase\xc3\xb1"
       "a"},
  };
  for (const auto& c : cases) {
    TestRun r(certs_->root);
    EXPECT_EQ(xCrypCreate(*r.ctx, c.file, c.password), "") << c.file;
    EXPECT_EQ(r.boxes(), std::vector<std::string>{c.box}) << c.file;
    EXPECT_EQ(r.ctx->slot<_xCryptoPub>().value, nullptr) << c.file;
  }
}

// A serial number that cannot be read, from a toolkit that fails that one call.
TEST_F(SigningContextTest, UnreadableSerialNumber) {
  struct NoSerial : pki::ToolkitWrapper {
    using ToolkitWrapper::ToolkitWrapper;
    long X509_CertSerialNumber(char*, long, const std::string&, long) override { return -pki::kBadFormat; }
  };
  ctx().slot<PkiBinding>().toolkit = std::make_shared<NoSerial>(pki::newOpenSslToolkit());
  decpki(ctx());  // keeps the toolkit already bound
  EXPECT_EQ(xCrypCreate(ctx(), "c:\\certs\\empresa.pem", kEmpresaPassword), "");
  EXPECT_EQ(run->boxes(),
            std::vector<std::string>{"No pudo leerse el archivo de certificado 'c:\\certs\\empresa.pem'"});
  EXPECT_EQ(context(), nullptr);
}

TEST_F(SigningContextTest, SubjectWithoutTaxNumberGivesRucAlone) {
  EXPECT_EQ(xCrypCreate(ctx(), "c:\\certs\\sinruc.pem", kEmpresaPassword), certB64("sinruc.pem"));
  ASSERT_NE(context(), nullptr);
  EXPECT_EQ(context()->_rut, "RUC");
}

TEST_F(SigningContextTest, WithoutPasswordTheBaseOpensTheKeyFile) {
  EXPECT_EQ(xCrypCreate(ctx(), "c:\\certs\\otra.pem", ""), certB64("otra.pem"));
  ASSERT_NE(context(), nullptr);
  EXPECT_EQ(context()->_rut, kOtraRut);
}

TEST_F(SigningContextTest, SameCertificateReusesTheContextWithoutReadingAgain) {
  const std::string first = xCrypCreate(ctx(), "c:\\certs\\empresa.pem", kEmpresaPassword);
  ASSERT_FALSE(first.empty());
  xCryptoUtils* made = context();
  // Same file (any case, without ".pem", or no name at all), even with a wrong password.
  for (const std::string name : {"c:\\certs\\empresa.pem", "C:\\CERTS\\EMPRESA.PEM", "c:\\certs\\empresa", "", "   "}) {
    EXPECT_EQ(xCrypCreate(ctx(), name, "wrong"), first) << name;
    EXPECT_EQ(context(), made) << name;
  }
  EXPECT_TRUE(run->boxes().empty());
}

TEST_F(SigningContextTest, AnotherCertificateReplacesTheContext) {
  ASSERT_EQ(xCrypCreate(ctx(), "c:\\certs\\empresa2.pem", kEmpresa2Password), certB64("empresa2.pem"));
  // empresa is a beginning of empresa2's base, but another company: its own certificate and key.
  EXPECT_EQ(xCrypCreate(ctx(), "c:\\certs\\empresa.pem", kEmpresaPassword), certB64("empresa.pem"));
  ASSERT_NE(context(), nullptr);
  EXPECT_EQ(context()->_rut, kEmpresaRut);
  EXPECT_EQ(context()->_base, "c:\\certs\\empresa");
  // And not the other way round either: empresa2 after empresa loads empresa2.
  EXPECT_EQ(xCrypCreate(ctx(), "c:\\certs\\empresa2.pem", kEmpresa2Password), certB64("empresa2.pem"));
  EXPECT_EQ(context()->_rut, kEmpresa2Rut);
  EXPECT_EQ(xCrypCreate(ctx(), "c:\\certs\\otra.pem", ""), certB64("otra.pem"));
  EXPECT_EQ(context()->_rut, kOtraRut);
  EXPECT_TRUE(run->boxes().empty());
}

TEST_F(SigningContextTest, FailedSecondCompanyDropsTheFirst) {
  ASSERT_FALSE(xCrypCreate(ctx(), "c:\\certs\\empresa.pem", kEmpresaPassword).empty());
  EXPECT_EQ(xCrypCreate(ctx(), "c:\\certs\\empresa2.pem", "wrong"), "");
  EXPECT_EQ(context(), nullptr);
  // Nothing is left to sign with, nor to reuse by an empty name.
  EXPECT_EQ(xCryptoSign(ctx(), 1, "<CFE><A>1</A></CFE>", "CFE", 0), "");
  run->screen.shown.clear();
  EXPECT_EQ(xCrypCreate(ctx(), "", ""), "");
  EXPECT_EQ(run->boxes(), std::vector<std::string>{"No pudo leerse el Archivo de Certificado ''"});
}

TEST_F(SigningContextTest, ExpiryAtUseDropsTheContextOnce) {
  ASSERT_FALSE(xCrypCreate(ctx(), "c:\\certs\\empresa.pem", kEmpresaPassword).empty());
  EXPECT_FALSE(xCryptoSign(ctx(), 2, "<CFE><A>1</A></CFE>", "CFE", 0).empty());
  context()->_notafter = "2024-05-17T12:00:00Z";  // as if the run had gone on past the certificate's end
  EXPECT_EQ(xCryptoSign(ctx(), 2, "<CFE><A>1</A></CFE>", "CFE", 0), "");
  EXPECT_EQ(run->boxes(), std::vector<std::string>{"Este Certificado caduc\xc3\xb3 en 2024-05-17T12:00:00Z"});
  EXPECT_EQ(context(), nullptr);
  EXPECT_EQ(xCryptoSign(ctx(), 2, "<CFE><A>1</A></CFE>", "CFE", 0), "");
  EXPECT_EQ(run->boxes().size(), 1u);
  // A new context can be made afterwards.
  EXPECT_FALSE(xCrypCreate(ctx(), "c:\\certs\\empresa.pem", kEmpresaPassword).empty());
  EXPECT_FALSE(xCryptoSign(ctx(), 2, "<CFE><A>1</A></CFE>", "CFE", 0).empty());
}

TEST_F(SigningContextTest, ValidityIsJudgedOnInstantsNotOnLocalText) {
  // In Uruguay (UTC-3) local time runs three hours behind: a certificate that
  // ended one hour ago in UTC still sorts after the local time text.
  ::setenv("TZ", "America/Montevideo", 1);
  ::tzset();
  ASSERT_FALSE(xCrypCreate(ctx(), "c:\\certs\\empresa.pem", kEmpresaPassword).empty());
  std::time_t anHourAgo = std::time(nullptr) - 3600;
  char end[32];
  std::strftime(end, sizeof end, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&anHourAgo));
  context()->_notafter = end;
  EXPECT_EQ(xCryptoSign(ctx(), 2, "<CFE><A>1</A></CFE>", "CFE", 0), "");
  EXPECT_EQ(run->boxes(), std::vector<std::string>{std::string("Este Certificado caduc\xc3\xb3 en ") + end});
  ::unsetenv("TZ");
  ::tzset();
}

// In Uruguay's zone the local time text runs three hours behind UTC: compared
// as texts, a certificate that began an hour ago would not be valid yet, and
// one that ended an hour ago would still be.
TEST_F(SigningContextTest, ValidityAtCreationIsJudgedOnInstants) {
  ::setenv("TZ", "America/Montevideo", 1);
  ::tzset();
  auto opensslTime = [](std::time_t t) {
    char b[32];
    std::strftime(b, sizeof b, "%Y%m%d%H%M%SZ", std::gmtime(&t));
    return std::string(b);
  };
  auto isoTime = [](std::time_t t) {
    char b[32];
    std::strftime(b, sizeof b, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&t));
    return std::string(b);
  };
  const std::time_t now = std::time(nullptr);
  const fs::path since = certs_->host("reciente"), ended = certs_->host("recienvencida");
  certs_->ca->issue(since, "/C=UY/O=Reciente/serialNumber=RUC217777770015/CN=Reciente", "0B000001",
                    opensslTime(now - 3600), opensslTime(now + 86400 * 365), certs_->root / "ca" / "otra");
  certs_->ca->pfx(since, xencripta(kEmpresaPassword), since.string() + ".pfx");
  certs_->ca->issue(ended, "/C=UY/O=Recien Vencida/serialNumber=RUC218888880019/CN=Recien Vencida", "0B000002",
                    opensslTime(now - 86400 * 365), opensslTime(now - 3600), certs_->root / "ca" / "otra");
  certs_->ca->pfx(ended, xencripta(kEmpresaPassword), ended.string() + ".pfx");

  EXPECT_FALSE(xCrypCreate(ctx(), "c:\\certs\\reciente.pem", kEmpresaPassword).empty());
  EXPECT_TRUE(run->boxes().empty());
  EXPECT_EQ(xCrypCreate(ctx(), "c:\\certs\\recienvencida.pem", kEmpresaPassword), "");
  EXPECT_EQ(run->boxes(), std::vector<std::string>{"Este Certificado caduc\xc3\xb3 en " + isoTime(now - 3600)});
  ::unsetenv("TZ");
  ::tzset();
}

TEST_F(SigningContextTest, CloseAndBye) {
  ASSERT_FALSE(xCrypCreate(ctx(), "c:\\certs\\empresa.pem", kEmpresaPassword).empty());
  EXPECT_EQ(xBye(ctx()), 0);
  EXPECT_NE(context(), nullptr);
  EXPECT_EQ(xCrypClose(ctx()), 0);
  EXPECT_EQ(context(), nullptr);
  EXPECT_EQ(xCrypClose(ctx()), 0);
  EXPECT_TRUE(run->boxes().empty());
}

TEST_F(SigningContextTest, MakeCertWritesCerAndPemFromTheKeyFile) {
  // A copy of the key file in a folder of its own, so the outputs are new.
  fs::create_directories(certs_->root / "c" / "nuevo");
  fs::copy_file(certs_->host("empresa.pfx"), certs_->root / "c" / "nuevo" / "empresa.pfx");
  const fs::path dir = certs_->root / "c" / "nuevo";
  EXPECT_EQ(xmakecert(ctx(), "c:\\nuevo\\empresa", "wrong"), -pki::kBadPassword);
  EXPECT_FALSE(fs::exists(dir / "empresa.pem"));
  EXPECT_EQ(xmakecert(ctx(), " C:\\NUEVO\\Empresa.PFX ", xencripta(kEmpresaPassword)), 0);
  EXPECT_EQ(readAll(dir / "empresa.cer"), readAll(certs_->host("empresa.cer")));
  std::string pem;
  testcerts::run("openssl x509 -in " + quote(certs_->host("empresa.pem").string()), &pem);
  EXPECT_EQ(readAll(dir / "empresa.pem"), pem);
  EXPECT_EQ(readAll(dir / "empresa.pem").find("PRIVATE"), std::string::npos);
  EXPECT_EQ(xmakecert(ctx(), "c:\\nuevo\\ninguno", ""), -1);
  EXPECT_EQ(xmakecert(ctx(), "", ""), -1);
}

TEST_F(SigningContextTest, GetRsaKeyValueFromCertificate) {
  std::string xml = GetRSAKeyValueFromCert(ctx(), "c:\\certs\\empresa.pem");
  EXPECT_EQ(xml.rfind("<RSAKeyValue><Modulus>", 0), 0u);
  EXPECT_NE(xml.find("</Modulus><Exponent>AQAB</Exponent></RSAKeyValue>"), std::string::npos);
  EXPECT_TRUE(run->boxes().empty());
  EXPECT_EQ(GetRSAKeyValueFromCert(ctx(), "c:\\certs\\roto.pem"), "");
  EXPECT_EQ(run->boxes(), std::vector<std::string>{"Cannot read certificate file 'c:\\certs\\roto.pem'"});
}

}  // namespace
