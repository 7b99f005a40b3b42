#pragma once
// The character scrambler for stored passwords: the signing context passes a
// stored certificate password through xencripta to get the key file's
// password, so the substitution below must never change once passwords have
// been stored with it.

#include <string>
#include <string_view>

namespace quelvo {

// Each printable character (codes 32..126) is replaced by another printable
// one by a fixed permutation; other bytes stay as they are, so the result is
// never shorter and never holds a NUL that was not there.
std::string xencripta(std::string_view text);

// The text padded with blanks or cut to exactly 10 characters, then scrambled.
std::string encripta(std::string_view text);

}  // namespace quelvo
