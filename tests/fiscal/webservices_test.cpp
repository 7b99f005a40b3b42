/*
 * Tests two web service clients against servers on loopback: xgetCot asks the bank for a rate over
 * TLS, and xEnvioUCFE posts an envelope to the provider over plain HTTP. The fixture makes the
 * bank's certificate once and points each run's configuration at it; a test then starts a server
 * with a fixed answer, puts its address in the configuration, calls the client, and checks both
 * the value returned and the requests received. The two report failure differently: a rate that
 * cannot be had reads as 0, with -1 when the component cannot be made, while the provider's
 * failures give -1 because 0 is its acceptance.
 */
#include <gtest/gtest.h>

#include "einvoice/xcrypto5/outsidews.h"
#include "einvoice/xcrypto5/provider.h"
#include "einvoice/xcrypto5/rates.h"
#include "tests/support/loopback_server.h"
#include "tests/xcrypto5/company_certs.h"

using namespace quelvo;
using namespace quelvo::testcerts;
using quelvo::testing::LoopbackServer;
using quelvo::testing::Reply;

namespace {

// Compared byte for byte with the body received, line ends included. The one date asked for fills
// both FechaDesde and FechaHasta; the RUT passed to xgetCot does not appear.
const std::string kRateRequest =
    "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:cot=\"Cotiza\">\n"
    "<soapenv:Header/><soapenv:Body><cot:wsbcucotizaciones.Execute><cot:Entrada><cot:Moneda><cot:item>2225"
    "</cot:item></cot:Moneda><cot:FechaDesde>2024-05-17</cot:FechaDesde><cot:FechaHasta>2024-05-17"
    "</cot:FechaHasta><cot:Grupo>?</cot:Grupo></cot:Entrada></cot:wsbcucotizaciones.Execute></soapenv:Body>"
    "</soapenv:Envelope>";

// Takes none, one or several items, so the same frame serves for an answer without a rate and for
// one with two.
std::string rateResponse(const std::string& items) {
  return "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
         "<wsbcucotizaciones.ExecuteResponse xmlns=\"Cotiza\"><Salida><respuestastatus><status>1</status>"
         "</respuestastatus><datoscotizaciones>" +
         items +
         "</datoscotizaciones></Salida>"
         "</wsbcucotizaciones.ExecuteResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

std::string rateItem(const std::string& tcc) {
  // TCC and TCV get the same text, so a test that has to tell them apart needs an item of its own.
  return "<datoscotizaciones.dato><Fecha>2024-05-17</Fecha><Moneda>2225</Moneda><Nombre>DLS. USA BILLETE</Nombre>"
         "<TCC>" +
         tcc + "</TCC><TCV>" + tcc + "</TCV></datoscotizaciones.dato>";
}

// The bank's host is a TLS server on loopback whose certificate the test makes.
class Outside : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new fs::path(freshDir("outsidews"));
    fs::create_directories(*root_ / "SucursalNorte");
    // Signed by its own key, so the same file serves as the server's certificate and as the
    // client's trust store. The address must be in subjectAltName for the name check to pass, and
    // -nodes leaves the key without a password.
    ASSERT_EQ(run_openssl("req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext "
                          "subjectAltName=IP:127.0.0.1 -keyout " +
                          quote(key()) + " -out " + quote(cert()) + " 2>/dev/null"),
              0);
  }
  static void TearDownTestSuite() {
    fs::remove_all(*root_);
    delete root_;
  }
  static std::string cert() { return (*root_ / "bank.pem").string(); }
  static std::string key() { return (*root_ / "bank.key").string(); }

  // A run whose working folder is root/SucursalNorte, trusting the test's bank.
  void SetUp() override {
    // The working folder's name matters: ProviderServerChosenByTheFolder looks for parts of it to
    // choose the server.
    run = std::make_unique<TestRun>(*root_ / "SucursalNorte");
    ctx().config().set("bcu.cafile", cert());
    // Used as text in the SOAPAction header; the connection itself goes to ucfe.server1 or
    // ucfe.server2.
    ctx().config().set("ucfe.domain", "http://proveedor.test");
    ctx().config().set("ucfe.rut", "219999990019");
  }
  RunContext& ctx() { return *run->ctx; }
  std::vector<std::string> lines() const { return run->screen.texts("line"); }

  static fs::path* root_;
  std::unique_ptr<TestRun> run;
};
fs::path* Outside::root_ = nullptr;

