#pragma once
// Decimal rounding of binary numbers as the runtime does it.

namespace quelvo {

// Rounds half away from zero on the decimal digits of the number as the
// runtime shows it (15 significant digits), so that 1.13 stays 1.13 and 2.675
// rounds to 2.68. Decimals may be negative (-1 rounds to tens).
double roundHalfAway(double x, int decimals);

}  // namespace quelvo
