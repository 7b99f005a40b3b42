// The quelvo executable as a user starts it: its exit status and what it
// prints, in a working folder made by the test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>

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

// Runs build/app/quelvo in folder with the terminal face and no keyboard.
Result runQuelvo(const std::filesystem::path& folder, const std::string& env = "") {
  std::string exe = QUELVO_EXE;
  // The cd makes the test's folder the working folder, where the program finds quelvo.conf. env
  // goes unquoted before the command, so it must be in the form NAME=value. Error output is merged
  // so that the checks cover both streams.
  std::string cmd = "cd '" + folder.string() + "' && " + env + " QUELVO_UI=terminal '" + exe + "' </dev/null 2>&1";
  Result r;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 512> buf;
  while (size_t n = std::fread(buf.data(), 1, buf.size(), p)) r.output.append(buf.data(), n);
  int st = ::pclose(p);
  // An end by signal has no exit status and is reported as -1.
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

}  // namespace
}  // namespace quelvo