TEST_F(Outside, RateRequestAndTheFirstRate) {
  // Two items with different rates show that the first is taken. 39.125 has an exact binary form.
  LoopbackServer bank(Reply{200, rateResponse(rateItem("39.125") + rateItem("40.5"))}, cert(), key());
  ctx().config().set("bcu.host", bank.hostPort());
  ctx().settings.point = ',';  // the run's decimal mark does not change how the rate reads
  EXPECT_DOUBLE_EQ(xgetCot(ctx(), "2024-05-17", "219999990019"), 39.125);

  const auto got = bank.requests();
  // Must hold before got[0] is read, hence an ASSERT.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, "POST");
  EXPECT_EQ(got[0].target, "/wscotizaciones/servlet/awsbcucotizaciones");
  EXPECT_EQ(got[0].headers.at("soapaction"), "\"Cotizaaction/AWSBCUCOTIZACIONES.Execute\"");
  // rfind with position 0 looks only at the beginning, so a charset may follow the type.
  EXPECT_EQ(got[0].headers.at("content-type").rfind("text/xml", 0), 0u);
  EXPECT_EQ(got[0].body, kRateRequest);
  EXPECT_TRUE(lines().empty());
}

// A rate of 0 means none was had. The server error carries a good rate in its body, so it is the
// status that rules it out; 39,125 gives 39 because reading stops at the comma.
TEST_F(Outside, RateFailuresReadAsNoRate) {
  struct Case {
    const char* what;
    Reply reply;
    double rate;
  } cases[] = {
      {"no rate in the answer", {200, rateResponse("")}, 0},
      {"a comma is no decimal point", {200, rateResponse(rateItem("39,125"))}, 39},
      {"server error", {500, rateResponse(rateItem("39.125"))}, 0},
      {"not found", {404, "<html>no</html>"}, 0},
      {"not HTTP at all", {200, "", "garbage\r\n\r\n"}, 0},
      {"empty answer", {200, ""}, 0},
  };
  for (const auto& c : cases) {
    // A new server for each case starts its count at zero, so one request means that the client
    // did get through and did not try again.
    LoopbackServer bank(c.reply, cert(), key());
    ctx().config().set("bcu.host", bank.hostPort());
    EXPECT_DOUBLE_EQ(xgetCot(ctx(), "2024-05-17", "219999990019"), c.rate) << c.what;
    EXPECT_EQ(bank.requests().size(), 1u) << c.what;
  }
  // Here there is no connection at all, and the result is the same 0 without a message.
  ctx().config().set("bcu.host", "127.0.0.1:" + std::to_string(LoopbackServer::closedPort()));
  EXPECT_DOUBLE_EQ(xgetCot(ctx(), "2024-05-17", "219999990019"), 0);
  EXPECT_TRUE(lines().empty());
}

TEST_F(Outside, BankCertificateIsVerified) {
  LoopbackServer bank(Reply{200, rateResponse(rateItem("39.125"))}, cert(), key());
  // Trusting only the system's store, the test's certificate is refused before any request.
  TestRun plain(*root_);
  // A run of its own is needed because SetUp has already given the fixture's run the test's
  // certificate. The run gets the bank's address but no bcu.cafile.
  plain.ctx->config().set("bcu.host", bank.hostPort());
  EXPECT_DOUBLE_EQ(xgetCot(*plain.ctx, "2024-05-17", "219999990019"), 0);
  EXPECT_TRUE(bank.requests().empty());
  // Trusted, but under another name than the certificate's.
  ctx().config().set("bcu.host", "localhost:" + std::to_string(bank.port()));
  // localhost leads to the same server, but the certificate names only 127.0.0.1. The handshake
  // fails, and no request reaches the server.
  EXPECT_DOUBLE_EQ(xgetCot(ctx(), "2024-05-17", "219999990019"), 0);
  EXPECT_TRUE(bank.requests().empty());
}

TEST_F(Outside, ComponentThatCannotBeMade) {
  // A trust store that cannot be read leaves the component unmade.
  ctx().config().set("bcu.cafile", (*root_ / "ninguno.pem").string());
  // On a closed port an attempt to connect would give 0, as RateFailuresReadAsNoRate shows, so the
  // -1 comes from the trust store.
  ctx().config().set("bcu.host", "127.0.0.1:" + std::to_string(LoopbackServer::closedPort()));
  EXPECT_DOUBLE_EQ(xgetCot(ctx(), "2024-05-17", "219999990019"), -1);
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_EQ(lines()[0], "En este Puesto no ha sido Registrada la Biblioteca para consumir WebServices");
}

// Holds escaped markup, a UTF-8 letter and a line end, so the comparison of the body shows that
// the envelope is sent without any change.
const std::string kEnvelope =
    "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Body>"
    "<Invoke><req><CfeXmlOTexto>&lt;CFE/&gt;</CfeXmlOTexto><Adenda>Dep\xc3\xb3sito</Adenda></req></Invoke>"
    "</soapenv:Body></soapenv:Envelope>\n";

std::string providerResponse(const std::string& code) {
  return "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><InvokeResponse>"
         "<InvokeResult><CodRta>" +
         code +
         "</CodRta><MensajeRta>ok</MensajeRta></InvokeResult></InvokeResponse>"
         "</s:Body></s:Envelope>";
}

