/*
 * Implements the toolkit's key, certificate, encoding, cipher and hash operations on a private
 * OpenSSL library context. Keys stay inside the object: reading one stores it in a map and hands
 * the caller a text handle, which later RSA calls turn back into the key until it is released.
 * Results mostly go out through one helper, where a buffer length of zero asks for the size and a
 * second call fills the buffer. Failures come back as negated codes, with the text kept for a
 * later query. Padding and raw RSA are separate steps: the caller encodes a block first, then
 * transforms it in place.
 */
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cctype>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/pki/toolkit.h"

namespace quelvo::pki {
namespace {

// These deleters let unique_ptr own the OpenSSL objects, so the many early error returns below
// free whatever was made up to that point.
struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct X509Free {
  void operator()(X509* p) const { X509_free(p); }
};
struct BioFree {
  void operator()(BIO* p) const { BIO_free(p); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
};
struct P12Free {
  void operator()(PKCS12* p) const { PKCS12_free(p); }
};
struct BnFree {
  void operator()(BIGNUM* p) const { BN_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Cert = std::unique_ptr<X509, X509Free>;
using Bio = std::unique_ptr<BIO, BioFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

// Takes the positive form of a code and returns static text, or null for a code it does not know.
// fail() depends on a text being found, so a new code needs a case here before it is used there.
const char* errorText(long code) {
  switch (code) {
    case kOpenFailed:
      return "Cannot open input file";
    case kWriteFailed:
      return "Cannot write output file";
    case kBadFormat:
      return "Invalid data format";
    case kBadPassword:
      return "Invalid password or damaged file";
    case kBadKeyString:
      return "Invalid key string";
    case kBadParameter:
      return "Invalid parameter";
    case kShortBuffer:
      return "Output buffer too short";
    case kTooLong:
      return "Data too long for the key";
    case kCryptoFailed:
      return "Cryptographic operation failed";
    case kNotRsa:
      return "Not an RSA key";
    default:
      return nullptr;
  }
}

// An empty file gives an empty string, which differs from the nullopt of a file that cannot be
// read; the decoders then refuse the empty data as bad format rather than as an open failure.
std::optional<std::string> readFile(const std::string& path) {
  if (path.empty()) return std::nullopt;
  std::ifstream f(path, std::ios::binary);
  if (!f) return std::nullopt;
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (f.bad()) return std::nullopt;
  return s;
}

bool writeFile(const std::string& path, std::string_view data) {
  if (path.empty()) return false;
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
  // Buffered bytes may reach the disk only at the close, so the stream is tested after it; a test
  // before would miss a full disk.
  f.close();
  return static_cast<bool>(f);
}

// Searches the whole data, not just its start, because a PEM file may carry explanatory text
// before the first marker.
bool looksPem(std::string_view s) { return s.find("-----BEGIN") != std::string_view::npos; }

// Runs the toolkit's OpenSSL calls in its own library context: objects made
// without an explicit context (PKCS#12 parsing) then see its providers.
class LibScope {
 public:
  // OpenSSL keeps this default per thread, and the call returns the one it replaces, which the
  // destructor puts back for the rest of the program.
  explicit LibScope(OSSL_LIB_CTX* ctx) : prev_(OSSL_LIB_CTX_set0_default(ctx)) {}
  ~LibScope() { OSSL_LIB_CTX_set0_default(prev_); }
  LibScope(const LibScope&) = delete;
  LibScope& operator=(const LibScope&) = delete;

 private:
  OSSL_LIB_CTX* prev_;
};

class OpenSslToolkit final : public Toolkit {
 public:
  OpenSslToolkit() {
    lib_ = OSSL_LIB_CTX_new();
    if (!lib_) throw RuntimeError(kErrDllLoad, "cannot make an OpenSSL library context");
    // Loading any provider by name turns off OpenSSL's automatic use of the default one, so it has
    // to be named here beside the legacy provider.
    default_ = OSSL_PROVIDER_load(lib_, "default");
    legacy_ = OSSL_PROVIDER_load(lib_, "legacy");
    if (!default_) {
      // A constructor that throws gets no destructor call, so the context is released by hand.
      OSSL_LIB_CTX_free(lib_);
      throw RuntimeError(kErrDllLoad, "cannot load the OpenSSL default provider");
    }
    ERR_clear_error();  // a missing legacy provider leaves older key files unreadable, nothing else
  }
  ~OpenSslToolkit() override {
    // The keys depend on the providers and the context. Members are destroyed only after this body
    // has run, so without the explicit clear the map would free its keys after their context was
    // gone.
    keys_.clear();
    if (legacy_) OSSL_PROVIDER_unload(legacy_);
    OSSL_PROVIDER_unload(default_);
    OSSL_LIB_CTX_free(lib_);
  }

  // A wrong password and damaged data both show up only as a failed decode, so the two share the
  // code kBadPassword. A file that cannot be read is still told apart as kOpenFailed.
  long RSA_ReadEncPrivateKey(char* out, long outLen, const std::string& keyFile, std::string_view password,
                             long options) override {
    Call c(*this);
    if (options != kDefault) return fail(kBadParameter, "option");
    return readKeyFile(out, outLen, keyFile, EVP_PKEY_KEYPAIR, password, true, kBadPassword, true);
  }

  // Passes no passphrase to the decoder, so a file that does not decode counts as a format error
  // here and not as a password error.
  long RSA_ReadPrivateKeyInfo(char* out, long outLen, const std::string& keyFile, long options) override {
    Call c(*this);
    if (options != kDefault) return fail(kBadParameter, "option");
    return readKeyFile(out, outLen, keyFile, EVP_PKEY_KEYPAIR, {}, false, kBadFormat, true);
  }

  long RSA_ReadPublicKey(char* out, long outLen, const std::string& keyFile, long options) override {
    Call c(*this);
    if (options != kDefault) return fail(kBadParameter, "option");
    return readKeyFile(out, outLen, keyFile, EVP_PKEY_PUBLIC_KEY, {}, false, kBadFormat, false);
  }

  // X509_get_pubkey returns a reference of its own, so the stored key outlives the certificate,
  // which is freed on return.
  long RSA_GetPublicKeyFromCert(char* out, long outLen, const std::string& certFile, long options) override {
    Call c(*this);
    if (options != kDefault) return fail(kBadParameter, "option");
    long err = 0;
    Cert cert = loadCert(certFile, err);
    if (!cert) return fail(err, certFile);
    Pkey key(X509_get_pubkey(cert.get()));
    if (!key) return fail(kBadFormat, certFile);
    return giveKey(out, outLen, std::move(key), false);
  }

  long RSA_ReadPrivateKeyFromPFX(char* out, long outLen, const std::string& pfxFile, std::string_view password,
                                 long options) override {
    Call c(*this);
    if (options != kDefault) return fail(kBadParameter, "option");
    Pkey key;
    Cert cert;
    long err = parsePfx(pfxFile, password, key, cert);
    if (err) return fail(err, pfxFile);
    // A PFX can parse correctly and still hold only certificates, so success alone does not prove
    // there is a key.
    if (!key) return fail(kBadFormat, pfxFile + " holds no private key");
    return giveKey(out, outLen, std::move(key), true);
  }

  // Accepts a handle of either kind, since only the modulus and the public exponent are read; a
  // private key therefore gives the same XML as its public half. An exponent of 65537 is the bytes
  // 01 00 01 and appears as AQAB.
  long RSA_ToXMLString(char* out, long outLen, std::string_view keyString, long options) override {
    Call c(*this);
    if (options != kDefault) return fail(kBadParameter, "option");
    EVP_PKEY* key = findKey(keyString, std::nullopt);
    if (!key) return fail(kBadKeyString, "");
    std::string n = bnParamBytes(key, OSSL_PKEY_PARAM_RSA_N);
    std::string e = bnParamBytes(key, OSSL_PKEY_PARAM_RSA_E);
    if (n.empty() || e.empty()) return fail(kCryptoFailed, "key parameters");
    std::string xml =
        "<RSAKeyValue><Modulus>" + base64(n) + "</Modulus><Exponent>" + base64(e) + "</Exponent></RSAKeyValue>";
    return give(out, outLen, xml);
  }

  // This is the block length that RSA_RawPublic and RSA_RawPrivate insist on: a 2048-bit key gives
  // 256.
  long RSA_KeyBytes(std::string_view keyString) override {
    Call c(*this);
    EVP_PKEY* key = findKey(keyString, std::nullopt);
    if (!key) return fail(kBadKeyString, "");
    int n = EVP_PKEY_get_size(key);
    if (n <= 0) return fail(kCryptoFailed, "key size");
    return n;
  }

  // Fills the whole block with padding and message, ready for a raw RSA call. blockLen should be
  // the key's byte size, as raw() refuses any other length.
  long RSA_EncodeMsg(char* block, long blockLen, std::string_view message, long options) override {
    Call c(*this);
    if (!block || blockLen <= 0) return fail(kBadParameter, "block");
    // The zero fill supplies the leading 00 byte, which is never stored explicitly. It keeps the
    // block, read as a number, below a modulus of the same byte length.
    std::string b(static_cast<size_t>(blockLen), '\0');
    if (options == kEncodeForEncryption) {
      // 00 02 PS 00 M, PS at least 8 random non-zero bytes.
      if (message.size() + 11 > b.size()) return fail(kTooLong, "");
      // Three bytes go to the markers. In a 256-byte block a 20-byte message gets 233 padding
      // bytes, and the longest message allowed, 245 bytes, leaves exactly the minimum of 8.
      const size_t ps = b.size() - message.size() - 3;
      b[1] = 2;
      for (size_t i = 0; i < ps; ++i) {
        unsigned char r = 0;
        // A zero ends the padding, so a zero drawn at random would make the reader take the
        // message to begin too early. Each such byte is drawn again.
        do {
          if (RAND_bytes_ex(lib_, &r, 1, 0) != 1) return fail(kCryptoFailed, "random bytes");
        } while (r == 0);
        b[2 + i] = static_cast<char>(r);
      }
      b[2 + ps] = 0;
      std::memcpy(&b[3 + ps], message.data(), message.size());
    } else if (options == kEncodeForSignatureSha1) {
      // 00 01 FF.. 00 DigestInfo(SHA-1, H)
      static const unsigned char kSha1Info[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e,
                                                0x03, 0x02, 0x1a, 0x05, 0x00, 0x04, 0x14};
      std::string h = sha1(message);
      if (h.size() != 20) return fail(kCryptoFailed, "SHA-1");
      // The prefix and hash take 15 + 20 = 35 bytes, so the block needs at least 46. With 256
      // bytes, 218 are left for the FF run.
      const size_t t = sizeof kSha1Info + h.size();
      if (t + 11 > b.size()) return fail(kTooLong, "");
      b[1] = 1;
      const size_t ps = b.size() - t - 3;
      std::memset(&b[2], 0xff, ps);
      b[2 + ps] = 0;
      std::memcpy(&b[3 + ps], kSha1Info, sizeof kSha1Info);
      std::memcpy(&b[3 + ps + sizeof kSha1Info], h.data(), h.size());
    } else {
      return fail(kBadParameter, "option");
    }
    // The caller's block is written only when the encoding is complete, so an error leaves it as
    // it was. The working copy is then wiped because it may hold the plain message.
    std::memcpy(block, b.data(), b.size());
    OPENSSL_cleanse(b.data(), b.size());
    return 0;
  }

  // Only a public handle is accepted, although a private key contains the public values too;
  // RSA_RawPrivate likewise insists on a private one.
  long RSA_RawPublic(char* block, long blockLen, std::string_view publicKey, long options) override {
    Call c(*this);
    if (options != kDefault) return fail(kBadParameter, "option");
    EVP_PKEY* key = findKey(publicKey, false);
    if (!key) return fail(kBadKeyString, "");
    return raw(block, blockLen, key, false);
  }

  long RSA_RawPrivate(char* block, long blockLen, std::string_view privateKey, long options) override {
    Call c(*this);
    if (options != kDefault) return fail(kBadParameter, "option");
    EVP_PKEY* key = findKey(privateKey, true);
    if (!key) return fail(kBadKeyString, "");
    return raw(block, blockLen, key, true);
  }

  // Opens no Call, so the last error text survives a release. A string that does not parse, or a
  // number no longer held, changes nothing. Afterwards the handle fails as a bad key string.
  void releaseKey(std::string_view keyString) override {
    if (auto id = keyId(keyString)) keys_.erase(*id);
  }

  long X509_ReadStringFromFile(char* out, long outLen, const std::string& certFile, long options) override {
    Call c(*this);
    if (options != kDefault) return fail(kBadParameter, "option");
    long err = 0;
    Cert cert = loadCert(certFile, err);
    if (!cert) return fail(err, certFile);
    // With a null pointer i2d_X509 allocates the buffer itself, so the bytes are copied out and
    // the buffer given back to OpenSSL. PEM and DER files of one certificate both end as the same
    // unbroken Base64 line.
    unsigned char* der = nullptr;
    int n = i2d_X509(cert.get(), &der);
    if (n <= 0) return fail(kCryptoFailed, certFile);
    std::string d(reinterpret_cast<char*>(der), static_cast<size_t>(n));
    OPENSSL_free(der);
    return give(out, outLen, base64(d));
  }

  long X509_CertSerialNumber(char* out, long outLen, const std::string& certFile, long options) override {
    Call c(*this);
    if (options != kSerialDecimal) return fail(kBadParameter, "option");
    long err = 0;
    Cert cert = loadCert(certFile, err);
    if (!cert) return fail(err, certFile);
    // Serial numbers can be far longer than a long, so the decimal text is made through a BIGNUM.
    std::unique_ptr<BIGNUM, BnFree> bn(ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert.get()), nullptr));
    if (!bn) return fail(kBadFormat, certFile);
    char* dec = BN_bn2dec(bn.get());
    if (!dec) return fail(kCryptoFailed, certFile);
    std::string s(dec);
    OPENSSL_free(dec);
    return give(out, outLen, s);
  }

