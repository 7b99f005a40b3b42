/*
 * Builds throwaway certificates and key files for tests by writing an openssl CA folder and
 * driving the openssl command through the shell. Paths and subjects go through quote() before they
 * join a command, and a failed openssl step throws, so setup stops there. The TestCa constructor
 * writes the config, index, key and certificate that issue() reads, and pfx() packs the .key and
 * .pem that issue() left for the same stem, so the calls must come in that order.
 */
#include "tests/platform/pki/test_certs.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quelvo::testcerts {

// The process id keeps test processes running side by side apart. A second call with the same name
// in one process deletes what the first folder held.
fs::path freshDir(const std::string& name) {
  fs::path d = fs::temp_directory_path() / ("quelvo-pki-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// Gives -1 when the pipe cannot be opened or the command did not exit normally, such as on a
// signal. The output is read to its end before pclose, so the command is not cut off while still
// writing.
int run(const std::string& cmd, std::string* out) {
  FILE* p = ::popen((cmd + " 2>/dev/null").c_str(), "r");
  if (!p) return -1;
  std::string o;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) o.append(buf, n);
  int st = ::pclose(p);
  if (out) *out = o;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
    // and a new one opened: it's becomes 'it'\''s'.
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

std::string readAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void writeAll(const fs::path& p, const std::string& data) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << data;
}

namespace {
void must(const std::string& cmd) {
  if (run(cmd) != 0) throw std::runtime_error("openssl step failed: " + cmd);
}
}  // namespace

TestCa::TestCa(fs::path dir, const std::string& subject) : dir_(std::move(dir)) {
  fs::create_directories(dir_ / "issued");
  writeAll(dir_ / "index.txt", "");
  writeAll(dir_ / "ca.cnf",
           "[ ca ]\ndefault_ca = testca\n"
           "[ testca ]\n"
           "dir = " +
               dir_.string() +
               "\n"
               "database = $dir/index.txt\nnew_certs_dir = $dir/issued\n"
               "certificate = $dir/ca.pem\nprivate_key = $dir/ca.key\nserial = $dir/serial\n"
               "default_md = sha256\npolicy = any\nunique_subject = no\nemail_in_dn = no\n"
               "preserve = yes\ncopy_extensions = none\ndefault_days = 365\n"
               "[ any ]\ncountryName = optional\norganizationName = optional\n"
               "organizationalUnitName = optional\nserialNumber = optional\ncommonName = supplied\n"
               "[ req ]\ndistinguished_name = dn\n[ dn ]\n");
  must("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " + quote((dir_ / "ca.key").string()));
  must("openssl req -new -x509 -config " + quote((dir_ / "ca.cnf").string()) + " -key " +
       quote((dir_ / "ca.key").string()) + " -utf8 -subj " + quote(subject) + " -days 3650 -out " +
       quote((dir_ / "ca.pem").string()));
}

void TestCa::issue(const fs::path& stem, const std::string& subject, const std::string& serialHex,
                   const std::string& start, const std::string& end, const fs::path& sameKeyAs) {
  const std::string key = stem.string() + ".key", csr = stem.string() + ".csr", pem = stem.string() + ".pem";
  // openssl ca takes the next serial from this file and moves it on, so it is rewritten before
  // each certificate.
  writeAll(dir_ / "serial", serialHex + "\n");
  if (sameKeyAs.empty())
    must("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " + quote(key));
  else
    fs::copy_file(sameKeyAs.string() + ".key", key, fs::copy_options::overwrite_existing);
  must("openssl req -new -config " + quote((dir_ / "ca.cnf").string()) + " -utf8 -key " + quote(key) + " -subj " +
       quote(subject) + " -out " + quote(csr));
  // Without these options openssl starts the validity now and ends it after the config's
  // default_days.
  std::string dates = start.empty() ? "" : " -startdate " + start;
  if (!end.empty()) dates += " -enddate " + end;
  must("openssl ca -batch -notext -utf8 -config " + quote((dir_ / "ca.cnf").string()) + dates + " -in " + quote(csr) +
       " -out " + quote(pem));
}

void TestCa::pfx(const fs::path& stem, const std::string& password, const fs::path& out, bool legacy) {
  ::setenv("QUELVO_TEST_PFX_PASSWORD", password.c_str(), 1);
  must("openssl pkcs12 -export" + std::string(legacy ? " -legacy" : "") + " -inkey " + quote(stem.string() + ".key") +
       " -in " + quote(stem.string() + ".pem") + " -passout env:QUELVO_TEST_PFX_PASSWORD -out " + quote(out.string()));
  ::unsetenv("QUELVO_TEST_PFX_PASSWORD");
}

}  // namespace quelvo::testcerts
