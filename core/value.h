#pragma once
// One value as the runtime holds it in a variable, an array cell or a table
// field: text, number, date, date and time, logical, null or an object
// reference. Each kind has its empty value (blank text, 0, the empty date,
// the empty date and time, false); null is empty too. A default-made value is
// false, which is what a never-written variable or array cell holds.
//
// The conversions between kinds that the kernel names (date texts in the
// run's date form, numbers read from the start of a text, rounding) read the
// run settings given; none keeps state.

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "platform/base/date.h"
#include "platform/base/decimal.h"
#include "platform/runtime/run_settings.h"
#include "platform/runtime/runtime_error.h"

namespace quelvo {

// Base of everything a value can refer to as an object (array objects,
// collections, ...). Shared: an object lives while a value holds it.
class Object {
 public:
  virtual ~Object() = default;
  virtual std::string className() const = 0;
};
using ObjectRef = std::shared_ptr<Object>;

enum class Kind { Logical, Number, Text, Date, DateTime, Null, Object };

class Value {
 public:
  Value() : v_(false) {}
  Value(bool b) : v_(b) {}
  Value(double n) : v_(n) {}
  template <std::integral I>
  requires(!std::same_as<I, bool>) Value(I n) : v_(static_cast<double>(n)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(Date d) : v_(d) {}
  Value(DateTime t) : v_(t) {}
  Value(ObjectRef o) : v_(std::move(o)) {}

  static Value null() {
    Value v;
    v.v_ = Null{};
    return v;
  }
  // The empty value of a type letter: "" for C (and M), 0 for N, F, I, B, Y,
  // the empty date for D, the empty date and time for T, false for L; null
  // for any other letter.
  static Value emptyOf(char typeLetter);

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  // The kind letter: C, N, D, T, L, O; "X" for null.
  char letter() const;

  bool isLogical() const { return kind() == Kind::Logical; }
  bool isNumber() const { return kind() == Kind::Number; }
  bool isText() const { return kind() == Kind::Text; }
  bool isDate() const { return kind() == Kind::Date; }
  bool isDateTime() const { return kind() == Kind::DateTime; }
  bool isNull() const { return kind() == Kind::Null; }
  bool isObject() const { return kind() == Kind::Object; }

  // The value of its kind; another kind raises "Data type mismatch".
  bool logical() const;
  double number() const;
  const std::string& text() const;
  Date date() const;
  DateTime dateTime() const;
  const ObjectRef& object() const;

  // True for blank text (blanks only, as blankText), 0, the empty date, the
  // empty date and time, false, null and an object reference that holds
  // nothing.
  bool isEmpty() const;

  // Same kind and same content; texts compare character for character.
  bool operator==(const Value& o) const;

 private:
  struct Null {
    bool operator==(const Null&) const { return true; }
  };
  std::variant<bool, double, std::string, Date, DateTime, Null, ObjectRef> v_;
};

// True when the text holds nothing but blanks (space, tab, CR, LF, the zero
// byte), the empty text included: the one test of an empty text, also the
// one Value::isEmpty makes.
bool blankText(std::string_view t);

// The number with exactly that many decimals, rounded as roundHalfAway,
// without blanks and with the run's decimal point ("-12.50").
std::string fixedText(double x, int decimals, const RunSettings& s);

// The plain text form of a number: up to 15 significant digits, no trailing
// zeros in the decimals, the run's decimal point ("12.5", "3", "-0.25").
std::string numberText(double x, const RunSettings& s);

// A date as text in the run's date form with a two-digit year ("01/07/25"
// under the British form); the empty date gives the form's blank shape
// ("  /  /  ").
std::string dateText(const Date& d, const RunSettings& s);

// A date and time as text in the run's form: the date, a blank and the time
// ("01/07/25 13:05:09"; on the 12-hour clock "01/07/25 01:05:09 PM").
std::string dateTimeText(const DateTime& t, const RunSettings& s);

// A text read as a date in the run's day, month and year order; any of
// "/", "-", "." separates; two-digit years go by the century rule. Leading
// and trailing blanks are ignored. nullopt when it is no valid date; an
// all-blank text or the blank shape reads as the empty date.
std::optional<Date> readDate(std::string_view text, const RunSettings& s);

// A text read as a date and time: a date as readDate, then optionally a
// time "hh:mm" or "hh:mm:ss" with an optional AM or PM. A date alone is the
// start of its day. nullopt when it does not read as one.
std::optional<DateTime> readDateTime(std::string_view text, const RunSettings& s);

// The number with which a text begins (after leading blanks: a sign,
// digits, the run's decimal point and digits, an exponent); 0 when it begins
// with none. "12.50abc" gives 12.5.
double leadingNumber(std::string_view text, const RunSettings& s);

// The value's plain text form: texts as they are, numbers by numberText,
// dates and date-times in the run's form, ".T."/".F.", ".NULL.", and
// "object" for an object reference.
std::string plainText(const Value& v, const RunSettings& s);

}  // namespace quelvo
