#include "einvoice/xcrypto5/dgiservices.h"

#include <cctype>
#include <cmath>
#include <filesystem>

#include "einvoice/xcrypto5/pki.h"
#include "einvoice/xcrypto5/soapactions.h"
#include "einvoice/xcrypto5/xcryptoutils.h"
#include "kernel/text/xmltext.h"
#include "platform/base/text.h"
#include "platform/ui/screen.h"

namespace quelvo {
namespace {

const char kNoLibrary[] = "En este Puesto no ha sido Registrada la Biblioteca para consumir WebServices";
const char kNotSigned[] = "No se pudo firmar la solicitud: su texto no es XML";

long seconds(const Config& c, const char* name, long fallback) {
  try {
    long v = std::stol(c.get(name, std::to_string(fallback)));
    return v > 0 ? v : fallback;
  } catch (...) {
    return fallback;
  }
}

std::string host(const RunContext& ctx) { return ctx.config().get("dgi.host", "efactura.dgi.gub.uy"); }

bool marker(RunContext& ctx, const char* name) {
  std::error_code ec;
  return std::filesystem::exists(ctx.paths().resolve(name), ec);
}

// A parameter's text as canonical character data: a value cannot add
// elements to the signed request.
std::string el(const std::string& name, const std::string& value) {
  std::string text;
  for (char c : value) {
    if (c == '&')
      text += "&amp;";
    else if (c == '<')
      text += "&lt;";
    else if (c == '>')
      text += "&gt;";
    else
      text += c;
  }
  return "<dgi:" + name + ">" + text + "</dgi:" + name + ">";
}

std::string whole(double n) {
  if (!std::isfinite(n) || std::fabs(n) > 9e18) return "0";
  return std::to_string(std::llround(n));
}

std::string cfePayload(double type, const std::string& series, double number) {
  return el("TipoCFE", whole(type)) + el("Serie", text::trim(series, " ")) + el("Nro", whole(number));
}

// The register's answer for a taxpayer; "" without a request when the
// number does not begin with a digit.
std::string rucAnswer(RunContext& ctx, const std::string& rut) {
  const std::string r = text::trim(rut, " ");
  if (r.empty() || !std::isdigit(static_cast<unsigned char>(r[0]))) return {};
  return xcall(ctx, "ruc",
               el("Filtro_eFacDocNro", r) + el("Filtro_eFacDenominacion", "") +
                   el("Filtro_eFacRUCEmisorAudFchHora", "2013-05-20T15:18:58Z"));
}

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

}  // namespace

std::unique_ptr<net::Dgiws5> makeDgiws(RunContext& ctx) {
  const Config& c = ctx.config();
  net::WsOptions o;
  o.defaultUrl = c.get("dgiws.url", "https://" + host(ctx) + ":6443/efactura/ws_certificacion");
  o.caFile = c.get("dgiws.cafile", "");
  o.connectTimeoutSeconds = seconds(c, "dgiws.connect_timeout", 30);
  o.timeoutSeconds = seconds(c, "dgiws.timeout", 120);
  const std::string to = c.get("dgiws.connect_to", "");
  for (size_t from = 0; from < to.size();) {
    size_t comma = to.find(',', from);
    if (comma == std::string::npos) comma = to.size();
    const std::string entry = text::trim(to.substr(from, comma - from), " ");
    if (!entry.empty()) o.connectTo.push_back(entry);
    from = comma + 1;
  }
  std::string why;
  auto ws = net::Dgiws5::make(o, &why);
  if (!ws) ctx.screen().messageLine(kNoLibrary);
  return ws;
}

std::string xcall(RunContext& ctx, const std::string& action, const std::string& payload) {
  xCryptoUtils* signer = usableSigningContext(ctx);
  if (!signer) return {};
  const SoapAction* row = findSoapAction(action);
  if (!row) return {};
  const std::string envelope = signer->SignSoap(payload, action);
  if (envelope.empty()) {
    // Signed as text it would be refused by the services long after it went.
    ctx.screen().messageLine(kNotSigned);
    return {};
  }
  const std::string rut = signer->_rut;

  auto ws = makeDgiws(ctx);
  if (!ws) return {};
  const std::string h = host(ctx);
  if (!row->reception) {
    ws->wsurl = "https://" + h + ":6440/efactura/ws_consultas";
  } else if (marker(ctx, "_dgihomologacion.txt")) {
    ws->wsurl = "https://" + h + ":6443/efactura/ws_certificacion";
  } else if (!marker(ctx, "_dgiprueba.txt")) {
    ws->wsurl = "https://" + h + "/efactura/ws_efactura";
  }

  const std::string soapAction = SoapUris::fromConfig(ctx.config()).dgi + "action/" + row->operation;
  std::string response = ws->callws(soapAction, rut, envelope);
  if (response.empty()) {
    if (!ws->lastError().empty()) ctx.screen().messageLine(ws->lastError());
    return {};
  }
  if (!row->reception) return gettoken(response, row->answer, 1);
  replaceAll(response, "&lt;", "<");
  const std::string answer = gettoken(response, row->answer, 1);
  return answer.empty() ? answer : ConvertUTF8(ctx, answer);
}

std::string xRutMail(RunContext& ctx, const std::string& rut) {
  const std::string answer = rucAnswer(ctx, rut);
  return answer.empty() ? answer : getValue(gettoken(answer, "MAIL", 1));
}

Date xRutFecha(RunContext& ctx, const std::string& rut) {
  const std::string answer = rucAnswer(ctx, rut);
  if (answer.empty()) return {};
  const std::string f = getValue(gettoken(answer, "FECHA_INICIO", 1));
  if (f.empty() || !std::isdigit(static_cast<unsigned char>(f[0]))) return {};
  auto num = [&](size_t at, size_t len) {
    int v = 0;
    for (size_t i = at; i < at + len && i < f.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(f[i]))) return -1;
      v = v * 10 + (f[i] - '0');
    }
    return at + len <= f.size() ? v : -1;
  };
  // A text that is no date gives the empty date rather than a made-up one.
  auto d = Date::fromYmd(num(0, 4), num(5, 2), num(8, 2));
  return d ? *d : Date();
}

std::string xStatCFE(RunContext& ctx, double type, const std::string& series, double number) {
  return xcall(ctx, "statcfe", cfePayload(type, series, number));
}

std::string xEnviosCFE(RunContext& ctx, double type, const std::string& series, double number) {
  return xcall(ctx, "envios", cfePayload(type, series, number));
}

std::string xStatRep(RunContext& ctx, const std::string& date, const std::string& sequence) {
  return xcall(
      ctx, "statrep",
      el("FechaResumen", text::trim(date, " ")) + el("Secuencia", text::trim(sequence, " ")) + el("IdEmisor", "0"));
}

std::string xRespRep(RunContext& ctx, const std::string& receiverId) {
  return xcall(ctx, "resprep", el("IdReceptor", receiverId));
}

std::string xDiaCFE(RunContext& ctx, const std::string& rut, double type, const std::string& firstDate,
                    const std::string& lastDate) {
  return xcall(ctx, "diacfe",
               el("RUCEmisor", rut) + el("TipoCFE", whole(type)) + el("Serie", "") + el("Nro", "0") +
                   el("FechaDesde", text::trim(firstDate, " ")) + el("FechaHasta", text::trim(lastDate, " ")));
}

int xHayWS(RunContext& ctx) { return makeDgiws(ctx) ? 1 : 0; }

}  // namespace quelvo
