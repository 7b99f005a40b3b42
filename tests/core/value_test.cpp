#include <gtest/gtest.h>

#include "core/value.h"

using namespace quelvo;

namespace {
RunSettings runSettings() {
  RunSettings s;
  applyRunSettings(s);
  return s;
}
Date ymd(int y, int m, int d) { return *Date::fromYmd(y, m, d); }
}  // namespace

TEST(Value, KindsLettersAndEmptyValues) {
  struct Case {
    Value v;
    char letter;
    bool empty;
  } cases[] = {
      {Value(), 'L', true},  // a never-written cell is false
      {Value(true), 'L', false},      {Value(0), 'N', true},
      {Value(-0.5), 'N', false},      {Value(""), 'C', true},
      {Value("  \t"), 'C', true},     {Value(" a"), 'C', false},
      {Value(Date()), 'D', true},     {Value(ymd(2025, 7, 1)), 'D', false},
      {Value(DateTime()), 'T', true}, {Value(DateTime{ymd(2025, 7, 1), 0}), 'T', false},
      {Value::null(), 'X', true},     {Value(ObjectRef()), 'O', true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.v.letter(), c.letter);
    EXPECT_EQ(c.v.isEmpty(), c.empty) << c.letter;
  }
  for (char l : std::string("CNDTL")) {
    EXPECT_EQ(Value::emptyOf(l).letter(), l);
    EXPECT_TRUE(Value::emptyOf(l).isEmpty());
  }
  EXPECT_TRUE(Value::emptyOf('Q').isNull());
}

TEST(Value, WrongKindAccessRaisesTypeMismatch) {
  try {
    (void)Value("12").number();
    FAIL();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), kErrTypeMismatch);
  }
  EXPECT_THROW((void)Value(1).text(), RuntimeError);
  EXPECT_THROW((void)Value().date(), RuntimeError);
  EXPECT_NE(Value(1), Value("1"));
  EXPECT_EQ(Value(1), Value(1.0));
}

TEST(Value, RoundingIsDecimalAndHalfAwayFromZero) {
  struct Case {
    double x;
    int d;
    double want;
  } cases[] = {
      {1.13, 4, 1.13},      {1.13, 2, 1.13},
      {2.675, 2, 2.68},     {-2.675, 2, -2.68},
      {1.005, 2, 1.01},     {12.5, 0, 13},
      {-12.5, 0, -13},      {0.5, 0, 1},
      {1.23456, 4, 1.2346}, {0.1 + 0.2, 1, 0.3},
      {999.995, 2, 1000},   {1234.5, -2, 1200},
      {0.0004, 3, 0},       {123456789012.5, 0, 123456789013},
  };
  for (const auto& c : cases) EXPECT_EQ(roundHalfAway(c.x, c.d), c.want) << c.x << " to " << c.d;
}

TEST(Value, NumberTexts) {
  const RunSettings s = runSettings();
  struct Case {
    double x;
    int d;
    const char* fixed;
    const char* plain;
  } cases[] = {
      {12.5, 2, "12.50", "12.5"},      {3, 0, "3", "3"},
      {-0.25, 1, "-0.3", "-0.25"},     {0.1 + 0.2, 4, "0.3000", "0.3"},
      {-0.0001, 2, "0.00", "-0.0001"}, {1e12, 0, "1000000000000", "1000000000000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fixedText(c.x, c.d, s), c.fixed);
    EXPECT_EQ(numberText(c.x, s), c.plain);
  }
  RunSettings comma = s;
  comma.point = ',';
  EXPECT_EQ(numberText(12.5, comma), "12,5");
  EXPECT_EQ(leadingNumber("12,5x", comma), 12.5);
}

TEST(Value, LeadingNumberOfText) {
  const RunSettings s = runSettings();
  struct Case {
    const char* t;
    double want;
  } cases[] = {
      {"12.50abc", 12.5}, {"  -3", -3},   {"abc", 0}, {"", 0},  {".5", 0.5},
      {"+7.", 7},         {"1e3x", 1000}, {"2e", 2},  {"-", 0}, {"1,234", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(leadingNumber(c.t, s), c.want) << c.t;
}

TEST(Value, DatesUnderTheRunSettings) {
  const RunSettings s = runSettings();  // British, century 19, rollover 40
  struct Case {
    const char* t;
    int y, m, d;
  } cases[] = {
      {"01/07/25", 2025, 7, 1}, {"01/07/40", 1940, 7, 1},     {"01/07/39", 2039, 7, 1},
      {"1-7-2025", 2025, 7, 1}, {" 31.12.99 ", 1999, 12, 31}, {"29/02/24", 2024, 2, 29},
  };
  for (const auto& c : cases) {
    auto d = readDate(c.t, s);
    ASSERT_TRUE(d) << c.t;
    EXPECT_EQ(*d, ymd(c.y, c.m, c.d)) << c.t;
  }
  for (const char* bad : {"29/02/23", "32/01/25", "01/13/25", "01/07", "a1/07/25", "01/07/25x", "1/7/12345"})
    EXPECT_FALSE(readDate(bad, s)) << bad;
  EXPECT_EQ(readDate("  /  /  ", s), Date());
  EXPECT_EQ(readDate("", s), Date());

  EXPECT_EQ(dateText(ymd(2025, 7, 1), s), "01/07/25");
  EXPECT_EQ(dateText(Date(), s), "  /  /  ");
  RunSettings us;  // American before start-up applies the settings
  EXPECT_EQ(dateText(ymd(2025, 7, 1), us), "07/01/25");
  EXPECT_EQ(*readDate("07/01/25", us), ymd(1925, 7, 1));  // century 19, rollover 0
}

TEST(Value, DateTimesUnderTheRunSettings) {
  const RunSettings s = runSettings();
  const DateTime t{ymd(2025, 7, 1), 13 * 3600 + 5 * 60 + 9};
  EXPECT_EQ(dateTimeText(t, s), "01/07/25 13:05:09");
  RunSettings h12 = s;
  h12.hours24 = false;
  EXPECT_EQ(dateTimeText(t, h12), "01/07/25 01:05:09 PM");

  struct Case {
    const char* t;
    int secs;
  } cases[] = {
      {"01/07/25 13:05:09", 13 * 3600 + 5 * 60 + 9},
      {"01/07/25 13:05", 13 * 3600 + 5 * 60},
      {"01/07/25", 0},
      {"01/07/25 12:00 AM", 0},
      {"01/07/25 1:05:09 pm", 13 * 3600 + 5 * 60 + 9},
  };
  for (const auto& c : cases) {
    auto r = readDateTime(c.t, s);
    ASSERT_TRUE(r) << c.t;
    EXPECT_EQ(r->date, ymd(2025, 7, 1));
    EXPECT_EQ(r->seconds, c.secs) << c.t;
  }
  for (const char* bad : {"01/07/25 24:00", "01/07/25 13", "01/07/25 13:60", "01/07/25 13:05 PM", "x"})
    EXPECT_FALSE(readDateTime(bad, s)) << bad;
}

TEST(Value, PlainTextForms) {
  const RunSettings s = runSettings();
  EXPECT_EQ(plainText(Value(), s), ".F.");
  EXPECT_EQ(plainText(Value(true), s), ".T.");
  EXPECT_EQ(plainText(Value(7), s), "7");
  EXPECT_EQ(plainText(Value("A"), s), "A");
  EXPECT_EQ(plainText(Value::null(), s), ".NULL.");
  EXPECT_EQ(plainText(Value(ymd(2025, 7, 1)), s), "01/07/25");
}
