#pragma once
// The PKI toolkit as the e-invoicing library uses it: X.509 certificates and
// PKCS#12 key files, RSA keys held behind opaque key strings, PKCS #1 v1.5
// encoding and the raw RSA operations, SHA-1, Triple-DES, and the Base64,
// hexadecimal and Latin-1/UTF-8 conversions.
//
// Conventions of every call:
// - Bytes travel in texts, one character a byte; Base64 and hexadecimal texts
//   are plain ASCII on one line.
// - A call that yields text or bytes takes (out, outLen). With outLen 0 it is
//   a size query: out is not touched (it may be null) and the result is the
//   size needed, which may be more than the fill will write. With an output
//   of that size it returns the length written. Zero or less is a failure:
//   the negative of an Error, never a partial result.
// - Calls that work in place or write files return 0 on success (or the bytes
//   written, where said) and the negative of an Error on failure.
// - A key string stands for a key that this toolkit has loaded; callers pass
//   it back unchanged and never look inside it. It holds no key material.
// - Passwords are used to open the file and are never kept, logged or put in
//   an error text.
// - Paths are host paths; the caller resolves the program's own names.
// - Only a toolkit that cannot be made ready (its cryptographic providers
//   cannot be loaded) raises: RuntimeError with kErrDllLoad. Every operation
//   reports through its result.

#include <memory>
#include <string>
#include <string_view>

#include "platform/runtime/runtime_error.h"

namespace quelvo::pki {

enum Error : long {
  kOk = 0,
  kOpenFailed = 1,    // input file missing or unreadable
  kWriteFailed = 2,   // output file cannot be written
  kBadFormat = 3,     // input is not what the call reads
  kBadPassword = 4,   // wrong password, or a damaged protected file
  kBadKeyString = 5,  // not a key string of this toolkit, or of the wrong kind
  kBadParameter = 6,  // an option, length or name the call does not take
  kShortBuffer = 7,   // out is shorter than the result
  kTooLong = 8,       // message too long for the key
  kCryptoFailed = 9,  // the operation itself failed
  kNotRsa = 10,       // the key is not an RSA key
};

// Options that the library passes.
inline constexpr long kDefault = 0;
inline constexpr long kEncodeForEncryption = 0;      // RSA_EncodeMsg: EME-PKCS1-v1_5
inline constexpr long kEncodeForSignatureSha1 = 32;  // RSA_EncodeMsg: EMSA-PKCS1-v1_5 over SHA-1(message)
inline constexpr long kSerialDecimal = 32768;        // X509_CertSerialNumber: decimal digits
inline constexpr long kQueryLatin1 = 4198400;        // X509_QueryCert: fields as Latin-1 text
inline constexpr long kHashSha1 = 0;                 // HASH_Bytes

class Toolkit {
 public:
  Toolkit() = default;
  Toolkit(const Toolkit&) = delete;
  Toolkit& operator=(const Toolkit&) = delete;
  virtual ~Toolkit() = default;

  // RSA keys. Each reader yields a key string for an RSA key.
  // Private key of a PKCS#8 file (PEM or DER) encrypted under password (an
  // unencrypted one reads as well).
  virtual long RSA_ReadEncPrivateKey(char* out, long outLen, const std::string& keyFile, std::string_view password,
                                     long options) = 0;
  // Private key of an unencrypted PKCS#8 or PKCS#1 file (PEM or DER).
  virtual long RSA_ReadPrivateKeyInfo(char* out, long outLen, const std::string& keyFile, long options) = 0;
  // Public key of a SubjectPublicKeyInfo or PKCS#1 public-key file (PEM or DER).
  virtual long RSA_ReadPublicKey(char* out, long outLen, const std::string& keyFile, long options) = 0;
  // Public key of an X.509 certificate file (PEM or DER).
  virtual long RSA_GetPublicKeyFromCert(char* out, long outLen, const std::string& certFile, long options) = 0;
  // Private key of a PKCS#12 file opened with password.
  virtual long RSA_ReadPrivateKeyFromPFX(char* out, long outLen, const std::string& pfxFile, std::string_view password,
                                         long options) = 0;
  // Option 0: "<RSAKeyValue><Modulus>..</Modulus><Exponent>..</Exponent></RSAKeyValue>"
  // with both numbers big-endian in Base64; only public parts, whatever the key.
  virtual long RSA_ToXMLString(char* out, long outLen, std::string_view keyString, long options) = 0;
  // Length of the key's modulus in bytes, or the negative of an Error.
  virtual long RSA_KeyBytes(std::string_view keyString) = 0;
  // PKCS #1 v1.5 encoding of message into block[0..blockLen), blockLen being
  // the key's length: kEncodeForEncryption pads with random non-zero bytes
  // (message at most blockLen - 11 bytes); kEncodeForSignatureSha1 digests
  // the message with SHA-1 itself and writes the DigestInfo. 0 on success.
  virtual long RSA_EncodeMsg(char* block, long blockLen, std::string_view message, long options) = 0;
  // The raw RSA operations (no padding) on a block of exactly the key's
  // length whose value is below the modulus, in place. 0 on success; on
  // failure the block is left as it was.
  virtual long RSA_RawPublic(char* block, long blockLen, std::string_view publicKey, long options) = 0;
  virtual long RSA_RawPrivate(char* block, long blockLen, std::string_view privateKey, long options) = 0;
  // Forgets a key string; later calls with it fail with kBadKeyString.
  virtual void releaseKey(std::string_view keyString) = 0;

