#pragma once
// The cleaning that a CFE text goes through before it is signed: characters
// that the tax authority's parser trips over are deleted, accented letters
// lose their accents and every other character beyond ASCII is deleted.

#include <string>
#include <string_view>

namespace quelvo {

// Works on characters: a valid UTF-8 sequence is one character, any other
// byte is the Windows Western character of that code. The result is ASCII.
std::string cleanCfeText(std::string_view text);

}  // namespace quelvo
