#pragma once
// The theme part of a saved workbook: the colours and fonts that a style's
// "theme" colour (theme="1", the text colour) refers to. Internal to
// platform/workbook.

#include <string>

namespace quelvo::workbook {

// xl/theme/theme1.xml: a complete DrawingML theme, the same for every
// workbook. Its text colour (dk1) is black and its background (lt1) white,
// as the window's own colours; its fonts are the styles' default font.
std::string themeXml();

// Its content type and its relationship type from the workbook.
inline constexpr const char* kThemeContentType = "application/vnd.openxmlformats-officedocument.theme+xml";
inline constexpr const char* kThemeRelationship =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme";

}  // namespace quelvo::workbook