  long X509_QueryCert(char* out, long outLen, const std::string& certFile, std::string_view query,
                      long options) override {
    Call c(*this);
    if (options != kQueryLatin1) return fail(kBadParameter, "option");
    // The query word is matched without regard to case and checked before the file is opened, so
    // an unknown word is reported even when the file is missing.
    const bool issuer = text::iequals(query, "issuerName"), subject = text::iequals(query, "subjectName");
    const bool before = text::iequals(query, "notBefore"), after = text::iequals(query, "notAfter");
    if (!issuer && !subject && !before && !after) return fail(kBadParameter, "query");
    long err = 0;
    Cert cert = loadCert(certFile, err);
    if (!cert) return fail(err, certFile);
    std::string text;
    if (issuer || subject) {
      // The name belongs to the certificate and must not be freed here.
      X509_NAME* name = issuer ? X509_get_issuer_name(cert.get()) : X509_get_subject_name(cert.get());
      Bio mem(BIO_new(BIO_s_mem()));
      // RFC 2253 with characters beyond ASCII left as UTF-8 rather than escaped.
      if (!mem || X509_NAME_print_ex(mem.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) < 0)
        return fail(kCryptoFailed, certFile);
      // p points into the BIO's own memory, so the text has to be converted into a string before
      // mem goes out of scope.
      char* p = nullptr;
      long n = BIO_get_mem_data(mem.get(), &p);
      text = latin1FromUtf8Lossy(std::string_view(p, static_cast<size_t>(n)));
    } else {
      const ASN1_TIME* t = before ? X509_get0_notBefore(cert.get()) : X509_get0_notAfter(cert.get());
      struct tm tm {};
      if (!t || ASN1_TIME_to_tm(t, &tm) != 1) return fail(kBadFormat, certFile);
      char buf[80];
      // struct tm counts years from 1900 and months from 0, so a year of 131 and a month of 2
      // print as 2031-03. ASN1_TIME_to_tm yields UTC, hence the Z.
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                    tm.tm_hour, tm.tm_min, tm.tm_sec);
      text = buf;
    }
    return give(out, outLen, text);
  }

