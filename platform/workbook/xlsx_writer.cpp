#include "platform/workbook/xlsx_writer.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <map>
#include <unordered_map>

#include "platform/workbook/formula.h"
#include "platform/workbook/pivot.h"
#include "platform/workbook/theme.h"
#include "platform/workbook/zip_package.h"

namespace quelvo::workbook {

namespace {

using namespace model;

constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPkgRel = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Appends XML to a string: markup as given, texts and attribute values
// escaped. Characters that XML cannot hold (controls, invalid UTF-8) are
// written as the format's _xHHHH_ escapes or U+FFFD.
class Out {
 public:
  explicit Out(size_t reserve = 4096) { s_.reserve(reserve); }
  Out& raw(std::string_view t) {
    s_.append(t);
    return *this;
  }
  Out& text(std::string_view t) {
    escape(t, false);
    return *this;
  }
  Out& attr(std::string_view name, std::string_view value) {
    s_ += ' ';
    s_.append(name);
    s_ += "=\"";
    escape(value, true);
    s_ += '"';
    return *this;
  }
  Out& attr(std::string_view name, long long v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    s_ += ' ';
    s_.append(name);
    s_ += "=\"";
    s_.append(buf, r.ptr);
    s_ += '"';
    return *this;
  }
  Out& num(double x) {
    char buf[32];
    if (!std::isfinite(x)) x = 0;
    auto r = std::to_chars(buf, buf + sizeof buf, x);
    s_.append(buf, r.ptr);
    return *this;
  }
  Out& integer(long long v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    s_.append(buf, r.ptr);
    return *this;
  }
  std::string take() { return std::move(s_); }
  std::string& str() { return s_; }

 private:
  void hexEscape(unsigned c) {
    static const char* hex = "0123456789ABCDEF";
    s_ += "_x00";
    s_ += hex[c >> 4 & 15];
    s_ += hex[c & 15];
    s_ += '_';
  }
  void escape(std::string_view t, bool attribute) {
    const size_t n = t.size();
    for (size_t i = 0; i < n; ++i) {
      const auto c = static_cast<unsigned char>(t[i]);
      if (c >= 0x80) {
        // Keep a valid UTF-8 sequence whole; anything else is U+FFFD.
        const size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        bool ok = len > 0 && i + len <= n && c < 0xF5;
        for (size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(t[i + k]) & 0xC0) == 0x80;
        if (ok) {
          s_.append(t.substr(i, len));
          i += len - 1;
        } else {
          s_ += "\xEF\xBF\xBD";
        }
        continue;
      }
      switch (c) {
        case '&':
          s_ += "&amp;";
          break;
        case '<':
          s_ += "&lt;";
          break;
        case '>':
          s_ += "&gt;";
          break;
        case '"':
          if (attribute)
            s_ += "&quot;";
          else
            s_ += '"';
          break;
        case '\t':
        case '\n':
          if (attribute)
            s_ += c == '\t' ? "&#9;" : "&#10;";
          else
            s_ += static_cast<char>(c);
          break;
        case '_':
          // A literal "_xHHHH_" would read as an escape: its underscore is escaped.
          if (i + 6 < n + 0 && t[i + 1] == 'x' && i + 6 < n && t[i + 6] == '_' &&
              std::isxdigit(static_cast<unsigned char>(t[i + 2])) &&
              std::isxdigit(static_cast<unsigned char>(t[i + 3])) &&
              std::isxdigit(static_cast<unsigned char>(t[i + 4])) &&
              std::isxdigit(static_cast<unsigned char>(t[i + 5])))
            s_ += "_x005F_";
          else
            s_ += '_';
          break;
        default:
          if (c < 0x20)
            hexEscape(c);
          else
            s_ += static_cast<char>(c);
      }
    }
  }
  std::string s_;
};

std::string quotedSheet(const std::string& name) {
  std::string q = "'";
  for (char c : name) q += c == '\'' ? std::string("''") : std::string(1, c);
  return q + "'";
}

std::string rgbAttr(uint32_t rgb) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "FF%06X", rgb & 0xFFFFFF);
  return buf;
}

std::string w3cNow() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

const char* lineName(Line l) {
  switch (l) {
    case Line::Hair:
      return "hair";
    case Line::Thin:
      return "thin";
    case Line::Medium:
      return "medium";
    case Line::Thick:
      return "thick";
    default:
      return nullptr;
  }
}

// The styles part, with each model style as the cell format of its number.
class Styles {
 public:
  explicit Styles(const Book& b) : b_(b) {
    for (uint32_t i = 0; i < b.styles.size(); ++i) {
      const Style& s = b.styles.at(i);
      xf_.push_back({numFmtId(s.numFmt), font(s), fill(s), border(s)});
    }
  }

  int numFmtId(const std::string& f) {
    static const std::map<std::string, int> builtin = {{"General", 0}, {"0", 1},         {"0.00", 2},
                                                       {"#,##0", 3},   {"#,##0.00", 4},  {"0%", 9},
                                                       {"0.00%", 10},  {"0.00E+00", 11}, {"@", 49}};
    auto it = builtin.find(f);
    if (it != builtin.end()) return it->second;
    auto c = custom_.find(f);
    if (c != custom_.end()) return c->second;
    const int id = 164 + static_cast<int>(custom_.size());
    custom_.emplace(f, id);
    return id;
  }

