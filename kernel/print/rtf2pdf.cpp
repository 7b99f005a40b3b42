#include "kernel/print/rtf2pdf.h"

#include <filesystem>
#include <system_error>

#include "core/value.h"
#include "kernel/print/printers.h"
#include "platform/base/text.h"
#include "platform/office/office.h"
#include "platform/print/printer.h"
#include "platform/runtime/run_context.h"

namespace quelvo {
namespace fs = std::filesystem;

namespace {
std::string trimLower(std::string_view s) { return text::lower(text::trim(s, " ")); }
}  // namespace

bool ChkParms(RunContext& ctx, std::string& path) {
  if (path.find('\\') == std::string::npos && !path.starts_with("/"))
    path = ctx.paths().workdir().string() + "\\" + path;
  const std::string l = trimLower(path);
  if (!l.ends_with(".rtf")) return false;
  std::error_code ec;
  return fs::is_regular_file(ctx.paths().resolve(path), ec);
}

std::string xrtf2pdf(RunContext& ctx, std::string_view path) {
  std::string doc = trimLower(path);
  if (!ChkParms(ctx, doc)) return "";
  const size_t sep = doc.find_last_of("\\/");
  std::string name = sep == std::string::npos ? doc : doc.substr(sep + 1);
  name = name.substr(0, name.size() - 4) + ".pdf";
  const std::string pdf = "c:\\windows\\temp\\" + name;
  const fs::path hostPdf = ctx.paths().resolve(pdf);
  std::error_code ec;
  fs::create_directories(hostPdf.parent_path(), ec);
  fs::remove(hostPdf, ec);
  std::string error;
  if (!office::WordProcessor::standard().convertToPdf(ctx.paths().resolve(doc), hostPdf, &error)) return "";
  return fs::exists(hostPdf, ec) ? pdf : "";
}

void lpr(RunContext& ctx, std::string_view text) { printerOutput(ctx, text); }

}  // namespace quelvo
