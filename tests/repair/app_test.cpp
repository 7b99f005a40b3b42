// The quelvo executable as a user starts it: its exit status and what it
// prints, in a working folder made by the test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "tests/support/test_db.h"

namespace quelvo {
namespace {
using testing::Engine;
using testing::TestDatabase;

// The status stays -1 unless the program ran and ended by itself, and no test here expects -1.
struct Result {
  int status = -1;
  std::string output;
};

// Runs build/app/quelvo in folder with the terminal face and no keyboard;
// a run still going after the limit is killed (status 124 or 137), so that
// a start-up that waits for ever fails the test instead of hanging it.
Result runQuelvo(const std::filesystem::path& folder, const std::string& env = "", int limitSeconds = 120) {
  std::string exe = QUELVO_EXE;
  std::string cmd = "cd '" + folder.string() + "' && " + env + " QUELVO_UI=terminal timeout -k 5 " +
                    std::to_string(limitSeconds) + " '" + exe + "' </dev/null 2>&1";
  Result r;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 512> buf;
  while (size_t n = std::fread(buf.data(), 1, buf.size(), p)) r.output.append(buf.data(), n);
  int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

TEST(App, ANormalStartOnSQLiteEndsWithStatusZero) {
  TestDatabase db(Engine::SQLite);
  Result r = runQuelvo(db.folder());
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("Aborting"), std::string::npos) << r.output;
}

TEST(App, AConnectWithoutAHandleEndsWithANonZeroStatus) {
  // The inner block below closes the file, and so writes it out, before the program starts.
  TestDatabase db(Engine::SQLite);
  { std::ofstream(db.odbcIni()) << "[otra]\nDriver=nada\n"; }
  Result r = runQuelvo(db.folder(), "QUELVO_DB_PASSWORD=Pw_no_se_ve_42");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("Invalid connection handle. (        -1) Aborting."), std::string::npos) << r.output;
  // The password was passed in the environment; the failure message must not repeat it.
  EXPECT_EQ(r.output.find("Pw_no_se_ve_42"), std::string::npos);
}

TEST(App, ASettingsFileOthersCanReadIsRefused) {
  TestDatabase db(Engine::SQLite);
  auto conf = db.folder() / "quelvo.conf";
  { std::ofstream(conf) << "db.password=Pw_no_se_ve_42\n"; }
  ::chmod(conf.c_str(), 0644);
  Result r = runQuelvo(db.folder());
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.output.find("quelvo.conf"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Pw_no_se_ve_42"), std::string::npos);
  ::chmod(conf.c_str(), 0600);
  // The content is the same and just the mode has changed, so the refusal above came from the
  // permissions.
  EXPECT_EQ(runQuelvo(db.folder()).status, 0);
}

// Anything but a regular file in a settings file's place is refused before
// it is read, with a message that names it and the status of a settings
// file that cannot be used: a FIFO would hold start-up up for ever, and a
// folder or a link to nowhere would pass for no settings at all. Both
// settings files that start-up reads: quelvo.conf first, the saved
// variables of KW_vorad.DAT after the connection.
TEST(App, ASettingsFileThatIsNoRegularFileIsRefused) {
  struct Case {
    const char* what;
    const char* file;
    std::function<void(const std::filesystem::path&)> make;
    const char* said;
  };
  auto fifo = [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); };
  auto folder = [](const std::filesystem::path& p) {
    std::filesystem::create_directory(p);
    ::chmod(p.c_str(), 0700);
  };
  auto nowhere = [](const std::filesystem::path& p) { std::filesystem::create_symlink(p.string() + ".no", p); };
  const Case cases[] = {
      {"quelvo.conf, a FIFO", "quelvo.conf", fifo, "is not a regular file: it is a FIFO"},
      {"quelvo.conf, a folder", "quelvo.conf", folder, "is not a regular file: it is a folder"},
      {"quelvo.conf, a link to nowhere", "quelvo.conf", nowhere, "cannot read settings file"},
      {"KW_vorad.DAT, a FIFO", "KW_vorad.DAT", fifo, "is not a regular file: it is a FIFO"},
      {"KW_vorad.DAT, a folder", "KW_vorad.DAT", folder, "is not a regular file: it is a folder"},
      {"KW_vorad.DAT, a link to nowhere", "KW_vorad.DAT", nowhere, "cannot read saved-variables file"},
  };
  TestDatabase db(Engine::SQLite);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto p = db.folder() / c.file;
    c.make(p);
    Result r = runQuelvo(db.folder(), "", 20);
    EXPECT_EQ(r.status, 3) << r.output;
    EXPECT_NE(r.output.find(c.file), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
    std::filesystem::remove(p);
  }
  EXPECT_EQ(runQuelvo(db.folder()).status, 0);
}

}  // namespace
}  // namespace quelvo
