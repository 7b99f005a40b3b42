// Cases of the CFE documents, lines, envelopes, daily report, signature and
// standard classes, on the generated classes and the shipped metadata.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

#include "einvoice/xsdtclasses/sdtclasses.h"
#include "sdt_fixture.h"
#include "tests/support/raises.h"

namespace quelvo {
namespace {

using testing::raises;

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
const std::string kCfe = "http://cfe.dgi.gub.uy";
const std::string kDsig = "http://www.w3.org/2000/09/xmldsig#";

// Gives every test its own run on the shipped metadata. The objects are built on that run's
// context, from which they find their rows.
class Cfe : public ::testing::Test {
 protected:
  testing::SdtRun run{XSDT_CFE_DATA};
  RunContext& ctx() { return run.ctx(); }
};

// Moves on by one character after a hit, so overlapping matches count too: "aa" is found twice in
// "aaa".
size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A document holds all the kinds as members at once, and the writer picks by content: kinds that
// are empty are skipped. The version attribute is written even when blank, while the signature
// text is dropped although it was set.
TEST_F(Cfe, OnlyTheFilledKindIsWritten) {
  dgi_CFEDefType d(ctx());
  d.efact.encabezado.emisor.rucemisor = "214844360018";
  d.signature = "<Signature>...</Signature>";
  EXPECT_EQ(d.toXml(), kDecl + "<CFE version=\"\" xmlns=\"" + kCfe +
                           "\"><eFact><Encabezado><Emisor><RUCEmisor>214844360018</RUCEmisor></Emisor>"
                           "</Encabezado></eFact></CFE>");
}

TEST_F(Cfe, ReadingFillsTheKindAndTheVersion) {
  dgi_CFEDefType d(ctx());
  auto path =
      run.file("cfe.xml", "<?xml version=\"1.0\"?><CFE version=\"1.0\" xmlns=\"" + kCfe +
                              "\"><eTck><TmstFirma>2024-03-05T10:00:00-03:00</TmstFirma><Encabezado><IdDoc>"
                              "<TipoCFE>101</TipoCFE><Nro>15</Nro></IdDoc></Encabezado><Detalle><Item><NroLinDet>1"
                              "</NroLinDet></Item><Item><NroLinDet>2</NroLinDet></Item></Detalle></eTck>"
                              "<ds:Signature xmlns:ds=\"" +
                              kDsig +
                              "\"><ds:SignatureValue>c2ln</ds:SignatureValue>"
                              "</ds:Signature></CFE>");
  ASSERT_EQ(d.FromXml(path), FromXmlResult::Read);
  EXPECT_EQ(d.version, "1.0");
  // TipoCFE lies three levels down. Each level is matched against the rows of its own class, so
  // the kind, its header and IdDoc must all match for the number to arrive.
  EXPECT_EQ(d.etck.encabezado.iddoc.tipocfe, 101);
  EXPECT_EQ(d.etck.encabezado.iddoc.nro, 15);
  // Each Item element adds one entry to the collection; a second one does not overwrite the first.
  EXPECT_EQ(d.etck.detalle.items.count, 2);
  // The "ds:" prefix is dropped before matching, and the member takes the text found inside the
  // nested SignatureValue.
  EXPECT_EQ(d.signature, "c2ln");  // held, never written
  EXPECT_TRUE(d.efact.esNulo());
  EXPECT_EQ(d.toXml().find("Signature"), std::string::npos);
}

TEST_F(Cfe, ExportKindAlsoFillsTheKindItsNameBegins) {
  // Tags are matched by their beginning: "eFact_Exp" begins with "eFact".
  dgi_CFEDefType d(ctx());
  auto path = run.file("exp.xml", "<CFE><eFact_Exp><TmstFirma>2024-03-06T09:00:00-03:00</TmstFirma></eFact_Exp></CFE>");
  ASSERT_EQ(d.FromXml(path), FromXmlResult::Read);
  EXPECT_EQ(d.efact_exp.tmstfirma, "2024-03-06T09:00:00-03:00");
  // One element is read into two members, so a document read this way has two filled kinds. Code
  // that asks which kind is present must expect this.
  EXPECT_EQ(d.efact.tmstfirma, "2024-03-06T09:00:00-03:00");
}

TEST_F(Cfe, KindsHoldTheirOwnMembers) {
  // The lookup gives an empty optional for a name the class does not have, so these checks fail if
  // a member is moved to a class that should not carry it.
  EXPECT_FALSE(EncabezadoTotales(ctx()).member("mnttotal").has_value());
  EXPECT_EQ(EncabezadoTotales(ctx())._lastrec(), 1);
  EXPECT_FALSE(dgi_Receptor_Resg(ctx()).member("lugardestent").has_value());
  EXPECT_FALSE(dgi_Receptor_Resg(ctx()).member("compraid").has_value());
  EXPECT_FALSE(dgi_Receptor_Fact(ctx()).member("docrecepext").has_value());
  EXPECT_FALSE(dgi_CFEDefTypeeRem(ctx()).member("mediospago").has_value());
  // Sale tickets have means of payment but no fiscal complement, unlike the invoice kind used
  // further down.
  EXPECT_TRUE(dgi_CFEDefTypeeBoleta(ctx()).member("mediospago").has_value());
  EXPECT_FALSE(dgi_CFEDefTypeeBoleta(ctx()).member("compl_fiscal").has_value());
  // The ticket summary lacks the counter that the general summary has, so the two classes cannot
  // stand in for each other.
  EXPECT_FALSE(RsmnBoletaRsmnData(ctx()).member("cantdocsmay_topeui").has_value());
  EXPECT_TRUE(RsmnRsmnData(ctx()).member("cantdocsmay_topeui").has_value());
  dgiIdDoc_Boleta b(ctx());
  EXPECT_FALSE(b.member("nrointerno").has_value());
  EXPECT_FALSE(b.member("indcompramereventa").has_value());
}

// The element name of a part comes from the row of the member that holds it. The same class writes
// IdDoc inside a header and IdDoc_Fact_Exp when it stands alone.
TEST_F(Cfe, InsideAHeaderPartsTakeTheContainersNames) {
  eFact_ExpEncabezado h(ctx());
  h.iddoc.tipocfe = 121;
  h.receptor.rznsocrecep = "X";
  h.totales.mnttotal = 5;
  std::string s = h.toString();
  EXPECT_NE(s.find("<IdDoc><TipoCFE>121</TipoCFE>"), std::string::npos);
  EXPECT_NE(s.find("<Receptor><RznSocRecep>X</RznSocRecep></Receptor>"), std::string::npos);
  EXPECT_NE(s.find("<Totales>"), std::string::npos);
  EXPECT_EQ(s.find("IdDoc_Fact_Exp"), std::string::npos);
  // The object's own name is untouched by this: a free-standing instance still carries the longer
  // one.
  EXPECT_EQ(dgi_IdDoc_Fact_Exp(ctx())._xmlname, "IdDoc_Fact_Exp");
}

TEST_F(Cfe, LineWithTwoCodesAndNoRetentions) {
  dgi_Item_Det_Fact l(ctx());
  for (const char* code : {"A1", "B2"}) {
    auto c = std::make_unique<dgi_Item_Det_FactCodItem>(ctx());
    c->tpocod = "INT1";
    c->cod = code;
    // The collection takes over the item, so c is empty after the move and must not be used again.
    l.coditems.add(std::move(c));
  }
  l.nomitem = "Arandela";
  std::string s = l.toString();
  EXPECT_EQ(occurrences(s, "<CodItem>"), 2u);
  // The two items follow each other directly, in the order added and without an element around the
  // list.
  EXPECT_NE(
      s.find(
          "<CodItem><TpoCod>INT1</TpoCod><Cod>A1</Cod></CodItem><CodItem><TpoCod>INT1</TpoCod><Cod>B2</Cod></CodItem>"),
      std::string::npos);
  // An empty collection leaves no trace, not even an empty element.
  EXPECT_EQ(s.find("RetencPercep"), std::string::npos);
}

TEST_F(Cfe, ListsWriteTheirItemsInsideTheirElement) {
  dgi_MediosPago m(ctx());
  auto p = std::make_unique<dgi_MediosPagoMedioPago>(ctx());
  p->glosamp = "Efectivo";
  m.dgi_mediospago.add(std::move(p));
  // Line number and amount are written even when 0.
  EXPECT_EQ(
      m.toString(),
      "<MediosPago><MedioPago><NroLinMP>0</NroLinMP><GlosaMP>Efectivo</GlosaMP><ValorPago>0</ValorPago></MedioPago>"
      "</MediosPago>");
  // The list and its item share one element name, so the nesting in the expected text is intended:
  // the outer element is the list object, the inner one its single entry.
  dgi_Referencia r(ctx());
  auto ref = std::make_unique<dgi_ReferenciaReferencia>(ctx());
  ref->razonref = "Anula";
  r.dgi_referencia.add(std::move(ref));
  EXPECT_EQ(r.toString(),
            "<Referencia><Referencia><NroLinRef>0</NroLinRef><RazonRef>Anula</RazonRef></Referencia></Referencia>");
}

// Without rows a class has no member table to walk, so emptiness and toString have to rely on the
// collection itself.
TEST(CfeWithoutListRows, ListFallsBackOnItsCollection) {
  // The same metadata without the rows of the means-of-payment list.
  auto dir = testing::testDir();
  std::string table;
  {
    testing::SdtRun run(XSDT_CFE_DATA);
    std::string all = testing::readAll(XSDT_CFE_DATA);
    std::stringstream in(all);
    for (std::string line; std::getline(in, line);) {
      // The tab belongs to the search text: without it, a longer identifier that begins with I494
      // would be dropped as well. getline removes the line end, so it is put back.
      if (line.rfind("I494\t", 0) != 0) table += line + "\n";
    }
  }
  testing::writeAll(dir / "_sdtdata.tsv", table);
  testing::SdtRun run((dir / "_sdtdata.tsv").string());
  dgi_MediosPago m(run.ctx());
  // Confirms that the filter really removed the rows; otherwise the rest would test the ordinary
  // path.
  EXPECT_EQ(m._lastrec(), 0);
  EXPECT_TRUE(m.esNulo());
  auto p = std::make_unique<dgi_MediosPagoMedioPago>(run.ctx());
  p->nrolinmp = 1;
  m.dgi_mediospago.add(std::move(p));
  // Emptiness now follows the collection, so one added item is enough to make the list count as
  // filled.
  EXPECT_FALSE(m.esNulo());
  EXPECT_EQ(m.toString(),
            "<MediosPago><MedioPago><NroLinMP>1</NroLinMP><ValorPago>0</ValorPago></MedioPago></MediosPago>");
  std::filesystem::remove_all(dir);
}

TEST_F(Cfe, FiscalComplementClearOrEncrypted) {
  dgi_Compl_FiscalType c(ctx());
  // A new complement is empty, which is why the invoice below is written without its element.
  EXPECT_TRUE(c.esNulo());
  dgi_CFEDefTypeeFact k(ctx());
  k.tmstfirma = "t";
  EXPECT_EQ(k.toString().find("Compl_Fiscal"), std::string::npos);
  // Setting one text four levels down makes every object above it count as filled, so the whole
  // chain of elements appears.
  k.compl_fiscal.encrypteddata.cipherdata.ciphervalue = "Q0lQSEVS";
  EXPECT_NE(k.toString().find("<Compl_Fiscal><EncryptedData><CipherData><CipherValue>Q0lQSEVS</CipherValue>"
                              "</CipherData></EncryptedData></Compl_Fiscal>"),
            std::string::npos);
  // The clear form of the complement was never filled and must not appear beside the encrypted
  // one.
  EXPECT_EQ(k.toString().find("Compl_Fiscal_Data"), std::string::npos);
}

// Writes an envelope, checks the exact beginning of the text, then reads it into a second object.
// The cover carries its own version attribute, separate from the envelope's.
TEST_F(Cfe, EnvelopeWithCoverAndTwoDocuments) {
  dgi_EnvioCFE e(ctx());
  e.version = "1.0";
  e.caratula.version = "1.0";
  // The count is an ordinary member set by hand; here it is made to agree with the two documents
  // added below.
  e.caratula.cantcfe = 2;
  for (const char* ruc : {"211111110011", "212222220012"}) {
    auto d = std::make_unique<dgi_CFEDefType>(ctx());
    d->version = "1.0";
    d->efact.encabezado.emisor.rucemisor = ruc;
    e.cfes.add(std::move(d));
  }
  std::string x = e.toXml();
  // rfind with position 0 tests only the beginning of the text: it gives 0 when the text starts
  // that way and npos otherwise.
  EXPECT_EQ(x.rfind(kDecl + "<EnvioCFE version=\"1.0\" xmlns=\"" + kCfe +
                        "\"><Caratula version=\"1.0\"><CantCFE>2</CantCFE>"
                        "<Idemisor>0</Idemisor>",
                    0),
            std::string::npos);  // members keep the metadata's order: Idemisor comes first
  EXPECT_EQ(x.rfind(kDecl + "<EnvioCFE version=\"1.0\" xmlns=\"" + kCfe +
                        "\"><Caratula version=\"1.0\"><Idemisor>0</Idemisor>"
                        "<CantCFE>2</CantCFE></Caratula><CFE version=\"1.0\"><eFact>",
                    0),
            0u);
  EXPECT_EQ(occurrences(x, "<CFE version=\"1.0\">"), 2u);
  // The namespace stands on the root alone. The nested documents inherit it and are written with
  // just their version.
  EXPECT_EQ(occurrences(x, "xmlns="), 1u);

  dgi_EnvioCFE back(ctx());
  ASSERT_EQ(back.FromXml(run.file("env.xml", x)), FromXmlResult::Read);
  ASSERT_EQ(back.cfes.count, 2);
  // Items are numbered from 1 and held as shared pointers to the base class. The cast relies on
  // the metadata naming dgi_CFEDefType as the item class of this list.
  EXPECT_EQ(static_cast<dgi_CFEDefType&>(*std::get<std::shared_ptr<xsdt>>(back.cfes.Item(2)))
                .efact.encabezado.emisor.rucemisor,
            "212222220012");
  EXPECT_EQ(back.caratula.version, "1.0");
}

TEST_F(Cfe, InterCompanyEnvelope) {
  EnvioCFE_entreEmpresas e(ctx());
  e.version = "1.0";
  auto item = std::make_unique<CFE_Empresas>(ctx());
  // The class has no element name of its own. CFE_Adenda in the expected text comes from the row
  // of the collection that holds the item.
  EXPECT_EQ(item->_xmlname, "");
  item->cfe.version = "1.0";
  item->cfe.etck.tmstfirma = "2024-03-05T10:00:00-03:00";
  item->adenda.notas = "Entregar en portería";
  e.cfe_adendas.add(std::move(item));
  // Text in UTF-8 passes through unchanged: the accented letter is written as it is, not as a
  // character reference.
  EXPECT_EQ(e.toXml(), kDecl + "<EnvioCFE version=\"1.0\" xmlns=\"" + kCfe +
                           "\"><CFE_Adenda><CFE version=\"1.0\"><eTck><TmstFirma>2024-03-05T10:00:00-03:00</TmstFirma>"
                           "</eTck></CFE><Adenda><Notas>Entregar en portería</Notas></Adenda></CFE_Adenda></EnvioCFE>");
}

TEST_F(Cfe, AcknowledgementsReadAndWritten) {
  dgiACKCFEdefType a(ctx());
  std::string dets;
  // Three entries with a state and, below, a fourth with a rejection reason, so the nested
  // collection is filled in the last entry only.
  for (int i = 1; i <= 3; ++i)
    dets += "<ACKCFE_Det><Nro_ordinal>" + std::to_string(i) + "</Nro_ordinal><Estado>AE</Estado></ACKCFE_Det>";
  ASSERT_EQ(
      a.FromXml(run.file("ack.xml", "<ACKCFE version=\"1.0\" xmlns=\"" + kCfe + "\">" + dets +
                                        "<ACKCFE_Det><Nro_ordinal>4</Nro_ordinal><MotivosRechazoCF><Motivo>E01</Motivo>"
                                        "</MotivosRechazoCF></ACKCFE_Det></ACKCFE>")),
      FromXmlResult::Read);
  ASSERT_EQ(a.ackcfe_dets.count, 4);
  // The fourth item is reached by its 1-based number, then cast to the entry class so that its own
  // collection can be read.
  auto& fourth = static_cast<dgiACKCFEdefTypeACKCFE_Det&>(*std::get<std::shared_ptr<xsdt>>(a.ackcfe_dets.Item(4)));
  ASSERT_EQ(fourth.motivosrechazocfs.count, 1);
  auto& why = *std::get<std::shared_ptr<xsdt>>(fourth.motivosrechazocfs.Item(1));
  // An item made while reading gets its class from the metadata, but its element name from the
  // list it was read into.
  EXPECT_EQ(why.className(), "dgiRechazoCFE_DGIType");
  EXPECT_EQ(why._xmlname, "MotivosRechazoCF");

  dgiACKSobredefType s(ctx());
  s.detalle.estado = "AS";
  // The empty version attribute is still written, and the other unfilled members of the detail
  // leave nothing.
  EXPECT_EQ(s.toString(), "<ACKSobre version=\"\"><Detalle><Estado>AS</Estado></Detalle></ACKSobre>");
}

TEST_F(Cfe, DailyReportSections) {
  ReporteDefType r(ctx());
  r.caratula.rucemisor = "214844360018";
  // The member is spelled resm_tck but its element is Rsmn_Tck: the written name is the
  // metadata's, not the C++ one.
  r.resm_tck.tipocomp = 101;
  // The cover shows two numbers that are written even at 0, SecEnvio and CantComprobantes, whereas
  // the sections left empty vanish entirely.
  std::string x = r.toXml();
  EXPECT_EQ(
      x,
      kDecl + "<Reporte xmlns=\"" + kCfe +
          "\"><Caratula version=\"\"><RUCEmisor>214844360018</RUCEmisor><SecEnvio>0</SecEnvio>"
          "<CantComprobantes>0</CantComprobantes></Caratula><Rsmn_Tck><TipoComp>101</TipoComp></Rsmn_Tck></Reporte>");

  // A section fills every section whose name begins its tag.
  ReporteDefType back(ctx());
  ASSERT_EQ(back.FromXml(run.file("rep.xml",
                                  "<Reporte><Rsmn_Tck_CtaAj_Cont_Nota_Credito><TipoComp>202</TipoComp>"
                                  "</Rsmn_Tck_CtaAj_Cont_Nota_Credito></Reporte>")),
            FromXmlResult::Read);
  // The tag begins with the element names of four sections, from the short Rsmn_Tck up to its own
  // full name, so the single value 202 lands in all four.
  for (xsdt* s : std::initializer_list<xsdt*>{&back.rt_a_c_ncredito, &back.rt_a_cont, &back.rt_ctaaj, &back.resm_tck}) {
    EXPECT_EQ(static_cast<Rsmn&>(*s).tipocomp, 202) << s->_xmlname;
  }
  // These sections have element names that do not begin the tag, so they keep their zero.
  EXPECT_EQ(back.rt_ncredito.tipocomp, 0);
  EXPECT_EQ(back.rt_a_c_ndebito.tipocomp, 0);

  // Amounts and ranges are read back from inside their enclosing elements.
  ReporteDefType full(ctx());
  auto m = std::make_unique<Mnts_FyT_Item>(ctx());
  m->fecha = "2024-03-05";
  m->totmnttotal = 100;
  full.rsmn_fac.rsmndata.montos.add(std::move(m));
  // An RDU_Item goes into a list of cancelled ranges and comes out as RDA_Item, since the list's
  // row decides the element name and not the class of the item.
  auto u = std::make_unique<RDU_Item>(ctx());
  u->serie = "A";
  full.rsmn_fac.rsmndata.rngdocsanulados.add(std::move(u));
  std::string fx = full.toXml();
  EXPECT_NE(fx.find("<RsmnData><Montos><Mnts_FyT_Item><Fecha>2024-03-05</Fecha><CodSuc>0</CodSuc><TotMntTotal>100"
                    "</TotMntTotal></Mnts_FyT_Item></Montos><RngDocsAnulados><RDA_Item><Serie>A</Serie><NroDesde>0"
                    "</NroDesde><NroHasta>0</NroHasta></RDA_Item></RngDocsAnulados></RsmnData>"),
            std::string::npos);
  ReporteDefType fb(ctx());
  ASSERT_EQ(fb.FromXml(run.file("full.xml", fx)), FromXmlResult::Read);
  EXPECT_EQ(fb.rsmn_fac.rsmndata.montos.count, 1);
  EXPECT_EQ(fb.rsmn_fac.rsmndata.rngdocsanulados.count, 1);
  // Writing the object that was read must give the same text, which also covers the zeros and the
  // order of the members.
  EXPECT_EQ(fb.toXml(), fx);
}

TEST_F(Cfe, SignatureTypes) {
  dgi_SignedInfoType si(ctx());
  si.canonicalizationmethod.algorithm = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
  // This value is set but missing from the text expected below: members whose element name begins
  // with Signature are never written.
  si.signaturemethod.algorithm = "http://www.w3.org/2000/09/xmldsig#rsa-sha1";
  auto ref = std::make_unique<dgi_ReferenceType>(ctx());
  ref->digestvalue = "ZGln";
  si.references.add(std::move(ref));
  // Algorithm appears as a child element, not as an attribute. In the types tested here, version
  // is the member written as an attribute.
  EXPECT_EQ(si.toXml(),
            kDecl + "<SignedInfoType xmlns=\"" + kDsig +
                "\"><CanonicalizationMethod><Algorithm>http://www.w3.org/TR/2001/REC-xml-c14n-20010315"
                "</Algorithm></CanonicalizationMethod><Reference><DigestValue>ZGln</DigestValue></Reference>"
                "</SignedInfoType>");

  dgi_SignatureType first(ctx());
  auto o1 = std::make_unique<dgi_ObjectType>(ctx());
  o1->id = "obj";
  first.objects.add(std::move(o1));
  EXPECT_EQ(first.toString(), "<SignatureType><Object><Id>obj</Id></Object></SignatureType>");
  // The two signature classes write the same root but differ in their list: Object in the first,
  // xObject in the second. They are not interchangeable when reading.
  dgiSignatureType second(ctx());
  auto o2 = std::make_unique<dgiObjectType>(ctx());
  o2->id = "obj";
  second.xobjects.add(std::move(o2));
  EXPECT_EQ(second.toString(), "<SignatureType><xObject><Id>obj</Id></xObject></SignatureType>");
  EXPECT_EQ(second.keyinfo.className(), "dgiKeyInfoType");

  dgi_KeyInfoType ki(ctx());
  for (const char* cert : {"MIIBAAA=", "MIIBBBB="}) {
    auto x = std::make_unique<dgi_X509DataType>(ctx());
    // Certificates are plain texts, not objects. The explicit std::string picks the text form of
    // the item.
    x->x509certificates.add(SdtItem(std::string(cert)));
    ki.x509datas.add(std::move(x));
  }
  ki.keynames.add(SdtItem(std::string("empresa")));
  // KeyName comes before X509Data although it was added last: the order of writing is that of the
  // metadata rows.
  EXPECT_EQ(ki.toString(),
            "<KeyInfoType><KeyName>empresa</KeyName><X509Data><X509Certificate>MIIBAAA=</X509Certificate>"
            "</X509Data><X509Data><X509Certificate>MIIBBBB=</X509Certificate></X509Data></KeyInfoType>");
  dgi_KeyInfoType kb(ctx());
  auto doc = xml::Document::loadText(ki.toString());
  // Reading from a node skips the file step of FromXml, so a document parsed in memory can be used
  // directly.
  kb.FromNode(doc->root());
  EXPECT_EQ(kb.toString(), ki.toString());

  // Signature values are read though never written.
  dgi_SignatureType sr(ctx());
  auto sd = xml::Document::loadText("<Signature><SignatureValue><Id>v</Id></SignatureValue></Signature>");
  sr.FromNode(sd->root());
  EXPECT_EQ(sr.signaturevalue.id, "v");
  EXPECT_EQ(sr.toString(), "<SignatureType></SignatureType>");
}

TEST_F(Cfe, StandardTypes) {
  Messages m(ctx());
  EXPECT_EQ(m._xmlnspace, "Quelvo");
  EXPECT_EQ(m._sdtid(), "I1129");
  EXPECT_EQ(LinkList(ctx())._sdtid(), "I1120");
  auto msg = std::make_unique<MessagesMessage>(ctx());
  msg->id = "E1";
  msg->description = "Sin conexión";
  m.messages.add(std::move(msg));
  // A collection can be written without its container, because each item already has its element
  // name from the list.
  EXPECT_EQ(m.messages.toString(), "<Message><Id>E1</Id><Description>Sin conexión</Description></Message>");
  // A class without an element name of its own cannot be written on its own.
  EXPECT_THAT([&] { m.toString(); }, raises(kErrOle));
  EXPECT_THAT([&] { SDT1(ctx()).toXml(); }, raises(kErrOle));
  // Giving the object a name is all it takes: the same call that raised above now writes a full
  // document.
  m._xmlname = "Messages";
  EXPECT_EQ(m.toXml(), kDecl +
                           "<Messages xmlns=\"Quelvo\"><Message><Id>E1</Id><Description>Sin conexión</Description>"
                           "</Message></Messages>");
}

TEST_F(Cfe, IdentifiersAndData) {
  const SdtClassSet& set = cfeClassSet();
  // Nine classes have a short identifier. Any other class in the set must have a lower-case GUID,
  // so a new class with a short one has to be added here.
  std::map<std::string, std::string> shortIds = {
      {"dgi_DscRcgGlobal", "I162"}, {"dgi_MediosPago", "I494"}, {"dgi_Referencia", "I655"},
      {"dgi_SubTotInfo", "I721"},   {"dgiMontos_Bol", "I942"},  {"dgiRngDocsAnulados", "I1025"},
      {"dgiRngDocsUtil", "I1030"},  {"LinkList", "I1120"},      {"Messages", "I1129"}};
  const std::regex guid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
  for (const SdtClassEntry& e : set.entries()) {
    auto o = e.make(ctx());
    std::string id(o->_sdtid());
    auto s = shortIds.find(std::string(e.name));
    if (s != shortIds.end())
      EXPECT_EQ(id, s->second);
    else
      EXPECT_TRUE(std::regex_match(id, guid)) << e.name << " " << id;
  }
  // Class names are found whatever their letter case.
  EXPECT_TRUE(set.find("DGI_CFEDEFTYPE"));
}

}  // namespace
}  // namespace quelvo
