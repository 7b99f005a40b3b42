#pragma once
// XML held as plain text, read and rewritten by searching for tag texts, with
// no parser: the e-invoicing code cuts elements out of signed documents and
// service answers this way, so what is found must match what was signed byte
// for byte. Matching is exact and case-sensitive; nothing is decoded.
//
// For a tag name N the searched texts are "<N " (start tag with attributes),
// "<N>" (bare start tag) and "</N>" (end tag). Every routine gives "" when
// what it looks for is absent or the text is malformed, and always ends: no
// routine reads outside its text, whatever it is given.

#include <string>
#include <string_view>

namespace quelvo {

// The n-th element (from 1) of tag N, nesting of the same tag balanced. The
// n-th element written with attributes wins; only when fewer than n exist is
// the n-th bare one taken.
std::string gettoken(std::string_view text, std::string_view tag, int n);

// The inner text of an element, read back from its last end tag; attributes
// of the start tag, if any, head the result.
std::string getValue(std::string_view element);

// The element closed by the n-th end tag after the first occurrence of key.
std::string getOutToken(std::string_view text, std::string_view key, int n);

// The double-quoted value that follows key, without its quotes.
std::string getInToken(std::string_view text, std::string_view key);

// The element of tag N around the n-th occurrence of key (not balanced).
std::string getNextToken(std::string_view text, std::string_view key, int n, std::string_view tag);

// One more than the larger of the counts of the two start-tag forms of N.
int getDepth(std::string_view text, std::string_view tag);

// The element of tag N that encloses the first occurrence of key at the given
// level (1 innermost); only start tags with attributes count.
std::string getEnvToken(std::string_view text, std::string_view key, std::string_view tag, int level);

// The text with any prefix taken off the bare start tags and end tags of N.
std::string xCleanNS(std::string_view xml, std::string_view localName);

// The text with every declared prefix taken off its tags and the
// declarations' names removed; meant for these routines, not well-formed.
std::string xCleanPrefixes(std::string_view xml);

// The character data between tags, each run followed by one blank.
std::string xCleanTags(std::string_view xml);

}  // namespace quelvo
