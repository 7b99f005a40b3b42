#include <gtest/gtest.h>

#include "einvoice/xcrypto5/dgiservices.h"
#include "einvoice/xcrypto5/xcryptoutils.h"
#include "kernel/text/xmltext.h"
#include "tests/support/loopback_server.h"
#include "tests/xcrypto5/company_certs.h"

using namespace quelvo;
using namespace quelvo::testcerts;
using quelvo::testing::LoopbackServer;
using quelvo::testing::makeServerCert;
using quelvo::testing::Reply;
using quelvo::testing::Request;

namespace {

const char kHost[] = "efactura.dgi.test";
const char kNoLibrary[] = "En este Puesto no ha sido Registrada la Biblioteca para consumir WebServices";

std::string soapResponse(const std::string& inner) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/"
         "soap/envelope/\"><SOAP-ENV:Body>" +
         inner + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// What the signed body holds inside the operation's wrapper.
std::string sentPayload(const Request& r, const std::string& wrapper) {
  return getValue(gettoken(r.body, "dgi:" + wrapper, 1));
}

class DgiServicesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    certs_ = new CompanyCerts("dgiservices");
    makeServerCert(certs_->root / "server", kHost);
  }
  static void TearDownTestSuite() {
    delete certs_;
    certs_ = nullptr;
  }
  void SetUp() override {
    for (const char* m : {"_dgihomologacion.txt", "_dgiprueba.txt"}) fs::remove(certs_->root / m);
    server = std::make_unique<LoopbackServer>(certs_->root / "server");
    run = std::make_unique<TestRun>(certs_->root);
    Config& c = ctx().config();
    c.set("dgi.host", kHost);
    c.set("dgiws.cafile", (certs_->root / "server.pem").string());
    c.set("dgiws.url", std::string("https://") + kHost + ":7443/efactura/ws_propio");
    std::string to;
    for (int port : {443, 6440, 6443, 7443})
      to += std::string(to.empty() ? "" : ",") + kHost + ":" + std::to_string(port) +
            ":127.0.0.1:" + std::to_string(server->port());
    c.set("dgiws.connect_to", to);
    ASSERT_FALSE(xCrypCreate(ctx(), "c:\\certs\\empresa.pem", kEmpresaPassword).empty());
  }
  RunContext& ctx() { return *run->ctx; }
  void marker(const char* name) { writeAll(certs_->root / name, ""); }
  Request onlyRequest() {
    auto r = server->requests();
    EXPECT_EQ(r.size(), 1u);
    return r.empty() ? Request() : r.back();
  }

  static CompanyCerts* certs_;
  std::unique_ptr<LoopbackServer> server;
  std::unique_ptr<TestRun> run;
};
CompanyCerts* DgiServicesTest::certs_ = nullptr;

TEST_F(DgiServicesTest, EndpointsFollowTheMarkerFiles) {
  struct Case {
    std::vector<const char*> markers;
    const char* action;
    std::string hostPort;
    const char* path;
  } cases[] = {
      {{}, "sobre", kHost, "/efactura/ws_efactura"},
      {{"_dgihomologacion.txt"}, "sobre", std::string(kHost) + ":6443", "/efactura/ws_certificacion"},
      {{"_dgiprueba.txt"}, "reporte", std::string(kHost) + ":7443", "/efactura/ws_propio"},
      {{"_dgiprueba.txt", "_dgihomologacion.txt"},
       "estado",
       std::string(kHost) + ":6443",
       "/efactura/ws_certificacion"},
      {{}, "ruc", std::string(kHost) + ":6440", "/efactura/ws_consultas"},
      {{"_dgihomologacion.txt"}, "RUC", std::string(kHost) + ":6440", "/efactura/ws_consultas"},
      {{"_dgiprueba.txt"}, "statcfe", std::string(kHost) + ":6440", "/efactura/ws_consultas"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " with " + std::to_string(c.markers.size()) + " markers");
    SetUp();
    for (const char* m : c.markers) marker(m);
    xcall(ctx(), c.action, "<x></x>");
    const Request r = onlyRequest();
    EXPECT_EQ(r.line(), std::string("POST ") + c.path + " HTTP/1.1");
    EXPECT_EQ(r.header("Host"), c.hostPort);
  }
}

