/*
 * Checks that file text survives a write and a read byte for byte, that small buffers become
 * numbers, that a moment is written as an ISO date in several time zones, and that the character
 * substitution stays fixed. The round trip works in a fresh folder under a RunContext. The date
 * test changes TZ through ZoneGuard, which puts it back when its scope ends.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "kernel/files/filetext.h"
#include "kernel/files/isodate.h"
#include "kernel/text/scramble.h"
#include "platform/runtime/run_context.h"
#include "platform/ui/scripted_screen.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace quelvo;

namespace {
fs::path freshDir(const std::string& name) { return quelvo::testing::freshDir("ft", name); }

// Sets TZ for one test and puts the old one back.
struct ZoneGuard {
  std::string old;
  // Tells a TZ that was unset from one that was empty, so that the destructor knows whether to
  // remove it or put it back.
  bool had;
  explicit ZoneGuard(const char* tz) {
    const char* o = std::getenv("TZ");
    had = o != nullptr;
    if (had) old = o;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ZoneGuard() {
    if (had)
      setenv("TZ", old.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
};
}  // namespace

TEST(FileText, RoundTripsBytesAndResolvesProgramPaths) {
  const fs::path dir = freshDir("rt");
  ui::ScriptedScreen screen;
  RunContext ctx(screen, Config(), dir);
  fs::create_directories(dir / "c" / "Datos");
  // The length is given because the text holds a zero byte, where a plain literal would end.
  const std::string bytes("a\r\nb\n\0\xa2\xff", 8);
  EXPECT_EQ(WriteFileFromString(ctx, "c:\\datos\\sobre.xml", bytes), 8);
  EXPECT_TRUE(fs::exists(dir / "c" / "Datos" / "sobre.xml"));
  EXPECT_EQ(ReadStringfromFile(ctx, "C:\\DATOS\\SOBRE.XML"), bytes);
  // Writing again empties the file first.
  EXPECT_EQ(WriteFileFromString(ctx, "c:\\datos\\sobre.xml", "z"), 1);
  EXPECT_EQ(ReadStringfromFile(ctx, "c:\\datos\\sobre.xml"), "z");
  // Writing nothing returns 0 but still creates the file; a missing folder also returns 0, so the
  // result alone does not tell them apart.
  EXPECT_EQ(WriteFileFromString(ctx, (dir / "x.txt").string(), ""), 0);
  EXPECT_TRUE(fs::exists(dir / "x.txt"));
  EXPECT_EQ(ReadStringfromFile(ctx, "c:\\datos\\nada.xml"), "");
  EXPECT_EQ(WriteFileFromString(ctx, "c:\\nodir\\a.txt", "x"), 0);
  fs::remove_all(dir);
}

TEST(FileText, BufferNumbers) {
  // The lowest byte comes first: 1 + 2 * 256 = 513. A buffer that is too short gives 0, and bytes
  // past the fourth are ignored by buf2dword.
  EXPECT_EQ(buf2word(std::string("\x01\x02", 2)), 513);
  EXPECT_EQ(buf2word(std::string("\xff\xff", 2)), 65535);
  EXPECT_EQ(buf2word("a"), 0);
  EXPECT_EQ(buf2dword(std::string("\x01\x02\x03\x04", 4)), 0x04030201u);
  EXPECT_EQ(buf2dword(std::string("\xff\xff\xff\xff\x00", 5)), 0xffffffffu);
  EXPECT_EQ(buf2dword("abc"), 0u);
}

TEST(IsoDate, UruguayAndOtherZones) {
  // 17 May 2024 12:30:05 UTC is 09:30:05 in Montevideo.
  const std::time_t when = 1715949005;
  // In May, New York's clock is four hours behind UTC, 08:30:05 for 12:30:05, yet the offset
  // written is the standard -05:00.
  struct Case {
    const char* tz;
    const char* want;
  } cases[] = {
      {"America/Montevideo", "2024-05-17T09:30:05-03:00"},
      {"UTC", "2024-05-17T12:30:05-00:00"},
      // Daylight saving moves the clock but never the offset written.
      {"America/New_York", "2024-05-17T08:30:05-05:00"},
      {"Europe/Madrid", "2024-05-17T14:30:05+01:00"},
  };
  for (const auto& c : cases) {
    ZoneGuard z(c.tz);
    EXPECT_EQ(Iso_DateString(when), c.want) << c.tz;
  }
  ZoneGuard z("America/Montevideo");
  const std::string now = Iso_DateString();
  EXPECT_EQ(now.size(), 25u);
  EXPECT_TRUE(std::regex_match(now, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d-03:00)"))) << now;
}

TEST(Scramble, FixedSubstitution) {
  EXPECT_EQ(xencripta(""), "");
  // encripta pads its text with blanks or cuts it to ten characters before the substitution, in
  // which a blank becomes "U".
  EXPECT_EQ(encripta(""), std::string(10, 'U'));
  EXPECT_EQ(encripta(""), xencripta("          "));
  EXPECT_EQ(encripta("abcdefghijkl"), xencripta("abcdefghij"));
  EXPECT_EQ(encripta("ab"), xencripta("ab        "));
  // Pinned: stored passwords depend on this exact substitution.
  EXPECT_EQ(xencripta("Clave2024!"), "2/s%IVkVAz");
  // A permutation of the printable codes that leaves other bytes alone.
  std::string seen;
  for (int c = 32; c <= 126; ++c) {
    const std::string out = xencripta(std::string(1, static_cast<char>(c)));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_GE(static_cast<unsigned char>(out[0]), 32);
    EXPECT_LE(static_cast<unsigned char>(out[0]), 126);
    EXPECT_EQ(seen.find(out[0]), std::string::npos) << "two codes give " << out;
    seen += out;
  }
  EXPECT_EQ(xencripta(std::string("\0\t\xa2", 3)), std::string("\0\t\xa2", 3));
  // A character's substitute does not depend on its position.
  EXPECT_EQ(xencripta("aa"), std::string(2, xencripta("a")[0]));
}