  std::string xml() {
    Out o;
    o.raw(kDecl).raw("<styleSheet").attr("xmlns", kMain).raw(">");
    if (!custom_.empty()) {
      std::vector<std::pair<int, std::string>> byId;
      for (const auto& [f, id] : custom_) byId.emplace_back(id, f);
      std::sort(byId.begin(), byId.end());
      o.raw("<numFmts").attr("count", static_cast<long long>(byId.size())).raw(">");
      for (const auto& [id, f] : byId) o.raw("<numFmt").attr("numFmtId", id).attr("formatCode", f).raw("/>");
      o.raw("</numFmts>");
    }
    o.raw("<fonts").attr("count", static_cast<long long>(fonts_.size())).raw(">");
    for (const Style& s : fonts_) {
      o.raw("<font>");
      if (s.bold) o.raw("<b/>");
      if (s.italic) o.raw("<i/>");
      o.raw("<sz val=\"").num(s.fontSize).raw("\"/>");
      if (s.fontColor == kAuto)
        o.raw("<color theme=\"1\"/>");
      else
        o.raw("<color").attr("rgb", rgbAttr(s.fontColor)).raw("/>");
      o.raw("<name").attr("val", s.fontName).raw("/><family val=\"2\"/></font>");
    }
    o.raw("</fonts>");
    o.raw("<fills").attr("count", static_cast<long long>(fills_.size() + 2)).raw(">");
    o.raw("<fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>");
    for (uint32_t rgb : fills_)
      o.raw("<fill><patternFill patternType=\"solid\"><fgColor")
          .attr("rgb", rgbAttr(rgb))
          .raw("/><bgColor indexed=\"64\"/></patternFill></fill>");
    o.raw("</fills>");
    o.raw("<borders").attr("count", static_cast<long long>(borders_.size())).raw(">");
    for (const auto& [top, bottom] : borders_) {
      o.raw("<border><left/><right/>");
      for (auto [tag, l] : {std::pair<const char*, Line>{"top", top}, {"bottom", bottom}}) {
        if (const char* n = lineName(l))
          o.raw("<").raw(tag).attr("style", n).raw("><color auto=\"1\"/></").raw(tag).raw(">");
        else
          o.raw("<").raw(tag).raw("/>");
      }
      o.raw("<diagonal/></border>");
    }
    o.raw("</borders>");
    o.raw("<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>");
    o.raw("<cellXfs").attr("count", static_cast<long long>(xf_.size())).raw(">");
    for (uint32_t i = 0; i < xf_.size(); ++i) {
      const Xf& x = xf_[i];
      const Style& s = b_.styles.at(i);
      o.raw("<xf")
          .attr("numFmtId", x.numFmt)
          .attr("fontId", x.font)
          .attr("fillId", x.fill)
          .attr("borderId", x.border)
          .attr("xfId", 0);
      if (x.numFmt) o.attr("applyNumberFormat", 1);
      if (x.font) o.attr("applyFont", 1);
      if (x.fill) o.attr("applyFill", 1);
      if (x.border) o.attr("applyBorder", 1);
      if (s.align != Align::General) {
        const char* h = s.align == Align::Left ? "left" : s.align == Align::Right ? "right" : "center";
        o.attr("applyAlignment", 1).raw("><alignment").attr("horizontal", h).raw("/></xf>");
      } else {
        o.raw("/>");
      }
    }
    o.raw("</cellXfs>");
    o.raw("<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>");
    o.raw("<dxfs count=\"0\"/><tableStyles count=\"0\"/></styleSheet>");
    return o.take();
  }

 private:
  struct Xf {
    int numFmt, font, fill, border;
  };
  int font(const Style& s) {
    Style f;
    f.fontName = s.fontName, f.fontSize = s.fontSize, f.bold = s.bold, f.italic = s.italic, f.fontColor = s.fontColor;
    for (size_t i = 0; i < fonts_.size(); ++i)
      if (fonts_[i] == f) return static_cast<int>(i);
    fonts_.push_back(f);
    return static_cast<int>(fonts_.size() - 1);
  }
  int fill(const Style& s) {
    if (s.fill == kAuto) return 0;
    for (size_t i = 0; i < fills_.size(); ++i)
      if (fills_[i] == s.fill) return static_cast<int>(i + 2);
    fills_.push_back(s.fill);
    return static_cast<int>(fills_.size() + 1);
  }
  int border(const Style& s) {
    const auto key = std::make_pair(s.top, s.bottom);
    for (size_t i = 0; i < borders_.size(); ++i)
      if (borders_[i] == key) return static_cast<int>(i);
    borders_.push_back(key);
    return static_cast<int>(borders_.size() - 1);
  }

  const Book& b_;
  std::map<std::string, int> custom_;
  std::vector<Style> fonts_{Style()};
  std::vector<uint32_t> fills_;
  std::vector<std::pair<Line, Line>> borders_{{Line::None, Line::None}};
  std::vector<Xf> xf_;
};

