#pragma once
// Test certificates made with the openssl command line: a small CA that
// issues RSA certificates with chosen subjects and validity, and PKCS#12 key
// files. Passwords reach openssl through the environment, never the command
// line.

#include <filesystem>
#include <string>

namespace quelvo::testcerts {

namespace fs = std::filesystem;

// A new empty folder for one test process.
fs::path freshDir(const std::string& name);

// Runs a shell command; its standard output goes to *out when given. Returns
// the exit status.
int run(const std::string& cmd, std::string* out = nullptr);
std::string quote(const std::string& s);
std::string readAll(const fs::path& p);
void writeAll(const fs::path& p, const std::string& data);

class TestCa {
 public:
  // Makes the CA's key and self-signed certificate in dir.
  explicit TestCa(fs::path dir, const std::string& subject = "/C=UY/O=Autoridad de Prueba/CN=CA de Prueba");

  // A new 2048-bit key in <stem>.key and a certificate for it in <stem>.pem
  // with the given subject ("/C=UY/O=.../CN=...") and serial (hex digits);
  // start and end in openssl's form (YYYYMMDDHHMMSSZ), empty for now and a
  // year from now. With sameKeyAs, that stem's key is used instead of a new one.
  void issue(const fs::path& stem, const std::string& subject, const std::string& serialHex,
             const std::string& start = "", const std::string& end = "", const fs::path& sameKeyAs = {});
  // The PKCS#12 file of <stem>.key and <stem>.pem under password.
  void pfx(const fs::path& stem, const std::string& password, const fs::path& out, bool legacy = false);

  const fs::path& dir() const { return dir_; }
  fs::path caCert() const { return dir_ / "ca.pem"; }

 private:
  fs::path dir_;
};

}  // namespace quelvo::testcerts
