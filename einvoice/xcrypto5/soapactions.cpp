#include "einvoice/xcrypto5/soapactions.h"

#include "platform/base/text.h"

namespace quelvo {
namespace {

constexpr SoapAction kActions[] = {
    {"sobre", true, "WS_eFactura.EFACRECEPCIONSOBRE", "Datain/xmlData", "AWS_EFACTURA.EFACRECEPCIONSOBRE", "xmlData"},
    {"reporte", true, "WS_eFactura.EFACRECEPCIONREPORTE", "Datain/xmlData", "AWS_EFACTURA.EFACRECEPCIONREPORTE",
     "xmlData"},
    {"estado", true, "WS_eFactura.EFACCONSULTARESTADOENVIO", "Datain/xmlData", "AWS_EFACTURA.EFACCONSULTARESTADOENVIO",
     "xmlData"},
    {"ruc", false, "WS_eFactura_Consultas.EFACCONSULTARRUCEMISORES", "Consultarucemisores",
     "AWS_eFactura_Consultas.EFACCONSULTARRUCEMISORES", "Rucemisoresmail"},
    {"statcfe", false, "WS_eFactura_Consultas.EFACCONSULTARESTADOCFE", "Cfeid",
     "AWS_eFactura_Consultas.EFACCONSULTARESTADOCFE", "Ackconsultaestadocfe"},
    {"envios", false, "WS_eFactura_Consultas.EFACCONSULTARENVIOSCFE", "Cfeid",
     "AWS_eFactura_Consultas.EFACCONSULTARENVIOSCFE", "Ackconsultaenvioscfe"},
    {"statrep", false, "WS_eFactura_Consultas.EFACCONSULTARENVIOSREPORTE", "Consultaenviosreporte",
     "AWS_eFactura_Consultas.EFACCONSULTARENVIOSREPORTE", "Ackconsultaenviosreporte"},
    {"diacfe", false, "WS_eFactura_Consultas.EFACCONSULTARCFERECIBIDOS", "Consultacferecibidos",
     "AWS_eFactura_Consultas.EFACCONSULTARCFERECIBIDOS", "Ackconsultacferecibidos"},
    // Named as its sibling queries are: the operation and a wrapper after it.
    {"resprep", false, "WS_eFactura_Consultas.EFACCONSULTARRESPUESTAREPORTE", "Consultarespuestareporte",
     "AWS_eFactura_Consultas.EFACCONSULTARRESPUESTAREPORTE", "Ackrepdiario"},
};

}  // namespace

const SoapAction* findSoapAction(std::string_view action) {
  const std::string a = text::lower(action);
  for (const auto& row : kActions)
    if (a.starts_with(row.name)) return &row;
  return nullptr;
}

SoapUris SoapUris::fromConfig(const Config& c) {
  SoapUris u;
  u.dgi = c.get("dgi.namespace", "http://dgi.gub.uy");
  u.soap = c.get("soap.envelope", "http://schemas.xmlsoap.org/soap/envelope/");
  u.wsu = c.get("wsse.utility", "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd");
  u.wsse = c.get("wsse.secext", "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd");
  u.excC14n = c.get("xmldsig.exc_c14n", "http://www.w3.org/2001/10/xml-exc-c14n#");
  u.x509v3 =
      c.get("wsse.x509v3", "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-x509-token-profile-1.0#X509v3");
  u.base64 = c.get("wsse.base64binary",
                   "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0#Base64Binary");
  return u;
}

}  // namespace quelvo
