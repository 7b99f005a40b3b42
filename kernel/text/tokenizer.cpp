#include "kernel/text/tokenizer.h"

namespace quelvo {

void StringTokenizer::init(std::string_view text, std::optional<std::string_view> separators, const Value&) {
  texto = std::string(text);
  if (separators) sep = std::string(*separators);
}

int StringTokenizer::nextToken() {
  svalue.clear();
  nvalue = 0;
  const int len = static_cast<int>(texto.size());
  if (i > len) return -1;
  auto at = [&](int pos) { return static_cast<unsigned char>(texto[static_cast<size_t>(pos - 1)]); };
  while (i <= len && (at(i) <= 32 || (!retsep && isSep(at(i))))) ++i;
  bool digitsOnly = true;
  while (i <= len && !isSep(at(i)) && (at(i) >= 32 || at(i) == 0)) {
    const unsigned char c = at(i);
    svalue.push_back(static_cast<char>(c));
    if (parsen && digitsOnly) {
      if (c >= '0' && c <= '9')
        nvalue = nvalue * 10 + (c - '0');
      else
        digitsOnly = false;
    }
    ++i;
  }
  if (i <= len && isSep(at(i)) && retsep) {
    if (svalue.empty()) {
      svalue.push_back(static_cast<char>(at(i)));
      ++i;
    }
  } else {
    ++i;
  }
  if (svalue.empty()) return -1;
  const int result = parsen && digitsOnly ? 2 : 1;
  if (result == 1 && svalue.size() >= 2 && (svalue.front() == '\'' || svalue.front() == '"') &&
      svalue.back() == svalue.front())
    svalue = svalue.substr(1, svalue.size() - 2);
  return result;
}

bool StringTokenizer::hasMoreTokens() {
  const int len = static_cast<int>(texto.size());
  while (i <= len) {
    const unsigned char c = static_cast<unsigned char>(texto[static_cast<size_t>(i - 1)]);
    if (!isBlank(c) && (retsep || !isSep(c))) break;
    ++i;
  }
  return i <= len;
}

std::shared_ptr<StringTokenizer> tokenizer(std::string_view text, std::optional<std::string_view> separators) {
  auto t = std::make_shared<StringTokenizer>();
  t->init(text, separators);
  return t;
}

bool hasMoreTokens(StringTokenizer& t) { return t.hasMoreTokens(); }
int nextToken(StringTokenizer& t) { return t.nextToken(); }
std::string sToken(const StringTokenizer& t) { return t.svalue; }
double nToken(const StringTokenizer& t) { return t.nvalue; }

std::string xtoken(std::string_view text, std::optional<std::string_view> separators, int n) {
  if (n < 1) return "";
  auto t = tokenizer(text, separators);
  int read = 0;
  while (read < n - 1 && t->hasMoreTokens()) {
    t->nextToken();
    ++read;
  }
  if (read == n - 1 && t->hasMoreTokens()) {
    t->nextToken();
    return t->svalue;
  }
  return "";
}

}  // namespace quelvo
