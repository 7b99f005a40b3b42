#pragma once
// The tax authority's service actions: how each is signed into a SOAP
// request, what SOAPAction names it and which element of the response holds
// its answer; and the namespaces and identifiers of the signed requests,
// each a setting whose default is the standard value.

#include <string>
#include <string_view>

#include "platform/runtime/config.h"

namespace quelvo {

struct SoapAction {
  const char* name;       // an action matches when it begins with this
  bool reception;         // reception actions carry their payload escaped
  const char* element;    // operation element, after "dgi:"
  const char* wrappers;   // wrapper elements inside it, outermost first, '/' between
  const char* operation;  // SOAPAction after "<namespace>action/"
  const char* answer;     // answer element of the response
};

// The row of an action (any case), or nullptr.
const SoapAction* findSoapAction(std::string_view action);

struct SoapUris {
  std::string dgi;      // dgi.namespace: the services' namespace, no closing slash
  std::string soap;     // soap.envelope
  std::string wsu;      // wsse.utility
  std::string wsse;     // wsse.secext
  std::string excC14n;  // xmldsig.exc_c14n
  std::string x509v3;   // wsse.x509v3
  std::string base64;   // wsse.base64binary

  static SoapUris fromConfig(const Config& config);
};

}  // namespace quelvo
