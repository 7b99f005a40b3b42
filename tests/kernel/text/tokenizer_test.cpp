/*
 * Checks how text is split into tokens and how lists of ranges such as "1-5,8" are read and
 * searched. The tokenizer is driven to its end and its full token sequence compared, so an extra
 * or missing token shows up as well as a wrong one. The ranges are checked from both sides, with
 * values that must be found and values that must not.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kernel/text/ranges.h"
#include "kernel/text/tokenizer.h"

using namespace quelvo;

namespace {
// A copy of the tokenizer's state after one step, since nextToken overwrites svalue and nvalue.
// The stream operator lets a failed comparison print its tokens.
struct Tok {
  int kind;
  std::string text;
  double number;
  bool operator==(const Tok&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Tok& t) { return o << t.kind << ":'" << t.text << "':" << t.number; }

std::vector<Tok> all(StringTokenizer& t) {
  std::vector<Tok> out;
  // The limit ends the test even if the tokenizer never reports its end. The closing -1 is stored
  // too, so a wanted list must finish with it.
  for (int i = 0; i < 50; ++i) {
    const int k = t.nextToken();
    out.push_back({k, t.svalue, t.nvalue});
    if (k == -1) break;
  }
  return out;
}
}  // namespace

TEST(Tokenizer, Cases) {
  // Kind 1 is text, 2 a number and -1 the end. "7x" stays text although its number is 7. With
  // number parsing on, returned separators are kind 2 with number 0; otherwise they are kind 1.
  // Quotes go only when the same one stands at both ends, and control characters such as \x01 also
  // separate.
  struct Case {
    const char* text;
    std::optional<std::string_view> seps;
    bool numbers, seprs;
    std::vector<Tok> want;
  } cases[] = {
      {"uno\tdos", std::nullopt, false, false, {{1, "uno", 0}, {1, "dos", 0}, {-1, "", 0}}},
      {"12,ab,7x", ",", true, false, {{2, "12", 12}, {1, "ab", 0}, {1, "7x", 7}, {-1, "", 0}}},
      {"a ,b", ",", false, false, {{1, "a ", 0}, {1, "b", 0}, {-1, "", 0}}},
      {"'hola'", ",", false, false, {{1, "hola", 0}, {-1, "", 0}}},
      {"\"hola\"", ",", false, false, {{1, "hola", 0}, {-1, "", 0}}},
      {"'", ",", false, false, {{1, "'", 0}, {-1, "", 0}}},
      {"'hola\"", ",", false, false, {{1, "'hola\"", 0}, {-1, "", 0}}},
      {"1-5,8", ",-", false, true, {{1, "1", 0}, {1, "-", 0}, {1, "5", 0}, {1, ",", 0}, {1, "8", 0}, {-1, "", 0}}},
      {"1,,2", ",", true, true, {{2, "1", 1}, {2, ",", 0}, {2, ",", 0}, {2, "2", 2}, {-1, "", 0}}},
      {"a\x01"
       "b",
       ",",
       false,
       false,
       {{1, "a", 0}, {1, "b", 0}, {-1, "", 0}}},
      {"  ", ",", false, false, {{-1, "", 0}}},
      {"", ",", false, false, {{-1, "", 0}}},
  };
  for (const auto& c : cases) {
    auto t = tokenizer(c.text, c.seps);
    // The options must be set before the first token is taken.
    if (c.numbers) t->parseNumbers();
    if (c.seprs) t->returnSeparators();
    EXPECT_EQ(all(*t), c.want) << c.text;
  }
}

TEST(Tokenizer, WrappersAndNthToken) {
  auto t = tokenizer("a, b", ",");
  EXPECT_TRUE(hasMoreTokens(*t));
  EXPECT_EQ(nextToken(*t), 1);
  EXPECT_EQ(sToken(*t), "a");
  // Asking does not use up a token: the next call still returns "b", without its leading blank.
  EXPECT_TRUE(hasMoreTokens(*t));
  EXPECT_EQ(nextToken(*t), 1);
  EXPECT_EQ(sToken(*t), "b");
  EXPECT_FALSE(hasMoreTokens(*t));
  EXPECT_EQ(nextToken(*t), -1);
  // Tokens count from 1, and a number outside the list gives an empty string.
  struct Case {
    const char* text;
    int n;
    const char* want;
  } cases[] = {
      {"a,b,c", 2, "b"}, {"a,b,c", 4, ""}, {"a,b,c", 1, "a"}, {"a,b,c", 3, "c"}, {"a,b,c", 0, ""}, {"", 1, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(xtoken(c.text, ",", c.n), c.want) << c.text << " " << c.n;
}

TEST(Ranges, Lists) {
  // An empty code switches the check off: even "1--5" is then valid and numbers far outside it
  // match, though a text value still does not match kind N. With a code set, faulty text holds
  // nothing at all, not even its readable part. One comma at the end is accepted, two in a row are
  // not, and blanks after a text value are ignored.
  struct Case {
    const char* code;
    const char* kind;
    const char* text;
    bool valid;
    std::vector<Value> in, out;
  } cases[] = {
      {"X", "N", "1-5,8", true, {3, 8, 1, 5}, {6, 0, 9, "3"}},
      {"X", "N", "1--5", false, {}, {1, 3}},
      {"X", "N", "1-", false, {}, {1}},
      {"X", "N", "-1", false, {}, {1}},
      {"X", "N", "1,,2", false, {}, {1}},
      {"X", "N", "1-2-3", false, {}, {2}},
      {"X", "N", "", true, {}, {0, 1}},
      {"X", "N", "4,", true, {4}, {5}},
      {"X", "N", "10 - 20", true, {10, 15, 20}, {9, 21}},
      {"", "N", "1-5", true, {-7, 1000}, {"a"}},
      {"", "N", "1--5", true, {3}, {}},
      {"X", "C", "A-C,X", true, {"B", "A", "C", "X", "X  "}, {"D", "W", 1}},
      {"X", "C", "A - C", true, {"B", "C"}, {"D"}},
  };
  for (const auto& c : cases) {
    auto r = parseRange(c.code, c.kind, c.text);
    EXPECT_EQ(rangeValid(*r), c.valid) << c.text;
    for (const auto& v : c.in) EXPECT_TRUE(rangeElement(*r, v)) << c.text << " " << plainText(v, RunSettings{});
    for (const auto& v : c.out) EXPECT_FALSE(rangeElement(*r, v)) << c.text << " " << plainText(v, RunSettings{});
  }
  // tope carries the state: -2 for no check, -1 for faulty text, otherwise the number of entries,
  // here 1-5 and 8.
  EXPECT_EQ(parseRange("", "N", "x")->tope, -2);
  EXPECT_EQ(parseRange("X", "N", "1-")->tope, -1);
  EXPECT_EQ(parseRange("X", "N", "1-5,8")->tope, 2);
}