  // Writes the certificate as DER and returns the number of bytes written, unlike
  // PEM_FileFromBinFile, which returns 0 on success.
  long X509_GetCertFromPFX(const std::string& outFile, const std::string& pfxFile, std::string_view password,
                           long options) override {
    Call c(*this);
    if (options != kDefault) return fail(kBadParameter, "option");
    Pkey key;
    Cert cert;
    long err = parsePfx(pfxFile, password, key, cert);
    if (err) return fail(err, pfxFile);
    if (!cert) return fail(kBadFormat, pfxFile + " holds no certificate");
    unsigned char* der = nullptr;
    int n = i2d_X509(cert.get(), &der);
    if (n <= 0) return fail(kCryptoFailed, pfxFile);
    std::string d(reinterpret_cast<char*>(der), static_cast<size_t>(n));
    OPENSSL_free(der);
    if (!writeFile(outFile, d)) return fail(kWriteFailed, outFile);
    return n;
  }

  // Wraps the file's bytes under the given label without looking at what they are. An empty input
  // produces just the two marker lines.
  long PEM_FileFromBinFile(const std::string& outFile, const std::string& inFile, std::string_view label,
                           long lineLen) override {
    Call c(*this);
    if (lineLen <= 0 || label.empty()) return fail(kBadParameter, "label or line length");
    auto data = readFile(inFile);
    if (!data) return fail(kOpenFailed, inFile);
    const std::string b = base64(*data);
    std::string pem = "-----BEGIN " + std::string(label) + "-----\n";
    // substr stops at the end of the text, so the last line may be shorter: 100 bytes become 136
    // characters, split at a lineLen of 64 into 64, 64 and 8.
    for (size_t i = 0; i < b.size(); i += static_cast<size_t>(lineLen))
      pem += b.substr(i, static_cast<size_t>(lineLen)) + "\n";
    pem += "-----END " + std::string(label) + "-----\n";
    if (!writeFile(outFile, pem)) return fail(kWriteFailed, outFile);
    return 0;
  }

