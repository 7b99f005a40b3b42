// Signs 200 CFE documents as the program writes them (read from files, the
// signed documents written to files, the signing context made once), and
// has xmlsec1 sign the same 200 documents in one process: one invocation
// over the 200 signature templates, the key read once. The templates carry
// the SignedInfo that the program wrote, so xmlsec1 must come to the same
// DigestValue and SignatureValue for each document; the run fails if not.
// Counters per batch of 200, the best of the runs (the machine may be busy
// with other work): quelvo_ms and xmlsec1_ms in wall time and their ratio;
// quelvo_cpu_ms and xmlsec1_cpu_ms in processor time and cpu_ratio.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "einvoice/xcrypto5/xcryptoutils.h"
#include "kernel/text/scramble.h"
#include "kernel/text/xmltext.h"
#include "platform/ui/scripted_screen.h"
#include "platform/xml/xml.h"
#include "tests/platform/pki/test_certs.h"

namespace fs = std::filesystem;
using namespace quelvo;
using namespace quelvo::testcerts;

namespace {

constexpr int kDocuments = 200;
const std::string kPassword = "Clave2024";

// An e-Factura of ten lines as the schema classes write it.
std::string cfeDocument(int nro) {
  xml::Writer w;
  w.raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
  w.startElement("CFE");
  w.attribute("version", "1.0");
  w.attribute("xmlns", "http://cfe.dgi.gub.uy");
  w.startElement("eFact");
  w.element("TmstFirma", "2024-05-17T09:30:05-03:00");
  w.startElement("Encabezado");
  w.startElement("IdDoc");
  w.element("TipoCFE", "111");
  w.element("Serie", "A");
  w.element("Nro", std::to_string(nro));
  w.element("FchEmis", "2024-05-17");
  w.element("FmaPago", "1");
  w.endElement();
  w.startElement("Emisor");
  w.element("RUCEmisor", "219999990019");
  w.element("RznSoc",
            "Compa\xc3\xb1\xc3\xad"
            "a de Prueba & Asociados S.A.");
  w.element("CdgDGISucur", "1");
  w.element("DomFiscal", "Av. 18 de Julio 1234");
  w.element("Ciudad", "Montevideo");
  w.element("Departamento", "Montevideo");
  w.endElement();
  w.startElement("Receptor");
  w.element("TipoDocRecep", "2");
  w.element("CodPaisRecep", "UY");
  w.element("DocRecep", "211111110012");
  w.element("RznSocRecep", "Cliente <Mayorista>");
  w.element("DirRecep", "Calle 1");
  w.element("CiudadRecep", "Montevideo");
  w.endElement();
  w.startElement("Totales");
  w.element("TpoMoneda", "UYU");
  w.element("MntNetoIVATasaBasica", "1000.00");
  w.element("IVATasaMin", "10.000");
  w.element("IVATasaBasica", "22.000");
  w.element("MntIVATasaBasica", "220.00");
  w.element("MntTotal", "1220.00");
  w.element("CantLinDet", "10");
  w.element("MntPagar", "1220.00");
  w.endElement();
  w.endElement();
  w.startElement("Detalle");
  for (int i = 1; i <= 10; ++i) {
    w.startElement("Item");
    w.element("NroLinDet", std::to_string(i));
    w.element("IndFact", "3");
    w.element("NomItem",
              "Art\xc3\xad"
              "culo " +
                  std::to_string(i) + " (caja x 12)");
    w.element("Cantidad", "1");
    w.element("UniMed", "N/A");
    w.element("PrecioUnitario", "100.00");
    w.element("MontoItem", "100.00");
    w.endElement();
  }
  w.endElement();
  w.startElement("CAEData");
  w.element("CAE_ID", "90110000001");
  w.element("DNro", "1");
  w.element("HNro", "1000");
  w.element("FecVenc", "2025-12-31");
  w.endElement();
  return w.result();
}

// The document signed by the program, with the values xmlsec1 fills emptied.
std::string templateOf(const std::string& signedDoc) {
  std::string t = signedDoc;
  for (const char* tag : {"DigestValue", "SignatureValue"}) {
    const std::string open = std::string("<") + tag + ">", close = std::string("</") + tag + ">";
    const size_t a = t.find(open) + open.size();
    t.erase(a, t.find(close, a) - a);
  }
  const size_t k = t.find("<KeyInfo>"), e = t.find("</KeyInfo>") + 10;
  return t.replace(k, e - k, "<KeyInfo><X509Data></X509Data></KeyInfo>");
}

struct Bench {
  fs::path dir = freshDir("bench-sign");
  std::unique_ptr<TestCa> ca;
  ui::ScriptedScreen screen;
  std::vector<std::string> signedDocs;

