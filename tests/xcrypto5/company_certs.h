#pragma once
// The certificate files of a few test companies under "c:\certs\", with a
// run context whose drive c: is the test's own folder.

#include <memory>
#include <string>

#include "platform/runtime/run_context.h"
#include "platform/ui/scripted_screen.h"
#include "tests/platform/pki/test_certs.h"

namespace quelvo::testcerts {

// Passwords as the caller stores them; the key files are protected by what
// xencripta makes of them.
inline const std::string kEmpresaPassword = "Clave2024";
inline const std::string kEmpresa2Password = "Clave2025";
inline const std::string kEmpresaRut = "RUC219999990019";
inline const std::string kEmpresa2Rut = "RUC210000000017";
inline const std::string kOtraRut = "RUC213333330011";

// In <root>/c/certs:
//   empresa.pem/.pfx/.cer   company certificate, subject with serialNumber=RUC...
//   empresa2.pem/.pfx       a second company
//   otra.pem/.pfx           a third, its key file protected by its own base "c:\certs\otra"
//   sinruc.pem/.pfx         a subject without a tax number
//   vencido.pem             expired on 2021-01-01T00:00:00Z
//   futuro.pem              valid from 2045-01-01T00:00:00Z
//   sinpfx.pem              valid, with no key file
//   roto.pem                not a certificate
// The CA's name holds an accented letter, which signatures carry as UTF-8.
struct CompanyCerts {
  explicit CompanyCerts(const std::string& name);
  ~CompanyCerts();
  fs::path root;   // the test's folder
  fs::path certs;  // root/c/certs
  std::unique_ptr<TestCa> ca;
  fs::path host(const std::string& file) const { return certs / file; }
};

// Runs "openssl <args>"; its exit status.
int run_openssl(const std::string& args);

// A run context over a scripted screen with drive c: at root.
struct TestRun {
  explicit TestRun(const fs::path& root);
  ui::ScriptedScreen screen;
  std::unique_ptr<RunContext> ctx;
  std::vector<std::string> boxes() const { return screen.texts("box"); }
};

}  // namespace quelvo::testcerts
