#include "platform/base/decimal.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace quelvo {

namespace {

using u128 = unsigned __int128;

constexpr uint64_t kPow10[] = {1ull,
                               10ull,
                               100ull,
                               1000ull,
                               10000ull,
                               100000ull,
                               1000000ull,
                               10000000ull,
                               100000000ull,
                               1000000000ull,
                               10000000000ull,
                               100000000000ull,
                               1000000000000ull,
                               10000000000000ull,
                               100000000000000ull,
                               1000000000000000ull,
                               10000000000000000ull,
                               100000000000000000ull,
                               1000000000000000000ull,
                               10000000000000000000ull};
constexpr double kPow10d[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr uint64_t kLow = 100000000000000ull;    // 10^14: the least 15-digit mantissa
constexpr uint64_t kHigh = 1000000000000000ull;  // 10^15

// 10^n for n from 0 to 38, the powers a 128-bit number holds.
struct Powers {
  u128 p[39];
  constexpr Powers() : p() {
    p[0] = 1;
    for (int i = 1; i < 39; ++i) p[i] = p[i - 1] * 10;
  }
};
constexpr Powers kPow10w;

int bitWidth(u128 v) {
  const uint64_t hi = static_cast<uint64_t>(v >> 64), lo = static_cast<uint64_t>(v);
  if (hi) return 128 - __builtin_clzll(hi);
  return lo ? 64 - __builtin_clzll(lo) : 0;
}

// The nearest whole number to num / den, a tie to the even one, as printf
// rounds an exact binary value.
uint64_t divideToEven(u128 num, u128 den, bool denIsPowerOfTwo, int shift) {
  u128 q, r;
  if (denIsPowerOfTwo) {
    q = shift >= 128 ? 0 : num >> shift;
    r = shift >= 128 ? num : num & ((u128(1) << shift) - 1);
  } else {
    q = num / den;
    r = num % den;
  }
  const u128 twice = r << 1;
  if (twice > den || (twice == den && (q & 1))) ++q;
  return static_cast<uint64_t>(q);
}

// The number's 15 significant digits as printf's "%.14e" gives them:
// a = mantissa * 10^(exp10 - 14) with mantissa in [10^14, 10^15). False
// when the exact product does not fit the arithmetic here.
bool fifteenDigits(double a, uint64_t& mantissa, int& exp10) {
  int e2 = 0;
  const double f = std::frexp(a, &e2);  // a = f * 2^e2, f in [0.5, 1)
  const uint64_t m = static_cast<uint64_t>(std::ldexp(f, 53));
  const int k = e2 - 53;  // a = m * 2^k
  int e = static_cast<int>(std::floor((e2 - 1) * 0.30102999566398120));
  for (int tries = 0; tries < 3; ++tries) {
    const int s = 14 - e;  // the mantissa is a * 10^s
    u128 num = m, den = 1;
    bool power2 = true;
    int shift = 0;
    if (s >= 0) {
      if (s > 38) return false;
      const u128 p = kPow10w.p[s];
      if (bitWidth(p) + 53 > 127) return false;
      num *= p;
    } else {
      if (-s > 38) return false;
      den = kPow10w.p[-s];
      power2 = false;
    }
    if (k >= 0) {
      if (bitWidth(num) + k > 127) return false;
      num <<= k;
    } else if (power2) {
      shift = -k;
      if (shift > 127) return false;
      den = u128(1) << shift;
    } else {
      if (bitWidth(den) - k > 127) return false;
      den <<= -k;
    }
    const u128 whole = power2 ? (shift >= 128 ? 0 : num >> shift) : num / den;
    if (whole >= kHigh) {
      ++e;
      continue;
    }
    if (whole < kLow) {
      --e;
      continue;
    }
    uint64_t q = divideToEven(num, den, power2, shift);
    if (q == kHigh) {  // rounded up to the next power of ten
      q = kLow;
      ++e;
    }
    mantissa = q;
    exp10 = e;
    return true;
  }
  return false;
}

// The nearest double to q * 10^t, or false when that needs more than one
// exact operation.
bool nearest(uint64_t q, int t, double& out) {
  if (q >= (1ull << 53) || t < -22 || t > 22) return false;
  const double d = static_cast<double>(q);
  out = t >= 0 ? d * kPow10d[t] : d / kPow10d[-t];
  return true;
}

// The same rounding done on the text of the number: the form the arithmetic
// above gives the same results as, and the way for the numbers beyond it.
double roundByText(double x, int decimals) {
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

}  // namespace

double roundHalfAway(double x, int decimals) {
  if (!std::isfinite(x) || x == 0) return x;
  // The 15 significant digits the runtime works with, then a decimal
  // rounding on those digits, so binary noise never decides a half. Done in
  // whole numbers: the digits are exact, the result one correctly rounded
  // operation.
  const double a = std::fabs(x);
  // A whole number of at most 15 digits has no digit to round away.
  if (decimals >= 0 && a < 1e15 && a == std::trunc(a)) return x;
  uint64_t m = 0;
  int e = 0;
  if (!fifteenDigits(a, m, e)) return roundByText(x, decimals);
  const int keep = e + 1 + decimals;
  if (keep < 0) return 0.0;
  double r = 0;
  if (keep >= 15) {
    if (!nearest(m, e - 14, r)) return roundByText(x, decimals);
  } else {
    const uint64_t unit = kPow10[15 - keep];
    uint64_t q = m / unit;
    if (m % unit >= unit / 2) ++q;  // the first digit dropped is 5 or more
    if (q == 0) return 0.0;
    if (!nearest(q, -decimals, r)) return roundByText(x, decimals);
  }
  return x < 0 ? -r : r;
}

}  // namespace quelvo
