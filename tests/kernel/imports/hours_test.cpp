#include <gtest/gtest.h>

#include "kernel/imports/imports.h"
#include "kernel/cursor/micursor.h"
#include "sandbox.h"

using namespace quelvo;
using namespace quelvo::testing;

namespace {

using Row = std::vector<Value>;

std::vector<Row> rowsOf(array& a, int count) {
  std::vector<Row> out;
  for (int r = 1; r <= count; ++r) out.push_back({a.get(r, 1), a.get(r, 2), a.get(r, 3), a.get(r, 4)});
  return out;
}

std::string show(const std::vector<Row>& rows, const RunSettings& s) {
  std::string out;
  for (const auto& r : rows) {
    for (const auto& v : r) out += plainText(v, s) + " ";
    out += "| ";
  }
  return out;
}

const std::vector<tables::Field> kHoursTable = {
    {"fchdesde", 'D', 8}, {"numero", 'C', 6}, {"h_4", 'N', 6, 2}, {"h_5", 'N', 6, 2}};

}  // namespace

TEST(HoursText, ReadsTheEmployeesOfTheRange) {
  Sandbox s("hliq");
  s.ctx->settings.point = ',';  // the file's decimal point is a point all the same
  put(s.dir / "d" / "hliq.txt",
      "000100004     7.50\r\n"  // first employee of the range
      "000199005       12\r\n"  // last one, hours without decimals
      "000200004     3.00\r\n"  // just past the range
      "000099004     3.00\r\n"  // just before it
      "000150007\r\n"           // short line: no hours
      "000160004      abc\n"    // hours that are no number
      "000170004  2.5");        // last line without a line end
  const Date day = ymd(2025, 7, 31);
  std::shared_ptr<array> rows;
  int count = -1, error = -1;
  xintrlj(*s.ctx, day, 100, 199, 'D', rows, count, error);
  EXPECT_EQ(error, 0);
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->columns(), 4);
  EXPECT_GE(rows->rows(), 500);
  const std::vector<Row> want = {
      {day, 100, 4, 7.5}, {day, 199, 5, 12}, {day, 150, 7, 0}, {day, 160, 4, 0}, {day, 170, 4, 2.5}};
  ASSERT_EQ(count, 5);
  EXPECT_EQ(rowsOf(*rows, count), want) << show(rowsOf(*rows, count), s.ctx->settings);
  EXPECT_TRUE(s.screen.texts("box").empty());
}

TEST(HoursText, MissingFileShowsItsPathAndLeavesTheRows) {
  Sandbox s("nohliq");
  auto rows = std::make_shared<array>(s.ctx->settings, 2, 2);
  auto before = rows;
  int count = 7, error = 0;
  xintrlj(*s.ctx, ymd(2025, 7, 1), 1, 999, 'd', rows, count, error);
  EXPECT_EQ(error, 1);
  EXPECT_EQ(count, 7) << "count touched";
  EXPECT_EQ(rows, before) << "rows replaced";
  ASSERT_EQ(s.screen.shown.size(), 1u);
  EXPECT_EQ(s.screen.shown[0].kind, "box");
  EXPECT_EQ(s.screen.shown[0].text, "No existe el archivo d:\\hliq.txt");
  EXPECT_EQ(s.screen.shown[0].title, "QOX");
}

TEST(HoursTable, ReadsConceptsFourAndFiveOfTheRange) {
  struct Case {
    const char* setting;  // hours.table, or null for the default
    const char* file;     // under the drive's folder
  } cases[] = {{nullptr, "hliq.dbf"}, {"horas.dbf", "HORAS.DBF"}};
  for (const auto& c : cases) {
    Config config;
    if (c.setting) config.set(kHoursTableSetting, c.setting);
    Sandbox s("hourstable", config);
    writeTable(s.dir / "e" / c.file, kHoursTable,
               {
                   {ymd(2025, 7, 1), std::string("000150"), 2.0, 0.0},  // concept 4 only
                   {ymd(2025, 7, 2), std::string("151"), 3.0, 1.5},     // both, 4 first
                   {ymd(2025, 7, 3), std::string("152"), 0.0, 0.5},     // concept 5 only, under an hour
                   {ymd(2025, 7, 4), std::string("153"), 0.0, 0.0},     // no hours
                   {ymd(2025, 7, 5), std::string("200"), 8.0, 8.0},     // employee past the range
                   {ymd(2025, 6, 30), std::string("150"), 8.0, 8.0},    // day before the range
                   {ymd(2025, 8, 1), std::string("150"), 8.0, 8.0},     // day after it
                   {ymd(2025, 7, 31), std::string(" 199x"), 1.0, 0.0},  // last day and employee
               });
    std::shared_ptr<array> rows;
    int count = -1, error = -1;
    xIntHRl(*s.ctx, ymd(2025, 7, 1), ymd(2025, 7, 31), 100, 199, 'e', rows, count, error);
    EXPECT_EQ(error, 0);
    ASSERT_TRUE(rows);
    const std::vector<Row> want = {{ymd(2025, 7, 1), 150, 4, 2},
                                   {ymd(2025, 7, 2), 151, 4, 3},
                                   {ymd(2025, 7, 2), 151, 5, 1.5},
                                   {ymd(2025, 7, 3), 152, 5, 0.5},
                                   {ymd(2025, 7, 31), 199, 4, 1}};
    ASSERT_EQ(count, static_cast<int>(want.size())) << c.file;
    EXPECT_EQ(rowsOf(*rows, count), want) << show(rowsOf(*rows, count), s.ctx->settings);
    EXPECT_EQ(tableEngine(*s.ctx).areaOf(fs::path(c.file).stem().string()), 0) << "hours table left open";
    EXPECT_EQ(s.ctx->settings.dateForm, DateForm::Dmy);
  }
}

TEST(HoursTable, MissingOrInUse) {
  {
    Sandbox s("nohours");
    std::shared_ptr<array> rows;
    int count = 3, error = 0;
    xIntHRl(*s.ctx, ymd(2025, 7, 1), ymd(2025, 7, 31), 1, 9, 'e', rows, count, error);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(rows);
    EXPECT_TRUE(s.screen.shown.empty()) << "missing hours table shown a message";
  }
  {
    Sandbox s("hoursinuse");
    writeTable(s.dir / "e" / "hliq.dbf", kHoursTable, {});
    tables::Engine other;
    other.openFile(1, "hliq", s.dir / "e" / "hliq.dbf", false);
    std::shared_ptr<array> rows;
    int count = 0, error = 0;
    try {
      xIntHRl(*s.ctx, ymd(2025, 7, 1), ymd(2025, 7, 31), 1, 9, 'e', rows, count, error);
      ADD_FAILURE() << "hours table in use passed silently";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), kErrFileInUse);
    }
  }
}