class ColumnNames {
 public:
  const std::string& operator()(int c) {
    while (static_cast<int>(names_.size()) < c)
      names_.push_back(formula::columnName(static_cast<int>(names_.size()) + 1));
    return names_[static_cast<size_t>(c - 1)];
  }

 private:
  std::vector<std::string> names_;
};

std::string cellName(ColumnNames& cols, int row, int col) { return cols(col) + std::to_string(row); }

double serialOfCell(const Cell& c) {
  if (c.kind == Cell::Date) return serialOf(Date::fromDayNumber(static_cast<int64_t>(c.number)));
  const auto s = static_cast<int64_t>(c.number);
  return serialOf(DateTime{Date::fromDayNumber(s / 86400), static_cast<int>(s % 86400)});
}

// What the writer gives each pivot table and cache.
struct PivotRefs {
  std::map<CacheId, int> cacheIndex;  // cache -> 1-based part number
  std::map<PivotId, int> tableIndex;  // table -> 1-based part number
};

// The sheet's XML, handed to sink in pieces of about a megabyte: a full
// sheet's XML runs to hundreds of megabytes.
void sheetXml(const Book& b, const Sheet& sh, bool selected, ColumnNames& cols, std::vector<int>& sharedCount,
              const std::function<void(std::string_view)>& sink) {
  constexpr size_t kPiece = 1 << 20;
  Out o(kPiece + 4096);
  o.raw(kDecl).raw("<worksheet").attr("xmlns", kMain).attr("xmlns:r", kRel).raw(">");
  int maxOutline = 0, lastCol = 1;
  for (const Row& r : sh.rows) {
    maxOutline = std::max<int>(maxOutline, r.outline);
    for (int c = static_cast<int>(r.cells.size()); c > lastCol; --c)
      if (r.cells[static_cast<size_t>(c - 1)].used()) {
        lastCol = c;
        break;
      }
  }
  if (maxOutline) o.raw("<sheetPr><outlinePr summaryBelow=\"1\" summaryRight=\"1\"/></sheetPr>");
  o.raw("<dimension").attr("ref", sh.rows.empty() ? "A1" : "A1:" + cellName(cols, sh.lastRow(), lastCol)).raw("/>");
  o.raw("<sheetViews><sheetView").attr("workbookViewId", 0);
  if (selected) o.attr("tabSelected", 1);
  o.raw(">");
  const std::string active = cellName(cols, sh.selection.top, sh.selection.left);
  const std::string sqref = formula::a1(sh.selection, false);
  const char* pane = nullptr;
  if (sh.frozenAt) {
    const int xs = sh.frozenAt->column - 1, ys = sh.frozenAt->row - 1;
    pane = xs && ys ? "bottomRight" : ys ? "bottomLeft" : "topRight";
    o.raw("<pane");
    if (xs) o.attr("xSplit", xs);
    if (ys) o.attr("ySplit", ys);
    o.attr("topLeftCell", cellName(cols, sh.frozenAt->row, sh.frozenAt->column))
        .attr("activePane", pane)
        .attr("state", "frozen")
        .raw("/>");
  }
  o.raw("<selection");
  if (pane) o.attr("pane", pane);
  o.attr("activeCell", active).attr("sqref", sqref).raw("/></sheetView></sheetViews>");
  o.raw("<sheetFormatPr defaultRowHeight=\"15\"");
  if (maxOutline) o.attr("outlineLevelRow", maxOutline);
  o.raw("/>");
  if (!sh.columns.empty()) {
    o.raw("<cols>");
    for (const auto& [c, col] : sh.columns) {
      o.raw("<col").attr("min", c).attr("max", c).raw(" width=\"").num(col.width >= 0 ? col.width : 8.43).raw("\"");
      if (col.width >= 0) o.attr("customWidth", 1);
      if (col.hidden) o.attr("hidden", 1);
      o.raw("/>");
    }
    o.raw("</cols>");
  }
  o.raw("<sheetData>");
  for (int r = 1; r <= sh.lastRow(); ++r) {
    const Row& row = sh.rows[static_cast<size_t>(r - 1)];
    bool any = row.outline != 0;
    for (const Cell& c : row.cells) any = any || c.used();
    if (!any) continue;
    o.raw("<row").attr("r", r);
    if (row.outline) o.attr("outlineLevel", row.outline);
    o.raw(">");
    for (int col = 1; col <= static_cast<int>(row.cells.size()); ++col) {
      const Cell& c = row.cells[static_cast<size_t>(col - 1)];
      if (!c.used()) continue;
      std::string& s = o.str();
      s += "<c r=\"";
      s += cols(col);
      o.integer(r);
      s += '"';
      if (c.style) {
        s += " s=\"";
        o.integer(c.style);
        s += '"';
      }
      if (c.formula >= 0) {
        const std::string& f = sh.formulas[static_cast<size_t>(c.formula)];
        const auto a1 = formula::toA1(f, {r, col});
        const auto v = formula::evaluate(sh, b, {r, col}, f);
        o.raw("><f>").text(a1 ? *a1 : "").raw("</f>");
        if (v) o.raw("<v>").num(*v).raw("</v>");
        o.raw("</c>");
        continue;
      }
      switch (c.kind) {
        case Cell::Number:
          s += "><v>";
          o.num(c.number);
          s += "</v></c>";
          break;
        case Cell::Text:
          s += " t=\"s\"><v>";
          o.integer(c.text);
          s += "</v></c>";
          ++sharedCount[c.text];
          break;
        case Cell::Logical:
          s += c.number != 0 ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>";
          break;
        case Cell::Date:
        case Cell::DateTime:
          s += "><v>";
          o.num(serialOfCell(c));
          s += "</v></c>";
          break;
        default:
          s += "/>";
      }
    }
    o.raw("</row>");
    if (o.str().size() >= kPiece) {
      sink(o.str());
      o.str().clear();
    }
  }
  o.raw("</sheetData>");
  if (sh.autoFilter) o.raw("<autoFilter").attr("ref", formula::a1(*sh.autoFilter, false)).raw("/>");
  o.raw("<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>");
  o.raw("</worksheet>");
  sink(o.str());
}