  Bench() {
    fs::create_directories(dir / "c" / "certs");
    fs::create_directories(dir / "in");
    fs::create_directories(dir / "out");
    fs::create_directories(dir / "tmpl");
    ca = std::make_unique<TestCa>(dir / "ca", "/C=UY/O=Administraci\xc3\xb3n de Prueba/CN=CA de Prueba");
    const fs::path stem = dir / "c" / "certs" / "empresa";
    ca->issue(stem, "/C=UY/O=Empresa de Prueba S.A./serialNumber=RUC219999990019/CN=Empresa de Prueba", "0A1B2C3D");
    ca->pfx(stem, xencripta(kPassword), dir / "c" / "certs" / "empresa.pfx");
    for (int k = 1; k <= kDocuments; ++k) writeAll(input(k), cfeDocument(k));
  }
  ~Bench() { fs::remove_all(dir); }
  fs::path input(int k) const { return dir / "in" / (std::to_string(k) + ".xml"); }
  fs::path output(int k) const { return dir / "out" / (std::to_string(k) + ".xml"); }
  fs::path tmpl(int k) const { return dir / "tmpl" / (std::to_string(k) + ".xml"); }

  // The program: context made, every document read, signed and written.
  bool signAll() {
    Config cfg;
    cfg.set("drive.c", (dir / "c").string());
    RunContext ctx(screen, std::move(cfg), dir);
    if (xCrypCreate(ctx, "c:\\certs\\empresa.pem", kPassword).empty()) return false;
    signedDocs.clear();
    for (int k = 1; k <= kDocuments; ++k) {
      std::string s = xCryptoSign(ctx, 1, readAll(input(k)), "CFE", 1);
      if (s.empty()) return false;
      writeAll(output(k), s);
      signedDocs.push_back(std::move(s));
    }
    return true;
  }

  std::string xmlsecCommand() const {
    std::string cmd = "xmlsec1 --sign --privkey-pem " + quote((dir / "c" / "certs" / "empresa.key").string()) + "," +
                      quote((dir / "c" / "certs" / "empresa.pem").string());
    for (int k = 1; k <= kDocuments; ++k) cmd += " " + quote(tmpl(k).string());
    return cmd + " > " + quote((dir / "xmlsec1-out.xml").string());
  }
};

// xmlsec1 breaks long Base64 texts into lines.
std::string unwrapped(std::string b64) {
  std::erase_if(b64, [](char c) { return c == '\n' || c == '\r'; });
  return b64;
}

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Processor time, user and system, of this process or of its ended children.
double cpuMs(int who) {
  rusage u{};
  getrusage(who, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

void BM_Sign200AgainstXmlsec1(benchmark::State& state) {
  Bench b;
  if (!b.signAll()) return state.SkipWithError("the program could not sign");
  for (int k = 1; k <= kDocuments; ++k) writeAll(b.tmpl(k), templateOf(b.signedDocs[k - 1]));
  const std::string cmd = b.xmlsecCommand();

  double ours = 1e300, theirs = 1e300, oursCpu = 1e300, theirsCpu = 1e300;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    double c0 = cpuMs(RUSAGE_SELF);
    if (!b.signAll()) return state.SkipWithError("the program could not sign");
    ours = std::min(ours, msSince(t0));
    oursCpu = std::min(oursCpu, cpuMs(RUSAGE_SELF) - c0);
    t0 = std::chrono::steady_clock::now();
    c0 = cpuMs(RUSAGE_CHILDREN);
    if (run(cmd) != 0) return state.SkipWithError("xmlsec1 --sign failed");
    theirs = std::min(theirs, msSince(t0));
    theirsCpu = std::min(theirsCpu, cpuMs(RUSAGE_CHILDREN) - c0);
  }

  // xmlsec1 writes the 200 signed documents one after the other.
  const std::string out = readAll(b.dir / "xmlsec1-out.xml");
  for (int k = 1; k <= kDocuments; ++k) {
    const std::string mine = b.signedDocs[k - 1];
    const std::string doc = gettoken(out, "CFE", k);
    for (const char* tag : {"DigestValue", "SignatureValue"}) {
      if (unwrapped(getValue(gettoken(doc, tag, 1))) != getValue(gettoken(mine, tag, 1)))
        return state.SkipWithError(
            ("xmlsec1 made another " + std::string(tag) + " for document " + std::to_string(k)).c_str());
    }
  }
  state.counters["documents"] = kDocuments;
  state.counters["quelvo_ms"] = ours;
  state.counters["xmlsec1_ms"] = theirs;
  state.counters["ratio"] = ours / theirs;
  state.counters["quelvo_cpu_ms"] = oursCpu;
  state.counters["xmlsec1_cpu_ms"] = theirsCpu;
  state.counters["cpu_ratio"] = oursCpu / theirsCpu;
}
BENCHMARK(BM_Sign200AgainstXmlsec1)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace

BENCHMARK_MAIN();