TEST_F(DgiServicesTest, SoapActionsAndSignedRequests) {
  struct Case {
    const char* action;
    const char* operation;
  } cases[] = {
      {"sobre", "AWS_EFACTURA.EFACRECEPCIONSOBRE"},
      {"REPORTE", "AWS_EFACTURA.EFACRECEPCIONREPORTE"},
      {"estado", "AWS_EFACTURA.EFACCONSULTARESTADOENVIO"},
      {"Ruc", "AWS_eFactura_Consultas.EFACCONSULTARRUCEMISORES"},
      {"statcfe", "AWS_eFactura_Consultas.EFACCONSULTARESTADOCFE"},
      {"statrep", "AWS_eFactura_Consultas.EFACCONSULTARENVIOSREPORTE"},
      {"resprep", "AWS_eFactura_Consultas.EFACCONSULTARRESPUESTAREPORTE"},
      {"diacfe", "AWS_eFactura_Consultas.EFACCONSULTARCFERECIBIDOS"},
      {"envios", "AWS_eFactura_Consultas.EFACCONSULTARENVIOSCFE"},
  };
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    SetUp();
    xcall(ctx(), c.action, "<dgi:Nro>1</dgi:Nro>");
    const Request r = onlyRequest();
    EXPECT_EQ(r.header("SOAPAction"), std::string("\"http://dgi.gub.uyaction/") + c.operation + "\"");
    EXPECT_EQ(r.body, ctx().slot<_xCryptoPub>().value->SignSoap("<dgi:Nro>1</dgi:Nro>", c.action));
    // What went over the wire verifies with the company's certificate.
    const fs::path sent = certs_->root / ("sent" + std::to_string(++k) + ".xml");
    writeAll(sent, r.body);
    EXPECT_EQ(testcerts::run("xmlsec1 --verify --pubkey-cert-pem " + quote(certs_->host("empresa.pem").string()) +
                             " --id-attr:Id http://schemas.xmlsoap.org/soap/envelope/:Body " + quote(sent.string())),
              0);
  }
}

TEST_F(DgiServicesTest, ReceptionAnswerIsUnescapedAndConverted) {
  server->respond({200, soapResponse("<WS_eFactura.EFACRECEPCIONSOBREResponse xmlns=\"http://dgi.gub.uy\"><Dataout>"
                                     "<xmlData>&lt;?xml version=\"1.0\"?&gt;&lt;ACKSobre&gt;&lt;Motivo&gt;Recepci\xf3n"
                                     " &amp;c&lt;/Motivo&gt;&lt;/ACKSobre&gt;</xmlData></Dataout>"
                                     "</WS_eFactura.EFACRECEPCIONSOBREResponse>")});
  EXPECT_EQ(xcall(ctx(), "sobre", "<EnvioCFE></EnvioCFE>"),
            "<xmlData><?xml version=\"1.0\"?&gt;<ACKSobre&gt;<Motivo&gt;Recepci\xc3\xb3n &amp;c</Motivo&gt;"
            "</ACKSobre&gt;</xmlData>");
  // The payload went escaped into the body.
  EXPECT_EQ(sentPayload(onlyRequest(), "xmlData"), "&lt;EnvioCFE&gt;&lt;/EnvioCFE&gt;");
}

TEST_F(DgiServicesTest, QueryAnswerIsTheElementAsSent) {
  const std::string ack = "<Ackconsultaestadocfe><Estado>AE</Estado><Texto>&lt;b\xf3</Texto></Ackconsultaestadocfe>";
  server->respond({200, soapResponse("<R>" + ack + ack + "</R>")});
  EXPECT_EQ(xStatCFE(ctx(), 101, "  A ", 123.6), ack);
  EXPECT_EQ(sentPayload(onlyRequest(), "Cfeid"),
            "<dgi:TipoCFE>101</dgi:TipoCFE><dgi:Serie>A</dgi:Serie>"
            "<dgi:Nro>124</dgi:Nro>");
}