const char* subtotalName(int fn) {
  switch (fn) {
    case kFunctionCount:
      return "count";
    case kFunctionAverage:
      return "average";
    case kFunctionMax:
      return "max";
    case kFunctionMin:
      return "min";
    default:
      return "sum";
  }
}

void sharedItem(Out& o, const CellValue& v) {
  switch (v.index()) {
    case 1:
      o.raw("<n v=\"").num(std::get<double>(v)).raw("\"/>");
      break;
    case 2:
      o.raw("<s").attr("v", std::get<std::string>(v)).raw("/>");
      break;
    case 3:
      o.raw(std::get<bool>(v) ? "<b v=\"1\"/>" : "<b v=\"0\"/>");
      break;
    case 4:
    case 5: {
      const DateTime t = v.index() == 4 ? DateTime{std::get<Date>(v), 0} : std::get<DateTime>(v);
      char buf[32];
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.date.year(), t.date.month(), t.date.day(),
                    t.seconds / 3600, t.seconds / 60 % 60, t.seconds % 60);
      o.raw("<d").attr("v", buf).raw("/>");
      break;
    }
    default:
      o.raw("<m/>");
  }
}

std::string cacheDefinitionXml(const PivotCache& c) {
  Out o;
  o.raw(kDecl).raw("<pivotCacheDefinition").attr("xmlns", kMain).attr("xmlns:r", kRel).attr("r:id", "rId1");
  o.attr("refreshOnLoad", 0).attr("refreshedBy", "Quelvo").attr("createdVersion", 3).attr("refreshedVersion", 3);
  o.attr("minRefreshableVersion", 3).attr("recordCount", static_cast<long long>(c.recordCount)).raw(">");
  o.raw("<cacheSource type=\"worksheet\"><worksheetSource").attr("name", c.sourceName).raw("/></cacheSource>");
  o.raw("<cacheFields").attr("count", static_cast<long long>(c.fieldNames.size())).raw(">");
  for (size_t f = 0; f < c.fieldNames.size(); ++f) {
    o.raw("<cacheField").attr("name", c.fieldNames[f]).attr("numFmtId", 0).raw("><sharedItems");
    bool str = false, blank = false, numb = false, integer = true, date = false, logical = false;
    double mn = 0, mx = 0;
    Date dmin, dmax;
    bool firstNum = true, firstDate = true;
    for (const CellValue& v : c.items[f]) {
      switch (v.index()) {
        case 1: {
          const double x = std::get<double>(v);
          numb = true;
          integer = integer && x == std::floor(x);
          mn = firstNum ? x : std::min(mn, x), mx = firstNum ? x : std::max(mx, x), firstNum = false;
          break;
        }
        case 2:
          str = true;
          break;
        case 3:
          logical = true;
          break;
        case 4:
        case 5: {
          const Date d = v.index() == 4 ? std::get<Date>(v) : std::get<DateTime>(v).date;
          date = true;
          dmin = firstDate ? d : std::min(dmin, d), dmax = firstDate ? d : std::max(dmax, d), firstDate = false;
          break;
        }
        default:
          blank = true;
      }
    }
    const int kinds = str + numb + date + logical;
    if (!str && !blank) o.attr("containsSemiMixedTypes", 0);
    if (!str) o.attr("containsString", 0);
    if (blank) o.attr("containsBlank", 1);
    if (kinds > 1) o.attr("containsMixedTypes", 1);
    if (numb) {
      o.attr("containsNumber", 1);
      if (integer) o.attr("containsInteger", 1);
      o.raw(" minValue=\"").num(mn).raw("\" maxValue=\"").num(mx).raw("\"");
    }
    if (date) {
      if (!numb && !str && !logical) o.attr("containsNonDate", 0);
      o.attr("containsDate", 1);
      if (!numb) o.attr("containsNumber", 0);
      auto iso = [](const Date& d) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT00:00:00", d.year(), d.month(), d.day());
        return std::string(buf);
      };
      o.attr("minDate", iso(dmin)).attr("maxDate", iso(dmax.plusDays(1)));
    }
    o.attr("count", static_cast<long long>(c.items[f].size())).raw(">");
    for (const CellValue& v : c.items[f]) sharedItem(o, v);
    o.raw("</sharedItems></cacheField>");
  }
  o.raw("</cacheFields></pivotCacheDefinition>");
  return o.take();
}

