#include "einvoice/xcrypto5/uris.h"

namespace quelvo {

SignatureUris SignatureUris::fromConfig(const Config& c) {
  SignatureUris u;
  u.cfe = c.get("cfe.namespace", "http://cfe.dgi.gub.uy");
  u.dsig = c.get("xmldsig.namespace", "http://www.w3.org/2000/09/xmldsig#");
  u.xsd = c.get("xmlschema.namespace", "http://www.w3.org/2001/XMLSchema");
  u.xsi = c.get("xmlschema.instance", "http://www.w3.org/2001/XMLSchema-instance");
  u.c14n = c.get("xmldsig.c14n", "http://www.w3.org/TR/2001/REC-xml-c14n-20010315");
  u.rsaSha1 = c.get("xmldsig.rsa_sha1", "http://www.w3.org/2000/09/xmldsig#rsa-sha1");
  u.enveloped = c.get("xmldsig.enveloped", "http://www.w3.org/2000/09/xmldsig#enveloped-signature");
  u.sha1 = c.get("xmldsig.sha1", "http://www.w3.org/2000/09/xmldsig#sha1");
  return u;
}

}  // namespace quelvo