TEST_F(DgiServicesTest, QueryPayloads) {
  struct Case {
    const char* name;
    std::function<std::string(RunContext&)> call;
    const char* wrapper;
    const char* payload;
  } cases[] = {
      {"xEnviosCFE", [](RunContext& c) { return xEnviosCFE(c, 111, "B", 7); }, "Cfeid",
       "<dgi:TipoCFE>111</dgi:TipoCFE><dgi:Serie>B</dgi:Serie><dgi:Nro>7</dgi:Nro>"},
      {"xStatRep", [](RunContext& c) { return xStatRep(c, " 2024-05-17 ", " 2 "); }, "Consultaenviosreporte",
       "<dgi:FechaResumen>2024-05-17</dgi:FechaResumen><dgi:Secuencia>2</dgi:Secuencia>"
       "<dgi:IdEmisor>0</dgi:IdEmisor>"},
      {"xRespRep", [](RunContext& c) { return xRespRep(c, " 9876 "); }, "Consultarespuestareporte",
       "<dgi:IdReceptor> 9876 </dgi:IdReceptor>"},
      {"xDiaCFE", [](RunContext& c) { return xDiaCFE(c, " 210000000017", 111, " 2024-05-01", "2024-05-31 "); },
       "Consultacferecibidos",
       "<dgi:RUCEmisor> 210000000017</dgi:RUCEmisor><dgi:TipoCFE>111</dgi:TipoCFE><dgi:Serie></dgi:Serie>"
       "<dgi:Nro>0</dgi:Nro><dgi:FechaDesde>2024-05-01</dgi:FechaDesde><dgi:FechaHasta>2024-05-31</dgi:FechaHasta>"},
      {"xRutMail", [](RunContext& c) { return xRutMail(c, "  219999990019 "); }, "Consultarucemisores",
       "<dgi:Filtro_eFacDocNro>219999990019</dgi:Filtro_eFacDocNro><dgi:Filtro_eFacDenominacion>"
       "</dgi:Filtro_eFacDenominacion><dgi:Filtro_eFacRUCEmisorAudFchHora>2013-05-20T15:18:58Z"
       "</dgi:Filtro_eFacRUCEmisorAudFchHora>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    server->respond(
        {200, soapResponse("<Ackrepdiario>r</Ackrepdiario><Ackconsultaenvioscfe>e</Ackconsultaenvioscfe>")});
    c.call(ctx());
    EXPECT_EQ(sentPayload(onlyRequest(), c.wrapper), c.payload);
  }
  SetUp();
  server->respond({200, soapResponse("<Ackrepdiario>r</Ackrepdiario><Ackconsultaenvioscfe>e</Ackconsultaenvioscfe>")});
  EXPECT_EQ(xRespRep(ctx(), "1"), "<Ackrepdiario>r</Ackrepdiario>");
  EXPECT_EQ(xEnviosCFE(ctx(), 101, "A", 1), "<Ackconsultaenvioscfe>e</Ackconsultaenvioscfe>");
  EXPECT_EQ(xDiaCFE(ctx(), "1", 101, "", ""), "");  // its answer element is not there
}

// A parameter cannot add elements to the request, and the request still
// verifies: the text is escaped as canonical XML writes it.
TEST_F(DgiServicesTest, ParametersStayText) {
  xStatCFE(ctx(), 101, "A</dgi:Serie><dgi:Nro>9</dgi:Nro> & ", 5);
  const Request r = onlyRequest();
  EXPECT_EQ(sentPayload(r, "Cfeid"),
            "<dgi:TipoCFE>101</dgi:TipoCFE><dgi:Serie>A&lt;/dgi:Serie&gt;&lt;dgi:Nro&gt;9"
            "&lt;/dgi:Nro&gt; &amp;</dgi:Serie><dgi:Nro>5</dgi:Nro>");
  const fs::path sent = certs_->root / "escaped.xml";
  writeAll(sent, r.body);
  EXPECT_EQ(testcerts::run("xmlsec1 --verify --pubkey-cert-pem " + quote(certs_->host("empresa.pem").string()) +
                           " --id-attr:Id http://schemas.xmlsoap.org/soap/envelope/:Body " + quote(sent.string())),
            0);
}

