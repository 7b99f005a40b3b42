/*
 * Pins down the number, text and date formatting routines with tables of inputs and exact results,
 * each walked by one loop, plus single checks for the odd cases. Decimal point, date order and 12
 * or 24 hours come in through a RunSettings argument where a routine takes one. A message after a
 * check names the row that failed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "kernel/text/datetext.h"
#include "kernel/text/numbers.h"
#include "kernel/text/texts.h"

using namespace quelvo;

namespace {
// Dereferences the result unchecked, so pass only dates that exist.
Date ymd(int y, int m, int d) { return *Date::fromYmd(y, m, d); }
}  // namespace

TEST(Numbers, RoundAndTruncate) {
  // xround goes to four decimals with halves away from zero, so -1.23455 gives -1.2346. xtrunc
  // cuts to two, but must not cut binary noise: 0.29 * 100 is 28.999999999999996 as a double, and
  // plain truncation would give 0.28.
  struct Case {
    double (*fn)(double);
    double in, want;
  } cases[] = {
      {xround, 1.23456, 1.2346}, {xround, -1.23455, -1.2346}, {xround, 2.00005, 2.0001},
      {xtrunc, 1.239, 1.23},     {xtrunc, -1.239, -1.23},     {xtrunc, 1.13, 1.13},
      {xtrunc, 0.29, 0.29},      {xtrunc, 4.35, 4.35},        {xtrunc, 1.005, 1.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(c.fn(c.in), c.want) << c.in;
}

TEST(Numbers, KindsAndCheckDigit) {
  EXPECT_EQ(xtype(Value("a")), "C");
  EXPECT_EQ(xtype(Value(1.5)), "N");
  EXPECT_EQ(xtype(Value(ymd(2025, 7, 1))), "D");
  EXPECT_EQ(xtype(Value(DateTime{ymd(2025, 7, 1), 5})), "T");
  EXPECT_EQ(xtype(Value(true)), "L");
  // A null has the same kind as a logical, so xtype cannot tell them apart; xisNull can.
  EXPECT_EQ(xtype(Value::null()), "L");
  EXPECT_TRUE(xisNull(Value::null()));
  EXPECT_FALSE(xisNull(Value("")));
  // Weights run 3, 1, 3 from the right: "123" sums to 3*3 + 2*1 + 1*3 = 14, and 6 more reach 20. A
  // sum already at a multiple of ten gives 0, not 10. A letter counts as zero but keeps its place,
  // so "12a" sums to 0 + 2 + 3 = 5 and gives 5.
  struct Case {
    const char* digits;
    int want;
  } ean[] = {
      {"123", 6}, {"000000000000", 0}, {"400638133393", 1}, {"590123412345", 7}, {"12a", 5}, {"", 0},
  };
  for (const auto& c : ean) EXPECT_EQ(xEAN13B(c.digits), c.want) << c.digits;
  EXPECT_EQ(xmin(Value(3), Value(2)), Value(2));
  EXPECT_EQ(xmin(Value("b"), Value("a")), Value("a"));
  EXPECT_EQ(xmin(Value(ymd(2025, 1, 2)), Value(ymd(2024, 1, 2))), Value(ymd(2024, 1, 2)));
  EXPECT_THROW(xmin(Value(1), Value("a")), RuntimeError);
}

TEST(Numbers, Strx) {
  const RunSettings s;
  RunSettings comma;
  comma.point = ',';
  // Zeros go only after the point, so 3.10 becomes "3.1" while 100 stays whole, and no blanks fill
  // up the length. Decimals are given up before digits: 12.345 in four characters is "12.3", but
  // 123456 cannot fit and becomes stars. 2.675 is stored slightly below its value, yet must round
  // up to "2.68".
  struct Case {
    double n;
    int len;
    std::optional<int> dec;
    const RunSettings* s;
    const char* want;
  } cases[] = {
      {3.10, 10, 2, &s, "3.1"},   {3, 10, std::nullopt, &s, "3"}, {12.5, 10, 2, &s, "12.5"},
      {12, 10, 2, &s, "12"},      {100, 10, 2, &s, "100"},        {100.0, 10, 0, &s, "100"},
      {2.675, 10, 2, &s, "2.68"}, {-0.5, 10, 1, &s, "-0.5"},      {3.10, 10, 2, &comma, "3,1"},
      {123456, 4, 0, &s, "****"}, {12.345, 5, 2, &s, "12.35"},    {12.345, 4, 2, &s, "12.3"},
  };
  for (const auto& c : cases) EXPECT_EQ(strx(c.n, c.len, c.dec, *c.s), c.want) << c.n;
}

TEST(Numbers, Xtransform) {
  // The picture has a comma for thousands and a point for decimals; the result swaps them. It
  // keeps the picture's width without the "@Z " part, so a blanked zero is eight blanks. A number
  // too large turns each digit place into a star and leaves the separators.
  struct Case {
    double n;
    const char* pic;
    const char* want;
  } cases[] = {
      {1234.5, "9,999.99", "1.234,50"},
      {1234.5, "999,999.99", "  1.234,50"},
      {1234567.891, "9,999,999.99", "1.234.567,89"},
      {12, "9,999.99", "   12,00"},
      {-12.5, "9,999.99", "  -12,50"},
      {0, "@Z 9,999.99", "        "},
      {123456, "9,999.99", "*.***,**"},
      {7, "Total 999", "Total   7"},
  };
  for (const auto& c : cases) EXPECT_EQ(xtransform(c.n, c.pic), c.want) << c.n << " " << c.pic;
}

TEST(Texts, TruncxAndPadding) {
  const RunSettings s;
  // Blanks at both ends go first. Text still too long ends in three dots from length 6 up, the
  // dots counted in the length; at 4 and 5 it is simply cut.
  struct Case {
    const char* text;
    int len;
    const char* want;
  } cases[] = {
      {"abcdefghijkl", 8, "abcde..."}, {"abcdefghijkl", 4, "abcd"}, {"  abc  ", 8, "abc"},
      {"abcdef", 6, "abcdef"},         {"abcdefg", 6, "abc..."},    {"abcdef", 5, "abcde"},
  };
  for (const auto& c : cases) EXPECT_EQ(truncx(c.text, c.len), c.want) << c.text << " " << c.len;
  EXPECT_EQ(xPadL(Value(42), 6, '0', s), "000042");
  EXPECT_EQ(xPadL(Value("ab"), 4, '*', s), "**ab");
  EXPECT_EQ(xPadL(Value("abcdef"), 4, ' ', s), "abcd");
}

TEST(Texts, WordWrap) {
  struct Case {
    const char* text;
    int width;
    std::vector<std::string> want;
  } cases[] = {
      {"uno dos tres", 7, {"uno dos", "tres"}},
      {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
      {"  uno  ", 10, {"uno"}},
      {"", 5, {}},
      {"uno dos", 3, {"uno", "dos"}},
      {"ab cdefgh", 4, {"ab", "cdef", "gh"}},
      // Width 0 used to take empty lines for ever.
      {"abc", 0, {"a", "b", "c"}},
      {"ab", -3, {"a", "b"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    EXPECT_EQ(applyWordWrap(c.text, c.width, lines), static_cast<int>(c.want.size())) << c.text;
    EXPECT_EQ(lines, c.want) << c.text;
  }
  // Only the lines produced are overwritten and the vector does not shrink, so a caller must go by
  // the returned count, not by size().
  std::vector<std::string> kept = {"x", "y", "z"};
  EXPECT_EQ(applyWordWrap("uno", 5, kept), 1);
  EXPECT_EQ(kept, (std::vector<std::string>{"uno", "y", "z"}));
}

TEST(DateTexts, FixedForms) {
  RunSettings s;
  s.dateForm = DateForm::British;
  s.hours24 = true;
  // The time part is seconds since midnight, here 47109.
  const DateTime t{ymd(2025, 7, 1), 13 * 3600 + 5 * 60 + 9};
  EXPECT_EQ(dtosx(ymd(2025, 7, 1)), "2025-07-01");
  EXPECT_EQ(dtosx(ymd(987, 3, 4)), " 987-03-04");
  // An empty date keeps the ten-character width, with its year right-aligned in four.
  EXPECT_EQ(dtosx(Date()), "   0-00-00");
  EXPECT_EQ(xttoc(t), "250701130509");
  EXPECT_EQ(xdtoc(ymd(2025, 7, 1), 1, s), "20250701");
  EXPECT_EQ(xdtoc(Date(), 1, s), "        ");
  EXPECT_EQ(xdtoc(ymd(2025, 7, 1), 0, s), dateText(ymd(2025, 7, 1), s));
  // ttocx gives the month first although dateForm is British, so its date part does not follow
  // that setting. Fixing the locale keeps the machine's own from mattering; the variable stays set
  // after this test.
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(ttocx(t, s), "07/01/25 13:05");
  s.hours24 = false;
  EXPECT_EQ(ttocx(t, s), "07/01/25 01:05 PM");
  EXPECT_EQ(ttocx(DateTime{}, s), "");
}
