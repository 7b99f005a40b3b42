// The class table against the published schemas: every element name of a
// class that mirrors a schema type is an element of that type, and the
// class's members come in the type's order. Names that the carried schemas do
// not have (members of later scheme versions) are listed here.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "einvoice/xsdtclasses/sdtclasses.h"
#include "sdt_fixture.h"

namespace quelvo {
namespace {

// Cuts up to the first colon, so "xs:element" gives "element" and a name without a prefix comes
// back whole. Schemas can then be compared whichever prefix they bind.
std::string local(const std::string& tag) {
  size_t c = tag.find(':');
  return c == std::string::npos ? tag : tag.substr(c + 1);
}

// Element names of a content model, in order, through sequences, choices and
// extensions.
void collect(const xml::Node& n, std::vector<std::string>& out) {
  // The walk is depth first in document order, so an index in out is the position the test
  // compares. The branches of a choice are listed one after another, as if they formed a sequence.
  for (const xml::Node& c : n.childElements()) {
    std::string t = local(c.tagName());
    if (t == "element") {
      // An element declared by reference carries ref instead of name, so the name it points to is
      // used. The element's own content is not entered, which keeps nested names out of this
      // level's list.
      auto name = c.attribute("name");
      if (!name) name = c.attribute("ref");
      if (name) out.push_back(local(*name));
    } else if (t == "sequence" || t == "choice" || t == "all" || t == "complexContent" || t == "extension" ||
               t == "complexType") {
      // Containers add no name of their own, only what is inside them. For an extension that means
      // the elements written in it: the base type is not looked up. Attributes, annotations and
      // other nodes are passed over.
      collect(c, out);
    }
  }
}

// Returns the first match in a depth-first search, or nothing. Elements that do not match are not
// entered, so looking for Encabezado inside eTck cannot pick up one that lies deeper, under
// another element. Unlike collect, it does not go through complexContent or extension, so a path
// step has to be reachable without them.
std::optional<xml::Node> childNamed(const xml::Node& n, const std::string& kind, const std::string& name) {
  for (const xml::Node& c : n.childElements()) {
    std::string t = local(c.tagName());
    // A node without a name attribute compares unequal here, so elements declared by ref are never
    // matched.
    if (t == kind && c.attribute("name") == name) return c;
    if (t == "sequence" || t == "choice" || t == "all" || t == "complexType") {
      if (auto f = childNamed(c, kind, name)) return f;
    }
  }
  return std::nullopt;
}

// "Type/elem/elem" from a named complex type, "E:Elem/..." from a top-level element.
std::vector<std::string> contentOf(const std::string& file, const std::string& path) {
  // A schema that cannot be loaded gives the same empty list as a path that leads nowhere. The
  // caller asserts that the list is not empty and prints file and path.
  auto doc = xml::Document::loadFile(std::string(XSDT_SCHEMAS) + "/" + file);
  if (!doc) return {};
  std::vector<std::string> parts;
  std::stringstream ss(path);
  // "E:EnvioCFE/Caratula" becomes "E:EnvioCFE" and "Caratula". The path must not be empty, because
  // parts[0] is read without a check.
  for (std::string p; std::getline(ss, p, '/');) parts.push_back(p);
  std::optional<xml::Node> at;
  // rfind with position 0 tries the start of the string only, so this is a prefix test; substr(2)
  // then drops the "E:".
  if (parts[0].rfind("E:", 0) == 0)
    at = childNamed(doc->root(), "element", parts[0].substr(2));
  else
    at = childNamed(doc->root(), "complexType", parts[0]);
  // Each step searches inside the node found by the one before, and a miss leaves at empty, which
  // ends the loop. A type attribute on an element is not followed: the content has to be written
  // inline, or the type named directly as the path's first part.
  for (size_t i = 1; at && i < parts.size(); ++i) at = childNamed(*at, "element", parts[i]);
  std::vector<std::string> out;
  if (at) collect(*at, out);
  return out;
}

// Ties one class to the places in a schema file it is checked against. Several paths mean that one
// class serves several types, as RsmnRsmnData does for RsmnData_Tck and RsmnData_Tck_Cont: a
// member then needs to be in just one of them, but must keep the order of each type that has it.
struct Mirror {
  const char* cls;
  const char* file;
  std::vector<const char*> paths;
};

// Element names of the class table that the carried schemas lack.
const std::set<std::string> kNotInCarriedSchemas = {
    "NumeroInterno",       "IVAalDia",    "SecProf",          "IndPagCta3ros", "IndCobPropia", "IndPropiedad",
    "TipoDocProp",         "CodPaisProp", "DocProp",          "DocPropExt",    "RznSocProp",   "FchValor",
    "IndCompraMerReventa", "NCM",         "InfoAdicionalRet", "CAEEspecial",   "CausalCAEEsp", "eBoleta"};

// Members that the classes have and their schema type in the carried schemas
// does not (the type has them in later scheme versions, or a sibling type has).
const std::map<std::string, std::set<std::string>> kNotInTheirType = {
    {"dgi_IdDoc_Tck", {"ModVenta"}},
    {"ReporteDefType",
     {"Rsmn_Bol", "Rsmn_Bol_Nota_Credito", "Rsmn_Bol_Nota_Debito", "Rsmn_Bol_Cont", "Rsmn_Bol_Cont_Nota_Credito",
      "Rsmn_Bol_Cont_Nota_Debito"}},
    {"Rsmn_ExportRsmnData", {"CantDocsMay_topeUI"}},
    {"Rsmn_RemRsmnData", {"CantDocsMay_topeUI"}},
    {"Rsmn_ResgRsmnData", {"CantDocsMay_topeUI"}},
};

// For each mirror, builds the class's object, reads the ordered element names of its schema types,
// and walks the class's rows against them. Two things are checked per row: that some type has the
// name, and that its position follows that of the last row found in the same type.
TEST(ClassTable, FollowsThePublishedSchemas) {
  // Classes are checked only if they are listed here, so a new schema class needs its own entry.
  // The first field has to be a name that cfeClassSet().make accepts.
  const std::vector<Mirror> mirrors = {
      {"dgi_CFEDefType", "CFEType.xsd", {"CFEDefType"}},
      {"dgi_CFEDefTypeeTck", "CFEType.xsd", {"CFEDefType/eTck"}},
      {"dgi_CFEDefTypeeFact", "CFEType.xsd", {"CFEDefType/eFact"}},
      {"dgi_CFEDefTypeeFact_Exp", "CFEType.xsd", {"CFEDefType/eFact_Exp"}},
      {"dgi_CFEDefTypeeRem", "CFEType.xsd", {"CFEDefType/eRem"}},
      {"dgi_CFEDefTypeeRem_Exp", "CFEType.xsd", {"CFEDefType/eRem_Exp"}},
      {"dgi_CFEDefTypeeResg", "CFEType.xsd", {"CFEDefType/eResg"}},
      {"eTckEncabezado", "CFEType.xsd", {"CFEDefType/eTck/Encabezado"}},
      {"eFactEncabezado", "CFEType.xsd", {"CFEDefType/eFact/Encabezado"}},
      {"eFact_ExpEncabezado", "CFEType.xsd", {"CFEDefType/eFact_Exp/Encabezado"}},
      {"eRemEncabezado", "CFEType.xsd", {"CFEDefType/eRem/Encabezado"}},
      {"eRem_ExpEncabezado", "CFEType.xsd", {"CFEDefType/eRem_Exp/Encabezado"}},
      {"eResgEncabezado", "CFEType.xsd", {"CFEDefType/eResg/Encabezado"}},
      {"eTckDetalle", "CFEType.xsd", {"CFEDefType/eTck/Detalle"}},
      {"eFactDetalle", "CFEType.xsd", {"CFEDefType/eFact/Detalle"}},
      {"eFact_ExpDetalle", "CFEType.xsd", {"CFEDefType/eFact_Exp/Detalle"}},
      {"eRemDetalle", "CFEType.xsd", {"CFEDefType/eRem/Detalle"}},
      {"eRem_ExpDetalle", "CFEType.xsd", {"CFEDefType/eRem_Exp/Detalle"}},
      {"eResgDetalle", "CFEType.xsd", {"CFEDefType/eResg/Detalle"}},
      {"EncabezadoTotales", "CFEType.xsd", {"CFEDefType/eRem/Encabezado/Totales"}},
      {"dgi_IdDoc_Tck", "CFEType.xsd", {"IdDoc_Tck"}},
      {"dgi_IdDoc_Fact", "CFEType.xsd", {"IdDoc_Fact"}},
      {"dgi_IdDoc_Fact_Exp", "CFEType.xsd", {"IdDoc_Fact_Exp"}},
      {"dgi_IdDoc_Rem", "CFEType.xsd", {"IdDoc_Rem"}},
      {"dgi_IdDoc_Rem_Exp", "CFEType.xsd", {"IdDoc_Rem_Exp"}},
      {"dgi_IdDoc_Resg", "CFEType.xsd", {"IdDoc_Resg"}},
      {"dgi_IdDoc_CompFisc", "CFEType.xsd", {"IdDoc_CompFisc"}},
      {"dgi_Emisor", "CFEType.xsd", {"Emisor"}},
      {"dgi_Receptor_Tck", "CFEType.xsd", {"Receptor_Tck"}},
      {"dgi_Receptor_Fact", "CFEType.xsd", {"Receptor_Fact"}},
      {"dgi_Receptor_Fact_Exp", "CFEType.xsd", {"Receptor_Fact_Exp"}},
      {"dgi_Receptor_Rem", "CFEType.xsd", {"Receptor_Rem"}},
      {"dgi_Receptor_Rem_Exp", "CFEType.xsd", {"Receptor_Rem_Exp"}},
      {"dgi_Receptor_Resg", "CFEType.xsd", {"Receptor_Resg"}},
      {"dgi_Totales", "CFEType.xsd", {"Totales"}},
      {"dgi_Totales_Fact_Exp", "CFEType.xsd", {"Totales_Fact_Exp"}},
      {"dgi_Totales_Rem_Exp", "CFEType.xsd", {"Totales_Rem_Exp"}},
      {"dgi_Totales_Resg", "CFEType.xsd", {"Totales_Resg"}},
      {"dgi_TotalesRetencPercep", "CFEType.xsd", {"Totales/RetencPercep"}},
      {"dgi_Totales_ResgRetencPercep", "CFEType.xsd", {"Totales_Resg/RetencPercep"}},
      {"dgi_Item_Det_Fact", "CFEType.xsd", {"Item_Det_Fact"}},
      {"dgi_Item_Det_Fact_Exp", "CFEType.xsd", {"Item_Det_Fact_Exp"}},
      {"dgi_Item_Rem", "CFEType.xsd", {"Item_Rem"}},
      {"dgi_Item_Rem_Exp", "CFEType.xsd", {"Item_Rem_Exp"}},
      {"dgi_Item_Resg", "CFEType.xsd", {"Item_Resg"}},
      {"dgi_Item_Det_FactCodItem", "CFEType.xsd", {"Item_Det_Fact/CodItem"}},
      {"dgi_Item_Det_FactSubDescuento", "CFEType.xsd", {"Item_Det_Fact/SubDescuento"}},
      {"dgi_Item_Det_FactSubRecargo", "CFEType.xsd", {"Item_Det_Fact/SubRecargo"}},
      {"dgi_Item_Det_Fact_ExpCodItem", "CFEType.xsd", {"Item_Det_Fact_Exp/CodItem"}},
      {"dgi_Item_RemCodItem", "CFEType.xsd", {"Item_Rem/CodItem"}},
      {"dgi_Item_Rem_ExpCodItem", "CFEType.xsd", {"Item_Rem_Exp/CodItem"}},
      {"dgi_RetPerc", "CFEType.xsd", {"RetPerc"}},
      {"dgi_RetPerc_Resg", "CFEType.xsd", {"RetPerc_Resg"}},
      {"dgi_SubTotInfo", "CFEType.xsd", {"SubTotInfo"}},
      {"dgi_SubTotInfoSTI_Item", "CFEType.xsd", {"SubTotInfo/STI_Item"}},
      {"dgi_DscRcgGlobal", "CFEType.xsd", {"DscRcgGlobal"}},
      {"dgi_DscRcgGlobalDRG_Item", "CFEType.xsd", {"DscRcgGlobal/DRG_Item"}},
      {"dgi_MediosPago", "CFEType.xsd", {"MediosPago"}},
      {"dgi_MediosPagoMedioPago", "CFEType.xsd", {"MediosPago/MedioPago"}},
      {"dgi_Referencia", "CFEType.xsd", {"Referencia"}},
      {"dgi_ReferenciaReferencia", "CFEType.xsd", {"Referencia/Referencia"}},
      {"dgi_CAEDataType", "CFEType.xsd", {"CAEDataType"}},
      {"dgi_Compl_FiscalType", "CFEType.xsd", {"Compl_FiscalType"}},
      {"dgi_Compl_Fiscal_DataType", "CFEType.xsd", {"Compl_Fiscal_DataType"}},
      {"dgi_EnvioCFE", "EnvioCFE.xsd", {"E:EnvioCFE"}},
      {"dgi_EnvioCFECaratula", "EnvioCFE.xsd", {"E:EnvioCFE/Caratula"}},
      {"EnvioCFE_entreEmpresas", "EnvioCFE_entreEmpresas.xsd", {"E:EnvioCFE_entreEmpresas"}},
      {"EnvioCFE_entreEmpresasCaratula", "EnvioCFE_entreEmpresas.xsd", {"E:EnvioCFE_entreEmpresas/Caratula"}},
      {"CFE_Empresas", "CFE_Empresas_Type.xsd", {"CFE_Empresas_Type"}},
      {"dgiACKCFEdefType", "ACKCFE_DGI.xsd", {"ACKCFEdefType"}},
      {"dgiACKCFEdefTypeCaratula", "ACKCFE_DGI.xsd", {"ACKCFEdefType/Caratula"}},
      {"dgiACKCFEdefTypeACKCFE_Det", "ACKCFE_DGI.xsd", {"ACKCFEdefType/ACKCFE_Det"}},
      {"dgiACKSobredefType", "ACKSobre.xsd", {"ACKSobredefType"}},
      {"dgiACKSobredefTypeCaratula", "ACKSobre.xsd", {"ACKSobredefType/Caratula"}},
      {"dgiACKSobredefTypeDetalle", "ACKSobre.xsd", {"ACKSobredefType/Detalle"}},
      {"dgiParamConsultaType", "ACKSobre.xsd", {"ParamConsultaType"}},
      {"dgi_RechazoCFE_DGIType", "DGITypes.xsd", {"RechazoCFE_DGIType"}},
      {"dgi_RechazoCFE_PartesType", "DGITypes.xsd", {"RechazoCFE_PartesType"}},
      {"dgi_RechazoRepType", "DGITypes.xsd", {"RechazoRepType"}},
      {"dgi_RechazoSobreType", "DGITypes.xsd", {"RechazoSobreType"}},
      {"dgi_ObsCFCType", "DGITypes.xsd", {"ObsCFCType"}},
      {"dgi_InfoRespOriType", "DGITypes.xsd", {"InfoRespOriType"}},
      {"ReporteDefType", "ReporteDiarioCFE.xsd", {"ReporteDefType"}},
      {"ReporteDefTypeCaratula", "ReporteDiarioCFE.xsd", {"ReporteDefType/Caratula"}},
      {"Rsmn", "ReporteDiarioCFE.xsd", {"ReporteDefType/Rsmn_Tck"}},
      {"RsmnRsmnData", "ReporteDiarioCFE.xsd", {"RsmnData_Tck", "RsmnData_Tck_Cont"}},
      {"Rsmn_ExportRsmnData", "ReporteDiarioCFE.xsd", {"RsmnData_Fac_Exp", "RsmnData_Fac_Exp_Cont"}},
      {"Rsmn_RemRsmnData", "ReporteDiarioCFE.xsd", {"RsmnData_Rem", "RsmnData_Rem_Cont"}},
      {"Rsmn_ResgRsmnData", "ReporteDiarioCFE.xsd", {"RsmnData_Resg", "RsmnData_Resg_Cont"}},
      {"Mnts_FyT_Item", "ReporteDiarioCFE.xsd", {"Montos_FyT/Mnts_FyT_Item"}},
      {"Mnts_FExp_Item", "ReporteDiarioCFE.xsd", {"Montos_FExp/Mnts_FExp_Item"}},
      {"Mnts_Rem_Item", "ReporteDiarioCFE.xsd", {"Montos_Rem/Mnts_Rem_Item"}},
      {"Mnts_Res_Item", "ReporteDiarioCFE.xsd", {"Montos_Res/Mnts_Res_Item"}},
      {"RDU_Item", "ReporteDiarioCFE.xsd", {"RngDocsUtil/RDU_Item", "RngDocsAnulados/RDA_Item"}},
  };
  // One context serves all mirrors. It is declared outside the loop so that it outlives the
  // objects made with it.
  testing::SdtRun run(XSDT_CFE_DATA);
  for (const Mirror& m : mirrors) {
    // The messages below name the element but not the class, so the trace adds the class to each
    // failure.
    SCOPED_TRACE(m.cls);
    auto obj = cfeClassSet().make(m.cls, run.ctx());
    // An ASSERT leaves the whole test, so the remaining mirrors go unchecked after a failure here.
    // The row checks use EXPECT instead, so that one run reports all the mismatches.
    ASSERT_TRUE(obj);
    std::vector<std::vector<std::string>> contents;
    for (const char* p : m.paths) {
      contents.push_back(contentOf(m.file, p));
      // With an empty list no row could be found in that type, and a mistyped path would show up
      // as a series of unknown members. Stopping here names the real cause.
      ASSERT_FALSE(contents.back().empty()) << m.file << " " << p;
    }
    // Both vectors run parallel to contents, one slot per type. Position 0 is a valid match, so
    // last alone could not tell "nothing matched yet" from "matched the first element"; started
    // does.
    std::vector<size_t> last(contents.size(), 0);
    std::vector<bool> started(contents.size(), false);
    for (const SdtRow& r : obj->_tbl()) {
      // Column 13 of a row holds the name that is compared with the schema's element names.
      std::string el = r.col(13);
      // collect gathers elements and no attributes; rows with this name are left out of both
      // checks.
      if (el == "version") continue;
      bool found = false;
      for (size_t i = 0; i < contents.size(); ++i) {
        // find stops at the first occurrence, so a name that a type lists twice counts at its
        // earlier position.
        auto at = std::find(contents[i].begin(), contents[i].end(), el);
        // Missing from one type is no failure yet. That type's last position stays as it was, and
        // the verdict falls after all types have been tried.
        if (at == contents[i].end()) continue;
        found = true;
        size_t pos = static_cast<size_t>(at - contents[i].begin());
        if (started[i]) {
          // With schema order A, B, C and rows A, C, B the positions are 0, 2, 1, and B fails
          // because 1 is not greater than 2. The comparison is strict, so a name repeated in the
          // rows fails too.
          EXPECT_GT(pos, last[i]) << el << " comes before what precedes it in " << m.paths[i];
        }
        started[i] = true;
        // Moves on even after a failure, so one misplaced row does not drag down those behind it.
        // For schema A, B, C, D and rows A, D, B, C the positions are 0, 3, 1, 2: B is reported,
        // while C passes against B's 1.
        last[i] = pos;
      }
      if (!found) {
        // Only names found in none of the types get this far, so an entry in either list does not
        // excuse a wrong order. The first list holds for every class, the second for the named
        // class alone: CantDocsMay_topeUI is accepted for Rsmn_RemRsmnData, but in a class without
        // such an entry it would be reported.
        auto extra = kNotInTheirType.find(m.cls);
        bool known = kNotInCarriedSchemas.count(el) || (extra != kNotInTheirType.end() && extra->second.count(el));
        EXPECT_TRUE(known) << el << " is in none of the schema's types";
      }
    }
  }
}

}  // namespace
}  // namespace quelvo
