#include "kernel/text/ranges.h"

#include "kernel/text/tokenizer.h"
#include "platform/base/text.h"

namespace quelvo {

void qoxRange::init(std::string_view code, std::string_view kind, std::string_view text) {
  if (!kind.empty()) tipo = std::string(kind);
  codigo = std::string(code);
  if (codigo.find_first_not_of(' ') == std::string::npos) {
    tope = -2;
    return;
  }
  if (!parse(text)) tope = -1;
}

bool qoxRange::parse(std::string_view text) {
  _array.clear();
  tope = 0;
  StringTokenizer t;
  t.init(text, ",-");
  t.returnSeparators();
  auto valueOf = [&](const std::string& s) -> Value {
    if (tipo == "N") return Value(leadingNumber(s, RunSettings{}));
    return Value(s);
  };
  int state = 1;
  while (t.hasMoreTokens()) {
    if (t.nextToken() == -1) break;
    const std::string& tok = t.svalue;
    const bool isSep = tok == "," || tok == "-";
    switch (state) {
      case 1:
        if (isSep) return false;
        _array.emplace_back(valueOf(tok), valueOf(tok));
        tope = static_cast<int>(_array.size());
        state = 2;
        break;
      case 2:
        if (tok == ",")
          state = 1;
        else if (tok == "-")
          state = 3;
        else
          return false;
        break;
      case 3:
        if (isSep) return false;
        _array.back().second = valueOf(tok);
        state = 4;
        break;
      default:
        if (tok == ",")
          state = 1;
        else
          return false;
        break;
    }
  }
  return state != 3;
}

bool qoxRange::isElement(const Value& v) const {
  if (tipo.size() != 1 || v.letter() != tipo[0]) return false;
  if (tope == 0 || tope == -1) return false;
  if (tope == -2) return true;
  for (const auto& [lo, hi] : _array) {
    if (v.isNumber()) {
      if (lo.isNumber() && hi.isNumber() && lo.number() <= v.number() && v.number() <= hi.number()) return true;
    } else if (v.isText()) {
      if (!lo.isText() || !hi.isText()) continue;
      const std::string x = text::rtrim(v.text(), " ");
      if (text::rtrim(lo.text(), " ") <= x && x <= text::rtrim(hi.text(), " ")) return true;
    }
  }
  return false;
}

std::shared_ptr<qoxRange> parseRange(std::string_view code, std::string_view kind, std::string_view text) {
  auto r = std::make_shared<qoxRange>();
  r->init(code, kind, text);
  return r;
}

bool rangeValid(const qoxRange& r) { return r.isValid(); }
bool rangeElement(const qoxRange& r, const Value& v) { return r.isElement(v); }

}  // namespace quelvo
