#include "einvoice/xcrypto5/intercompany.h"

#include <filesystem>

#include "einvoice/xcrypto5/pki.h"
#include "kernel/files/filetext.h"
#include "kernel/text/xmltext.h"
#include "platform/base/text.h"

namespace quelvo {

namespace {

std::string inner(const std::string& text, const char* tag) { return getValue(gettoken(text, tag, 1)); }

}  // namespace

std::string adendaPath(const std::string& file) {
  std::string out = file.substr(0, file.find('.')) + "AD.xml";
  const size_t accepted = text::upper(out).find("\\ACEPTADS");
  if (accepted != std::string::npos) out = out.substr(0, accepted) + out.substr(out.rfind('\\'));
  return out;
}

void xAdenda(RunContext& ctx, const std::string& file, const std::string& observaciones, const std::string& notas) {
  if (!std::filesystem::is_regular_file(ctx.paths().resolve(file))) return;
  const std::string sobre = ReadStringfromFile(ctx, file);
  const std::string ns = ctx.config().get("cfe.namespace", "http://cfe.dgi.gub.uy");

  const std::string lines[] = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
      "<EnvioCFE_entreEmpresas version=\"1.0\" xmlns=\"" + ns + "\">",
      "<Caratula version=\"1.0\">",
      "<RutReceptor>" + text::trim(inner(sobre, "DocRecep"), " ") + "</RutReceptor>",
      "<RUCEmisor>" + text::trim(inner(sobre, "RUCEmisor"), " ") + "</RUCEmisor>",
      "<Idemisor>" + text::trim(inner(sobre, "Idemisor"), " ") + "</Idemisor>",
      "<CantCFE>1</CantCFE>",
      "<Fecha>" + inner(sobre, "Fecha") + "</Fecha>",
      "<X509Certificate>" + inner(sobre, "X509Certificate") + "</X509Certificate>",
      "</Caratula>",
      "<CFE_Adenda>",
      gettoken(sobre, "CFE", 1),
      "<Adenda>",
      "<Observaciones>" + ConvertUTF8(ctx, observaciones) + "</Observaciones>",
      "<Notas>" + ConvertUTF8(ctx, notas) + "</Notas>",
      "</Adenda>",
      "</CFE_Adenda>",
      "</EnvioCFE_entreEmpresas>",
  };
  std::string text;
  for (const std::string& l : lines) {
    if (!text.empty()) text += '\n';
    text += l;
  }
  WriteFileFromString(ctx, adendaPath(file), text);
}

std::string xGetDigest(const std::string& text) { return getValue(gettoken(text, "DigestValue", 1)); }

}  // namespace quelvo
