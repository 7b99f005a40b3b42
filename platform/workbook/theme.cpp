/*
 * Builds the workbook's DrawingML theme as one string, appended strictly from front to back. The
 * fixed dark and light colours come first, then the colour table, the two font sets and the format
 * lists. The schema fixes this order of elements, so a new piece has to go in at its own place.
 * Nothing is read from outside, so each call returns the same text.
 */
#include "platform/workbook/theme.h"

namespace quelvo::workbook {

namespace {

// The scheme's colours after its two darks and lights, in the order the
// scheme takes them.
constexpr const char* kColors[][2] = {
    {"accent1", "2E6DA4"}, {"accent2", "C8553D"}, {"accent3", "5B8C3A"}, {"accent4", "7A5195"},
    {"accent5", "2A9D8F"}, {"accent6", "E9A23B"}, {"hlink", "1A5FB4"},   {"folHlink", "813D9C"},
};

// Both arguments go into the markup unescaped, so they must hold no XML special characters.
std::string fontSet(const char* tag, const char* latin) {
  return std::string("<a:") + tag + "><a:latin typeface=\"" + latin +
         "\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:" + tag + ">";
}

// The schema asks for at least three entries in each format list, so one plain entry is repeated.
std::string times3(const std::string& s) { return s + s + s; }

}  // namespace

std::string themeXml() {
  std::string x =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"Quelvo\">"
      "<a:themeElements><a:clrScheme name=\"Quelvo\">"
      // Text and background follow the system's window colours, black and
      // white for a reader without them.
      "<a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1>"
      "<a:lt1><a:sysClr val=\"window\" lastClr=\"FFFFFF\"/></a:lt1>"
      "<a:dk2><a:srgbClr val=\"263238\"/></a:dk2>"
      "<a:lt2><a:srgbClr val=\"ECEFF1\"/></a:lt2>";
  for (const auto& [name, rgb] : kColors)
    x += std::string("<a:") + name + "><a:srgbClr val=\"" + rgb + "\"/></a:" + name + ">";
  x += "</a:clrScheme><a:fontScheme name=\"Quelvo\">";
  x += fontSet("majorFont", "Calibri") + fontSet("minorFont", "Calibri");
  x += "</a:fontScheme><a:fmtScheme name=\"Quelvo\">";
  // phClr is a placeholder: the colour of whatever refers to the style takes its place.
  const std::string solid = "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>";
  x += "<a:fillStyleLst>" + times3(solid) + "</a:fillStyleLst><a:lnStyleLst>";
  // Widths are in EMU, 12700 to the point: 0.75, 1.5 and 2.25 points.
  for (const char* w : {"9525", "19050", "28575"})
    x += std::string("<a:ln w=\"") + w + "\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\">" + solid +
         "<a:prstDash val=\"solid\"/></a:ln>";
  x += "</a:lnStyleLst><a:effectStyleLst>" + times3("<a:effectStyle><a:effectLst/></a:effectStyle>") +
       "</a:effectStyleLst><a:bgFillStyleLst>" + times3(solid) + "</a:bgFillStyleLst>";
  x += "</a:fmtScheme></a:themeElements><a:objectDefaults/><a:extraClrSchemeLst/></a:theme>";
  return x;
}

}  // namespace quelvo::workbook
