#pragma once
// Text routines of the kernel: cutting with an ellipsis, left padding and
// word wrap. None keeps state.

#include <string>
#include <string_view>
#include <vector>

#include "core/value.h"

namespace quelvo {

// The trimmed text; when longer than the length, its first length - 3
// characters and "..." (length above 5) or its first length characters.
std::string truncx(std::string_view text, int length);

// The value as text (its plain form), padded on the left with the fill
// character to the length; a longer text keeps its first length characters,
// as the runtime's padding does.
std::string xPadL(const Value& v, int length, char fill, const RunSettings& s);

// Wraps the text at blanks into lines of at most width characters (a word
// longer than the width is cut), stored from entry 1 on, which is lines[0];
// the list grows when it is shorter, and entries beyond the count keep what
// they held. Returns the line count. A width below 1 wraps at 1, so that the
// text always comes to an end.
int applyWordWrap(std::string_view text, int width, std::vector<std::string>& lines);

}  // namespace quelvo