TEST_F(DgiServicesTest, TaxpayerRegister) {
  server->respond({200, soapResponse("<Rucemisoresmail><RUC>219999990019</RUC><MAIL>cfe@empresa.com.uy</MAIL>"
                                     "<FECHA_INICIO>2014-03-01T00:00:00</FECHA_INICIO></Rucemisoresmail>")});
  EXPECT_EQ(xRutMail(ctx(), "  219999990019"), "cfe@empresa.com.uy");
  EXPECT_EQ(xRutFecha(ctx(), "219999990019"), *Date::fromYmd(2014, 3, 1));
  EXPECT_EQ(server->requests().size(), 2u);

  // No digit first: no request at all.
  EXPECT_EQ(xRutMail(ctx(), "RUC219999990019"), "");
  EXPECT_TRUE(xRutFecha(ctx(), "  x1").empty());
  EXPECT_EQ(xRutMail(ctx(), "   "), "");
  EXPECT_EQ(server->requests().size(), 2u);

  struct Case {
    const char* fecha;
  } undated[] = {{"<FECHA_INICIO></FECHA_INICIO>"},
                 {"<FECHA_INICIO>sin fecha</FECHA_INICIO>"},
                 {"<FECHA_INICIO>2014-13-45</FECHA_INICIO>"},
                 {"<FECHA_INICIO>2014</FECHA_INICIO>"},
                 {""}};
  for (const auto& c : undated) {
    SCOPED_TRACE(c.fecha);
    server->respond({200, soapResponse(std::string("<Rucemisoresmail>") + c.fecha + "</Rucemisoresmail>")});
    EXPECT_TRUE(xRutFecha(ctx(), "219999990019").empty());
  }
  server->respond({200, soapResponse("<Otro/>")});
  EXPECT_EQ(xRutMail(ctx(), "219999990019"), "");
}

