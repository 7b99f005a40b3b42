#pragma once
// Splits user input into tokens at a set of separator characters, optionally
// reading numbers and handing the separators back as tokens of their own.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/value.h"

namespace quelvo {

class StringTokenizer : public Object {
 public:
  std::string texto;
  int i = 1;  // next character to look at, from 1
  bool parsen = false;
  bool retsep = false;
  std::string sep = "\t";
  int dblanco = 0, hblanco = 32;  // codes that count as blanks
  std::string svalue;
  double nvalue = 0;

  std::string className() const override { return "stringtokenizer"; }

  // Separators, when given, replace the tab. The third argument is not used.
  void init(std::string_view text, std::optional<std::string_view> separators = std::nullopt,
            const Value& unused = Value());
  void parseNumbers() { parsen = true; }
  void returnSeparators() { retsep = true; }
  // -1 when no token is left, 1 for a word, 2 for a number; the token's text
  // in svalue, its number in nvalue.
  int nextToken();
  // Skips blanks (and separators unless they are returned) and tells whether
  // any character is left.
  bool hasMoreTokens();

 private:
  bool isSep(unsigned char c) const { return sep.find(static_cast<char>(c)) != std::string::npos; }
  bool isBlank(unsigned char c) const { return c >= dblanco && c <= hblanco; }
};

std::shared_ptr<StringTokenizer> tokenizer(std::string_view text,
                                           std::optional<std::string_view> separators = std::nullopt);
bool hasMoreTokens(StringTokenizer& t);
int nextToken(StringTokenizer& t);
std::string sToken(const StringTokenizer& t);
double nToken(const StringTokenizer& t);
// The text of the n-th token, or "" when there are fewer (or n is below 1).
std::string xtoken(std::string_view text, std::optional<std::string_view> separators, int n);

}  // namespace quelvo
