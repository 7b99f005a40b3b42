#include "tests/xcrypto5/company_certs.h"

#include "kernel/text/scramble.h"

namespace quelvo::testcerts {

CompanyCerts::CompanyCerts(const std::string& name) : root(freshDir(name)), certs(root / "c" / "certs") {
  fs::create_directories(certs);
  ca = std::make_unique<TestCa>(root / "ca", "/C=UY/O=Administraci\xc3\xb3n de Prueba/CN=CA de Prueba");
  auto stem = [&](const char* n) { return certs / n; };
  ca->issue(stem("empresa"), "/C=UY/O=Empresa de Prueba S.A./serialNumber=" + kEmpresaRut + "/CN=Empresa de Prueba",
            "0A1B2C3D");
  ca->pfx(stem("empresa"), xencripta(kEmpresaPassword), stem("empresa.pfx"));
  run("openssl x509 -in " + quote(stem("empresa").string() + ".pem") + " -outform DER -out " +
      quote(stem("empresa").string() + ".cer"));
  ca->issue(stem("empresa2"), "/C=UY/O=Segunda Empresa S.A./serialNumber=" + kEmpresa2Rut + "/CN=Segunda Empresa",
            "0A1B2C3E");
  ca->pfx(stem("empresa2"), xencripta(kEmpresa2Password), stem("empresa2.pfx"));
  ca->issue(stem("otra"), "/C=UY/O=Otra S.A./serialNumber=" + kOtraRut + "/CN=Otra", "0A1B2C3F");
  ca->pfx(stem("otra"), "c:\\certs\\otra", stem("otra.pfx"));
  // The certificates that only test the context's checks share otra's key.
  ca->issue(stem("sinruc"), "/C=UY/O=Sin Numero/CN=Sin Numero", "0A1B2C40", "", "", stem("otra"));
  ca->pfx(stem("sinruc"), xencripta(kEmpresaPassword), stem("sinruc.pfx"));
  ca->issue(stem("vencido"), "/C=UY/O=Vencida/serialNumber=RUC214444440018/CN=Vencida", "0A1B2C41", "20200101000000Z",
            "20210101000000Z", stem("otra"));
  ca->pfx(stem("vencido"), xencripta(kEmpresaPassword), stem("vencido.pfx"));
  ca->issue(stem("futuro"), "/C=UY/O=Futura/serialNumber=RUC215555550012/CN=Futura", "0A1B2C42", "20450101000000Z",
            "20460101000000Z", stem("otra"));
  ca->pfx(stem("futuro"), xencripta(kEmpresaPassword), stem("futuro.pfx"));
  ca->issue(stem("sinpfx"), "/C=UY/O=Sin Clave/serialNumber=RUC216666660016/CN=Sin Clave", "0A1B2C43", "", "",
            stem("otra"));
  writeAll(stem("roto.pem"), "-----BEGIN CERTIFICATE-----\nnot a certificate\n-----END CERTIFICATE-----\n");
  for (const char* n : {"empresa", "empresa2", "otra", "sinruc", "vencido", "futuro", "sinpfx"}) {
    fs::remove(stem(n).string() + ".csr");
    fs::rename(stem(n).string() + ".key", root / "ca" / (std::string(n) + ".key"));
  }
}

CompanyCerts::~CompanyCerts() {
  std::error_code ec;
  fs::remove_all(root, ec);
}

int run_openssl(const std::string& args) { return run("openssl " + args); }

TestRun::TestRun(const fs::path& root) {
  Config cfg;
  cfg.set("drive.c", (root / "c").string());
  ctx = std::make_unique<RunContext>(screen, std::move(cfg), root);
}

}  // namespace quelvo::testcerts