std::string cacheRecordsXml(const PivotCache& c) {
  Out o(64 + c.recordCount * c.fieldNames.size() * 12);
  o.raw(kDecl)
      .raw("<pivotCacheRecords")
      .attr("xmlns", kMain)
      .attr("xmlns:r", kRel)
      .attr("count", static_cast<long long>(c.recordCount))
      .raw(">");
  for (size_t r = 0; r < c.recordCount; ++r) {
    o.raw("<r>");
    for (size_t f = 0; f < c.fieldNames.size(); ++f) o.raw("<x v=\"").integer(c.records[f][r]).raw("\"/>");
    o.raw("</r>");
  }
  o.raw("</pivotCacheRecords>");
  return o.take();
}

// The row or column items: each line names, from the first field on that
// is not the same as on the line before, its items by their place in the
// field's shown order.
void axisItems(Out& o, const char* tag, const std::vector<AxisLine>& lines, const std::vector<int>& fields,
               const std::vector<std::vector<int>>& place, bool dataPseudo) {
  o.raw("<").raw(tag).attr("count", static_cast<long long>(lines.size())).raw(">");
  const std::vector<int>* prev = nullptr;
  std::vector<int> prevFull;
  for (const AxisLine& l : lines) {
    std::vector<int> xs;
    for (size_t k = 0; k < l.members.size(); ++k)
      xs.push_back(place[static_cast<size_t>(fields[k])][static_cast<size_t>(l.members[k])]);
    const bool withData = dataPseudo && l.type != AxisLine::Blank;
    if (withData && l.type == AxisLine::Data) xs.push_back(l.dataField);
    o.raw("<i");
    switch (l.type) {
      case AxisLine::Subtotal:
        o.attr("t", "default");
        break;
      case AxisLine::Grand:
        o.attr("t", "grand");
        break;
      case AxisLine::Blank:
        o.attr("t", "blank");
        break;
      default:
        break;
    }
    size_t r = 0;
    if (prev && l.type != AxisLine::Grand) {
      while (r < xs.size() && r < prevFull.size() && xs[r] == prevFull[r]) ++r;
      if (!xs.empty()) r = std::min(r, xs.size() - 1);
    }
    if (r) o.attr("r", static_cast<long long>(r));
    if (withData && l.dataField) o.attr("i", l.dataField);
    o.raw(">");
    if (l.type == AxisLine::Grand) {
      o.raw("<x/>");
    } else if (xs.empty()) {
      // A table without fields on this axis has one line of nothing.
    } else {
      for (size_t k = r; k < xs.size(); ++k) {
        if (xs[k])
          o.raw("<x v=\"").integer(xs[k]).raw("\"/>");
        else
          o.raw("<x/>");
      }
    }
    o.raw("</i>");
    if (l.type == AxisLine::Data) {
      prevFull = xs;
      prev = &prevFull;
    } else if (l.type == AxisLine::Subtotal) {
      prevFull = xs;
    }
  }
  o.raw("</").raw(tag).raw(">");
}

