/*
 * Checks helpers that find, cut and clean XML elements by searching the text for tags, without
 * parsing it. Several expected results therefore follow from plain matching, such as a start tag
 * with attributes being treated apart from a bare one. A search that finds nothing gives an empty
 * string. Most tests are tables whose fault text names what a row guards and is printed when it
 * fails.
 */
#include <gtest/gtest.h>

#include <string>

#include "kernel/text/xmltext.h"

using namespace quelvo;

namespace {
// Two elements with attributes and one without, so the two forms can be told apart by number.
const char* kThree = R"(<a x="1">A</a><a y="2">B</a><a>C</a>)";
}

TEST(XmlText, Gettoken) {
  // Start tags with attributes are sought first and bare ones only when there are none, so kThree
  // has no third element. They are numbered in text order, nested ones included: the second "<a>"
  // in the nested row is the inner one. Nesting is balanced only within one form, so an attributed
  // element around a bare one ends at the first end tag. The name must follow "<" at once, prefix
  // included.
  struct Case {
    const char* text;
    const char* tag;
    int n;
    const char* want;
    const char* fault;
  } cases[] = {
      {kThree, "a", 1, R"(<a x="1">A</a>)", "first attributed element"},
      {kThree, "a", 2, R"(<a y="2">B</a>)", "second attributed element"},
      {kThree, "a", 3, "", "forms counted together"},
      {"<r><a>C</a></r>", "a", 1, "<a>C</a>", "bare form not sought"},
      {"<r><a><a>x</a></a><a>y</a></r>", "a", 1, "<a><a>x</a></a>", "nesting not balanced"},
      {"<a><a>x</a></a>", "a", 1, "<a><a>x</a></a>", "nesting at the end of the text"},
      {"<r><a><a>x</a></a><a>y</a></r>", "a", 2, "<a>x</a>", "second bare start tag"},
      {R"(<a id="1"><a>x</a>y</a>)", "a", 1, R"(<a id="1"><a>x</a>)", "forms not counted apart"},
      {"<soapenv:Body>x</soapenv:Body>", "Body", 1, "", "prefix matched"},
      {"<soapenv:Body>x</soapenv:Body>", "soapenv:Body", 1, "<soapenv:Body>x</soapenv:Body>", "prefixed name"},
      {"<a/><a\tx='1'>y</a>", "a", 1, "", "empty element or tab form found"},
      {"<a>x", "a", 1, "", "missing end tag"},
      {"<a><a>x</a>", "a", 1, "", "end tags run out before nesting balances"},
      {"<a>x</a>", "a", 0, "", "n below 1"},
      {"<a>x</a>", "", 1, "", "empty name"},
      {"", "a", 1, "", "empty text"},
      {"<ab>x</ab><a>y</a>", "a", 1, "<a>y</a>", "longer name taken"},
  };
  for (const auto& c : cases) EXPECT_EQ(gettoken(c.text, c.tag, c.n), c.want) << c.fault;
}

TEST(XmlText, GettokenWalksEveryElement) {
  const std::string doc = R"(<L><i n="1">a</i><i n="2">b</i><i n="3">c</i></L>)";
  std::string got;
  int n = 1;
  // The first empty result ends the walk, so n finishes one above the number of elements.
  for (std::string e; !(e = gettoken(doc, "i", n)).empty(); ++n) got += e;
  EXPECT_EQ(n, 4);
  EXPECT_EQ(got, R"(<i n="1">a</i><i n="2">b</i><i n="3">c</i>)");
}

TEST(XmlText, GetValue) {
  // The value begins one character after the tag name, which is why attributes come out at its
  // head. An empty element and a broken one both give an empty string, so the result cannot tell
  // them apart. The element is a std::string because one row holds text returned by gettoken, the
  // way the two work together.
  struct Case {
    std::string element;
    const char* want;
    const char* fault;
  } cases[] = {
      {gettoken("<Sig><DigestValue>q2w3e4=</DigestValue></Sig>", "DigestValue", 1), "q2w3e4=", "digest"},
      {"", "", "empty text"},
      {R"(<a x="1">v</a>)", R"(x="1">v)", "attributes head the value"},
      {"<a><b>1</b></a>", "<b>1</b>", "nested tags kept"},
      {"<a> v </a>", " v ", "value trimmed"},
      {"<a>x", "", "no end tag"},
      {"<a>x</a", "", "end tag without >"},
      {"x</a>", "", "no start tag"},
      {"<a></a>", "", "empty element"},
  };
  for (const auto& c : cases) EXPECT_EQ(getValue(c.element), c.want) << c.fault;
}

