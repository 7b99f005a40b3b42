#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "kernel/files/localsettings.h"
#include "kernel/forms/questions.h"
#include "platform/runtime/run_context.h"
#include "platform/ui/scripted_screen.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace quelvo;

namespace {
fs::path freshDir(const std::string& name) { return quelvo::testing::freshDir("ls", name); }
}  // namespace

TEST(LocalSettings, LoadsLinesAsTheFileSays) {
  const fs::path dir = freshDir("load");
  ui::ScriptedScreen screen;
  RunContext ctx(screen, Config(), dir);
  {
    std::ofstream f(dir / "qox.ini", std::ios::binary);
    f << "base = datos\r\n"
      << "ruta=c:\\datos=2\n"
      << "=x\r"
      << "sinigual\n"
      << "\n"
      << "  = y\n"
      << "con blanco = no\n"
      << "ciudad=Montevideo \xf1"
         "and"
         "\xfa\n"       // the file's code page, 1252
      << "\xe1rea=x\n"  // a name that cannot name a value
      << "base=otra\n"
      << "largo=" << std::string(250, 'a') << "resto=b\n";
  }
  loadLocals(ctx, "QOX.INI");
  struct Case {
    const char* name;
    Value want;
    const char* fault;
  } cases[] = {
      {"base", "OTRA", "later line wins"},
      {"BASE", "OTRA", "name case"},
      {"ruta", "C:\\DATOS=2", "split at the first ="},
      // Every letter upper-cased, read in the file's code page.
      {"ciudad",
       "MONTEVIDEO \xc3\x91"
       "AND"
       "\xc3\x9a",
       "accented letters not upper-cased, or not read in the file's code page"},
      {"largo", Value("A" + std::string(247, 'A')), "line cut at 254 characters"},
      {"aaresto", "B", "rest of a long line read as a line"},
      {"x", "", "=x set something"},
      {"sinigual", "", "line without ="},
      {"con blanco", "", "name with a blank"},
      {"\xc3\xa1rea", "", "name with a letter beyond ASCII"},
      {"nunca", "", "never set"},
  };
  for (const auto& c : cases) EXPECT_EQ(getLocals(ctx, c.name), c.want) << c.fault;
  loadLocals(ctx, "c:\\no\\existe.ini");  // nothing, no error
  fs::remove_all(dir);
}

TEST(LocalSettings, SetDirectly) {
  ui::ScriptedScreen screen;
  RunContext ctx(screen, Config(), fs::temp_directory_path());
  setLocals(ctx, "Copias", 3);
  EXPECT_EQ(getLocals(ctx, "copias"), Value(3));
  setLocals(ctx, "modo", "rapido");
  EXPECT_EQ(getLocals(ctx, "MODO"), Value("RAPIDO"));
  setLocals(ctx, "periodo", "a\xc3\xb1o \xc3\xbaltimo");
  EXPECT_EQ(getLocals(ctx, "periodo"), Value("A\xc3\x91O \xc3\x9aLTIMO")) << "only ASCII letters upper-cased";
  setLocals(ctx, "activo", true);
  EXPECT_EQ(getLocals(ctx, "activo"), Value(true));
  EXPECT_THROW(setLocals(ctx, "con blanco", "x"), RuntimeError);
  EXPECT_THROW(setLocals(ctx, "", "x"), RuntimeError);
}

TEST(Questions, DefaultsAndMessageLine) {
  ui::ScriptedScreen screen;
  RunContext ctx(screen, Config(), fs::temp_directory_path());
  EXPECT_EQ(askYN(ctx, "¿Sigue?"), 7);  // no answer given: the default, No
  screen.answers = {true, false};
  EXPECT_EQ(askYN(ctx, "¿Sigue?"), 6);
  EXPECT_EQ(askYN(ctx, "¿Sigue?"), 7);
  ASSERT_EQ(screen.shown.size(), 3u);
  EXPECT_EQ(screen.shown[0].title, "Confirmación de usuario");
  EXPECT_EQ(screen.shown[0].text, "¿Sigue?");
  EXPECT_EQ(msgnw(ctx, "Procesando"), 0);
  EXPECT_EQ(screen.texts("line"), std::vector<std::string>{"Procesando"});
}
