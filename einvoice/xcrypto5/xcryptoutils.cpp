#include "einvoice/xcrypto5/xcryptoutils.h"

#include <ctime>
#include <filesystem>
#include <optional>

#include "einvoice/xcrypto5/pki.h"
#include "kernel/text/scramble.h"
#include "platform/base/text.h"

namespace quelvo {
namespace {

std::string host(RunContext& ctx, const std::string& programPath) {
  if (programPath.empty()) return {};
  return ctx.paths().resolve(programPath).string();
}

// The instant of a "YYYY-MM-DDTHH:MM:SSZ" text.
std::optional<std::time_t> utcInstant(const std::string& t) {
  int y, mo, d, h, mi, s;
  char z = 0;
  if (t.size() != 20 || std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &z) != 7 ||
      z != 'Z')
    return std::nullopt;
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  return ::timegm(&tm);
}

// Validity is judged on instants, both ends included; a text that cannot be
// read counts as outside the validity.
bool notYetValid(const std::string& start, std::time_t now) {
  auto t = utcInstant(start);
  return !t || now < *t;
}
bool expired(const std::string& end, std::time_t now) {
  auto t = utcInstant(end);
  return !t || now > *t;
}

void wipe(std::string& s) {
  volatile char* p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

}  // namespace

xCryptoUtils::xCryptoUtils(RunContext& ctx) : ctx_(ctx), tk_(sharedPkiToolkit(ctx)) {}

xCryptoUtils::~xCryptoUtils() {
  if (!privatekey.empty()) tk_->releaseKey(privatekey);
  if (!publickey.empty()) tk_->releaseKey(publickey);
  wipe(_tit);
}

std::string xCryptoUtils::FindCertificate(const std::string& file, const std::string& password) {
  const std::string certHost = host(ctx_, file);
  auto& tk = *tk_;
  auto fail = [&](const std::string& text) {
    pkiMessageBox(ctx_, text);
    return std::string();
  };

  std::string cert =
      pki::sized([&](char* o, long n) { return tk.X509_ReadStringFromFile(o, n, certHost, pki::kDefault); });
  if (cert.empty()) return fail("No pudo leerse el Archivo de Certificado '" + file + "'");
  std::string serial =
      pki::sized([&](char* o, long n) { return tk.X509_CertSerialNumber(o, n, certHost, pki::kSerialDecimal); });
  if (serial.empty()) return fail("No pudo leerse el archivo de certificado '" + file + "'");
  auto query = [&](const char* field) {
    return pki::sized([&](char* o, long n) { return tk.X509_QueryCert(o, n, certHost, field, pki::kQueryLatin1); });
  };
  const std::string issuer = query("issuerName"), subject = query("subjectName");
  const std::string start = query("notBefore"), end = query("notAfter");

  const std::time_t now = std::time(nullptr);
  if (notYetValid(start, now)) return fail("Este Certificado recién será válido a partir de " + start);
  if (expired(end, now)) return fail("Este Certificado caducó en " + end);

  const std::string name = text::lower(text::trim(file, " "));
  const bool pem = name.ends_with("pem");
  _base = pem ? name.substr(0, name.size() - 4) : name;
  _tit = password.empty() ? _base : xencripta(password);

  std::string keyHost;
  if (pem) {
    privkfile = _base + ".pfx";
    keyHost = host(ctx_, privkfile);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(keyHost, ec))
      return fail("No se encuentra Archivo de Clave Privada '" + privkfile + "'");
  }
  privatekey =
      pki::sized([&](char* o, long n) { return tk.RSA_ReadPrivateKeyFromPFX(o, n, keyHost, _tit, pki::kDefault); });
  if (privatekey.empty()) return fail("No es válida la contraseña");

  _notafter = end;
  issuername = ConvertUTF8(ctx_, issuer);
  issuerserial = serial;
  x509certificate = cert;

  const size_t at = subject.find("=RUC");
  _rut = at == std::string::npos ? "RUC" : subject.substr(at + 1, 15);

  publickey = pki::sized([&](char* o, long n) { return tk.RSA_GetPublicKeyFromCert(o, n, certHost, pki::kDefault); });
  return _rut;
}

std::string xCrypCreate(RunContext& ctx, const std::string& certFile, const std::string& password) {
  const std::string file = text::lower(text::trim(certFile, " "));
  const std::string pw = text::trim(password, " ");
  auto& pub = ctx.slot<_xCryptoPub>();
  std::string rut;
  // Only the same certificate reuses the context: a base that merely begins
  // another company's would sign with that company's key.
  const std::string base = file.ends_with(".pem") ? file.substr(0, file.size() - 4) : file;
  if (pub.value && (base.empty() || base == text::lower(pub.value->_base))) {
    rut = pub.value->_rut;
  } else {
    pub.value.reset();
    pub.value = std::make_unique<xCryptoUtils>(ctx);
    rut = pub.value->FindCertificate(file, pw);
  }
  if (rut.empty()) {
    pub.value.reset();
    return {};
  }
  return pub.value->x509certificate;
}

xCryptoUtils* usableSigningContext(RunContext& ctx) {
  auto& pub = ctx.slot<_xCryptoPub>();
  if (!pub.value) return nullptr;
  if (expired(pub.value->_notafter, std::time(nullptr))) {
    pkiMessageBox(ctx, "Este Certificado caducó en " + pub.value->_notafter);
    xCrypClose(ctx);
    return nullptr;
  }
  return pub.value.get();
}

std::string xCryptoSign(RunContext& ctx, int mode, const std::string& text, const std::string& tag, int includeCert) {
  xCryptoUtils* c = usableSigningContext(ctx);
  if (!c) return {};
  return mode == 2 ? c->SignTag2(text, tag) : c->SignXML(text, tag, includeCert);
}

int xCrypClose(RunContext& ctx) {
  ctx.slot<_xCryptoPub>().value.reset();
  return 0;
}

long xmakecert(RunContext& ctx, const std::string& certificate, const std::string& password) {
  std::string name = text::lower(text::trim(certificate, " "));
  if (name.ends_with(".pfx")) name.resize(name.size() - 4);
  const std::string pfx = host(ctx, name + ".pfx");
  std::error_code ec;
  if (name.empty() || !std::filesystem::is_regular_file(pfx, ec)) return -1;
  auto& tk = pkiToolkit(ctx);
  const std::string cer = host(ctx, name + ".cer");
  long r = tk.X509_GetCertFromPFX(cer, pfx, password, pki::kDefault);
  if (r > 0) return tk.PEM_FileFromBinFile(host(ctx, name + ".pem"), cer, "CERTIFICATE", 64);
  return r;
}

int xBye(RunContext&) { return 0; }

}  // namespace quelvo
