#include "kernel/text/words.h"

#include <cmath>
#include <cstdio>

#include "platform/base/text.h"

namespace quelvo {

namespace {
const char* const kUnits[] = {"", "un ", "dos ", "tres ", "cuatro ", "cinco ", "seis ", "siete ", "ocho ", "nueve "};
const char* const kTeens[] = {"diez ",   "once ",      "doce ",       "trece ",     "catorce ",
                              "quince ", "dieciseis ", "diecisiete ", "dieciocho ", "diecinueve "};
const char* const kTens[] = {"",           "",         "",         "treinta ", "cuarenta ",
                             "cincuenta ", "sesenta ", "setenta ", "ochenta ", "noventa "};
const char* const kHundreds[] = {"",
                                 "ciento ",
                                 "doscientos ",
                                 "trescientos ",
                                 "cuatrocientos ",
                                 "quinientos ",
                                 "seiscientos ",
                                 "setecientos ",
                                 "ochocientos ",
                                 "novecientos "};

struct Singulars {
  const char* million;
  const char* billion;
};

// Whole part and cents, with the cents rounded on the amount as shown (so
// 12.05 gives 5 cents although 12.05 is stored as 12.0499...).
void split(double amount, long long& whole, int& cents) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", std::fabs(amount) + 5e-9);
  long long w = 0;
  int c = 0;
  const char* p = buf;
  for (; *p && *p != '.'; ++p) w = w * 10 + (*p - '0');
  if (*p == '.') c = (p[1] - '0') * 10 + (p[2] - '0');
  whole = w;
  cents = c;
}

std::string words(double amount, Singulars sing) {
  // Beyond fifteen digits there are no group words: nothing is written
  // rather than a cheque for a wrong amount.
  if (!(std::fabs(amount) < 999999999999999.995)) return "";
  long long whole;
  int cents;
  split(amount, whole, cents);
  int group[6] = {};  // group[1] units .. group[5] the highest
  for (int g = 1; g <= 5; ++g, whole /= 1000) group[g] = static_cast<int>(whole % 1000);

  std::string out;
  for (int g = 5; g >= 1; --g) {
    const int h = group[g] / 100, t = group[g] / 10 % 10, u = group[g] % 10;
    out += h == 1 && t == 0 && u == 0 ? "cien " : kHundreds[h];
    if (t == 1) {
      out += kTeens[u];
    } else {
      if (t == 2)
        out += u == 0 ? "veinte " : "veinti";
      else if (t >= 3)
        out += std::string(kTens[t]) + (u != 0 ? "y " : "");
      if (u == 1 && g == 1)
        out += "uno ";
      else
        out += kUnits[u];
    }
    switch (g) {
      case 5:
        if (group[5] != 0) out += group[5] == 1 ? sing.billion : "billones, ";
        break;
      case 4:
      case 2:
        if (group[g] != 0) out += "mil ";
        break;
      case 3:
        if (group[3] != 0 || group[4] != 0) out += group[3] == 1 ? sing.million : "millones, ";
        break;
      default:
        break;
    }
  }
  const bool zero = group[1] == 0 && group[2] == 0 && group[3] == 0 && group[4] == 0 && group[5] == 0;
  if (zero && cents == 0) out = "cero ";
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (out.empty()) return "";
  char tail[32];
  std::snprintf(tail, sizeof tail, " con %2d/100.", cents);
  return out + tail;
}
}  // namespace

void xLetter(double amount, std::string& result) { result = words(amount, {"mill\xa2n, ", "bill\xa2n, "}); }

void xUpperLetter(double amount, std::string& result) { result = text::upper(words(amount, {"millon, ", "billon, "})); }

std::string xLetra(double amount) { return words(amount, {"millon, ", "billon, "}); }

}  // namespace quelvo
