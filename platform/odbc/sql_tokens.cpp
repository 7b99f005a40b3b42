#include "platform/odbc/sql_tokens.h"

#include <cctype>

#include "platform/base/text.h"

namespace quelvo::odbc::sql {

std::vector<Token> tokenize(std::string_view s) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    size_t j = i + 1;
    Token::Kind k;
    if (std::isspace(static_cast<unsigned char>(c))) {
      while (j < s.size() && std::isspace(static_cast<unsigned char>(s[j]))) ++j;
      k = Token::Space;
    } else if (c == '\'' || c == '"') {
      // A doubled quote stays inside the literal.
      while (j < s.size()) {
        if (s[j] == c) {
          if (j + 1 < s.size() && s[j + 1] == c) {
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        ++j;
      }
      k = Token::Quoted;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$') {
      while (j < s.size() &&
             (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_' || s[j] == '$' || s[j] == '.'))
        ++j;
      k = Token::Word;
    } else {
      k = Token::Punct;
    }
    Token t{k, std::string(s.substr(i, j - i)), {}};
    if (k == Token::Word) t.up = text::upper(t.text);
    out.push_back(std::move(t));
    i = j;
  }
  return out;
}

std::string join(const std::vector<Token>& t, size_t b, size_t e) {
  std::string r;
  for (size_t i = b; i < e && i < t.size(); ++i) r += t[i].text;
  return r;
}

std::vector<int> depths(const std::vector<Token>& t) {
  std::vector<int> d(t.size());
  int cur = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (isPunct(t[i], ')')) --cur;
    d[i] = cur;
    if (isPunct(t[i], '(')) ++cur;
  }
  return d;
}

size_t nextNonSpace(const std::vector<Token>& t, size_t i) {
  while (i < t.size() && t[i].kind == Token::Space) ++i;
  return i;
}

}  // namespace quelvo::odbc::sql
