// The Windows code page of the program's files, to and from UTF-8.
#include "platform/base/codepage.h"

#include <gtest/gtest.h>

namespace quelvo::text {
namespace {

TEST(CodePage, DecodesAndEncodesEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(encodeCp1252(decodeCp1252(all)), all);
  EXPECT_EQ(decodeCp1252("\xF1\xF3\x80"), "ñó€");
  EXPECT_EQ(encodeCp1252("ñ中"), "\xF1?");
  EXPECT_EQ(utf8Length("ñandú"), 5u);
  EXPECT_EQ(utf8Prefix("ñandú", 2), "ña");
}

// A byte that starts no character is one U+FFFD, so a conversion never
// reads an overlong form or a surrogate as the character it would spell.
TEST(CodePage, ReadsOnlyWellFormedCharacters) {
  struct Case {
    const char* what;
    std::string_view bytes;
    char32_t code;
    size_t length;
  } cases[] = {
      {"ASCII", "a", U'a', 1},
      {"two bytes", "\xC3\xB1", U'ñ', 2},
      {"four bytes", "\xF0\x9F\x98\x80", 0x1F600, 4},
      {"a continuation byte", "\xB1", 0xFFFD, 1},
      {"a sequence cut short", "\xE4\xB8", 0xFFFD, 1},
      {"an overlong slash", "\xC0\xAF", 0xFFFD, 1},
      {"an overlong three-byte form", "\xE0\x80\xAF", 0xFFFD, 1},
      {"a surrogate", "\xED\xA0\x80", 0xFFFD, 1},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0xFFFD, 1},
  };
  for (const auto& c : cases) {
    char32_t code = 0;
    EXPECT_EQ(utf8Next(c.bytes, 0, code), c.length) << c.what;
    EXPECT_EQ(code, c.code) << c.what;
    EXPECT_EQ(isUtf8(c.bytes), c.code != 0xFFFD) << c.what;
  }
  EXPECT_EQ(encodeCp1252("\xC0\xAF/"), "\x3F?/");
  std::string back;
  appendUtf8(back, 0x1F600);
  EXPECT_EQ(back, "\xF0\x9F\x98\x80");
}

TEST(CodePage, EncodesLotusCodePage437) {
  EXPECT_EQ(encodeCp437("Año ñandú €"), "A\xA4o \xA4\x61nd\xA3 ?");
  EXPECT_EQ(encodeCp437("Ç░"), "\x80\xB0");
}

TEST(CodePage, DecodesCodePage850) {
  EXPECT_EQ(decodeCp850("A\xA4o \xB5\xD6\xE0\xE9 \xA5"), "Año ÁÍÓÚ Ñ");
  EXPECT_EQ(decodeCp850("\x9B\xFF"), "ø\u00A0");  // where 437 has ¢ and the same blank
}

}  // namespace
}  // namespace quelvo::text