TEST(XmlText, GetOutToken) {
  // n is how many levels to go out from the key: 1 gives the element right around it, 2 the one
  // around that. On the way, "<c/>" does not count as a level.
  struct Case {
    const char* text;
    const char* key;
    int n;
    const char* want;
    const char* fault;
  } cases[] = {
      {"<a><b>key</b><c/></a>", "key", 1, "<b>key</b>", "innermost element"},
      {"<a><b>key</b><c/></a>", "key", 2, "<a><b>key</b><c/></a>", "one level up"},
      {"<a><b>key</b></a>", "key", 3, "", "too few end tags"},
      {"<a><b>key</b></a>", "nokey", 1, "", "key absent"},
      {"<a><b>key</b></a>", "", 1, "", "empty key"},
      {"<bc>x</bc><b>key</b>", "key", 1, "<b>key</b>", "last start tag before the key"},
      {"key</b>", "key", 1, "", "no start tag before the key"},
  };
  for (const auto& c : cases) EXPECT_EQ(getOutToken(c.text, c.key, c.n), c.want) << c.fault;
}

TEST(XmlText, GetInToken) {
  // The key carries its own "=", and the value is what stands between the next two double quotes.
  // An absent attribute and an empty one give the same result.
  struct Case {
    const char* text;
    const char* key;
    const char* want;
    const char* fault;
  } cases[] = {
      {R"(<a Id="x1" b="2">)", "Id=", "x1", "attribute value"},
      {R"(<R URI=  "#r">)", "URI=", "#r", "blanks before the quote"},
      {R"(<a Id="x1)", "Id=", "", "a single quote only"},
      {R"(<a b="2">)", "Id=", "", "key absent"},
      {R"(<a Id=""/>)", "Id=", "", "empty value"},
  };
  for (const auto& c : cases) EXPECT_EQ(getInToken(c.text, c.key), c.want) << c.fault;
}

TEST(XmlText, GetNextToken) {
  // Here n counts occurrences of the key, not levels. The element needs its start tag before that
  // occurrence and its end tag after it.
  struct Case {
    const char* text;
    const char* key;
    int n;
    const char* tag;
    const char* want;
    const char* fault;
  } cases[] = {
      {R"(<r><x Id="1">k</x></r>)", "k", 1, "x", R"(<x Id="1">k</x>)", "element around the key"},
      {"<x>k</x>", "k", 1, "x", "<x>k</x>", "end tag is the last text"},
      {"<x>k</x><x>k</x>", "k", 2, "x", "<x>k</x>", "second occurrence"},
      {"<x>k</x>", "k", 2, "x", "", "too few occurrences"},
      {"<x>k", "k", 1, "x", "", "no end tag"},
      {"k</x>", "k", 1, "x", "", "no start tag"},
  };
  for (const auto& c : cases) EXPECT_EQ(getNextToken(c.text, c.key, c.n, c.tag), c.want) << c.fault;
}

TEST(XmlText, GetDepth) {
  // Text without the tag gives 1, and in these rows each bare start tag adds one. A start tag with
  // attributes adds nothing, so the third row gives 2 although its elements nest as deep as those
  // in the last.
  struct Case {
    const char* text;
    const char* tag;
    int want;
  } cases[] = {
      {"abc", "a", 1},
      {"<a>x</a>", "a", 2},
      {R"(<a x="1"><a>y</a></a>)", "a", 2},
      {"<a><a></a></a>", "a", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(getDepth(c.text, c.tag), c.want) << c.text;
}

TEST(XmlText, GetEnvToken) {
  // Level 1 is the innermost element of that name around the key, and only start tags with
  // attributes count. An element that opens after the key must be passed over: in the sibling row
  // the first "</e>" closes the inner one, so the result runs to the second.
  struct Case {
    const char* text;
    const char* key;
    const char* tag;
    int level;
    const char* want;
    const char* fault;
  } cases[] = {
      {R"(<r><e a="1">p</e><e a="2">key</e></r>)", "key", "e", 1, R"(<e a="2">key</e>)", "second sibling"},
      {R"(<e a="1">key</e>)", "key", "e", 2, "", "no enclosing element"},
      {R"(<e a="o"><e a="i">key</e></e>)", "key", "e", 2, R"(<e a="o"><e a="i">key</e></e>)", "outer level"},
      {R"(<e a="o"><e a="i">key</e></e>)", "key", "e", 1, R"(<e a="i">key</e>)", "inner level"},
      {R"(<e a="o">key<e a="s">x</e></e>)", "key", "e", 1, R"(<e a="o">key<e a="s">x</e></e>)",
       "sibling after the key"},
      {"<e>key</e>", "key", "e", 1, "", "bare start tags counted"},
      {R"(<e a="1">key)", "key", "e", 1, "", "no end tag"},
      {R"(<e a="1">x</e>)", "key", "e", 1, "", "key absent"},
      {R"(<e a="1">key</e>)", "key", "e", 0, "", "level below 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(getEnvToken(c.text, c.key, c.tag, c.level), c.want) << c.fault;
}

TEST(XmlText, Cleaning) {
  // xCleanPrefixes works from the declarations: for xmlns:p it removes each "p:" and the
  // declaration's name, leaving its value. xCleanTags keeps what stands between two tags and adds
  // a blank after each run, so "<a>1</a><b>2</b>" gives "1 2 ". An empty run adds no blank, and
  // text before the first tag or after the last is dropped.
  struct Case {
    std::string (*fn)(std::string_view);
    const char* text;
    const char* want;
    const char* fault;
  } cases[] = {
      {xCleanPrefixes, R"(<p:r xmlns:p="urn:x"><p:c>1</p:c></p:r>)", R"(<r ="urn:x"><c>1</c></r>)", "declared prefix"},
      {xCleanPrefixes, R"(<p:r xmlns:p="urn:p" xmlns:q="urn:q"><q:c>1</q:c></p:r>)",
       R"(<r ="urn:p" ="urn:q"><c>1</c></r>)", "two prefixes"},
      {xCleanPrefixes, "<r><c>1</c></r>", "<r><c>1</c></r>", "no declaration"},
      {xCleanPrefixes, "<r xmlns:p", "<r xmlns:p", "declaration without ="},
      {xCleanTags, "<a>\n<b>x</b>\n</a>", "\n x \n ", "line ends are runs"},
      {xCleanTags, "<a/><b/>", "", "no character data"},
      {xCleanTags, "before<a>after", "", "text outside tags"},
      {xCleanTags, "<a>1</a><b>2</b>", "1 2 ", "two runs"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.fn(c.text), c.want) << c.fault;
}

TEST(XmlText, CleanNS) {
  // A match is the name with its colon and ">", and everything back to the nearest "<" is dropped.
  // So "<x>foo:a>" loses "x>foo:" and becomes "<a>", and without a "<" nothing changes. In a start
  // tag with attributes a blank follows the name, so that tag keeps its prefix while its end tag
  // loses it.
  struct Case {
    const char* text;
    const char* name;
    const char* want;
    const char* fault;
  } cases[] = {
      {"<ns:a>x</ns:a>", "a", "<a>x</a>", "bare start and end tag"},
      {R"(<ns:a x="1">v</ns:a>)", "a", R"(<ns:a x="1">v</a>)", "attributed start keeps its prefix"},
      {"<s:e><ns:a>x</ns:a></s:e>", "a", "<s:e><a>x</a></s:e>", "other names kept"},
      {"foo:a>", "a", "foo:a>", "no tag before the name"},
      {"<x>foo:a>", "a", "<a>", "name in character data"},
      {"<a>x</a>", "a", "<a>x</a>", "nothing to clean"},
  };
  for (const auto& c : cases) EXPECT_EQ(xCleanNS(c.text, c.name), c.want) << c.fault;
}
