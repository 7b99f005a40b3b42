// Programs the run starts, as they see the run's environment.
#include "platform/shell/shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/support/temp_dir.h"

namespace quelvo::shell {
namespace {
namespace fs = std::filesystem;
using testing::freshDir;
using testing::put;
using testing::slurp;

// The environment a started program wrote to its file, once it is complete.
std::string dumped(const fs::path& file) {
  for (int i = 0; i < 500 && slurp(file).find("END_OF_ENV") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return slurp(file);
}

// Each way of starting a program hands it the run's environment less the
// variables of secret settings, which the run itself keeps.
TEST(Shell, AStartedProgramGetsNoSecretSetting) {
  const fs::path dir = freshDir("shell", "env");
  // The desktop's opener, here a script that writes what it was given.
  const fs::path opener = dir / "xdg-open";
  put(opener, "#!/bin/sh\nenv > \"$1.tmp\"; echo END_OF_ENV >> \"$1.tmp\"; mv \"$1.tmp\" \"$1\"\n");
  ::chmod(opener.c_str(), 0755);
  const std::string path = dir.string() + ":" + std::getenv("PATH");
  ::setenv("PATH", path.c_str(), 1);
  ::setenv("QUELVO_DB_PASSWORD", "Pw_no_pasa_1", 1);
  ::setenv("QUELVO_FISCAL_TDES_KEY", "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF", 1);
  ::setenv("QUELVO_FISCAL_TDES_IV", "0011223344556677", 1);
  ::setenv("QUELVO_MAIL_OFICINA_PASSWORD", "Pw_correo_2", 1);
  ::setenv("QUELVO_MAIL_OFICINA_USER", "ana@x.test", 1);
  ::setenv("QUELVO_DB_USER", "ana", 1);

  auto& sh = Shell::standard();
  const std::string dump = "env > \"$0.tmp\"; echo END_OF_ENV >> \"$0.tmp\"; mv \"$0.tmp\" \"$0\"";
  struct Case {
    const char* how;
    fs::path file;
    bool started;
  } cases[] = {
      {"run and wait", dir / "waited.txt", sh.runAndWait({"sh", "-c", dump, (dir / "waited.txt").string()}) == 0},
      {"detached", dir / "detached.txt", sh.startDetached({"sh", "-c", dump, (dir / "detached.txt").string()})},
      {"desktop opener", dir / "opened.txt", sh.openWithDesktop(dir / "opened.txt")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    ASSERT_TRUE(c.started);
    const std::string env = "\n" + dumped(c.file);
    EXPECT_NE(env.find("\nQUELVO_DB_USER=ana\n"), std::string::npos) << env;
    EXPECT_NE(env.find("\nPATH=" + path + "\n"), std::string::npos) << env;
    EXPECT_NE(env.find("\nQUELVO_MAIL_OFICINA_USER=ana@x.test\n"), std::string::npos) << env;
    for (const char* secret :
         {"QUELVO_DB_PASSWORD=", "QUELVO_FISCAL_TDES_KEY=", "QUELVO_FISCAL_TDES_IV=", "QUELVO_MAIL_OFICINA_PASSWORD="})
      EXPECT_EQ(env.find(std::string("\n") + secret), std::string::npos) << secret;
    EXPECT_EQ(env.find("Pw_no_pasa_1"), std::string::npos);
    EXPECT_EQ(env.find("Pw_correo_2"), std::string::npos);
  }
  EXPECT_STREQ(std::getenv("QUELVO_DB_PASSWORD"), "Pw_no_pasa_1");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quelvo::shell
