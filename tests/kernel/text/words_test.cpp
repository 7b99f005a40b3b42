/*
 * Checks the Spanish spelling of amounts, first against fixed examples and then against an outside
 * speller, n2words, run under node. The fixed tables cover what is particular to these routines:
 * the cents, the limits, upper case and the single-byte accent. The comparison writes a small
 * script, gives it the whole part of every amount at once and reads one line back for each, so
 * amounts and lines must stay in step.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/text/words.h"

namespace fs = std::filesystem;
using namespace quelvo;

TEST(Words, WorkedExamples) {
  // Cents take two characters, so 5 cents is written with a blank before the 5. An amount below
  // one gives an empty text, except zero itself; 0.995 first rounds up to 1.00 and is spelled. The
  // sign is dropped, and from 1e15 on the result is empty.
  struct Case {
    double amount;
    const char* want;
  } cases[] = {
      {0, "cero con  0/100."},
      {0.50, ""},
      {1, "uno con  0/100."},
      {21, "veintiuno con  0/100."},
      {100, "cien con  0/100."},
      {101, "ciento uno con  0/100."},
      {115, "ciento quince con  0/100."},
      {1000, "un mil con  0/100."},
      {21000, "veintiun mil con  0/100."},
      {1234.56, "un mil doscientos treinta y cuatro con 56/100."},
      {1000000, "un millon, con  0/100."},
      {2500000.75, "dos millones, quinientos mil con 75/100."},
      {1000000000, "un mil millones, con  0/100."},
      {1001000000, "un mil un millon, con  0/100."},
      {12.05, "doce con  5/100."},
      {20, "veinte con  0/100."},
      {10, "diez con  0/100."},
      {16, "dieciseis con  0/100."},
      {31, "treinta y uno con  0/100."},
      {40, "cuarenta con  0/100."},
      {199, "ciento noventa y nueve con  0/100."},
      {100000, "cien mil con  0/100."},
      {1000000000000, "un billon, con  0/100."},
      {3000001000000, "tres billones, un millon, con  0/100."},
      {999999999999999,
       "novecientos noventa y nueve billones, novecientos noventa y nueve mil novecientos "
       "noventa y nueve millones, novecientos noventa y nueve mil novecientos noventa y nueve con  0/100."},
      {0.995, "uno con  0/100."},
      {-12.05, "doce con  5/100."},
      {1e15, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(xLetra(c.amount), c.want) << c.amount;
}

TEST(Words, RoutinesDifferInSingularsAndCase) {
  // Starts non-empty to show that the text is replaced, not added to.
  std::string r = "kept?";
  xUpperLetter(1234.56, r);
  EXPECT_EQ(r, "UN MIL DOSCIENTOS TREINTA Y CUATRO CON 56/100.");
  xUpperLetter(1001000000, r);
  EXPECT_EQ(r, "UN MIL UN MILLON, CON  0/100.");
  xLetter(1000000, r);
  // The escape ends before the n, which is not a hex digit, so this is the single byte A2. Plurals
  // have no accent and stay plain.
  EXPECT_EQ(r, "un mill\xa2n, con  0/100.");
  xLetter(1000000000000, r);
  EXPECT_EQ(r, "un bill\xa2n, con  0/100.");
  xLetter(2000000, r);
  EXPECT_EQ(r, "dos millones, con  0/100.");
  // r still holds the text from the call before, so this shows that an amount below one clears it.
  xLetter(0.5, r);
  EXPECT_EQ(r, "");
}

namespace {
// Only standard output is read: if node fails, no lines arrive and the getline check in the test
// reports it.
std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Each of these letters is two bytes in UTF-8, hence the length 2 in the replacement.
std::string stripAccents(std::string s) {
  const std::pair<const char*, const char*> acc[] = {
      {"\xc3\xa1", "a"}, {"\xc3\xa9", "e"}, {"\xc3\xad", "i"}, {"\xc3\xb3", "o"}, {"\xc3\xba", "u"}};
  for (auto [from, to] : acc)
    for (size_t p; (p = s.find(from)) != std::string::npos;) s.replace(p, 2, to);
  return s;
}
}  // namespace

// xLetter against n2words' Spanish cardinals for a few hundred amounts. The
// peer writes what a grammar book writes; the cheques write a few things
// their own way, and these differences are applied to the peer's text:
//   - a thousand is "un mil", also after millions ("mil" -> "un mil");
//   - one before mil, millones or billones is "un" ("veintiuno mil" ->
//     "veintiun mil");
//   - thousands of millions take the millions word once, after the millions
//     group ("dos mil millones tres millones" -> "dos mil tres millones");
//   - the millions and billions words are followed by a comma (removed from
//     ours), and ó is the single byte A2 in the singulars (read as o);
//   - ours ends with " con ", the cents in two characters and "/100.".
TEST(Words, AgreesWithAnOutsideSpeller) {
  const char* src = std::getenv("QUELVO_SOURCE_DIR");
  // A null pointer must stop the test here, before a path is built from it. An unset variable is a
  // failure, while a missing n2words only skips.
  ASSERT_NE(src, nullptr);
  const fs::path peers = fs::path(src) / "tests" / "peers";
  if (!fs::exists(peers / "node_modules" / "n2words"))
    GTEST_SKIP() << "n2words not installed: run npm install in tests/peers (scripts/test.sh does)";

  // Amounts are whole cents, so the wanted whole part and cents come from integer division without
  // rounding.
  std::vector<long long> cents;
  for (long long v : {0LL,
                      1LL,
                      15LL,
                      21LL,
                      100LL,
                      101LL,
                      1000LL,
                      1001LL,
                      21000LL,
                      31001LL,
                      100000LL,
                      1000000LL,
                      1001000LL,
                      21000000LL,
                      1000000000LL,
                      1001000000LL,
                      2003000000LL,
                      1000000000000LL,
                      1000001000000LL,
                      999999999999999LL})
    cents.push_back(v * 100);
  // The fixed seed gives the same amounts in every run. The product wraps modulo 2^64, which is
  // well defined for unsigned values.
  unsigned long long seed = 12345;
  auto next = [&] { return seed = seed * 6364136223846793005ULL + 1442695040888963407ULL; };
  const long long magnitudes[] = {100, 1000, 100000, 10000000, 1000000000, 100000000000, 10000000000000};
  for (int i = 0; i < 350; ++i) {
    const long long top = magnitudes[i % 7] * 100;
    // i % 7 picks the size, so each gets 50 amounts. The low bits, the weakest of such a
    // generator, are shifted away. The smallest size is moved up by 100 cents, so its amounts are
    // never below one.
    cents.push_back(static_cast<long long>((next() >> 11) % static_cast<unsigned long long>(top)) + (i % 7 ? 0 : 100));
  }

  const fs::path script = fs::temp_directory_path() / ("quelvo-words-" + std::to_string(::getpid()) + ".mjs");
  {
    // The block closes the stream, so the script is complete before node reads it. The import uses
    // a full path because the script lies outside the folder that holds node_modules.
    std::ofstream js(script);
    js << "import { toCardinal } from '" << (peers / "node_modules" / "n2words" / "src" / "es-ES.js").string()
       << "'\nfor (const a of process.argv.slice(2)) console.log(toCardinal(BigInt(a)))\n";
  }
  std::string args;
  for (long long c : cents) args += " " + std::to_string(c / 100);
  std::istringstream lines(run("node " + script.string() + args));
  // run has read all output by now, and removing the script before the checks means a failed
  // assertion cannot leave it behind.
  fs::remove(script);

  // The last rule puts "un" before a mil that opens the text or follows a millions or billions
  // word: 1001 goes from "mil uno" to "un mil uno", while "dos mil" is left alone.
  const std::pair<std::regex, const char*> peerRewrites[] = {
      {std::regex("uno (mil|millones|billones)"), "un $1"},
      {std::regex("mil millones ([a-z ]+?) (millones|millon)\\b"), "mil $1 $2"},
      {std::regex("(^|(millones|millon|billones|billon) )mil\\b"), "$1un mil"},
  };
  int compared = 0;
  for (long long c : cents) {
    std::string peer;
    // A line is read even for amounts skipped below; otherwise every later amount would be
    // compared with the wrong line.
    ASSERT_TRUE(std::getline(lines, peer)) << "node gave no line for " << c / 100;
    peer = stripAccents(peer);
    if (c / 100 == 0) peer = c == 0 ? "cero" : "";
    for (const auto& [re, to] : peerRewrites) peer = std::regex_replace(peer, re, to);

    std::string ours;
    xLetter(static_cast<double>(c) / 100.0, ours);
    if (c != 0 && c < 100) {
      EXPECT_EQ(ours, "") << c;
      continue;
    }
    char tail[32];
    std::snprintf(tail, sizeof tail, " con %2d/100.", static_cast<int>(c % 100));
    // Without this check a shorter text would make the unsigned subtraction wrap and substr throw.
    ASSERT_GE(ours.size(), std::string(tail).size()) << c;
    EXPECT_EQ(ours.substr(ours.size() - std::string(tail).size()), tail) << c;
    ours.erase(ours.size() - std::string(tail).size());
    // Must come before the comma rule, which looks for "millon" and "billon" with a plain o.
    for (size_t p; (p = ours.find('\xa2')) != std::string::npos;) ours[p] = 'o';
    ours = std::regex_replace(ours, std::regex("(millones|millon|billones|billon),"), "$1");
    EXPECT_EQ(ours, peer) << "amount " << c / 100 << "." << c % 100;
    ++compared;
  }
  // Guards against a run that passes by skipping: of the 370 amounts, only those under one may
  // drop out.
  EXPECT_GE(compared, 300);
}
