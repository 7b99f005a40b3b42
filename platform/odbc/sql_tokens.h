#pragma once
// The program's SQL split into tokens, for the rewrites and the look at what
// a statement does: words (identifiers with their dots, keywords, numbers),
// quoted literals and names, single punctuation characters and runs of
// blanks. Joining every token's text gives the statement back unchanged.

#include <string>
#include <string_view>
#include <vector>

namespace quelvo::odbc::sql {

struct Token {
  enum Kind { Word, Quoted, Punct, Space } kind;
  std::string text;
  std::string up;  // upper-case text of a word
};

std::vector<Token> tokenize(std::string_view s);

// The text of tokens [b, e).
std::string join(const std::vector<Token>& t, size_t b, size_t e);

inline bool isWord(const Token& t, const char* w) { return t.kind == Token::Word && t.up == w; }
inline bool isPunct(const Token& t, char c) { return t.kind == Token::Punct && t.text.size() == 1 && t.text[0] == c; }

// Depth of parentheses before each token.
std::vector<int> depths(const std::vector<Token>& t);

// The first token from i on that is not blank; t.size() when none is.
size_t nextNonSpace(const std::vector<Token>& t, size_t i);

}  // namespace quelvo::odbc::sql