std::string pivotTableXml(const Store& store, const PivotTable& t, int cacheId, Styles& styles) {
  const PivotCache& c = store.caches.at(t.cache);
  const PivotLayout& L = t.layout;
  Out o;
  o.raw(kDecl).raw("<pivotTableDefinition").attr("xmlns", kMain).attr("name", t.name).attr("cacheId", cacheId);
  o.attr("applyNumberFormats", 0)
      .attr("applyBorderFormats", 0)
      .attr("applyFontFormats", 0)
      .attr("applyPatternFormats", 0);
  o.attr("applyAlignmentFormats", 0).attr("applyWidthHeightFormats", 1).attr("dataCaption", "Datos");
  o.attr("updatedVersion", 3).attr("minRefreshableVersion", 3).attr("createdVersion", 3);
  if (t.autoFormat != kAutoFormatNone) o.attr("useAutoFormatting", 1).attr("autoFormatId", t.autoFormat);
  if (!t.rowGrand) o.attr("rowGrandTotals", 0);
  if (!t.colGrand) o.attr("colGrandTotals", 0);
  if (t.printTitles) o.attr("itemPrintTitles", 1).attr("fieldPrintTitles", 1);
  o.attr("indent", 0)
      .attr("compact", 0)
      .attr("compactData", 0)
      .attr("outline", 0)
      .attr("outlineData", 0)
      .attr("gridDropZones", 1);
  o.attr("multipleFieldFilters", 0).raw(">");
  o.raw("<location").attr("ref", formula::a1(L.range1, false)).attr("firstHeaderRow", L.firstHeaderRow);
  o.attr("firstDataRow", L.firstDataRow).attr("firstDataCol", L.firstDataCol);
  if (!t.pageFields.empty())
    o.attr("rowPageCount", static_cast<long long>(t.pageFields.size())).attr("colPageCount", 1);
  o.raw("/>");

  // Each field's items by their place in its shown order.
  std::vector<std::vector<int>> place(c.fieldNames.size());
  for (size_t f = 0; f < c.fieldNames.size(); ++f) {
    place[f].assign(c.items[f].size(), 0);
    const auto& order = f < L.order.size() ? L.order[f] : std::vector<int>();
    for (size_t i = 0; i < order.size(); ++i) place[f][static_cast<size_t>(order[i])] = static_cast<int>(i);
  }

  o.raw("<pivotFields").attr("count", static_cast<long long>(c.fieldNames.size())).raw(">");
  for (size_t f = 0; f < c.fieldNames.size(); ++f) {
    const PivotFieldState& st = t.fields[f];
    const bool data = std::any_of(t.dataFields.begin(), t.dataFields.end(),
                                  [&](const DataField& d) { return d.field == static_cast<int>(f); });
    o.raw("<pivotField");
    if (!st.caption.empty()) o.attr("name", st.caption);
    if (st.axis == kOrientRow) o.attr("axis", "axisRow");
    if (st.axis == kOrientColumn) o.attr("axis", "axisCol");
    if (st.axis == kOrientPage) o.attr("axis", "axisPage");
    if (data) o.attr("dataField", 1);
    o.attr("compact", 0).attr("outline", 0).attr("showAll", 0);
    if (st.axis == kOrientHidden) {
      o.raw("/>");
      continue;
    }
    if (st.axis == kOrientPage && std::count(st.hidden.begin(), st.hidden.end(), true) > 0)
      o.attr("multipleItemSelectionAllowed", 1);
    if (st.pageBreak) o.attr("insertPageBreak", 1);
    if (st.blankLine) o.attr("insertBlankRow", 1);
    if (!st.subtotal) o.attr("defaultSubtotal", 0);
    if (st.sort == kSortDescending) o.attr("sortType", "descending");
    const auto& order = L.order[f];
    o.raw("><items").attr("count", static_cast<long long>(order.size() + (st.subtotal ? 1 : 0))).raw(">");
    for (int item : order) {
      o.raw("<item");
      if (static_cast<size_t>(item) < st.itemCaption.size() && !st.itemCaption[static_cast<size_t>(item)].empty())
        o.attr("n", st.itemCaption[static_cast<size_t>(item)]);
      if (static_cast<size_t>(item) < st.hidden.size() && st.hidden[static_cast<size_t>(item)]) o.attr("h", 1);
      o.attr("x", item).raw("/>");
    }
    if (st.subtotal) o.raw("<item t=\"default\"/>");
    o.raw("</items></pivotField>");
  }
  o.raw("</pivotFields>");

  if (!t.rowFields.empty()) {
    o.raw("<rowFields").attr("count", static_cast<long long>(t.rowFields.size())).raw(">");
    for (int f : t.rowFields) o.raw("<field").attr("x", f).raw("/>");
    o.raw("</rowFields>");
  }
  axisItems(o, "rowItems", L.rowLines, t.rowFields, place, false);
  if (!t.colFields.empty() || L.dataOnColumns) {
    o.raw("<colFields").attr("count", static_cast<long long>(t.colFields.size() + (L.dataOnColumns ? 1 : 0))).raw(">");
    for (int f : t.colFields) o.raw("<field").attr("x", f).raw("/>");
    if (L.dataOnColumns) o.raw("<field x=\"-2\"/>");
    o.raw("</colFields>");
  }
  axisItems(o, "colItems", L.colLines, t.colFields, place, L.dataOnColumns);
  if (!t.pageFields.empty()) {
    o.raw("<pageFields").attr("count", static_cast<long long>(t.pageFields.size())).raw(">");
    for (int f : t.pageFields) {
      o.raw("<pageField").attr("fld", f);
      const auto& h = t.fields[static_cast<size_t>(f)].hidden;
      if (!h.empty() && std::count(h.begin(), h.end(), false) == 1)
        o.attr("item",
               place[static_cast<size_t>(f)][static_cast<size_t>(std::find(h.begin(), h.end(), false) - h.begin())]);
      o.attr("hier", -1).raw("/>");
    }
    o.raw("</pageFields>");
  }
  if (!t.dataFields.empty()) {
    o.raw("<dataFields").attr("count", static_cast<long long>(t.dataFields.size())).raw(">");
    for (const DataField& d : t.dataFields) {
      o.raw("<dataField").attr("name", pivot::dataLabel(c, d)).attr("fld", d.field);
      if (d.function != kFunctionSum) o.attr("subtotal", subtotalName(d.function));
      o.attr("baseField", 0).attr("baseItem", 0);
      if (!d.numFmt.empty()) o.attr("numFmtId", styles.numFmtId(d.numFmt));
      o.raw("/>");
    }
    o.raw("</dataFields>");
  }
  o.raw(
      "<pivotTableStyleInfo showRowHeaders=\"1\" showColHeaders=\"1\" showRowStripes=\"0\" showColStripes=\"0\" "
      "showLastColumn=\"1\"/>");
  o.raw("</pivotTableDefinition>");
  return o.take();
}

