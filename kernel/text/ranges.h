#pragma once
// Range lists of user input ("1-5,8", "A-C,X"): values and pairs joined by
// "-", separated by ","; tells whether a value belongs to the list.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/value.h"

namespace quelvo {

class qoxRange : public Object {
 public:
  // Ranges or a mark: -2 no code (every value of the kind belongs), -1 not a
  // valid list, 0 the empty list.
  int tope = 0;
  std::string tipo = "N";
  std::string codigo;

  std::string className() const override { return "qoxrange"; }

  // An empty code makes a range that holds every value; otherwise the text
  // is parsed, and a text that is no range list marks the range invalid. An
  // empty kind keeps "N".
  void init(std::string_view code, std::string_view kind, std::string_view text);
  bool parse(std::string_view text);
  bool isValid() const { return tope != -1; }
  // Text bounds and values compare without their trailing blanks (tokens
  // keep the blanks written before a "-" or ",").
  bool isElement(const Value& v) const;

 protected:
  std::vector<std::pair<Value, Value>> _array;
};

std::shared_ptr<qoxRange> parseRange(std::string_view code, std::string_view kind, std::string_view text);
bool rangeValid(const qoxRange& r);
bool rangeElement(const qoxRange& r, const Value& v);

}  // namespace quelvo
