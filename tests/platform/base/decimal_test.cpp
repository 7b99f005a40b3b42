// The runtime's decimal rounding, done in whole numbers, against the way it
// was done on the number's printed text (kept here as it stood): the same
// double for every number, ties and signs included.
#include "platform/base/decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace quelvo {
namespace {

double roundOnText(double x, int decimals) {
  if (!std::isfinite(x) || x == 0) return x;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(x));
  std::string digits;
  digits.push_back(buf[0]);
  digits.append(buf + 2, 14);
  const int exp10 = std::atoi(buf + 17);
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

bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string shown(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", x);
  return buf;
}

TEST(Decimal, RoundsHalfAwayOnTheFifteenDigitsAsTheTextDid) {
  struct Case {
    double x;
    int d;
    double want;
  } cases[] = {
      {2.675, 2, 2.68},  // binary 2.67499999...: the 15 digits decide, not the noise
      {-2.675, 2, -2.68},
      {1.005, 2, 1.01},
      {0.125, 2, 0.13},  // an exact binary half goes away from zero
      {-0.125, 2, -0.13},
      {2.5, 0, 3},
      {0.5, 0, 1},
      {0.49999999999999994, 0, 1},  // 15 digits: 0.500000000000000
      {0.4, 0, 0},
      {-0.4, 0, 0},  // a zero result is a positive zero
      {0.0004, 3, 0},
      {0.05, -1, 0},  // rounding above the first digit
      {1234.5, -2, 1200},
      {1250, -2, 1300},
      {999.995, 2, 1000},  // the carry runs through every digit
      {9.9999999999999995, 3, 10},
      {1.13, 4, 1.13},
      {1.23456, 4, 1.2346},
      {0.1 + 0.2, 1, 0.3},
      {0.1 + 0.2, 20, 0.3},  // more decimals than digits: the 15-digit value
      {1.0 / 3, 18, 0.333333333333333},
      {123456789012.5, 0, 123456789013},
      {1234567890123455.0, 0, 1234567890123460.0},  // a tie at the 15th digit goes to even: ...346
      {1234567890123445.0, 0, 1234567890123440.0},  // ... and here to ...344
      {7661 * 0.5 * 0.0001, 4, 0.3831},
      {1e-300, 2, 0},
      {1e300, 2, 1e300},
      {4.9406564584124654e-324, 400, 4.94065645841247e-324},
      {-1e-9, 9, -1e-9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(shown(c.x) + " to " + std::to_string(c.d));
    EXPECT_TRUE(same(roundHalfAway(c.x, c.d), c.want)) << shown(roundHalfAway(c.x, c.d));
    EXPECT_TRUE(same(roundHalfAway(c.x, c.d), roundOnText(c.x, c.d)));
  }
  for (double x : {0.0, -0.0, double(INFINITY), -double(INFINITY)}) EXPECT_TRUE(same(roundHalfAway(x, 2), x));
  EXPECT_TRUE(std::isnan(roundHalfAway(NAN, 2)));
}

// Many numbers of every size, and numbers on and next to the halves where
// rounding is decided, give the same double as the text did.
TEST(Decimal, GivesTheSameDoubleAsTheTextForManyNumbers) {
  std::mt19937_64 rng(20240317);
  std::uniform_int_distribution<int> decimals(-4, 19), exponent(-12, 22), digits(1, 16), kind(0, 5);
  std::uniform_real_distribution<double> unit(1, 10);
  long compared = 0, differ = 0;
  std::string first;
  auto check = [&](double x, int d) {
    ++compared;
    const double got = roundHalfAway(x, d), want = roundOnText(x, d);
    if (!same(got, want) && differ++ == 0)
      first = shown(x) + " to " + std::to_string(d) + ": " + shown(got) + " against " + shown(want);
  };
  for (int i = 0; i < 1000000; ++i) {
    const int d = decimals(rng);
    double x = 0;
    switch (kind(rng)) {
      case 0:  // any size
        x = unit(rng) * std::pow(10.0, exponent(rng));
        break;
      case 1: {  // a decimal half at the rounding place, as text gives it
        const int n = digits(rng);
        const long long whole = static_cast<long long>(rng() % static_cast<unsigned long long>(std::pow(10.0, n)));
        x = std::strtod((std::to_string(whole) + "5e" + std::to_string(-d - 1)).c_str(), nullptr);
        break;
      }
      case 2: {  // and a few units of the last place beside it
        const int n = digits(rng);
        const long long whole = static_cast<long long>(rng() % static_cast<unsigned long long>(std::pow(10.0, n)));
        x = std::strtod((std::to_string(whole) + "5e" + std::to_string(-d - 1)).c_str(), nullptr);
        const int steps = static_cast<int>(rng() % 7) - 3;
        for (int s = 0; s < std::abs(steps); ++s) x = std::nextafter(x, steps > 0 ? INFINITY : 0.0);
        break;
      }
      case 3:  // costs, quantities and prices of the stock tables
        x = static_cast<double>(rng() % 100000000) / std::pow(10.0, static_cast<double>(rng() % 5));
        x = x * (1 - static_cast<double>(rng() % 20) / 100) * (1 - static_cast<double>(rng() % 10) / 100);
        break;
      case 4: {  // whole numbers of 16 and 17 digits: ties at the fifteenth
        x = static_cast<double>(1000000000000000ull + rng() % 8000000000000000ull);
        break;
      }
      default: {  // any bit pattern of a finite double
        uint64_t bits = rng();
        std::memcpy(&x, &bits, sizeof x);
        if (!std::isfinite(x)) x = 1;
      }
    }
    check(rng() & 1 ? -x : x, d);
  }
  EXPECT_EQ(differ, 0) << "of " << compared << "; the first: " << first;
}

}  // namespace
}  // namespace quelvo