  // X.509 certificate files, PEM or DER.
  // The certificate's DER encoding as one Base64 text.
  virtual long X509_ReadStringFromFile(char* out, long outLen, const std::string& certFile, long options) = 0;
  // The serial number; kSerialDecimal gives decimal digits.
  virtual long X509_CertSerialNumber(char* out, long outLen, const std::string& certFile, long options) = 0;
  // One field, named without regard to case: "issuerName" and "subjectName"
  // as RFC 2253 text (most specific part first, "CN=...,O=...,C=UY") in
  // Latin-1, characters beyond it as '?'; "notBefore" and "notAfter" as
  // 20-character UTC texts "YYYY-MM-DDTHH:MM:SSZ". Option kQueryLatin1.
  virtual long X509_QueryCert(char* out, long outLen, const std::string& certFile, std::string_view query,
                              long options) = 0;
  // Writes the certificate of the PKCS#12 file's key (opened with password)
  // to outFile in DER; returns the bytes written.
  virtual long X509_GetCertFromPFX(const std::string& outFile, const std::string& pfxFile, std::string_view password,
                                   long options) = 0;

  // Writes the bytes of inFile to outFile as PEM with label and lines of
  // lineLen Base64 characters (lines end in "\n"). 0 on success.
  virtual long PEM_FileFromBinFile(const std::string& outFile, const std::string& inFile, std::string_view label,
                                   long lineLen) = 0;

  // Encrypts (or decrypts) input into out[0..input.size()) under key and iv
  // with the algorithm-and-mode text "tdea-cbc" (Triple-DES, 24-byte key,
  // 8-byte iv), optionally followed by a padding word ("-pkcs5"). It works on
  // whole blocks: the input length must be a multiple of 8, and no padding is
  // added or removed whatever the word says. 0 on success.
  virtual long CIPHER_Bytes(bool encrypt, char* out, std::string_view input, std::string_view key, std::string_view iv,
                            std::string_view algAndMode, long options) = 0;
  // kHashSha1: the 20-byte SHA-1 digest of message; returns 20.
  virtual long HASH_Bytes(char* out, long outLen, std::string_view message, long options) = 0;

  // Conversions. An empty input yields 0 (nothing to write).
  virtual long CNV_B64StrFromBytes(char* out, long outLen, std::string_view bytes) = 0;
  // Line ends and blanks in the text are skipped; the size query gives an
  // upper bound, the fill the exact length.
  virtual long CNV_BytesFromB64Str(char* out, long outLen, std::string_view b64) = 0;
  // Two upper-case digits a byte.
  virtual long CNV_HexStrFromBytes(char* out, long outLen, std::string_view bytes) = 0;
  // Either case; an odd count or a character that is not a digit fails.
  virtual long CNV_BytesFromHexStr(char* out, long outLen, std::string_view hex) = 0;
  virtual long CNV_UTF8BytesFromLatin1(char* out, long outLen, std::string_view latin1) = 0;
  // Fails on bytes that are not UTF-8 or on characters beyond Latin-1.
  virtual long CNV_Latin1FromUTF8Bytes(char* out, long outLen, std::string_view utf8) = 0;

  // Error texts, cut to outLen characters (outLen 0 gives the whole length):
  // the last failure of this toolkit ("" when the last call succeeded), and
  // the fixed text of an Error code ("" for an unknown code).
  virtual long PKI_LastError(char* out, long outLen) = 0;
  virtual long PKI_ErrorLookup(char* out, long outLen, long code) = 0;
};

// The toolkit on OpenSSL 3, in a library context of its own with the default
// and the legacy providers (older PKCS#12 files use RC2 and 3DES). Throws
// RuntimeError (kErrDllLoad) when the providers cannot be loaded.
std::unique_ptr<Toolkit> newOpenSslToolkit();

// The toolkit's two-call protocol for a text result: fill(nullptr, 0) gives
// the size needed, then fill(buffer, size) fills it; the result is cut to what
// the fill reports as written, and is empty when either call fails.
template <class Fill>
std::string sized(Fill fill) {
  long n = fill(nullptr, 0L);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  long m = fill(out.data(), n);
  if (m <= 0) return {};
  out.resize(static_cast<size_t>(m));
  return out;
}

}  // namespace quelvo::pki