  long CIPHER_Bytes(bool encrypt, char* out, std::string_view input, std::string_view key, std::string_view iv,
                    std::string_view algAndMode, long options) override {
    Call c(*this);
    if (options != kDefault) return fail(kBadParameter, "option");
    const std::string am = text::lower(algAndMode);
    // The name must end after its first eight characters or go on with a dash, so tdea-cbc2 is
    // refused.
    if (!am.starts_with("tdea-cbc") || (am.size() > 8 && am[8] != '-'))
      return fail(kBadParameter, "algorithm and mode");
    if (key.size() != 24 || iv.size() != 8) return fail(kBadParameter, "key or IV length");
    // Padding is switched off below, so the input must already fill whole 8-byte blocks, and the
    // output has exactly the input's length. out needs that much room; no length is passed for it.
    if (input.size() % 8 != 0) return fail(kBadParameter, "input is not a whole number of blocks");
    if (input.empty()) return 0;
    if (!out) return fail(kBadParameter, "output");
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(lib_, "DES-EDE3-CBC", nullptr);
    if (!cipher) return fail(kCryptoFailed, "Triple-DES is not available");
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> cx(EVP_CIPHER_CTX_new());
    int n1 = 0, n2 = 0;
    // OpenSSL asks for up to one block of room beyond the input, hence the extra 8 bytes. Working
    // in a separate buffer also leaves out untouched on failure and lets it overlap the input.
    std::string buf(input.size() + 8, '\0');
    bool ok =
        cx &&
        EVP_CipherInit_ex2(cx.get(), cipher, reinterpret_cast<const unsigned char*>(key.data()),
                           reinterpret_cast<const unsigned char*>(iv.data()), encrypt ? 1 : 0, nullptr) == 1 &&
        EVP_CIPHER_CTX_set_padding(cx.get(), 0) == 1 &&
        EVP_CipherUpdate(cx.get(), reinterpret_cast<unsigned char*>(buf.data()), &n1,
                         reinterpret_cast<const unsigned char*>(input.data()), static_cast<int>(input.size())) == 1 &&
        EVP_CipherFinal_ex(cx.get(), reinterpret_cast<unsigned char*>(buf.data()) + n1, &n2) == 1;
    // The context holds its own reference to the cipher, so the fetched one is released here,
    // before the check, and both outcomes give it back.
    EVP_CIPHER_free(cipher);
    if (!ok || static_cast<size_t>(n1 + n2) != input.size()) return fail(kCryptoFailed, "Triple-DES");
    std::memcpy(out, buf.data(), input.size());
    OPENSSL_cleanse(buf.data(), buf.size());
    return 0;
  }

