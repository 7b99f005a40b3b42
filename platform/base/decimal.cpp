#include "platform/base/decimal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace quelvo {

double roundHalfAway(double x, int decimals) {
  if (!std::isfinite(x) || x == 0) return x;
  // The 15 significant digits the runtime works with, then a decimal
  // rounding on those digits, so binary noise never decides a half.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(x));
  std::string digits;
  digits.push_back(buf[0]);
  digits.append(buf + 2, 14);
  const int exp10 = std::atoi(buf + 17);  // value = 0.d1d2... * 10^(exp10 + 1)
  const int keep = exp10 + 1 + decimals;
  if (keep < 0) return 0.0;
  if (keep < static_cast<int>(digits.size())) {
    const bool up = digits[keep] >= '5';
    digits.resize(keep);
    int pos = keep - 1;
    int carry = up ? 1 : 0;
    while (carry && pos >= 0) {
      if (digits[pos] == '9') {
        digits[pos] = '0';
        --pos;
      } else {
        ++digits[pos];
        carry = 0;
      }
    }
    int e = exp10;
    if (carry) {
      digits.insert(digits.begin(), '1');
      ++e;
    }
    if (digits.empty()) return 0.0;
    std::string t = "0." + digits + "e" + std::to_string(e + 1);
    const double r = std::strtod(t.c_str(), nullptr);
    return x < 0 ? -r : r;
  }
  std::string t = "0." + digits + "e" + std::to_string(exp10 + 1);
  const double r = std::strtod(t.c_str(), nullptr);
  return x < 0 ? -r : r;
}

}  // namespace quelvo
