/*
 * Tests the date type, the run's settings, the configuration lookup and the mapping of
 * drive-letter paths to real folders. The configuration and path tests work on real files in fresh
 * folders, and the configuration test also sets an environment variable and removes it again.
 * Later steps in those two tests build on what earlier ones stored.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/base/date.h"
#include "platform/runtime/config.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/run_settings.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace quelvo;

namespace {
fs::path freshDir(const std::string& name) { return quelvo::testing::freshDir("rt", name); }
}  // namespace

TEST(Date, RoundTripsAndEmpty) {
  // The leap-year rows cover the century rule: 1900 divides by 100 but not by 400 and has no 29
  // February, while 2000 has one.
  struct Case {
    int y, m, d;
    bool ok;
    const char* iso;
  } cases[] = {
      {2025, 7, 1, true, "2025-07-01"}, {2024, 2, 29, true, "2024-02-29"}, {2023, 2, 29, false, ""},
      {1, 1, 1, true, "0001-01-01"},    {1900, 2, 29, false, ""},          {2000, 2, 29, true, "2000-02-29"},
  };
  for (const auto& c : cases) {
    auto d = Date::fromYmd(c.y, c.m, c.d);
    ASSERT_EQ(d.has_value(), c.ok) << c.y << "-" << c.m << "-" << c.d;
    if (!d) continue;
    EXPECT_EQ(d->isoText(), c.iso);
    EXPECT_EQ(d->year(), c.y);
    EXPECT_EQ(d->month(), c.m);
    EXPECT_EQ(d->day(), c.d);
  }
  EXPECT_TRUE(Date().empty());
  // An empty date prints the same text as the first day of year 1, so the text alone cannot show
  // that a date is empty.
  EXPECT_EQ(Date().isoText(), "0001-01-01");
  // Friday as 6 means that the count starts with Sunday as 1.
  EXPECT_EQ(Date::fromYmd(2020, 5, 15)->dayOfWeek(), 6);  // a Friday
  EXPECT_EQ(Date::fromYmd(2020, 12, 31)->plusDays(1), *Date::fromYmd(2021, 1, 1));
}

TEST(RunSettings, AppliesTheTenSteps) {
  RunSettings s;
  s.point = ',';
  s.separator = '.';
  applyRunSettings(s);
  EXPECT_FALSE(s.confirmOverwrite);
  EXPECT_FALSE(s.bell);
  EXPECT_EQ(s.lockRetries, 1);
  EXPECT_EQ(s.dateForm, DateForm::British);
  EXPECT_EQ(s.dateOrder(), RunSettings::Order::Dmy);
  EXPECT_EQ(s.century, 19);
  EXPECT_EQ(s.rollover, 40);
  EXPECT_TRUE(s.hours24);
  // The two marks trade places: the comma that was the decimal point becomes the separator.
  EXPECT_EQ(s.point, '.');
  EXPECT_EQ(s.separator, ',');
}

TEST(RunSettings, SeparatorUntouchedWhenPointAlreadyPoint) {
  RunSettings s;
  s.point = '.';
  s.separator = ' ';
  applyRunSettings(s);
  EXPECT_EQ(s.separator, ' ');
}

TEST(RunSettings, CenturyRule) {
  RunSettings s;
  applyRunSettings(s);
  // With century 19 and rollover 40, years below 40 fall in the next century: 39 gives 2039 and 40
  // gives 1940.
  struct {
    int yy, full;
  } cases[] = {{0, 2000}, {25, 2025}, {39, 2039}, {40, 1940}, {99, 1999}};
  for (auto c : cases) EXPECT_EQ(s.fullYear(c.yy), c.full) << c.yy;
}

TEST(Config, EnvironmentWinsOverFileAndFileMustBePrivate) {
  fs::path d = freshDir("cfg");
  fs::path f = d / "quelvo.conf";
  // The temporary stream closes at the end of this statement, so the text is in the file before it
  // is loaded.
  std::ofstream(f) << "# comment\ndb.user = alice\nDB.Password=s3cret\n";
  ::chmod(f.c_str(), 0644);
  Config open;
  std::string err;
  EXPECT_FALSE(open.loadFile(f.string(), &err));
  EXPECT_NE(err.find("owner only"), std::string::npos);
  EXPECT_EQ(err.find("s3cret"), std::string::npos);

  ::chmod(f.c_str(), 0600);
  Config c;
  ASSERT_TRUE(c.loadFile(f.string(), &err)) << err;
  EXPECT_EQ(c.get("DB.USER", ""), "alice");
  EXPECT_EQ(c.get("db.password", ""), "s3cret");
  ::setenv("QUELVO_DB_USER", "bob", 1);
  // The variable was set after the file was loaded and still wins, so the environment is looked up
  // on each get. A value given through set() beats both.
  EXPECT_EQ(c.get("db.user", ""), "bob");
  c.set("db.user", "carol");
  EXPECT_EQ(c.get("db.user", ""), "carol");
  ::unsetenv("QUELVO_DB_USER");
  EXPECT_EQ(Config::envName("drive.c"), "QUELVO_DRIVE_C");
}

TEST(PathMap, DriveLettersAndCaseInsensitiveComponents) {
  fs::path d = freshDir("paths");
  fs::create_directories(d / "c" / "QOX");
  std::ofstream(d / "c" / "QOX" / "MalosDef.XLS") << "x";
  Config cfg;
  PathMap pm(d, cfg);
  // Folder c under the root stands for the drive, and each part takes the spelling found on disk.
  // A name with no match, such as new.txt, keeps the spelling it was given.
  EXPECT_EQ(pm.resolve("c:\\qox\\malosdef.xls"), d / "c" / "QOX" / "MalosDef.XLS");
  EXPECT_EQ(pm.resolve("C:\\qox\\new.txt"), d / "c" / "QOX" / "new.txt");
  EXPECT_EQ(pm.resolve("KW_vorad.DAT"), d / "KW_vorad.DAT");

  // The setting changes after the map was built and still takes effect. The closing backslash adds
  // no empty last part.
  cfg.set("drive.c", (d / "elsewhere").string());
  EXPECT_EQ(pm.resolve("c:\\windows\\temp\\"), d / "elsewhere" / "windows" / "temp");
}
