#pragma once
// The namespaces and algorithm identifiers that signatures carry. Each is a
// setting whose default is the standard value.

#include <string>

#include "platform/runtime/config.h"

namespace quelvo {

struct SignatureUris {
  std::string cfe;        // cfe.namespace
  std::string dsig;       // xmldsig.namespace
  std::string xsd;        // xmlschema.namespace
  std::string xsi;        // xmlschema.instance
  std::string c14n;       // xmldsig.c14n: inclusive Canonical XML 1.0
  std::string rsaSha1;    // xmldsig.rsa_sha1
  std::string enveloped;  // xmldsig.enveloped
  std::string sha1;       // xmldsig.sha1

  static SignatureUris fromConfig(const Config& config);
};

}  // namespace quelvo
