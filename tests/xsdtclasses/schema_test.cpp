// Documents written by the schema classes, filled as a company would fill
// them, checked with xmllint against the tax authority's published schemas
// (copied under schemas/).
//
// Until documents are signed, the one accepted difference is the missing
// enveloped signature: xmllint must report exactly one "missing child
// element" error at each element that the schema wants signed (each CFE,
// ACKCFE, ACKSobre, Reporte) and nothing else; and with a placeholder
// signature element spliced in where the signing puts it (the last child of
// that element), the document must validate without errors.
// Not checked here: the e-boleta kind, which the carried schema (CFE 1.31)
// does not define.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "einvoice/xsdtclasses/sdtclasses.h"
#include "sdt_fixture.h"

namespace quelvo {
namespace {

// Declares its own default namespace, so it can be spliced in as plain text whatever prefixes the
// document around it uses. Schema validation checks structure and value types and verifies no
// digest, so short base64 text such as AAAA is enough for DigestValue and SignatureValue.
const char* kPlaceholderSignature =
    "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
    "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"></CanonicalizationMethod>"
    "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"></SignatureMethod>"
    "<Reference URI=\"\"><Transforms><Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\">"
    "</Transform></Transforms><DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"></DigestMethod>"
    "<DigestValue>AAAA</DigestValue></Reference></SignedInfo><SignatureValue>AAAA</SignatureValue></Signature>";

struct Lint {
  // The wait status from pclose, not a bare exit code: 0 means the command ended normally with
  // exit code 0, and -1 is set when popen could not start it.
  int status = 0;
  std::vector<std::string> errors;  // lines naming an error, the summary line left out
};

// Runs the validator through the shell and sorts its output into a Lint. A document that fails is
// reported through the result, not as a test failure here, because check expects the unsigned text
// to fail.
Lint xmllint(const std::string& schema, const std::string& file) {
  // --noout keeps the document itself out of the output, so what is read back is messages, and
  // --nonet forbids fetching over the network. The single quotes keep a path with spaces as one
  // argument. popen captures standard output alone, so 2>&1 is needed to see the errors, including
  // the shell's own message if the program cannot be run.
  std::string cmd = std::string(XMLLINT) + " --noout --nonet --schema '" + std::string(XSDT_SCHEMAS) + "/" + schema +
                    "' '" + file + "' 2>&1";
  Lint out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) {
    out.status = -1;
    return out;
  }
  char buf[4096];
  while (fgets(buf, sizeof buf, p)) {
    std::string line(buf);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // The verdict line is printed for good and bad documents alike. Kept in the list, it would
    // count as an unexpected error in check.
    if (line.find(" validates") != std::string::npos || line.find("fails to validate") != std::string::npos) continue;
    out.errors.push_back(line);
  }
  out.status = pclose(p);
  return out;
}

// Splices the placeholder signature in front of every end tag named.
std::string withSignatures(std::string text, const std::string& endTag) {
  // Text without the end tag comes back unchanged. An envelope with two CFE end tags gets two
  // signatures, one before each.
  for (size_t at = text.find(endTag); at != std::string::npos; at = text.find(endTag, at)) {
    text.insert(at, kPlaceholderSignature);
    // After the insert, at points to the start of the signature and the end tag has moved behind
    // it. Skipping both lengths resumes the search after that tag; otherwise find would hit the
    // same tag again and the loop would never end.
    at += std::string(kPlaceholderSignature).size() + endTag.size();
  }
  return text;
}

void issuer(dgi_Emisor& e) {
  e.rucemisor = "214844360018";
  e.rznsoc = "Ferretería Andina S.A.";
  e.nomcomercial = "Andina";
  e.telefonos.add(SdtItem(std::string("29001234")));
  e.correoemisor = "facturas@andina.com.uy";
  e.cdgdgisucur = 1;
  e.domfiscal = "Av. 18 de Julio 1234";
  e.ciudad = "Montevideo";
  e.departamento = "Montevideo";
}

// The range 1 to 5000 contains the number 1234 that idDoc gives each document. The cae_id value
// does not fit in 32 bits, so it also exercises the writing of large numbers without loss or
// exponent.
void cae(dgi_CAEDataType& c) {
  c.cae_id = 90110002345;
  c.dnro = 1;
  c.hnro = 5000;
  c.fecvenc = "2025-12-31";
}

// A template because the document kinds have separate iddoc types that share these field names.
// Fields particular to a kind, such as fmapago or tipotraslado, are set by the caller.
template <class IdDoc>
void idDoc(IdDoc& d, double tipo) {
  d.tipocfe = tipo;
  d.serie = "A";
  d.nro = 1234;
  d.fchemis = "2024-03-05";
}

template <class Receptor>
void receiverUy(Receptor& r) {
  r.tipodocrecep = 2;
  r.codpaisrecep = "UY";
  r.docrecep = "210000000012";
  r.rznsocrecep = "Construcciones del Este S.R.L.";
  r.dirrecep = "Rambla República de México 5500";
  r.ciudadrecep = "Montevideo";
}

// Differs from receiverUy in more than values: the document number goes into docrecepext instead
// of docrecep, and deptorecep and paisrecep are filled as well.
template <class Receptor>
void receiverAbroad(Receptor& r) {
  r.tipodocrecep = 4;
  r.codpaisrecep = "AR";
  r.docrecepext = "30712345679";
  r.rznsocrecep = "Importadora Porteña S.A.";
  r.dirrecep = "Av. Corrientes 1500";
  r.ciudadrecep = "Buenos Aires";
  r.deptorecep = "CABA";
  r.paisrecep = "Argentina";
}

// Derives the totals from net at 22 percent: 1000 gives 220 of tax and 1220 in total, 2500 gives
// 550 and 3050. The line count is fixed at 1, so a caller that adds a second line must also change
// cantlindet.
void totalsBasic(dgi_Totales& t, double net) {
  t.tpomoneda = "UYU";
  t.mntnetoivatasabasica = net;
  t.ivatasamin = 10;
  t.ivatasabasica = 22;
  t.mntivatasabasica = net * 0.22;
  t.mnttotal = net * 1.22;
  t.cantlindet = 1;
  t.mntpagar = net * 1.22;
}

// Code appears in no parameter, so it cannot be deduced and callers must name both types. The line
// type and its code item type have to belong together, since the item is added to that line's own
// collection.
template <class Line, class Code>
void line(Line& l, RunContext& ctx, double indFact, double qty, double price) {
  l.nrolindet = 1;
  auto code = std::make_unique<Code>(ctx);
  code->tpocod = "INT1";
  code->cod = "TOR-0012";
  l.coditems.add(std::move(code));
  l.indfact = indFact;
  // The name ends in a double quote, and other texts here hold accented letters, so escaping and
  // encoding go through the validator too.
  l.nomitem = "Tornillo autorroscante 8x1\"";
  l.cantidad = qty;
  l.unimed = "caja";
  l.preciounitario = price;
  // Plain quantity times price, without discounts. A caller that applies one must overwrite this
  // afterwards, as invoice does.
  l.montoitem = qty * price;
}

// The one kind here with a payment entry and, unlike invoice, no receiver filled in.
std::unique_ptr<dgi_CFEDefType> ticket(RunContext& ctx) {
  auto d = std::make_unique<dgi_CFEDefType>(ctx);
  d->version = "1.0";
  // Must be a reference: a copy would be filled and thrown away, leaving the returned document
  // empty. The other builders do the same with their own member.
  auto& k = d->etck;
  k.tmstfirma = "2024-03-05T10:15:30-03:00";
  idDoc(k.encabezado.iddoc, 101);
  k.encabezado.iddoc.fmapago = 1;
  issuer(k.encabezado.emisor);
  totalsBasic(k.encabezado.totales, 1000);
  auto l = std::make_unique<dgi_Item_Det_Fact>(ctx);
  line<dgi_Item_Det_Fact, dgi_Item_Det_FactCodItem>(*l, ctx, 3, 10, 100);
  k.detalle.items.add(std::move(l));
  auto pay = std::make_unique<dgi_MediosPagoMedioPago>(ctx);
  pay->nrolinmp = 1;
  pay->codmp = 1;
  pay->glosamp = "Efectivo";
  // Equals the total that totalsBasic computes for a net of 1000, so the two numbers must change
  // together.
  pay->valorpago = 1220;
  k.mediospago.dgi_mediospago.add(std::move(pay));
  cae(k.caedata);
  return d;
}

// Covers the optional sections around a line: discount, subtotal, global adjustment and reference.
// The amounts agree: 25 at 100 is 2500, less 50 leaves 2450, and the global entry of 50 brings it
// back to the 2500 passed to totalsBasic.
std::unique_ptr<dgi_CFEDefType> invoice(RunContext& ctx) {
  auto d = std::make_unique<dgi_CFEDefType>(ctx);
  d->version = "1.0";
  auto& k = d->efact;
  k.tmstfirma = "2024-03-05T11:20:00-03:00";
  idDoc(k.encabezado.iddoc, 111);
  k.encabezado.iddoc.fmapago = 2;
  k.encabezado.iddoc.fchvenc = "2024-04-05";
  issuer(k.encabezado.emisor);
  receiverUy(k.encabezado.receptor);
  totalsBasic(k.encabezado.totales, 2500);
  auto l = std::make_unique<dgi_Item_Det_Fact>(ctx);
  line<dgi_Item_Det_Fact, dgi_Item_Det_FactCodItem>(*l, ctx, 3, 25, 100);
  auto sub = std::make_unique<dgi_Item_Det_FactSubDescuento>(ctx);
  sub->desctipo = 1;
  sub->descval = 50;
  l->descuentomonto = 50;
  l->subdescuentos.add(std::move(sub));
  // Has to come after line, which stored the undiscounted 2500.
  l->montoitem = 2450;
  k.detalle.items.add(std::move(l));
  auto sti = std::make_unique<dgi_SubTotInfoSTI_Item>(ctx);
  sti->nrosti = 1;
  sti->glosasti = "Subtotal ferretería";
  sti->valsubtotsti = 2450;
  k.subtotinfo.dgi_subtotinfo.add(std::move(sti));
  auto drg = std::make_unique<dgi_DscRcgGlobalDRG_Item>(ctx);
  drg->nrolindr = 1;
  drg->tpomovdr = "R";
  drg->tpodr = 2;
  drg->glosadr = "Flete";
  drg->valordr = 50;
  drg->indfactdr = 3;
  k.dscrcgglobal.dgi_dscrcgglobal.add(std::move(drg));
  auto ref = std::make_unique<dgi_ReferenciaReferencia>(ctx);
  ref->nrolinref = 1;
  ref->tpodocref = 111;
  ref->serie = "A";
  ref->nrocferef = 1200;
  ref->fechacferef = "2024-02-28";
  k.referencia.dgi_referencia.add(std::move(ref));
  cae(k.caedata);
  return d;
}

// Totals are set by hand because totalsBasic would add tax rates and amounts. The whole amount, 8
// at 100, stands in mntexpoyasim and again in the total.
std::unique_ptr<dgi_CFEDefType> exportInvoice(RunContext& ctx) {
  auto d = std::make_unique<dgi_CFEDefType>(ctx);
  d->version = "1.0";
  auto& k = d->efact_exp;
  k.tmstfirma = "2024-03-06T09:00:00-03:00";
  idDoc(k.encabezado.iddoc, 121);
  k.encabezado.iddoc.fmapago = 2;
  k.encabezado.iddoc.clauventa = "FOB";
  k.encabezado.iddoc.modventa = 1;
  k.encabezado.iddoc.viatransp = 1;
  issuer(k.encabezado.emisor);
  receiverAbroad(k.encabezado.receptor);
  auto& t = k.encabezado.totales;
  t.tpomoneda = "USD";
  // Three decimals, so the writer has to give a fraction in a form the schema accepts.
  t.tpocambio = 39.125;
  t.mntexpoyasim = 800;
  t.mnttotal = 800;
  t.cantlindet = 1;
  t.mntpagar = 800;
  auto l = std::make_unique<dgi_Item_Det_Fact_Exp>(ctx);
  line<dgi_Item_Det_Fact_Exp, dgi_Item_Det_Fact_ExpCodItem>(*l, ctx, 10, 8, 100);
  k.detalle.items.add(std::move(l));
  cae(k.caedata);
  return d;
}

// Carries no money: the totals hold just the line count, and the line is filled by hand because
// the line helper would set a price, an amount and a code.
std::unique_ptr<dgi_CFEDefType> deliveryNote(RunContext& ctx) {
  auto d = std::make_unique<dgi_CFEDefType>(ctx);
  d->version = "1.0";
  auto& k = d->erem;
  k.tmstfirma = "2024-03-06T15:45:10-03:00";
  idDoc(k.encabezado.iddoc, 181);
  k.encabezado.iddoc.tipotraslado = 1;
  issuer(k.encabezado.emisor);
  receiverUy(k.encabezado.receptor);
  k.encabezado.totales.cantlindet = 1;
  auto l = std::make_unique<dgi_Item_Rem>(ctx);
  l->nrolindet = 1;
  l->nomitem = "Pallet de cemento portland";
  l->cantidad = 40;
  l->unimed = "bol";
  k.detalle.items.add(std::move(l));
  cae(k.caedata);
  return d;
}

// Unlike deliveryNote it carries amounts, 30 at 50 making 1500, and unlike exportInvoice it leaves
// mntpagar unset.
std::unique_ptr<dgi_CFEDefType> exportDeliveryNote(RunContext& ctx) {
  auto d = std::make_unique<dgi_CFEDefType>(ctx);
  d->version = "1.0";
  auto& k = d->erem_exp;
  k.tmstfirma = "2024-03-07T08:30:00-03:00";
  idDoc(k.encabezado.iddoc, 124);
  k.encabezado.iddoc.tipotraslado = 1;
  k.encabezado.iddoc.clauventa = "CIF";
  k.encabezado.iddoc.modventa = 1;
  k.encabezado.iddoc.viatransp = 2;
  issuer(k.encabezado.emisor);
  receiverAbroad(k.encabezado.receptor);
  auto& t = k.encabezado.totales;
  t.tpomoneda = "USD";
  t.tpocambio = 39.125;
  t.mntexpoyasim = 1500;
  t.mnttotal = 1500;
  t.cantlindet = 1;
  auto l = std::make_unique<dgi_Item_Rem_Exp>(ctx);
  l->nrolindet = 1;
  l->nomitem = "Válvula esférica 2\"";
  l->cantidad = 30;
  l->unimed = "un";
  l->preciounitario = 50;
  l->montoitem = 1500;
  k.detalle.items.add(std::move(l));
  cae(k.caedata);
  return d;
}

// The withheld amount appears at three levels that must agree: 60 percent of 1100 is 660 on the
// line, repeated in the totals entry with the same codret and in mnttotretenido.
std::unique_ptr<dgi_CFEDefType> withholding(RunContext& ctx) {
  auto d = std::make_unique<dgi_CFEDefType>(ctx);
  d->version = "1.0";
  auto& k = d->eresg;
  k.tmstfirma = "2024-03-08T17:00:00-03:00";
  idDoc(k.encabezado.iddoc, 182);
  issuer(k.encabezado.emisor);
  receiverUy(k.encabezado.receptor);
  auto& t = k.encabezado.totales;
  t.tpomoneda = "UYU";
  t.mnttotretenido = 660;
  t.cantlindet = 1;
  auto tr = std::make_unique<dgi_Totales_ResgRetencPercep>(ctx);
  tr->codret = "2183114";
  tr->valretperc = 660;
  t.retencperceps.add(std::move(tr));
  auto l = std::make_unique<dgi_Item_Resg>(ctx);
  l->nrolindet = 1;
  auto rp = std::make_unique<dgi_RetPerc_Resg>(ctx);
  rp->codret = "2183114";
  rp->tasa = 60;
  rp->mntsujetoaret = 1100;
  rp->valretperc = 660;
  l->retencperceps.add(std::move(rp));
  k.detalle.items.add(std::move(l));
  cae(k.caedata);
  return d;
}

// GoogleTest builds a new fixture for each test, so tests do not share a context. Documents made
// inside a test body are destroyed before the fixture, so the context outlives them.
class Schemas : public ::testing::Test {
 protected:
  testing::SdtRun run{XSDT_CFE_DATA};
  RunContext& ctx() { return run.ctx(); }

