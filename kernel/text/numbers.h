#pragma once
// Number and kind routines of the kernel: rounding, cutting, kind letters,
// number texts and the EAN-13 check digit. None keeps state.

#include <optional>
#include <string>
#include <string_view>

#include "core/value.h"

namespace quelvo {

// Does nothing with its value; used where a silent error handler is wanted.
void nop(const Value& ignored);

// The number rounded to 4 decimals (half away from zero).
double xround(double n);
// The number cut toward zero to 2 decimals. The number is first taken as
// shown (15 significant digits), so that 1.13 stays 1.13 although 1.13 * 100
// is 112.99999999999999 in binary.
double xtrunc(double n);

// The kind letter: "C", "N", "D", "T", "L", "O"; a null value gives "L".
std::string xtype(const Value& v);
bool xisNull(const Value& v);

// GS1 modulo-10 check digit of a text of digits (a non-digit counts as 0).
int xEAN13B(std::string_view digits);

// The number as text of that length and decimals (empty: 0), right-aligned
// and rounded, then trimmed, with trailing zeros of the decimals removed
// (and the separator when no decimal is left). A number that does not fit
// gives fewer decimals, then asterisks, as the runtime's number text does.
std::string strx(double n, int length, std::optional<int> decimals, const RunSettings& s);

// The number formatted with a picture of the runtime's form ("999,999.99";
// '9' and '#' digit places, ',' a thousands mark shown only after a digit,
// '.' the decimal point, other characters literal; "@Z" blanks a zero),
// then ',' and '.' exchanged; a '|' already there also becomes '.'.
std::string xtransform(double n, std::string_view picture);

// The smaller of two values of one kind (numbers, texts, dates, date-times,
// logicals); values of two kinds raise "Operator/operand type mismatch".
Value xmin(const Value& a, const Value& b);

}  // namespace quelvo
