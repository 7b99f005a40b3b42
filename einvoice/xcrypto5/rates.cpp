#include "einvoice/xcrypto5/rates.h"

#include "core/value.h"
#include "einvoice/xcrypto5/outsidews.h"
#include "kernel/text/xmltext.h"

namespace quelvo {

namespace {

constexpr const char* kCotizaAction = "Cotizaaction/AWSBCUCOTIZACIONES.Execute";
constexpr const char* kCotizaPath = "/wscotizaciones/servlet/awsbcucotizaciones";
// The bank's code of the interbank US dollar.
constexpr const char* kDolarInterbancario = "2225";

}  // namespace

std::string cotizaRequest(const Config& c, const std::string& fecha) {
  const std::string soapenv = c.get("soap.envelope", "http://schemas.xmlsoap.org/soap/envelope/");
  const std::string cot = c.get("bcu.namespace", "Cotiza");
  return "<soapenv:Envelope xmlns:soapenv=\"" + soapenv + "\" xmlns:cot=\"" + cot +
         "\">\n"
         "<soapenv:Header/><soapenv:Body><cot:wsbcucotizaciones.Execute><cot:Entrada>"
         "<cot:Moneda><cot:item>" +
         kDolarInterbancario +
         "</cot:item></cot:Moneda>"
         "<cot:FechaDesde>" +
         fecha + "</cot:FechaDesde><cot:FechaHasta>" + fecha +
         "</cot:FechaHasta>"
         "<cot:Grupo>?</cot:Grupo></cot:Entrada></cot:wsbcucotizaciones.Execute></soapenv:Body>"
         "</soapenv:Envelope>";
}

double xgetCot(RunContext& ctx, const std::string& fecha, const std::string& rut) {
  const std::string request = cotizaRequest(ctx.config(), fecha);
  auto ws = makeOutsideWs(ctx, ctx.config().get("bcu.cafile", ""));
  if (!ws) return -1;
  ws->wsurl = "https://" + ctx.config().get("bcu.host", "cotizaciones.bcu.gub.uy") + kCotizaPath;
  const std::string response = ws->callws(kCotizaAction, rut, request);
  RunSettings pointDecimal = ctx.settings;
  pointDecimal.point = '.';
  return leadingNumber(getValue(gettoken(response, "TCC", 1)), pointDecimal);
}

}  // namespace quelvo