  // Validates text as written and with signatures spliced in front of endTag.
  void check(const std::string& name, const std::string& schema, const std::string& text, int signaturesWanted,
             const std::string& endTag) {
    // Adds the document name to failures raised below, which would otherwise look alike for the
    // several documents that pass through here.
    SCOPED_TRACE(name);
    // The status of this first run is not compared, since a document without its signature is
    // expected to fail.
    Lint plain = xmllint(schema, run.file(name + ".xml", text));
    // The signature is the last child of the element that carries it, so its
    // absence shows as missing content of that element. (Where the content
    // model counts repetitions, libxml2 names the repeated element as the one
    // expected instead of the signature; the signed check below settles it.)
    std::string owner = endTag.substr(2, endTag.size() - 3);
    // The owner is cut from the end tag by dropping two characters in front and one behind, so the
    // CFE end tag gives CFE. It goes into the pattern unescaped and must hold no regex characters.
    // The pattern stops before the expected name, because that name varies.
    std::regex missingSignature("Element '\\{http://cfe\\.dgi\\.gub\\.uy\\}" + owner +
                                "': Missing child element\\(s\\)\\. Expected is ");
    int missing = 0;
    for (const std::string& e : plain.errors) {
      if (std::regex_search(e, missingSignature))
        ++missing;
      else
        ADD_FAILURE() << e;
    }
    // Also catches a run that printed nothing, for instance because popen failed: missing stays 0
    // while callers ask for 1 or 2.
    EXPECT_EQ(missing, signaturesWanted);
    // Written under a second name, so the unsigned text is not overwritten. Here the status must
    // be 0, which also rules out a validator that never started.
    Lint signedText = xmllint(schema, run.file(name + "-signed.xml", withSignatures(text, endTag)));
    EXPECT_EQ(signedText.status, 0);
    for (const std::string& e : signedText.errors) ADD_FAILURE() << e;
  }
};

// The name serves as file name, trace label and expected element, so it must match the tag
// exactly. A new kind needs a builder and a row here.
TEST_F(Schemas, EachCfeKind) {
  struct Kind {
    const char* name;
    std::unique_ptr<dgi_CFEDefType> (*make)(RunContext&);
  };
  const Kind kinds[] = {{"eTck", ticket},
                        {"eFact", invoice},
                        {"eFact_Exp", exportInvoice},
                        {"eRem", deliveryNote},
                        {"eRem_Exp", exportDeliveryNote},
                        {"eResg", withholding}};
  for (const Kind& k : kinds) {
    auto d = k.make(ctx());
    std::string text = d->toXml();
    // Confirms that the member the builder filled is the one written out; validation by itself
    // would not say which kind the document holds.
    EXPECT_NE(text.find("<" + std::string(k.name) + ">"), std::string::npos);
    check(k.name, "CFEDGI.xsd", text, 1, "</CFE>");
  }
}

TEST_F(Schemas, Envelope) {
  dgi_EnvioCFE e(ctx());
  e.version = "1.0";
  auto& c = e.caratula;
  c.version = "1.0";
  c.rutreceptor = "214844360018";
  c.rucemisor = "214844360018";
  c.idemisor = 12;
  // Must match the number of documents added below, and so must the 2 signatures passed to check.
  c.cantcfe = 2;
  c.fecha = "2024-03-05T18:00:00-03:00";
  c.x509certificate = "MIIBszCCAVmgAwIBAgIUQ2VydGlmaWNhZG8=";
  e.cfes.add(invoice(ctx()));
  e.cfes.add(ticket(ctx()));
  check("EnvioCFE", "EnvioCFE.xsd", e.toXml(), 2, "</CFE>");
}

// Two separate documents with different roots and schemas, checked one after the other. The first
// answers for single documents, the second for the envelope as a whole.
TEST_F(Schemas, Acknowledgements) {
  dgiACKCFEdefType a(ctx());
  a.version = "1.0";
  auto& c = a.caratula;
  c.rucreceptor = "214844360018";
  c.rucemisor = "219999830019";
  c.idrespuesta = 88123;
  c.nomarch = "Sob_214844360018_20240305_12.xml";
  c.fechrecibido = "2024-03-05T18:02:11-03:00";
  c.idemisor = 12;
  c.idreceptor = 5501;
  c.cantensobre = 2;
  c.cantresponden = 2;
  // Kept consistent with the rows below: 2 answered, split into 1 accepted and 1 rejected.
  c.cantcfeaceptados = 1;
  c.cantcferechazados = 1;
  c.tmst = "2024-03-05T18:05:00-03:00";
  auto ok = std::make_unique<dgiACKCFEdefTypeACKCFE_Det>(ctx());
  ok->nro_ordinal = 1;
  ok->tipocfe = 111;
  ok->serie = "A";
  ok->nrocfe = 1234;
  ok->fechacfe = "2024-03-05";
  ok->tmstcfe = "2024-03-05T11:20:00-03:00";
  ok->estado = "AE";
  a.ackcfe_dets.add(std::move(ok));
  // The rejected row leaves fechacfe and tmstcfe unset and adds a reason, while the first row does
  // the reverse, so both shapes get validated.
  auto bad = std::make_unique<dgiACKCFEdefTypeACKCFE_Det>(ctx());
  bad->nro_ordinal = 2;
  bad->tipocfe = 101;
  bad->serie = "A";
  bad->nrocfe = 1235;
  bad->estado = "BE";
  auto why = std::make_unique<dgiRechazoCFE_DGIType>(ctx());
  why->motivo = "E02";
  why->glosa = "Tipo y Nº de CFE ya fue reportado como anulado";
  bad->motivosrechazocfs.add(std::move(why));
  a.ackcfe_dets.add(std::move(bad));
  check("ACKCFE", "ACKCFE_DGI.xsd", a.toXml(), 1, "</ACKCFE>");

  dgiACKSobredefType s(ctx());
  s.version = "1.0";
  auto& sc = s.caratula;
  sc.rucreceptor = "214844360018";
  sc.rucemisor = "219999830019";
  sc.idrespuesta = 88120;
  sc.nomarch = "Sob_214844360018_20240305_12.xml";
  sc.fechrecibido = "2024-03-05T18:02:11-03:00";
  sc.idemisor = 12;
  sc.idreceptor = 5501;
  sc.cantidadcfe = 2;
  sc.tmst = "2024-03-05T18:02:15-03:00";
  s.detalle.estado = "AS";
  // Filled together with the time below; the builder code above has no counterpart for this nested
  // group.
  s.detalle.paramconsulta.token = "dG9rZW4tZGUtY29uc3VsdGE=";
  s.detalle.paramconsulta.fechahora = "2024-03-05T18:30:00-03:00";
  check("ACKSobre", "ACKSobre.xsd", s.toXml(), 1, "</ACKSobre>");
}

// Fills one block of the daily report. Data and Amount must belong together, because the amount
// entry is added to that block's own list.
template <class Data, class Amount>
void summary(Data& d, RunContext& ctx, double total, bool contingency) {
  auto m = std::make_unique<Amount>(ctx);
  m->fecha = "2024-03-05";
  m->codsuc = 1;
  // Decided at compile time for each Amount type: where the field does not exist, the assignment
  // is dropped and total is ignored. A renamed field would be skipped the same way without a
  // compile error, so the name here must follow the class.
  if constexpr (requires { m->totmnttotal; }) m->totmnttotal = total;
  d.montos.add(std::move(m));
  // A contingency block reports its count in a different field and gets no number range.
  if (contingency) {
    d.cantcfcemi = 2;
    return;
  }
  d.cantdocsutil = 5;
  d.cantdocsemi = 5;
  auto r = std::make_unique<RDU_Item>(ctx);
  r->serie = "A";
  // Both ends count: 1230 to 1234 is five numbers, matching the two counts of 5 above.
  r->nrodesde = 1230;
  r->nrohasta = 1234;
  d.rngdocsutil.add(std::move(r));
}

TEST_F(Schemas, DailyReport) {
  ReporteDefType r(ctx());
  auto& c = r.caratula;
  c.version = "1.0";
  c.rucemisor = "214844360018";
  c.fecharesumen = "2024-03-05";
  c.secenvio = 1;
  c.tmstfirmaenv = "2024-03-06T01:00:00-03:00";
  // The sum over the blocks below: five ordinary ones with 5 documents each make 25, and the
  // contingency block adds 2. Adding or removing a block changes this number.
  c.cantcomprobantes = 27;
  r.resm_tck.tipocomp = 101;
  summary<RsmnRsmnData, Mnts_FyT_Item>(r.resm_tck.rsmndata, ctx(), 6100, false);
  r.rt_cont.tipocomp = 201;
  summary<RsmnRsmnData, Mnts_FyT_Item>(r.rt_cont.rsmndata, ctx(), 300, true);
  r.rsmn_fac.tipocomp = 111;
  summary<RsmnRsmnData, Mnts_FyT_Item>(r.rsmn_fac.rsmndata, ctx(), 15250, false);
  r.rf_exp.tipocomp = 121;
  summary<Rsmn_ExportRsmnData, Mnts_FExp_Item>(r.rf_exp.rsmndata, ctx(), 800, false);
  r.rsmn_rem.tipocomp = 181;
  summary<Rsmn_RemRsmnData, Mnts_Rem_Item>(r.rsmn_rem.rsmndata, ctx(), 0, false);
  r.rsmn_resg.tipocomp = 182;
  summary<Rsmn_ResgRsmnData, Mnts_Res_Item>(r.rsmn_resg.rsmndata, ctx(), 0, false);
  // Set after summary, which knows nothing of annulled numbers. The range from 10 to 10 holds one
  // number, matching this count, and it is not part of the 27 in the header.
  r.rsmn_resg.rsmndata.cantdocsanulados = 1;
  auto gone = std::make_unique<RDU_Item>(ctx());
  gone->serie = "B";
  gone->nrodesde = 10;
  gone->nrohasta = 10;
  r.rsmn_resg.rsmndata.rngdocsanulados.add(std::move(gone));
  check("Reporte", "ReporteDiarioCFE.xsd", r.toXml(), 1, "</Reporte>");
}

}  // namespace
}  // namespace quelvo
