#include <gtest/gtest.h>

#include "kernel/imports/imports.h"
#include "kernel/cursor/micursor.h"
#include "sandbox.h"

using namespace quelvo;
using namespace quelvo::testing;

namespace {

const std::vector<tables::Field> kPunchTable = {{"string24", 'C', 24}};
const std::vector<tables::Field> kClockTable = {
    {"xreldia", 'D', 8}, {"xreltecla", 'C', 1}, {"xrelhora", 'N', 5, 2}, {"xrelpers", 'N', 4}, {"xrelauto", 'N', 4}};

struct Punch {
  Date day;
  std::string key;
  double hour;
  double person, authoriser;
  bool operator==(const Punch&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Punch& p) {
  return o << p.day.isoText() << " " << p.key << " " << p.hour << " " << p.person << " " << p.authoriser;
}

std::vector<Punch> punches(const fs::path& file) {
  std::vector<Punch> out;
  for (const auto& r : readTable(file))
    out.push_back({std::get<Date>(r[0]), std::get<std::string>(r[1]), std::get<double>(r[2]), std::get<double>(r[3]),
                   std::get<double>(r[4])});
  return out;
}

struct Clock {
  Sandbox s;
  fs::path trn, reloj;
  explicit Clock(const std::string& name) : s(name) {
    trn = s.dir / "c" / "synel" / "comm" / "sintdata.trn";
    reloj = s.dir / "reloj.dbf";
    writeTable(s.dir / "xstr24.dbf", kPunchTable, {});
    // A punch of an earlier import that must not survive.
    writeTable(reloj, kClockTable, {{ymd(2025, 6, 1), std::string("X"), 1.0, 9.0, 9.0}});
  }
};

}  // namespace

TEST(Clock, ImportsThePunchesOfTheRange) {
  struct Case {
    const char* line;
    std::optional<Punch> want;
    const char* fault;
  } cases[] = {
      {"00000010725I083001230045", Punch{ymd(2025, 7, 1), "I", 8.30, 123, 45}, "positions or hour form wrong"},
      {"00000310725S174500120007", Punch{ymd(2025, 7, 31), "S", 17.45, 12, 7}, "last day of the range left out"},
      {"00000300625I083001230045", std::nullopt, "day before the range taken"},
      {"00000010825I083001230045", std::nullopt, "day after the range taken"},
      {"00000150740I083001230045", std::nullopt, "year 40 not taken as 1940"},
      {"00000320725I083001230045", std::nullopt, "impossible date taken"},
      {"00000ab0725I083001230045", std::nullopt, "date of letters taken"},
      {"00000150725E0900012", Punch{ymd(2025, 7, 15), "E", 9.0, 12, 0}, "short line not filled with blanks"},
      {"00000150725E090001230045999999", Punch{ymd(2025, 7, 15), "E", 9.0, 123, 45}, "long line not cut"},
      {"", std::nullopt, "empty line taken"},
  };
  for (const auto& c : cases) {
    Clock k("range");
    put(k.trn, std::string("00000200725I120000010001\r\n") + c.line + "\r\n");
    xRImport(*k.s.ctx, ymd(2025, 7, 1), ymd(2025, 7, 31), 'c');
    std::vector<Punch> want{{ymd(2025, 7, 20), "I", 12.0, 1, 1}};
    if (c.want) want.push_back(*c.want);
    EXPECT_EQ(punches(k.reloj), want) << c.fault;
    EXPECT_EQ(readTable(k.s.dir / "xstr24.dbf").size(), 2u) << c.fault << ": lines not loaded into xstr24";
  }
}

TEST(Clock, EmptiesRelojAndClosesBothAreas) {
  Clock k("areas");
  put(k.trn, "00000010725I083001230045\n");
  tables::Engine& eng = tableEngine(*k.s.ctx);
  eng.create(41, "caller41", {{"x", 'C', 1}});
  eng.create(42, "caller42", {{"x", 'C', 1}});
  xRImport(*k.s.ctx, ymd(2025, 8, 1), ymd(2025, 8, 31), 'C');
  EXPECT_TRUE(punches(k.reloj).empty()) << "reloj not emptied when no line is in range";
  EXPECT_EQ(eng.aliasOf(41), "");
  EXPECT_EQ(eng.aliasOf(42), "");
  EXPECT_EQ(k.s.ctx->settings.dateForm, DateForm::Dmy);
  EXPECT_FALSE(k.s.ctx->settings.confirmOverwrite);
}

TEST(Clock, MissingFilesAndTablesInUse) {
  {
    Clock k("notrn");
    xRImport(*k.s.ctx, ymd(2025, 7, 1), ymd(2025, 7, 31), 'c');
    EXPECT_EQ(punches(k.reloj).size(), 1u) << "reloj emptied without a transaction file";
  }
  {
    Clock k("noxstr");
    put(k.trn, "00000010725I083001230045\n");
    fs::remove(k.s.dir / "xstr24.dbf");
    try {
      xRImport(*k.s.ctx, ymd(2025, 7, 1), ymd(2025, 7, 31), 'c');
      ADD_FAILURE() << "missing xstr24 passed silently";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), kErrFileMissing);
    }
    EXPECT_EQ(punches(k.reloj).size(), 1u) << "reloj changed after a failed open";
  }
  {
    Clock k("inuse");
    put(k.trn, "00000010725I083001230045\n");
    tables::Engine other;
    other.openFile(1, "reloj", k.reloj, false);
    try {
      xRImport(*k.s.ctx, ymd(2025, 7, 1), ymd(2025, 7, 31), 'c');
      ADD_FAILURE() << "reloj in use passed silently";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), kErrFileInUse);
    }
    other.close(1);
    EXPECT_EQ(punches(k.reloj).size(), 1u) << "reloj changed while in use";
    EXPECT_EQ(tableEngine(*k.s.ctx).aliasOf(41), "") << "xstr24 left open after the error";
  }
  {
    // The caller's own copy of reloj is not closed to make room.
    Clock k("callerreloj");
    put(k.trn, "00000010725I083001230045\n");
    tables::Engine& eng = tableEngine(*k.s.ctx);
    eng.openFile(3, "reloj", k.reloj, false);
    try {
      xRImport(*k.s.ctx, ymd(2025, 7, 1), ymd(2025, 7, 31), 'c');
      ADD_FAILURE() << "reloj open in the caller's area passed silently";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), kErrFileInUse);
    }
    EXPECT_EQ(eng.areaOf("reloj"), 3) << "the caller's reloj closed";
  }
}
