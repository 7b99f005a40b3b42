/*
 * Holds the QR bitmap writer and the CFE hash lookup to what outside programs say: zbarimg reads
 * back the bitmaps, and openssl computes the digests that the lookup must find. The bitmap tests
 * point TMPDIR into a folder of their own and require it to be empty afterwards. The hash tests
 * build their CFE text with the helpers, so the exact bytes that were hashed are known.
 */
#include "kernel/qr/xqr.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ui/scripted_screen.h"

namespace fs = std::filesystem;
using namespace quelvo;

namespace {
// Returns what the command prints, NUL bytes included, since each block is appended with its
// length. The exit status is dropped and a pipe that cannot be opened gives an empty string, so a
// failed command looks like one that printed nothing.
std::string output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  for (size_t n; (n = fread(buf.data(), 1, buf.size(), p)) > 0;) out.append(buf.data(), n);
  pclose(p);
  return out;
}

std::string readAll(const fs::path& f) {
  std::ifstream in(f, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The path joins the process id and the running test's name, so test processes running at once do
// not share a folder. current_test_info() is null outside a test, so a Folder must be created
// inside a test body.
struct Folder {
  fs::path dir = fs::path("/tmp") / ("ktools-xqr-" + std::to_string(getpid()) + "-" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
  Folder() {
    fs::remove_all(dir);
    fs::create_directories(dir / "tmp");
  }
  ~Folder() {
    // fs::temp_directory_path(), which a later test calls, reads TMPDIR and throws when it names a
    // folder that is gone.
    unsetenv("TMPDIR");
    fs::remove_all(dir);
  }
};

bool haveZbar() { return std::system("command -v zbarimg >/dev/null 2>&1") == 0; }
}  // namespace

TEST(XQRBitMap, WritesABitmapThatDecodesToTheText) {
  if (!haveZbar()) GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
  Folder f;
  // The generator's own files go into this folder, so the test can see them go.
  setenv("TMPDIR", (f.dir / "tmp").c_str(), 1);
  ui::ScriptedScreen screen;
  RunContext ctx(screen, Config(), f.dir);
  struct Case {
    std::string text;
  } cases[] = {
      {"https://www.efactura.dgi.gub.uy/consultaQR/cfe?212345670018,101,A,57,1220.00,21/12/2026,AbCdEf=="},
      {"Número ñandú"},  // bytes beyond ASCII come back as given
      {std::string(600, 'x')},
  };
  for (const auto& c : cases) {
    const fs::path bmp = f.dir / "qr.bmp";
    ASSERT_EQ(xQRBitMap(ctx, c.text, bmp.string()), 1);
    const std::string bytes = readAll(bmp);
    // A BMP starts with a 14-byte file header and a 40-byte info header, so more than 54 bytes
    // means that some data follows them.
    ASSERT_GT(bytes.size(), 54u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    // The comparison is exact, so a line end added to the printed text would fail it too.
    EXPECT_EQ(output("zbarimg --quiet --raw -Sbinary '" + bmp.string() + "'"), c.text) << c.text.substr(0, 40);
    EXPECT_TRUE(fs::is_empty(f.dir / "tmp")) << "the generator's temporary file stayed";
  }
}

TEST(XQRBitMap, ReplacesAFileAndFailsWithoutAFile) {
  Folder f;
  setenv("TMPDIR", (f.dir / "tmp").c_str(), 1);
  ui::ScriptedScreen screen;
  RunContext ctx(screen, Config(), f.dir);
  const fs::path target = f.dir / "viejo.bmp";
  std::ofstream(target) << "not a bitmap";
  EXPECT_EQ(xQRBitMap(ctx, "CFE 101 A 57", target.string()), 1);
  EXPECT_EQ(readAll(target).substr(0, 2), "BM");
  // Nothing to encode: no file.
  EXPECT_EQ(xQRBitMap(ctx, "", (f.dir / "vacio.bmp").string()), 0);
  EXPECT_FALSE(fs::exists(f.dir / "vacio.bmp"));
  // A copy that fails is a failure even when a file of that name is there.
  const fs::path dirAsFile = f.dir / "carpeta.bmp";
  fs::create_directories(dirAsFile);
  EXPECT_EQ(xQRBitMap(ctx, "CFE", dirAsFile.string()), 0);
  EXPECT_EQ(xQRBitMap(ctx, "CFE", (f.dir / "no" / "such" / "qr.bmp").string()), 0);
  // Checked after the failed copies, so the temporary file has to go on those paths as well.
  EXPECT_TRUE(fs::is_empty(f.dir / "tmp"));
}

namespace {
// A CFE as the signing writes it: its identification lines, and a
// signature whose DigestValue is the SHA-1 of the document's text.
std::string cfe(const std::string& dte, Folder& f) {
  // openssl reads the text from a file, so the shell cannot alter its line feeds; each call
  // overwrites the last text. base64 -A writes one line without a line feed, so the digest goes
  // into the element as it is.
  const fs::path in = f.dir / "dte.txt";
  std::ofstream(in, std::ios::binary) << dte;
  std::string digest = output("openssl dgst -sha1 -binary '" + in.string() + "' | openssl base64 -A");
  return "<CFE version=\"1.0\" xmlns=\"http://cfe.dgi.gub.uy\">" + dte +
         "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><Reference URI=\"\">"
         "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/><DigestValue>" +
         digest + "</DigestValue></Reference></SignedInfo><SignatureValue>c2ln</SignatureValue></Signature></CFE>";
}

// Sets out the three elements as xGetHashKey does, with a line feed after each, so the key for
// 101, A and 57 occurs in this text character for character.
std::string dte(const std::string& tipo, const std::string& serie, const std::string& nro) {
  return "<eFact><Encabezado><IdDoc>\n<TipoCFE>" + tipo + "</TipoCFE>\n<Serie>" + serie + "</Serie>\n<Nro>" + nro +
         "</Nro>\n<FchEmis>2026-12-21</FchEmis></IdDoc></Encabezado></eFact>";
}
}  // namespace

TEST(XGetHashKey, TypeRightAlignedSeriesTrimmedNumberWhole) {
  ui::ScriptedScreen screen;
  RunContext ctx(screen, Config(), fs::temp_directory_path());
  EXPECT_EQ(xGetHashKey(ctx, Value(101), Value("A"), Value(57)),
            "<TipoCFE>101</TipoCFE>\n<Serie>A</Serie>\n<Nro>57</Nro>\n");
  EXPECT_EQ(xGetHashKey(ctx, Value(5), Value("  B  "), Value(1200.0)),
            "<TipoCFE>  5</TipoCFE>\n<Serie>B</Serie>\n<Nro>1200</Nro>\n");
}

TEST(XGetHash, FindsTheDigestOfTheCfeAsked) {
  Folder f;
  ui::ScriptedScreen screen;
  RunContext ctx(screen, Config(), f.dir);
  const std::string first = dte("101", "A", "57"), second = dte("111", "A", "58");
  const std::string envelope = "<EnvioCFE version=\"1.0\"><Caratula version=\"1.0\"><CantCFE>2</CantCFE></Caratula>" +
                               cfe(first, f) + cfe(second, f) + "</EnvioCFE>";
  auto digestOf = [&](const std::string& text) {
    std::ofstream(f.dir / "check.txt", std::ios::binary) << text;
    return output("openssl dgst -sha1 -binary '" + (f.dir / "check.txt").string() + "' | openssl base64 -A");
  };
  // The second CFE is asked for first: a lookup that took the envelope's first DigestValue would
  // fail here.
  EXPECT_EQ(xGetHash(ctx, envelope, Value(111), Value("A"), Value(58)), digestOf(second));
  EXPECT_EQ(xGetHash(ctx, envelope, Value(101), Value("A "), Value(57)), digestOf(first));
  // Equal digests, for example two empty ones, would let the checks above pass without showing
  // which CFE was found.
  EXPECT_NE(digestOf(first), digestOf(second));

  struct Miss {
    std::string xml;
    int nro;
    const char* why;
  } misses[] = {
      {envelope, 99, "no CFE 101 A 99"},
      {"<CFE version=\"1.0\"><TipoCFE>101</TipoCFE><Serie>A</Serie><Nro>57</Nro><DigestValue>x</DigestValue></CFE>", 57,
       "elements not each followed by a line feed"},
      {"<CFE version=\"1.0\">" + first + "</CFE>", 57, "a CFE without a DigestValue"},
      {"<CFE>" + first + "<DigestValue>x</DigestValue></CFE>", 57, "no CFE start tag with attributes"},
  };
  for (const auto& m : misses) EXPECT_EQ(xGetHash(ctx, m.xml, Value(101), Value("A"), Value(m.nro)), "") << m.why;
}