TEST_F(Outside, ProviderServerChosenByTheFolder) {
  // The answers 0 and 11 tell which server was asked. Both servers live through the whole loop, so
  // the counts in the table add up from row to row.
  LoopbackServer first(Reply{200, providerResponse("0")}), second(Reply{200, providerResponse("11")});
  ctx().config().set("ucfe.server1", first.hostPort());
  ctx().config().set("ucfe.server2", second.hostPort());
  // Only a fragment found in the lower-case path leads to the first server. SucursalNorte has
  // capitals and never matches, and an empty fragment counts as no match.
  struct Case {
    std::string fragment;
    double code;
    size_t atFirst, atSecond;
  } cases[] = {
      {"sucursalnorte", 0, 1, 0},  // the folder's path is taken in lower case
      {"SucursalNorte", 11, 1, 1},
      {"sucursalsur", 11, 1, 2},
      {"", 11, 1, 3},
  };
  for (const auto& c : cases) {
    ctx().config().set("ucfe.folder", c.fragment);
    EXPECT_DOUBLE_EQ(xEnvioUCFE(ctx(), kEnvelope), c.code) << c.fragment;
    EXPECT_EQ(first.requests().size(), c.atFirst) << c.fragment;
    EXPECT_EQ(second.requests().size(), c.atSecond) << c.fragment;
  }
  const auto got = first.requests().at(0);
  EXPECT_EQ(got.method, "POST");
  // The first server was asked once, by the first row, so this is that request.
  EXPECT_EQ(got.target, "/Inbox/CfeService.svc?singleWsdl");
  EXPECT_EQ(got.headers.at("soapaction"), "\"http://proveedor.test/ucfe/inbox/webservice/ICfeService/Invoke\"");
  EXPECT_EQ(got.body, kEnvelope);
  EXPECT_TRUE(lines().empty());
}

TEST_F(Outside, ProviderAnswerCodes) {
  // A code may have blanks, a sign or a decimal comma: \" 05 \" gives 5 and \"1,5\" gives 1.5,
  // where the bank's rate would stop at the comma. A status of 500 gives -1 even with code 0 in
  // the body.
  struct Case {
    const char* what;
    Reply reply;
    double code;
  } cases[] = {
      {"accepted", {200, providerResponse("0")}, 0},
      {"code with blanks", {200, providerResponse(" 05 ")}, 5},
      {"comma as decimal mark", {200, providerResponse("1,5")}, 1.5},
      {"negative", {200, providerResponse("-3")}, -3},
      {"first of two", {200, providerResponse("7") + providerResponse("8")}, 7},
      {"empty answer", {200, ""}, -1},
      {"no code", {200, "<s:Envelope><s:Body><Fault>sin datos</Fault></s:Body></s:Envelope>"}, -1},
      // These would read as 0, the provider's acceptance, if taken as numbers.
      {"the word without the element", {200, "<Fault>falta CodRta</Fault>"}, -1},
      {"empty code", {200, providerResponse("")}, -1},
      {"code not a number", {200, providerResponse("OK")}, -1},
      {"server error", {500, providerResponse("0")}, -1},
      {"not HTTP at all", {200, "", "CodRta garbage\r\n\r\n"}, -1},
  };
  for (const auto& c : cases) {
    LoopbackServer provider(c.reply);
    // The test sets no ucfe.folder, and the calls go to the second server.
    ctx().config().set("ucfe.server2", provider.hostPort());
    // Set to other values in each round, so that the point and the 4 decimals found afterwards can
    // only come from this call.
    ctx().settings.point = ',';
    ctx().settings.decimals = 2;
    EXPECT_DOUBLE_EQ(xEnvioUCFE(ctx(), kEnvelope), c.code) << c.what;
    EXPECT_EQ(provider.requests().size(), 1u) << c.what;
    // Both stay in force after the call, whatever its outcome.
    EXPECT_EQ(ctx().settings.point, '.') << c.what;
    EXPECT_EQ(ctx().settings.decimals, 4) << c.what;
  }
  ctx().config().set("ucfe.server2", "127.0.0.1:" + std::to_string(LoopbackServer::closedPort()));
  EXPECT_DOUBLE_EQ(xEnvioUCFE(ctx(), kEnvelope), -1);
  EXPECT_TRUE(lines().empty());
}

// Blanks may come first, then one sign and a point, but a digit must follow directly: \"+.5\"
// passes, \"-x1\" does not. xEnvioUCFE needs this distinction because a text that is no number
// would otherwise read as 0.
TEST(BeginsWithNumber, Table) {
  struct Case {
    const char* text;
    bool number;
  } cases[] = {{"0", true},   {" 12", true}, {"-3", true}, {"+.5", true}, {".5", true},  {"", false},
               {"  ", false}, {"-", false},  {".", false}, {"OK", false}, {"-x1", false}};
  for (const auto& c : cases) EXPECT_EQ(beginsWithNumber(c.text), c.number) << c.text;
}

}  // namespace