  long HASH_Bytes(char* out, long outLen, std::string_view message, long options) override {
    Call c(*this);
    if (options != kHashSha1) return fail(kBadParameter, "option");
    std::string h = sha1(message);
    if (h.size() != 20) return fail(kCryptoFailed, "SHA-1");
    return give(out, outLen, h);
  }

  long CNV_B64StrFromBytes(char* out, long outLen, std::string_view bytes) override {
    Call c(*this);
    if (bytes.empty()) return 0;
    // The size follows from the length alone, so nothing is encoded for the query: 5 bytes need (5
    // + 2) / 3 * 4 = 8 characters.
    if (outLen == 0) return static_cast<long>((bytes.size() + 2) / 3 * 4);
    return give(out, outLen, base64(bytes));
  }

  long CNV_BytesFromB64Str(char* out, long outLen, std::string_view b64) override {
    Call c(*this);
    std::string clean;
    for (char ch : b64)
      if (ch != '\r' && ch != '\n' && ch != ' ' && ch != '\t') clean += ch;
    if (clean.empty()) return 0;
    // This is an upper bound and does not check the text. QUI= asks for 4 / 4 * 3 + 3 = 6 bytes,
    // while the fill returns 2, so callers must take the length from the fill.
    if (outLen == 0) return static_cast<long>(clean.size() / 4 * 3 + 3);
    auto bytes = unbase64(clean);
    if (!bytes) return fail(kBadFormat, "Base64 text");
    if (bytes->empty()) return 0;
    return give(out, outLen, *bytes);
  }

  long CNV_HexStrFromBytes(char* out, long outLen, std::string_view bytes) override {
    Call c(*this);
    if (bytes.empty()) return 0;
    static const char kDigits[] = "0123456789ABCDEF";
    std::string h;
    h.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
      // b is unsigned, so the shift gives 0 to 15 for bytes above 7F as well; a plain char could
      // be negative and index outside the digits. The byte A7 becomes the two characters A7.
      h += kDigits[b >> 4];
      h += kDigits[b & 15];
    }
    return give(out, outLen, h);
  }

  // Takes digits of either case but no spaces or separators. The size query decodes the text too,
  // so it already reports bad digits.
  long CNV_BytesFromHexStr(char* out, long outLen, std::string_view hex) override {
    Call c(*this);
    if (hex.empty()) return 0;
    if (hex.size() % 2) return fail(kBadFormat, "odd number of hexadecimal digits");
    auto digit = [](char ch) -> int {
      if (ch >= '0' && ch <= '9') return ch - '0';
      if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
      if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
      return -1;
    };
    std::string b;
    b.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
      int hi = digit(hex[i]), lo = digit(hex[i + 1]);
      // Both digits are checked before they are combined, since -1 would otherwise blend into a
      // wrong byte. The pair 3f gives 3 * 16 + 15 = 63.
      if (hi < 0 || lo < 0) return fail(kBadFormat, "not a hexadecimal digit");
      b += static_cast<char>(hi * 16 + lo);
    }
    return give(out, outLen, b);
  }

  long CNV_UTF8BytesFromLatin1(char* out, long outLen, std::string_view latin1) override {
    Call c(*this);
    if (latin1.empty()) return 0;
    std::string u;
    for (unsigned char ch : latin1) {
      if (ch < 0x80) {
        u += static_cast<char>(ch);
      } else {
        // Latin-1 values equal their Unicode code points, so two bytes are always enough from 80
        // up. E9 splits into its top bits 3 and low bits 29 (hex), giving C3 A9.
        u += static_cast<char>(0xC0 | (ch >> 6));
        u += static_cast<char>(0x80 | (ch & 0x3F));
      }
    }
    return give(out, outLen, u);
  }

