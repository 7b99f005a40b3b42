// The settings file of the real executable as editors save it.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/e2e/e2e_run.h"

namespace quelvo::testing {
namespace {

class SettingsFileRun : public EndToEnd {
 protected:
  void SetUp() override {
    EndToEnd::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    sql(kStockBase);
    sql(kOnePurchaseLine);
  }
  void settingsFile(const std::string& text) {
    const auto f = workdir() / "quelvo.conf";
    std::ofstream(f, std::ios::binary | std::ios::trunc) << text;
    ::chmod(f.c_str(), 0600);
  }
};

// An editor that saves in UTF-8 puts a byte-order mark before the first
// setting, and Windows line ends after each; the first setting still
// counts: on PostgreSQL the login's user (the run would not connect), on
// SQLite the folder of drive c, where the list is (it would not be found).
TEST_P(SettingsFileRun, ASettingsFileSavedWithAByteOrderMarkKeepsItsFirstSetting) {
  loginInEnvironment_ = false;
  std::string settings;
  if (engine() == Engine::PostgreSQL) {
    settings = "db.user=" + db().user() + "\r\ndb.password=" + db().password() + "\r\n";
    writeList({{"FC", 5000, 101, 1}});
  } else {
    const auto elsewhere = db().folder() / "otra";
    writeList({{"FC", 5000, 101, 1}}, elsewhere);
    settings = "drive.c=" + (elsewhere / "c").string() + "\r\n";
  }
  for (const std::string mark : {"", "\xEF\xBB\xBF"}) {
    SCOPED_TRACE(mark.empty() ? "without a mark" : "with a byte-order mark");
    peer().exec("DELETE FROM STKMOV");
    settingsFile(mark + settings);
    QuelvoRun r = run();
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Malos:        1"), std::string::npos) << r.output;
    EXPECT_EQ(count("SELECT COUNT(*) FROM STKMOV"), 1);
  }
}

QUELVO_E2E_SUITE(SettingsFileRun);

}  // namespace
}  // namespace quelvo::testing
