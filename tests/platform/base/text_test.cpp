// The text helpers that every layer uses in place of its own copies.
#include "platform/base/text.h"

#include <gtest/gtest.h>

namespace quelvo::text {
namespace {

using namespace std::string_literals;

TEST(Text, TrimsTakeAwayOnlyTheirCharacters) {
  struct Case {
    std::string in, chars, left, right, both;
  } cases[] = {
      {"", " ", "", "", ""},
      {"   ", " ", "", "", ""},
      {" \ta b\t ", " ", "\ta b\t ", " \ta b\t", "\ta b\t"},
      {" \ta b\t ", " \t", "a b\t ", " \ta b", "a b"},
      {"x\0\0 "s, " \0"s, "x\0\0 "s, "x", "x"},
      {"\xc3\xb1 ", " ", "\xc3\xb1 ", "\xc3\xb1", "\xc3\xb1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ltrim(c.in, c.chars), c.left) << "'" << c.in << "'";
    EXPECT_EQ(rtrim(c.in, c.chars), c.right) << "'" << c.in << "'";
    EXPECT_EQ(trim(c.in, c.chars), c.both) << "'" << c.in << "'";
  }
  // Without a set: blanks are space, tab, CR and LF, never other bytes.
  EXPECT_EQ(trim(" \t\r\nx\0\v\r\n"s), "x\0\v"s);
}

TEST(Text, CaseTouchesAsciiLettersOnly) {
  EXPECT_EQ(lower("AbC-\xc3\x91\xd1"), "abc-\xc3\x91\xd1");
  EXPECT_EQ(upper("aBc-\xc3\xb1\xf1"), "ABC-\xc3\xb1\xf1");
  EXPECT_TRUE(iequals("MiCursor", "micursor"));
  EXPECT_FALSE(iequals("micursor", "micursor "));
  EXPECT_FALSE(iequals("\xc3\x91", "\xc3\xb1"));
}

// The settings file's values are upper-cased as words, every letter of the
// Windows code page; names and codes (upper, lower) stay ASCII-only.
TEST(Text, UpperLettersTakesEveryLetterOfTheCodePage) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a\xc3\xb1o", "A\xc3\x91O"},  // año
      {"\xc3\xa1\xc3\xa9\xc3\xad\xc3\xb3\xc3\xba\xc3\xbc",
       "\xc3\x81\xc3\x89\xc3\x8d\xc3\x93\xc3\x9a\xc3\x9c"},                      // áéíóúü
      {"\xc3\xa0\xc3\xa7\xc3\xb8\xc3\xbe", "\xc3\x80\xc3\x87\xc3\x98\xc3\x9e"},  // àçøþ
      {"\xc3\xbf\xc5\xa1\xc5\x93\xc5\xbe", "\xc5\xb8\xc5\xa0\xc5\x92\xc5\xbd"},  // ÿšœž
      {"\xc3\xb7\xc3\x9f\xc2\xb5", "\xc3\xb7\xc3\x9f\xc2\xb5"},                  // ÷, ß and µ stay
      {"ABC \xc3\x91 1-2", "ABC \xc3\x91 1-2"},
      {"x\xf1y\xc3", "X\xf1Y\xc3"},  // bytes that are not UTF-8 stay
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(upperLetters(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace quelvo::text
