#pragma once
// A toolkit that hands every call to another one; a test derives from it to
// change one operation and keep the real toolkit for the rest.

#include <memory>
#include <utility>

#include "platform/pki/toolkit.h"

namespace quelvo::pki {

class ToolkitWrapper : public Toolkit {
 public:
  explicit ToolkitWrapper(std::unique_ptr<Toolkit> target) : target_(std::move(target)) {}
  Toolkit& target() { return *target_; }

  long RSA_ReadEncPrivateKey(char* out, long outLen, const std::string& keyFile, std::string_view password,
                             long options) override {
    return target_->RSA_ReadEncPrivateKey(out, outLen, keyFile, password, options);
  }
  long RSA_ReadPrivateKeyInfo(char* out, long outLen, const std::string& keyFile, long options) override {
    return target_->RSA_ReadPrivateKeyInfo(out, outLen, keyFile, options);
  }
  long RSA_ReadPublicKey(char* out, long outLen, const std::string& keyFile, long options) override {
    return target_->RSA_ReadPublicKey(out, outLen, keyFile, options);
  }
  long RSA_GetPublicKeyFromCert(char* out, long outLen, const std::string& certFile, long options) override {
    return target_->RSA_GetPublicKeyFromCert(out, outLen, certFile, options);
  }
  long RSA_ReadPrivateKeyFromPFX(char* out, long outLen, const std::string& pfxFile, std::string_view password,
                                 long options) override {
    return target_->RSA_ReadPrivateKeyFromPFX(out, outLen, pfxFile, password, options);
  }
  long RSA_ToXMLString(char* out, long outLen, std::string_view keyString, long options) override {
    return target_->RSA_ToXMLString(out, outLen, keyString, options);
  }
  long RSA_KeyBytes(std::string_view keyString) override { return target_->RSA_KeyBytes(keyString); }
  long RSA_EncodeMsg(char* block, long blockLen, std::string_view message, long options) override {
    return target_->RSA_EncodeMsg(block, blockLen, message, options);
  }
  long RSA_RawPublic(char* block, long blockLen, std::string_view publicKey, long options) override {
    return target_->RSA_RawPublic(block, blockLen, publicKey, options);
  }
  long RSA_RawPrivate(char* block, long blockLen, std::string_view privateKey, long options) override {
    return target_->RSA_RawPrivate(block, blockLen, privateKey, options);
  }
  void releaseKey(std::string_view keyString) override { target_->releaseKey(keyString); }
  long X509_ReadStringFromFile(char* out, long outLen, const std::string& certFile, long options) override {
    return target_->X509_ReadStringFromFile(out, outLen, certFile, options);
  }
  long X509_CertSerialNumber(char* out, long outLen, const std::string& certFile, long options) override {
    return target_->X509_CertSerialNumber(out, outLen, certFile, options);
  }
  long X509_QueryCert(char* out, long outLen, const std::string& certFile, std::string_view query,
                      long options) override {
    return target_->X509_QueryCert(out, outLen, certFile, query, options);
  }
  long X509_GetCertFromPFX(const std::string& outFile, const std::string& pfxFile, std::string_view password,
                           long options) override {
    return target_->X509_GetCertFromPFX(outFile, pfxFile, password, options);
  }
  long PEM_FileFromBinFile(const std::string& outFile, const std::string& inFile, std::string_view label,
                           long lineLen) override {
    return target_->PEM_FileFromBinFile(outFile, inFile, label, lineLen);
  }
  long CIPHER_Bytes(bool encrypt, char* out, std::string_view input, std::string_view key, std::string_view iv,
                    std::string_view algAndMode, long options) override {
    return target_->CIPHER_Bytes(encrypt, out, input, key, iv, algAndMode, options);
  }
  long HASH_Bytes(char* out, long outLen, std::string_view message, long options) override {
    return target_->HASH_Bytes(out, outLen, message, options);
  }
  long CNV_B64StrFromBytes(char* out, long outLen, std::string_view bytes) override {
    return target_->CNV_B64StrFromBytes(out, outLen, bytes);
  }
  long CNV_BytesFromB64Str(char* out, long outLen, std::string_view b64) override {
    return target_->CNV_BytesFromB64Str(out, outLen, b64);
  }
  long CNV_HexStrFromBytes(char* out, long outLen, std::string_view bytes) override {
    return target_->CNV_HexStrFromBytes(out, outLen, bytes);
  }
  long CNV_BytesFromHexStr(char* out, long outLen, std::string_view hex) override {
    return target_->CNV_BytesFromHexStr(out, outLen, hex);
  }
  long CNV_UTF8BytesFromLatin1(char* out, long outLen, std::string_view latin1) override {
    return target_->CNV_UTF8BytesFromLatin1(out, outLen, latin1);
  }
  long CNV_Latin1FromUTF8Bytes(char* out, long outLen, std::string_view utf8) override {
    return target_->CNV_Latin1FromUTF8Bytes(out, outLen, utf8);
  }
  long PKI_LastError(char* out, long outLen) override { return target_->PKI_LastError(out, outLen); }
  long PKI_ErrorLookup(char* out, long outLen, long code) override {
    return target_->PKI_ErrorLookup(out, outLen, code);
  }

 private:
  std::unique_ptr<Toolkit> target_;
};

}  // namespace quelvo::pki
