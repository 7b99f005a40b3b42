#pragma once
// The cleaning that a CFE text goes through before it is signed: characters
// that the tax authority's parser trips over are deleted, accented letters
// lose their accents and every other character beyond ASCII is deleted.
//
// SignXML cleans in two steps around the canonicaliser, so that equivalent
// texts of one document sign alike and the cleaning changes no more than
// the cleaning of the input's text would: before parsing, what needs no XML
// reading (characters beyond ASCII, and every ampersand but those of
// character references, so that an entity reference loses its ampersand:
// &amp; and &gt; become "amp;" and "gt;"); after canonicalising, the rest on
// the canonical text, where a character reference stands for its character
// (&#241; is n, like the letter itself) and the references that canonical
// XML writes for characters are cleaned as those characters: a literal >
// stays &gt;, a " inside an attribute stays &quot;, while &#xD; and &#x9;
// go like the carriage return and tab they stand for.

#include <string>
#include <string_view>

namespace quelvo {

// Works on characters: a valid UTF-8 sequence is one character, any other
// byte is the Windows Western character of that code. The result is ASCII.
std::string cleanCfeText(std::string_view text);

// The part of cleanCfeText that leaves the XML readable: accents and
// characters beyond ASCII as there, and every ampersand deleted except those
// of character references.
// Apostrophes, tabs, carriage returns, circumflex and grave accents stay for
// the parser. The result is ASCII.
std::string cleanCfeTextForParsing(std::string_view text);

}  // namespace quelvo