TEST_F(DgiServicesTest, FailedExchangesGiveEmptyAnswers) {
  struct Case {
    const char* name;
    int status;
    const char* raw;
    const char* line;  // part of the message line, "" for none
  } cases[] = {
      {"answer element missing", 200, nullptr, ""},
      {"SOAP fault", 500, nullptr, "HTTP 500"},
      {"garbage", 0, "garbage\r\n\r\n", "ws_consultas"},
      {"server down", -1, nullptr, "ws_consultas"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    server->respond(c.raw ? Reply(0, "", c.raw) : Reply(c.status, soapResponse("<Fault>no</Fault>")));
    if (c.status < 0) server.reset();
    EXPECT_EQ(xcall(ctx(), "ruc", "<x></x>"), "");
    const auto lines = run->screen.texts("line");
    if (*c.line) {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_NE(lines[0].find(c.line), std::string::npos) << lines[0];
    } else {
      EXPECT_TRUE(lines.empty());
    }
    EXPECT_TRUE(run->boxes().empty());
  }
}

TEST_F(DgiServicesTest, SigningContextIsCheckedFirst) {
  // An action the services do not have: nothing is sent.
  EXPECT_EQ(xcall(ctx(), "anular", "<x></x>"), "");
  EXPECT_TRUE(server->requests().empty());

  // Expired since it was made: the box, the context dropped, no request.
  ctx().slot<_xCryptoPub>().value->_notafter = "2020-01-01T00:00:00Z";
  EXPECT_EQ(xStatCFE(ctx(), 101, "A", 1), "");
  EXPECT_EQ(run->boxes(), std::vector<std::string>{"Este Certificado caducó en 2020-01-01T00:00:00Z"});
  EXPECT_FALSE(ctx().slot<_xCryptoPub>().value);

  // No context at all: nothing shown, no request.
  EXPECT_EQ(xcall(ctx(), "ruc", "<x></x>"), "");
  EXPECT_EQ(run->boxes().size(), 1u);
  EXPECT_TRUE(server->requests().empty());
}

// A reception body is handed to the component in Latin-1 under a declaration
// that says UTF-8; what reaches the server is the UTF-8 text that was signed,
// and it verifies. Where the Latin-1 would not come back as that text, the
// body goes as signed.
TEST_F(DgiServicesTest, ReceptionTextArrivesAsUtf8AndVerifies) {
  const std::string cfe = xCryptoSign(ctx(), 1, "<CFE version=\"1.0\"><eTck><Nro>1</Nro></eTck></CFE>", "CFE", 1);
  ASSERT_NE(cfe.find("<X509IssuerName>CN=CA de Prueba,O=Administraci\xc3\xb3n de Prueba,C=UY<"), std::string::npos);
  struct Case {
    const char* what;
    std::string payload;  // UTF-8
  } cases[] = {
      {"a signed CFE, its issuer's name accented",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><EnvioCFE version=\"1.0\">" + cfe + "</EnvioCFE>"},
      {"an addenda text", "<EnvioCFE><Adenda>Dep\xc3\xb3sito N\xc2\xba 3, ca\xc3\xb1o</Adenda></EnvioCFE>"},
      {"a character beyond Latin-1", "<EnvioCFE><Adenda>Total 5 \xe2\x82\xac</Adenda></EnvioCFE>"},
      {"a C1 control, a Windows character to the component", "<EnvioCFE><Adenda>a\xc2\x85z</Adenda></EnvioCFE>"},
      {"Latin-1 that reads as UTF-8", "<EnvioCFE><Adenda>Ni\xc3\x83\xc2\xb1o</Adenda></EnvioCFE>"},
  };
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    xcall(ctx(), "sobre", c.payload);
    const Request r = onlyRequest();
    std::string escaped = c.payload;
    replaceAll(escaped, ">", "&gt;");
    replaceAll(escaped, "<", "&lt;");
    EXPECT_EQ(sentPayload(r, "xmlData"), escaped);
    const fs::path sent = certs_->root / ("reception" + std::to_string(++k) + ".xml");
    writeAll(sent, r.body);
    EXPECT_EQ(testcerts::run("xmlsec1 --verify --pubkey-cert-pem " + quote(certs_->host("empresa.pem").string()) +
                             " --id-attr:Id http://schemas.xmlsoap.org/soap/envelope/:Body " + quote(sent.string())),
              0);
  }
}

// A payload that makes a body with no canonical form is not signed: nothing
// goes out, and the message line says why.
TEST_F(DgiServicesTest, RequestThatIsNotXmlIsNotSent) {
  struct Case {
    const char* action;
    const char* payload;
  } cases[] = {
      {"sobre", "<EnvioCFE>Bar & Grill</EnvioCFE>"},
      {"reporte", "<Reporte>Ni\xf1o</Reporte>"},
      {"statcfe", "<dgi:Serie>A & B</dgi:Serie>"},
      {"ruc", "<dgi:x>1</dgi:y>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    SetUp();
    EXPECT_EQ(xcall(ctx(), c.action, c.payload), "");
    EXPECT_TRUE(server->requests().empty());
    EXPECT_EQ(run->screen.texts("line"),
              std::vector<std::string>{"No se pudo firmar la solicitud: su texto no es XML"});
    EXPECT_TRUE(run->boxes().empty());
  }
}

TEST_F(DgiServicesTest, ComponentThatCannotBeMade) {
  EXPECT_EQ(xHayWS(ctx()), 1);
  EXPECT_TRUE(run->screen.texts("line").empty());
  ctx().config().set("dgiws.cafile", (certs_->root / "no-such-ca.pem").string());
  EXPECT_EQ(xHayWS(ctx()), 0);
  EXPECT_EQ(xcall(ctx(), "ruc", "<x></x>"), "");
  EXPECT_EQ(run->screen.texts("line"), (std::vector<std::string>{kNoLibrary, kNoLibrary}));
  EXPECT_TRUE(server->requests().empty());
}

}  // namespace