  // The strict reverse: a character outside Latin-1 fails the whole conversion instead of being
  // replaced, as latin1FromUtf8Lossy does for certificate names.
  long CNV_Latin1FromUTF8Bytes(char* out, long outLen, std::string_view utf8) override {
    Call c(*this);
    if (utf8.empty()) return 0;
    std::string l;
    for (size_t i = 0; i < utf8.size();) {
      unsigned char b0 = static_cast<unsigned char>(utf8[i]);
      if (b0 < 0x80) {
        l += static_cast<char>(b0);
        ++i;
        continue;
      }
      // Only C2..C3 lead bytes reach Latin-1; longer sequences and stray bytes cannot be converted.
      if ((b0 == 0xC2 || b0 == 0xC3) && i + 1 < utf8.size() &&
          (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
        // C3 A9 gives 3 shifted left by six, joined with 29 (hex), which is E9. C0 and C1 are
        // refused above because they could only encode ASCII in an overlong form.
        l += static_cast<char>(((b0 & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
        i += 2;
        continue;
      }
      return fail(kBadFormat, "bytes that are not UTF-8 text in Latin-1");
    }
    return give(out, outLen, l);
  }

  // Must not open a Call, as that would erase the very text being asked for.
  long PKI_LastError(char* out, long outLen) override { return cut(out, outLen, lastError_); }

  long PKI_ErrorLookup(char* out, long outLen, long code) override {
    // Operations return codes negated, so both signs are accepted and a return value can be passed
    // in directly. An unknown code gives an empty text.
    const char* t = errorText(code < 0 ? -code : code);
    return cut(out, outLen, t ? t : "");
  }

 private:
  // Enough for any handle that keyId accepts: the longer prefix has 16 characters and the number
  // at most 10 digits, which makes 26.
  static constexpr long kKeyStringRoom = 32;

  // Owns the key; isPrivate records which prefix its handle was given, and findKey compares
  // against that.
  struct KeyEntry {
    Pkey key;
    bool isPrivate = false;
  };

  // Each operation starts with no error and in the toolkit's library context.
  struct Call {
    explicit Call(OpenSslToolkit& t) : scope(t.lib_) {
      t.lastError_.clear();
      ERR_clear_error();
    }
    LibScope scope;
  };

  // Records the message for PKI_LastError and returns the negated code, so callers can return its
  // result directly. The newest OpenSSL error is appended; because Call empties the queue at the
  // start, it belongs to the current operation. code must be one that errorText knows, since a
  // null text cannot be assigned to the string.
  long fail(long code, const std::string& detail) {
    lastError_ = errorText(code);
    if (!detail.empty()) lastError_ += ": " + detail;
    unsigned long e = ERR_peek_last_error();
    if (e) {
      char buf[256];
      ERR_error_string_n(e, buf, sizeof buf);
      lastError_ += std::string(" (") + buf + ")";
    }
    ERR_clear_error();
    return -code;
  }

  // The common way out for results. No terminating zero is written, and a buffer that is too short
  // fails without receiving a part. An empty value returns 0 both for the query and for the fill.
  long give(char* out, long outLen, std::string_view value) {
    if (value.empty()) return 0;
    if (outLen == 0) return static_cast<long>(value.size());
    if (!out || outLen < static_cast<long>(value.size())) return fail(kShortBuffer, "");
    std::memcpy(out, value.data(), value.size());
    return static_cast<long>(value.size());
  }

  // Unlike give(), shortens the text to fit and returns the number of bytes copied. It is meant
  // for error texts and so reports no error of its own.
  static long cut(char* out, long outLen, const std::string& text) {
    if (outLen == 0 || !out) return static_cast<long>(text.size());
    size_t n = std::min(text.size(), static_cast<size_t>(outLen));
    std::memcpy(out, text.data(), n);
    return static_cast<long>(n);
  }

  // The size query reads the key too, so that it reports a bad file or
  // password, and then lets it go; the fill reads it again and keeps it.
  long giveKey(char* out, long outLen, Pkey key, bool isPrivate) {
    if (!EVP_PKEY_is_a(key.get(), "RSA")) return fail(kNotRsa, "");
    if (outLen == 0) return kKeyStringRoom;
    // Numbers are not reused, so the handle of a released key cannot come to mean a later one.
    const long id = ++lastId_;
    std::string handle = std::string(isPrivate ? "pki:rsa-private:" : "pki:rsa-public:") + std::to_string(id);
    long r = give(out, outLen, handle);
    // Stored only after the handle has reached the caller. If the buffer was too short, the key is
    // freed on return and no entry is left that nobody could name.
    if (r > 0) keys_[id] = KeyEntry{std::move(key), isPrivate};
    return r;
  }

  // Reads only the number after the last colon and leaves the word before it to findKey.
  // pki:rsa-private:12 gives 12; a missing number or any character other than a digit gives
  // nullopt.
  std::optional<long> keyId(std::string_view s) const {
    size_t colon = s.rfind(':');
    if (s.rfind("pki:rsa-", 0) != 0 || colon == std::string_view::npos || colon + 1 >= s.size()) return std::nullopt;
    long id = 0;
    for (size_t i = colon + 1; i < s.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
      id = id * 10 + (s[i] - '0');
      // Ends the parse once the number passes the largest one accepted, instead of letting a long
      // run of digits grow it further.
      if (id > 1'000'000'000) return std::nullopt;
    }
    return id;
  }

  // The key behind a key string; wantPrivate picks the kind it must be.
  EVP_PKEY* findKey(std::string_view s, std::optional<bool> wantPrivate) {
    auto id = keyId(s);
    if (!id) return nullptr;
    auto it = keys_.find(*id);
    if (it == keys_.end()) return nullptr;
    // Rebuilding the handle and comparing it whole rejects spellings that keyId lets through, such
    // as a leading zero or the prefix of the other kind.
    std::string expect =
        std::string(it->second.isPrivate ? "pki:rsa-private:" : "pki:rsa-public:") + std::to_string(*id);
    if (s != expect) return nullptr;
    if (wantPrivate && *wantPrivate != it->second.isPrivate) return nullptr;
    // The map keeps ownership; the pointer is good only until the key is released or the toolkit
    // is destroyed.
    return it->second.key.get();
  }

  // A key file decoded into a key string; notDecoded is the error for a file
  // that reads but does not decode.
  long readKeyFile(char* out, long outLen, const std::string& keyFile, int selection, std::string_view password,
                   bool withPassword, long notDecoded, bool isPrivate) {
    auto data = readFile(keyFile);
    if (!data) return fail(kOpenFailed, keyFile);
    Pkey key = decodeKey(*data, selection, password, withPassword);
    if (!key) return fail(notDecoded, keyFile);
    return giveKey(out, outLen, std::move(key), isPrivate);
  }

  Pkey decodeKey(const std::string& data, int selection, std::string_view password, bool withPassword) {
    EVP_PKEY* pkey = nullptr;
    // The null input type and structure let the decoder work out PEM or DER and the key's layout
    // itself. RSA limits it to that key type, and selection says whether a key pair or a public
    // key is wanted.
    OSSL_DECODER_CTX* dctx = OSSL_DECODER_CTX_new_for_pkey(&pkey, nullptr, nullptr, "RSA", selection, lib_, nullptr);
    if (!dctx) return nullptr;
    if (withPassword)
      OSSL_DECODER_CTX_set_passphrase(dctx, reinterpret_cast<const unsigned char*>(password.data()), password.size());
    // The decoder advances the pointer and reduces the length as it reads, so it gets local copies
    // of both.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data.data());
    size_t len = data.size();
    int ok = OSSL_DECODER_from_data(dctx, &p, &len);
    OSSL_DECODER_CTX_free(dctx);
    if (ok != 1) {
      EVP_PKEY_free(pkey);
      return nullptr;
    }
    return Pkey(pkey);
  }

  // Sets err only on failure and leaves the reporting to the caller, which knows whether to add
  // the file name.
  Cert loadCert(const std::string& file, long& err) {
    auto data = readFile(file);
    if (!data) {
      err = kOpenFailed;
      return nullptr;
    }
    // The BIO reads data in place without copying it, so data must outlive it; the order of
    // declaration ensures that.
    Bio bio(BIO_new_mem_buf(data->data(), static_cast<int>(data->size())));
    X509* x = nullptr;
    if (looksPem(*data))
      x = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
    else
      x = d2i_X509_bio(bio.get(), nullptr);
    if (!x) err = kBadFormat;
    return Cert(x);
  }

  // Returns a positive code without calling fail(), which the caller does. Success can still leave
  // key or cert empty, so each caller checks the one it needs.
  long parsePfx(const std::string& file, std::string_view password, Pkey& key, Cert& cert) {
    auto data = readFile(file);
    if (!data) return kOpenFailed;
    Bio bio(BIO_new_mem_buf(data->data(), static_cast<int>(data->size())));
    std::unique_ptr<PKCS12, P12Free> p12(d2i_PKCS12_bio(bio.get(), nullptr));
    if (!p12) return kBadFormat;
    // PKCS12_parse wants a zero-terminated string, which a string_view does not promise. The copy
    // is wiped as soon as the parse is over, before its result is looked at.
    std::string pass(password);
    EVP_PKEY* k = nullptr;
    X509* x = nullptr;
    int ok = PKCS12_parse(p12.get(), pass.c_str(), &k, &x, nullptr);
    OPENSSL_cleanse(pass.data(), pass.size());
    if (ok != 1) return kBadPassword;
    key.reset(k);
    cert.reset(x);
    return 0;
  }

  // Transforms the block in place with no padding added or removed. Without padding RSA takes
  // input of exactly the key's size, hence the strict length check. A block whose number is not
  // below the modulus fails inside OpenSSL.
  long raw(char* block, long blockLen, EVP_PKEY* key, bool priv) {
    const long size = EVP_PKEY_get_size(key);
    if (!block || blockLen != size) return fail(kBadParameter, "block length differs from the key's");
    PkeyCtx cx(EVP_PKEY_CTX_new_from_pkey(lib_, key, nullptr));
    if (!cx) return fail(kCryptoFailed, "");
    std::string res(static_cast<size_t>(size), '\0');
    size_t outLen = res.size();
    const auto* in = reinterpret_cast<const unsigned char*>(block);
    auto* o = reinterpret_cast<unsigned char*>(res.data());
    // Signing with no padding and no digest set is the bare private-key operation, and encrypting
    // likewise the bare public one, so this pair serves both encryption and signatures.
    bool ok = priv ? EVP_PKEY_sign_init(cx.get()) == 1 && EVP_PKEY_CTX_set_rsa_padding(cx.get(), RSA_NO_PADDING) == 1 &&
                         EVP_PKEY_sign(cx.get(), o, &outLen, in, static_cast<size_t>(blockLen)) == 1
                   : EVP_PKEY_encrypt_init(cx.get()) == 1 &&
                         EVP_PKEY_CTX_set_rsa_padding(cx.get(), RSA_NO_PADDING) == 1 &&
                         EVP_PKEY_encrypt(cx.get(), o, &outLen, in, static_cast<size_t>(blockLen)) == 1;
    if (!ok || outLen != res.size()) return fail(kCryptoFailed, "raw RSA operation");
    std::memcpy(block, res.data(), res.size());
    return 0;
  }

  // Returns an empty string on failure, which is why callers test for 20 bytes. The digest is
  // fetched from the toolkit's own context.
  std::string sha1(std::string_view m) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_MD* md = EVP_MD_fetch(lib_, "SHA1", nullptr);
    if (!md) return {};
    int ok = EVP_Digest(m.data(), m.size(), d, &n, md, nullptr);
    EVP_MD_free(md);
    if (ok != 1) return {};
    return std::string(reinterpret_cast<char*>(d), n);
  }

  static std::string bnParamBytes(EVP_PKEY* key, const char* name) {
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &bn) != 1) return {};
    // BN_num_bytes gives the shortest length, so the big-endian result has no leading zero byte.
    std::string s(static_cast<size_t>(BN_num_bytes(bn)), '\0');
    BN_bn2bin(bn, reinterpret_cast<unsigned char*>(s.data()));
    BN_free(bn);
    return s;
  }

  static std::string base64(std::string_view b) {
    if (b.empty()) return {};
    // EVP_EncodeBlock also writes a terminating zero, which needs the extra byte; its return value
    // leaves that out, and the resize drops it. Four bytes take 9 here and end as 8 characters.
    std::string out(4 * ((b.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(b.data()), static_cast<int>(b.size()));
    out.resize(static_cast<size_t>(n));
    return out;
  }

  // Expects text already stripped of white space, in whole groups of four. Padding may stand only
  // in the last two places of the last group.
  static std::optional<std::string> unbase64(const std::string& t) {
    auto val = [](char ch) -> int {
      if (ch >= 'A' && ch <= 'Z') return ch - 'A';
      if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
      if (ch >= '0' && ch <= '9') return ch - '0' + 52;
      if (ch == '+') return 62;
      if (ch == '/') return 63;
      return -1;
    };
    if (t.size() % 4) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < t.size(); i += 4) {
      const bool last = i + 4 == t.size();
      int v[4];
      int pad = 0;
      for (int k = 0; k < 4; ++k) {
        char ch = t[i + k];
        if (ch == '=' && last && k >= 2) {
          v[k] = 0;
          ++pad;
        } else if (pad) {
          return std::nullopt;  // data after padding
        } else if ((v[k] = val(ch)) < 0) {
          return std::nullopt;
        }
      }
      // Four 6-bit values make 24 bits, and each padding character drops one output byte. TWE= has
      // the values 19, 22, 4 and 0, which give 4D6100 (hex); one pad leaves 4D 61, the text Ma.
      unsigned n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
      out += static_cast<char>((n >> 16) & 0xFF);
      if (pad < 2) out += static_cast<char>((n >> 8) & 0xFF);
      if (pad < 1) out += static_cast<char>(n & 0xFF);
    }
    return out;
  }

  static std::string latin1FromUtf8Lossy(std::string_view u) {
    std::string l;
    for (size_t i = 0; i < u.size();) {
      unsigned char b0 = static_cast<unsigned char>(u[i]);
      if (b0 < 0x80) {
        l += static_cast<char>(b0);
        ++i;
        continue;
      }
      // The lead byte tells how far to skip, so a longer character becomes one question mark and
      // not one for each byte: the three bytes E2 82 AC yield a single one. A stray continuation
      // byte counts as length 1.
      size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
      if ((b0 == 0xC2 || b0 == 0xC3) && i + 1 < u.size())
        l += static_cast<char>(((b0 & 0x1F) << 6) | (static_cast<unsigned char>(u[i + 1]) & 0x3F));
      else
        l += '?';
      i += len;
    }
    return l;
  }

  OSSL_LIB_CTX* lib_ = nullptr;
  OSSL_PROVIDER* default_ = nullptr;
  OSSL_PROVIDER* legacy_ = nullptr;
  // Keys by handle number. The map, the counter and the error text have no lock, so calls on one
  // toolkit must not overlap.
  std::map<long, KeyEntry> keys_;
  long lastId_ = 0;
  std::string lastError_;
};

}  // namespace

// Lets the RuntimeError of the constructor through when the library context or the default
// provider cannot be set up.
std::unique_ptr<Toolkit> newOpenSslToolkit() { return std::make_unique<OpenSslToolkit>(); }

}  // namespace quelvo::pki
