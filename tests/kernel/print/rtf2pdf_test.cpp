/*
 * Checks the RTF to PDF conversion in two parts: which paths ChkParms accepts and how it completes
 * them, and a real conversion whose PDF is turned back into text. Each test works in its own
 * folder, which also holds the files of drive C: under "c".
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "kernel/print/rtf2pdf.h"
#include "platform/runtime/run_context.h"
#include "platform/ui/scripted_screen.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace quelvo;

namespace {
fs::path freshDir(const std::string& name) { return quelvo::testing::freshDir("rtf", name); }

// The "-" makes pdftotext write to standard output, which is read through the pipe. If the pipe
// cannot be opened the result is empty, and the caller's searches then fail.
std::string pdfText(const fs::path& pdf) {
  std::string out;
  const std::string cmd = "pdftotext '" + pdf.string() + "' -";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}
}  // namespace

TEST(Rtf2Pdf, ChecksItsArgument) {
  const fs::path dir = freshDir("chk");
  ui::ScriptedScreen screen;
  RunContext ctx(screen, Config(), dir);
  std::ofstream(dir / "carta.rtf") << "{\\rtf1 x}";
  std::ofstream(dir / "nota.txt") << "x";
  struct Case {
    std::string path;
    bool ok;
    const char* fault;
  } cases[] = {
      {"carta.rtf", true, "path completed with the working folder"},
      {"CARTA.RTF", true, "extension case"},
      {"nota.txt", false, "not a .rtf"},
      {"otra.rtf", false, "missing file"},
      {(dir / "carta.rtf").string(), true, "host path"},
  };
  // Copies each case, because ChkParms completes the path it is given in place.
  for (auto c : cases) EXPECT_EQ(ChkParms(ctx, c.path), c.ok) << c.fault;
  std::string p = "carta.rtf";
  ChkParms(ctx, p);
  EXPECT_EQ(p, dir.string() + "\\carta.rtf");  // the caller's variable is completed too
  // A path that ChkParms refuses gives an empty name, not an exception.
  EXPECT_EQ(xrtf2pdf(ctx, "nota.txt"), "");
  EXPECT_EQ(xrtf2pdf(ctx, "otra.rtf"), "");
  fs::remove_all(dir);
}

// A real conversion through LibreOffice Writer, read back with pdftotext.
TEST(Rtf2Pdf, WritesAPdfWhoseTextReadsBack) {
  const fs::path dir = freshDir("conv");
  ui::ScriptedScreen screen;
  RunContext ctx(screen, Config(), dir);
  fs::create_directories(dir / "c" / "docs");
  std::ofstream(dir / "c" / "docs" / "Recibo.rtf")
      << "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\\f0\\fs24 Recibo numero 4711\\par "
         "Importe: un mil doscientos\\par}";
  // An earlier PDF of the same name is replaced.
  fs::create_directories(dir / "c" / "windows" / "temp");
  // Lower case, as the PDF takes the name of "Recibo.rtf" in small letters; "stale" would hold
  // none of the text searched for below.
  std::ofstream(dir / "c" / "windows" / "temp" / "recibo.pdf") << "stale";
  const std::string pdf = xrtf2pdf(ctx, "  C:\\DOCS\\Recibo.rtf ");
  ASSERT_EQ(pdf, "c:\\windows\\temp\\recibo.pdf");
  const fs::path host = ctx.paths().resolve(pdf);
  ASSERT_TRUE(fs::exists(host));
  const std::string text = pdfText(host);
  EXPECT_NE(text.find("Recibo numero 4711"), std::string::npos) << text;
  EXPECT_NE(text.find("un mil doscientos"), std::string::npos) << text;
  fs::remove_all(dir);
}