std::string rels(const std::vector<std::pair<std::string, std::string>>& targets) {
  Out o;
  o.raw(kDecl).raw("<Relationships").attr("xmlns", kPkgRel).raw(">");
  for (size_t i = 0; i < targets.size(); ++i)
    o.raw("<Relationship")
        .attr("Id", "rId" + std::to_string(i + 1))
        .attr("Type", targets[i].first)
        .attr("Target", targets[i].second)
        .raw("/>");
  o.raw("</Relationships>");
  return o.take();
}

const std::string kRelBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
const std::string kCtBase = "application/vnd.openxmlformats-officedocument.spreadsheetml.";

}  // namespace

bool writeXlsx(const Store& store, const Book& b, const std::filesystem::path& path, std::string* error) {
  ZipWriter zip;
  ColumnNames cols;
  Styles styles(b);
  std::vector<int> sharedCount(b.strings.size(), 0);

  PivotRefs refs;
  std::vector<const PivotTable*> tables;
  for (SheetId s : b.order)
    for (PivotId p : store.sheets.at(s).pivots) {
      const PivotTable& t = store.pivots.at(p);
      if (!refs.cacheIndex.count(t.cache))
        refs.cacheIndex.emplace(t.cache, static_cast<int>(refs.cacheIndex.size()) + 1);
      refs.tableIndex.emplace(p, static_cast<int>(tables.size()) + 1);
      tables.push_back(&t);
    }

  Out ct;
  ct.raw(kDecl).raw("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">");
  ct.raw("<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>");
  ct.raw("<Default Extension=\"xml\" ContentType=\"application/xml\"/>");
  auto override = [&](const std::string& part, const std::string& type) {
    ct.raw("<Override").attr("PartName", "/" + part).attr("ContentType", type).raw("/>");
  };
  override("xl/workbook.xml", kCtBase + "sheet.main+xml");
  override("xl/styles.xml", kCtBase + "styles+xml");
  override("xl/sharedStrings.xml", kCtBase + "sharedStrings+xml");
  override("docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
  override("docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml");

  std::vector<std::pair<std::string, std::string>> bookRels;
  const SheetId activeSheet = b.active;
  int activeTab = 0;
  for (size_t i = 0; i < b.order.size(); ++i) {
    const Sheet& sh = store.sheets.at(b.order[i]);
    if (sh.id == activeSheet) activeTab = static_cast<int>(i);
    const std::string part = "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
    zip.addProduced(part, [&](const std::function<void(std::string_view)>& sink) {
      sheetXml(b, sh, sh.id == activeSheet, cols, sharedCount, sink);
    });
    override(part, kCtBase + "worksheet+xml");
    bookRels.emplace_back(kRelBase + "worksheet", "worksheets/sheet" + std::to_string(i + 1) + ".xml");
    std::vector<std::pair<std::string, std::string>> sheetRels;
    for (PivotId p : sh.pivots)
      sheetRels.emplace_back(kRelBase + "pivotTable",
                             "../pivotTables/pivotTable" + std::to_string(refs.tableIndex.at(p)) + ".xml");
    if (!sheetRels.empty()) zip.add("xl/worksheets/_rels/sheet" + std::to_string(i + 1) + ".xml.rels", rels(sheetRels));
  }
  const size_t sheetRelCount = bookRels.size();
  for (const auto& [cache, n] : refs.cacheIndex) {
    const PivotCache& c = store.caches.at(cache);
    const std::string def = "xl/pivotCache/pivotCacheDefinition" + std::to_string(n) + ".xml";
    const std::string rec = "xl/pivotCache/pivotCacheRecords" + std::to_string(n) + ".xml";
    zip.add(def, cacheDefinitionXml(c));
    zip.add(rec, cacheRecordsXml(c));
    zip.add("xl/pivotCache/_rels/pivotCacheDefinition" + std::to_string(n) + ".xml.rels",
            rels({{kRelBase + "pivotCacheRecords", "pivotCacheRecords" + std::to_string(n) + ".xml"}}));
    override(def, kCtBase + "pivotCacheDefinition+xml");
    override(rec, kCtBase + "pivotCacheRecords+xml");
    bookRels.emplace_back(kRelBase + "pivotCacheDefinition",
                          "pivotCache/pivotCacheDefinition" + std::to_string(n) + ".xml");
  }
  for (size_t i = 0; i < tables.size(); ++i) {
    const PivotTable& t = *tables[i];
    const int n = refs.cacheIndex.at(t.cache);
    const std::string part = "xl/pivotTables/pivotTable" + std::to_string(i + 1) + ".xml";
    zip.add(part, pivotTableXml(store, t, n, styles));
    zip.add(
        "xl/pivotTables/_rels/pivotTable" + std::to_string(i + 1) + ".xml.rels",
        rels({{kRelBase + "pivotCacheDefinition", "../pivotCache/pivotCacheDefinition" + std::to_string(n) + ".xml"}}));
    override(part, kCtBase + "pivotTable+xml");
  }
  bookRels.emplace_back(kRelBase + "styles", "styles.xml");
  bookRels.emplace_back(kRelBase + "sharedStrings", "sharedStrings.xml");
  // The styles' theme colours resolve here.
  bookRels.emplace_back(kThemeRelationship, "theme/theme1.xml");
  zip.add("xl/theme/theme1.xml", themeXml());
  override("xl/theme/theme1.xml", kThemeContentType);

  // Workbook: sheets, names, the caches.
  Out w;
  w.raw(kDecl).raw("<workbook").attr("xmlns", kMain).attr("xmlns:r", kRel).raw(">");
  w.raw("<workbookPr defaultThemeVersion=\"124226\"/>");
  w.raw("<bookViews><workbookView").attr("activeTab", activeTab);
  if (!b.windowsVisible) w.attr("visibility", "hidden");
  w.raw("/></bookViews><sheets>");
  for (size_t i = 0; i < b.order.size(); ++i)
    w.raw("<sheet")
        .attr("name", store.sheets.at(b.order[i]).name)
        .attr("sheetId", static_cast<long long>(i + 1))
        .attr("r:id", "rId" + std::to_string(i + 1))
        .raw("/>");
  w.raw("</sheets>");
  Out dn;
  bool anyName = false;
  for (size_t i = 0; i < b.order.size(); ++i) {
    const Sheet& sh = store.sheets.at(b.order[i]);
    if (sh.autoFilter) {
      dn.raw("<definedName name=\"_xlnm._FilterDatabase\"")
          .attr("localSheetId", static_cast<long long>(i))
          .attr("hidden", 1)
          .raw(">");
      dn.text(quotedSheet(sh.name) + "!" + formula::a1(*sh.autoFilter, true)).raw("</definedName>");
      anyName = true;
    }
    std::string titles;
    if (!sh.printTitleRows.empty()) titles = quotedSheet(sh.name) + "!" + sh.printTitleRows;
    if (!sh.printTitleColumns.empty())
      titles = quotedSheet(sh.name) + "!" + sh.printTitleColumns + (titles.empty() ? "" : "," + titles);
    if (!titles.empty()) {
      dn.raw("<definedName name=\"_xlnm.Print_Titles\"")
          .attr("localSheetId", static_cast<long long>(i))
          .raw(">")
          .text(titles)
          .raw("</definedName>");
      anyName = true;
    }
  }
  for (const Name& n : b.names) {
    const Sheet& sh = store.sheets.at(n.sheet);
    dn.raw("<definedName")
        .attr("name", n.name)
        .raw(">")
        .text(quotedSheet(sh.name) + "!" + formula::a1(n.area, true))
        .raw("</definedName>");
    anyName = true;
  }
  if (anyName) w.raw("<definedNames>").raw(dn.take()).raw("</definedNames>");
  w.raw("<calcPr calcId=\"191029\" fullCalcOnLoad=\"1\"/>");
  if (!refs.cacheIndex.empty()) {
    w.raw("<pivotCaches>");
    for (const auto& [cache, n] : refs.cacheIndex)
      w.raw("<pivotCache")
          .attr("cacheId", n)
          .attr("r:id", "rId" + std::to_string(sheetRelCount + static_cast<size_t>(n)))
          .raw("/>");
    w.raw("</pivotCaches>");
  }
  w.raw("</workbook>");
  zip.add("xl/workbook.xml", w.take());
  zip.add("xl/_rels/workbook.xml.rels", rels(bookRels));

  Out sst(64 + b.strings.size() * 16);
  long long refsTotal = 0;
  for (int n : sharedCount) refsTotal += n;
  sst.raw(kDecl)
      .raw("<sst")
      .attr("xmlns", kMain)
      .attr("count", refsTotal)
      .attr("uniqueCount", static_cast<long long>(b.strings.size()))
      .raw(">");
  for (size_t i = 0; i < b.strings.size(); ++i) {
    const std::string& s = b.strings.at(static_cast<uint32_t>(i));
    const bool keep = !s.empty() && (s.front() == ' ' || s.back() == ' ' || s.find('\n') != std::string::npos);
    sst.raw(keep ? "<si><t xml:space=\"preserve\">" : "<si><t>").text(s).raw("</t></si>");
  }
  sst.raw("</sst>");
  zip.add("xl/sharedStrings.xml", sst.take());
  zip.add("xl/styles.xml", styles.xml());

  const std::string now = w3cNow();
  Out core;
  core.raw(kDecl).raw(
      "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">");
  core.raw("<dc:creator>Quelvo</dc:creator><dcterms:created xsi:type=\"dcterms:W3CDTF\">").raw(now);
  core.raw("</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">")
      .raw(now)
      .raw("</dcterms:modified></cp:coreProperties>");
  zip.add("docProps/core.xml", core.take());
  zip.add("docProps/app.xml",
          std::string(kDecl) +
              "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
              "<Application>Quelvo</Application></Properties>");
  zip.add("_rels/.rels", rels({{kRelBase + "officeDocument", "xl/workbook.xml"},
                               {"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
                                "docProps/core.xml"},
                               {kRelBase + "extended-properties", "docProps/app.xml"}}));
  ct.raw("</Types>");
  zip.add("[Content_Types].xml", ct.take());
  return zip.write(path, error);
}

}  // namespace quelvo::workbook
