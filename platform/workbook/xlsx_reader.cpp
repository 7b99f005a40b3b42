// The first worksheet of an Office Open XML workbook, pulled from its zip
// package through libxml2's reader: the workbook names the sheet, its
// relationships the part, the styles which number formats are dates, and
// the shared strings the texts that the sheet's cells point at.

#include <libxml/xmlreader.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

#include "platform/base/text.h"
#include "platform/runtime/runtime_error.h"
#include "platform/workbook/readers.h"
#include "platform/workbook/zip_package.h"

namespace quelvo::workbook {

namespace {

// The same parser options as the program's XML parser: no network, no
// external entities, no messages on the terminal.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

class Pull {
 public:
  explicit Pull(std::unique_ptr<ZipReader::Part> part) : part_(std::move(part)) {
    if (part_) r_ = xmlReaderForIO(&Pull::readCb, nullptr, this, nullptr, nullptr, kParseOptions);
  }
  ~Pull() {
    if (r_) xmlFreeTextReader(r_);
  }
  Pull(const Pull&) = delete;
  Pull& operator=(const Pull&) = delete;

  // The next node; false at the end. A damaged part throws.
  bool next() {
    if (!r_) throw RuntimeError(kErrOle, "the workbook's XML cannot be read");
    const int rc = xmlTextReaderRead(r_);
    if (rc < 0) throw RuntimeError(kErrOle, "the workbook's XML is damaged");
    return rc == 1;
  }
  bool isStart() const { return xmlTextReaderNodeType(r_) == XML_READER_TYPE_ELEMENT; }
  bool isEnd() const { return xmlTextReaderNodeType(r_) == XML_READER_TYPE_END_ELEMENT; }
  bool isEmptyElement() const { return xmlTextReaderIsEmptyElement(r_) == 1; }
  bool isText() const {
    const int t = xmlTextReaderNodeType(r_);
    return t == XML_READER_TYPE_TEXT || t == XML_READER_TYPE_CDATA || t == XML_READER_TYPE_SIGNIFICANT_WHITESPACE ||
           t == XML_READER_TYPE_WHITESPACE;
  }
  std::string_view name() const {
    const xmlChar* n = xmlTextReaderConstLocalName(r_);
    return n ? reinterpret_cast<const char*>(n) : "";
  }
  std::string_view value() const {
    const xmlChar* v = xmlTextReaderConstValue(r_);
    return v ? reinterpret_cast<const char*>(v) : "";
  }
  // An attribute of the current element by its local name.
  std::optional<std::string> attribute(std::string_view local) {
    std::optional<std::string> out;
    if (xmlTextReaderMoveToFirstAttribute(r_) != 1) return out;
    do {
      if (name() == local) {
        out = std::string(value());
        break;
      }
    } while (xmlTextReaderMoveToNextAttribute(r_) == 1);
    xmlTextReaderMoveToElement(r_);
    return out;
  }

 private:
  static int readCb(void* ctx, char* buf, int len) {
    auto* self = static_cast<Pull*>(ctx);
    const long long n = self->part_->read(buf, static_cast<size_t>(len));
    return n < 0 ? -1 : static_cast<int>(n);
  }
  std::unique_ptr<ZipReader::Part> part_;
  xmlTextReaderPtr r_ = nullptr;
};

// Appends text up to the cell limit, counted in characters; false when
// some of it did not fit.
bool appendCapped(std::string& to, size_t& chars, std::string_view piece) {
  for (size_t i = 0; i < piece.size(); ++i) {
    const auto c = static_cast<unsigned char>(piece[i]);
    if ((c & 0xC0) != 0x80) {
      if (chars == kCellTextLimit) return false;
      ++chars;
    }
    to += static_cast<char>(c);
  }
  return true;
}

// A number format code that shows a date or a time: d, m, y, h or s outside
// quoted text, escapes and brackets ([h] counts; [Red], [$-409] do not).
bool isDateFormat(std::string_view code) {
  bool inQuote = false;
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (inQuote) {
      inQuote = c != '"';
      continue;
    }
    if (c == '"') {
      inQuote = true;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;
    } else if (c == '[') {
      const size_t e = code.find(']', i);
      const std::string inside = text::lower(code.substr(i + 1, e == std::string_view::npos ? 0 : e - i - 1));
      if (!inside.empty() && inside.find_first_not_of("hms") == std::string::npos) return true;
      if (e == std::string_view::npos) return false;
      i = e;
    } else if (c == ';') {
      break;  // the first section decides
    } else {
      const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (l == 'd' || l == 'm' || l == 'y' || l == 'h' || l == 's' || l == 'e' || l == 'g') {
        if (l == 'e' && i + 1 < code.size() && (code[i + 1] == '+' || code[i + 1] == '-')) continue;  // exponent
        if (l == 'g' && text::lower(code.substr(i, 7)) == "general") {
          i += 6;
          continue;
        }
        return true;
      }
    }
  }
  return false;
}

bool builtinDate(int id) {
  return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

std::string joinPath(const std::string& base, const std::string& target) {
  if (!target.empty() && target[0] == '/') return target.substr(1);
  std::vector<std::string> parts;
  auto push = [&](const std::string& s) {
    size_t b = 0;
    while (b <= s.size()) {
      const size_t e = std::min(s.find('/', b), s.size());
      const std::string p = s.substr(b, e - b);
      if (p == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!p.empty() && p != ".") {
        parts.push_back(p);
      }
      b = e + 1;
    }
  };
  push(base);
  push(target);
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

std::string dirOf(const std::string& part) {
  const size_t s = part.rfind('/');
  return s == std::string::npos ? "" : part.substr(0, s);
}

std::string relsOf(const std::string& part) {
  const std::string dir = dirOf(part);
  return (dir.empty() ? "" : dir + "/") + "_rels/" + part.substr(part.rfind('/') + 1) + ".rels";
}

// The format's own limits: row 1,048,576 and column XFD.
constexpr uint64_t kSheetRows = 1048576;
constexpr int kSheetColumns = 16384;

[[noreturn]] void damaged(const std::string& what) { throw RuntimeError(kErrOle, "the worksheet is damaged: " + what); }

std::string columnName(int column) {
  std::string s;
  for (; column > 0; column = (column - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (column - 1) % 26));
  return s;
}

std::string cellName(uint64_t row, int column) { return columnName(column) + std::to_string(row); }

// At most the first 40 bytes of a text, for a message.
std::string shown(std::string_view s) { return "\"" + std::string(s.substr(0, 40)) + "\""; }

std::string_view trimmed(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// Decimal digits alone, read without wrapping round; nullopt for anything
// else and for a value above max.
std::optional<uint64_t> digitsUpTo(std::string_view s, uint64_t max) {
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    if (v > max) return std::nullopt;
  }
  return v;
}

// A cell's reference ("B7", its letters in either case): its column and
// row within the format's limits; nullopt for anything else.
std::optional<std::pair<int, uint64_t>> cellRef(std::string_view ref) {
  size_t i = 0;
  int column = 0;
  for (; i < ref.size(); ++i) {
    const char c = ref[i];
    const int letter = c >= 'A' && c <= 'Z' ? c - 'A' + 1 : c >= 'a' && c <= 'z' ? c - 'a' + 1 : 0;
    if (letter == 0) break;
    column = column * 26 + letter;
    if (column > kSheetColumns) return std::nullopt;
  }
  const auto row = digitsUpTo(ref.substr(i), kSheetRows);
  if (i == 0 || !row || *row == 0) return std::nullopt;
  return std::pair{column, *row};
}

// A number cell's value as the format's writers write it: an optional
// sign, digits with an optional fraction, an optional exponent.
// Hexadecimal, infinities, NaN and numbers past a double's range are none;
// one too small for a double is 0.
std::optional<double> decimalNumber(std::string_view s) {
  s = trimmed(s);
  size_t i = 0;
  long digits = 0, whole = 0, lead = -1;  // lead: the first digit other than 0
  auto digitRun = [&] {
    size_t n = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++n, ++digits)
      if (lead < 0 && s[i] != '0') lead = digits;
    return n;
  };
  const bool negative = !s.empty() && s[0] == '-';
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  whole = static_cast<long>(digitRun());
  if (i < s.size() && s[i] == '.') {
    ++i;
    digitRun();
  }
  if (digits == 0) return std::nullopt;
  long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    const bool down = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const size_t from = i;
    if (digitRun() == 0) return std::nullopt;
    for (size_t k = from; k < i; ++k) exponent = std::min(exponent * 10 + (s[k] - '0'), 1L << 30);
    if (down) exponent = -exponent;
  }
  if (i != s.size()) return std::nullopt;
  if (s.front() == '+') s.remove_prefix(1);  // from_chars takes no plus sign
  double x = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), x);
  if (ec == std::errc::result_out_of_range && lead >= 0 && whole - 1 - lead + exponent < 0)
    return negative ? -0.0 : 0.0;
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(x)) return std::nullopt;
  return x;
}

// A cell's text as it is read, cut at the cell limit.
struct CellText {
  std::string text;
  size_t chars = 0;
  bool cut = false;
  void clear() {
    text.clear();
    chars = 0;
    cut = false;
  }
  void append(std::string_view piece) { cut = !appendCapped(text, chars, piece) || cut; }
};

// One cell as the sheet gives it: its column, its type and style, and the
// text of its value.
struct RawCell {
  int column = 0;
  std::string type, style;
  CellText value;
};

// One walk over the sheet's rows in the file's order. It checks what a
// spreadsheet program checks when it opens the file: rows, and the cells of
// each row, in ascending order within the sheet's limits, and each cell's
// reference in its own row; anything else throws.
class SheetPass {
 public:
  explicit SheetPass(std::unique_ptr<ZipReader::Part> part) : p_(std::move(part)) {}

  // The next row: its number in row, then each of its cells that holds a
  // value handed to onCell, in column order. False after the last row.
  template <class OnCell>
  bool next(uint64_t& row, OnCell&& onCell) {
    if (done_) return false;
    bool inRow = false, inCell = false, inValue = false, inInline = false, hasValue = false;
    while (p_.next()) {
      if (p_.isStart()) {
        const std::string_view n = p_.name();
        if (n == "sheetData") {
          inData_ = true;
          if (p_.isEmptyElement()) break;
        } else if (!inData_) {
          continue;
        } else if (n == "row") {
          if (inRow) damaged("a row inside row " + std::to_string(row_));
          const auto r = p_.attribute("r");
          // A row without its number follows the one before.
          const auto number = r ? digitsUpTo(*r, kSheetRows) : std::optional<uint64_t>(row_ + 1);
          if (!number || *number == 0 || *number > kSheetRows)
            damaged("row " + (r ? shown(*r) : std::to_string(row_ + 1)) + " outside the sheet");
          if (*number <= row_) damaged("row " + std::to_string(*number) + " after row " + std::to_string(row_));
          row = row_ = *number;
          column_ = 0;
          if (p_.isEmptyElement()) return true;
          inRow = true;
        } else if (n == "c") {
          if (!inRow || inCell) damaged("a cell outside a row");
          const auto r = p_.attribute("r");
          int column = column_ + 1;
          if (r) {
            const auto ref = cellRef(*r);
            if (!ref) damaged("cell reference " + shown(*r));
            if (ref->second != row_) damaged("cell " + *r + " in row " + std::to_string(row_));
            column = ref->first;
          }
          if (column > kSheetColumns) damaged("a cell past column XFD in row " + std::to_string(row_));
          if (column <= column_) damaged("cell " + cellName(row_, column) + " after " + cellName(row_, column_));
          column_ = column;
          cell_.column = column;
          cell_.type = p_.attribute("t").value_or("n");
          cell_.style = p_.attribute("s").value_or("0");
          cell_.value.clear();
          hasValue = false;
          if (p_.isEmptyElement()) continue;
          inCell = true;
        } else if (inCell && (n == "v" || (n == "t" && inInline))) {
          inValue = !p_.isEmptyElement();
          hasValue = true;
        } else if (inCell && n == "is") {
          inInline = !p_.isEmptyElement();
        } else if (inCell && n == "rPh") {
          inInline = false;  // phonetic runs are no part of the text
        }
      } else if (inValue && p_.isText()) {
        cell_.value.append(p_.value());
      } else if (p_.isEnd()) {
        const std::string_view n = p_.name();
        if (n == "v" || n == "t") {
          inValue = false;
        } else if (n == "is") {
          inInline = false;
        } else if (n == "c" && inCell) {
          inCell = false;
          if (hasValue) onCell(static_cast<const RawCell&>(cell_));
        } else if (n == "row" && inRow) {
          return true;
        } else if (n == "sheetData") {
          break;
        }
      }
    }
    done_ = true;
    return false;
  }

 private:
  Pull p_;
  RawCell cell_;
  uint64_t row_ = 0;
  int column_ = 0;
  bool inData_ = false, done_ = false;
};

class XlsxSheet : public SheetStream {
 public:
  XlsxSheet(ZipReader zip, std::string sheetPart, bool system1904, std::vector<bool> dateStyles, ReadLimits limits)
      : zip_(std::move(zip)),
        part_(std::move(sheetPart)),
        system1904_(system1904),
        dateStyles_(std::move(dateStyles)),
        limits_(limits) {}

  // Checks the whole sheet once, then reads from the shared-string table
  // the texts that the rows within the limits use; the rest of the table is
  // read over, never kept. Throws when the sheet or the table is damaged.
  void load(const std::string& sstPart) {
    std::optional<uint32_t> last;  // the highest shared-text index of the sheet
    {
      SheetPass pass(openPart(part_));
      uint64_t row = 0;
      auto onCell = [&](const RawCell& c) {
        if (c.type != "s") {
          valueOf(row, c);
          return;
        }
        const auto i = sharedIndex(row, c);
        if (!i) return;
        last = std::max(last.value_or(0), *i);
        if (row <= static_cast<uint64_t>(limits_.rows) && c.column <= limits_.columns) want(*i);
      };
      while (pass.next(row, onCell)) {
      }
    }
    std::sort(wanted_.begin(), wanted_.end());
    wanted_.erase(std::unique(wanted_.begin(), wanted_.end()), wanted_.end());
    wanted_.shrink_to_fit();
    if (!last) return;
    if (sstPart.empty() || !zip_.has(sstPart)) damaged("shared texts without their table");
    Pull p(openPart(sstPart));
    int64_t index = -1;
    size_t w = 0;  // the next wanted index
    int phonetic = 0;
    bool inT = false, keep = false, complete = false;
    CellText text;
    auto endEntry = [&] {
      if (keep) {
        arena_ += text.text;
        ends_.push_back(arena_.size());
        ++w;
        keep = false;
      }
      complete = index == static_cast<int64_t>(*last);
    };
    while (!complete && p.next()) {
      if (p.isStart()) {
        const std::string_view n = p.name();
        if (n == "si") {
          ++index;
          keep = w < wanted_.size() && wanted_[w] == static_cast<uint64_t>(index);
          text.clear();
          phonetic = 0;
          if (p.isEmptyElement()) endEntry();
        } else if (n == "rPh") {
          if (!p.isEmptyElement()) ++phonetic;
        } else if (n == "t") {
          inT = keep && phonetic == 0 && !p.isEmptyElement();
        }
      } else if (p.isText() && inT) {
        text.append(p.value());
      } else if (p.isEnd()) {
        const std::string_view n = p.name();
        if (n == "t")
          inT = false;
        else if (n == "rPh")
          --phonetic;
        else if (n == "si")
          endEntry();
      }
    }
    if (!complete)
      damaged("shared text " + std::to_string(*last) + " past the table's " + std::to_string(index + 1) + " texts");
    arena_.shrink_to_fit();
  }

  bool next(ReadRow& out) override {
    if (!pass_) pass_ = std::make_unique<SheetPass>(openPart(part_));
    if (done_) return false;
    uint64_t row = 0;
    auto onCell = [&](const RawCell& c) {
      if (row > static_cast<uint64_t>(limits_.rows) || c.column > limits_.columns) return;
      CellValue v = valueOf(row, c);
      if (isEmpty(v)) return;
      if (static_cast<int>(out.cells.size()) < c.column) out.cells.resize(static_cast<size_t>(c.column));
      out.cells[static_cast<size_t>(c.column - 1)] = std::move(v);
    };
    for (;;) {
      out.cells.clear();
      if (!pass_->next(row, onCell) || row > static_cast<uint64_t>(limits_.rows)) break;
      if (!out.cells.empty()) {
        out.row = static_cast<int>(row);
        return true;
      }
    }
    done_ = true;
    return false;
  }

  void rewind() override {
    pass_.reset();
    done_ = false;
  }

 private:
  std::unique_ptr<ZipReader::Part> openPart(const std::string& name) const {
    auto part = zip_.open(name);
    if (!part) throw RuntimeError(kErrOle, "the workbook's part " + name + " cannot be read");
    return part;
  }

  // A shared text's index, nullopt for a cell without one; an index that is
  // no whole number of the table's range throws.
  static std::optional<uint32_t> sharedIndex(uint64_t row, const RawCell& c) {
    const std::string_view v = trimmed(c.value.text);
    if (v.empty()) return std::nullopt;
    const auto i = c.value.cut ? std::nullopt : digitsUpTo(v, UINT32_MAX);
    if (!i) damaged("cell " + cellName(row, c.column) + ": shared text " + shown(v));
    return static_cast<uint32_t>(*i);
  }

  // Keeps the index of a shared text that a row within the limits uses.
  // The list is made unique whenever it doubles, so that it holds about as
  // many entries as there are different texts, however many cells use them.
  void want(uint32_t i) {
    if (!wanted_.empty() && wanted_.back() == i) return;
    wanted_.push_back(i);
    if (wanted_.size() < compactAt_) return;
    std::sort(wanted_.begin(), wanted_.end());
    wanted_.erase(std::unique(wanted_.begin(), wanted_.end()), wanted_.end());
    compactAt_ = std::max<size_t>(compactAt_, 2 * wanted_.size());
  }

  // A cell's value; a value that is none of its type throws.
  CellValue valueOf(uint64_t row, const RawCell& c) const {
    const std::string& type = c.type;
    const std::string& v = c.value.text;
    if (type == "inlineStr" || type == "str") return v.empty() ? CellValue() : CellValue(v);
    if (type == "e") return std::monostate{};
    if (trimmed(v).empty()) return std::monostate{};
    if (type == "s") {
      const auto i = sharedIndex(row, c);
      const auto it = std::lower_bound(wanted_.begin(), wanted_.end(), *i);
      if (it == wanted_.end() || *it != *i) return std::monostate{};  // a cell past the limits
      const size_t k = static_cast<size_t>(it - wanted_.begin());
      const size_t from = k == 0 ? 0 : ends_[k - 1];
      if (ends_[k] == from) return std::monostate{};
      return std::string(arena_, from, ends_[k] - from);
    }
    if (type == "b") {
      const std::string_view b = trimmed(v);
      if (b == "1" || b == "true") return true;
      if (b == "0" || b == "false") return false;
      damaged("cell " + cellName(row, c.column) + ": logical " + shown(v));
    }
    if (type == "d") {
      int y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0;
      const int n = std::sscanf(v.c_str(), "%d-%d-%dT%d:%d:%d", &y, &m, &d, &hh, &mm, &ss);
      const auto date = n >= 3 ? Date::fromYmd(y, m, d) : std::nullopt;
      if (!date) return std::monostate{};
      const int secs = hh * 3600 + mm * 60 + ss;
      return secs ? CellValue(DateTime{*date, secs}) : CellValue(*date);
    }
    if (type != "n") damaged("cell " + cellName(row, c.column) + " of type " + shown(type));
    const auto x = c.value.cut ? std::nullopt : decimalNumber(v);
    if (!x) damaged("cell " + cellName(row, c.column) + ": number " + shown(v));
    const size_t s = static_cast<size_t>(std::strtoul(c.style.c_str(), nullptr, 10));
    if (s < dateStyles_.size() && dateStyles_[s]) return dateValue(*x, system1904_);
    return *x;
  }

  ZipReader zip_;
  std::string part_;
  bool system1904_;
  std::vector<bool> dateStyles_;
  ReadLimits limits_;
  // The shared texts the rows within the limits use: their indexes in
  // order, and their texts one after the other in arena_, each ending at
  // its entry of ends_.
  std::vector<uint32_t> wanted_;
  size_t compactAt_ = 1 << 16;
  std::string arena_;
  std::vector<size_t> ends_;
  std::unique_ptr<SheetPass> pass_;
  bool done_ = false;
};
}  // namespace

CellValue dateValue(double serial, bool system1904) {
  if (serial < 0) return serial;
  if (serial < 1 && !system1904) {
    // A time alone: the application gives it on its day 0.
    const auto secs = static_cast<int>(std::llround(serial * 86400)) % 86400;
    return DateTime{*Date::fromYmd(1899, 12, 30), secs};
  }
  const DateTime t = dateTimeOfSerial(serial, system1904);
  if (t.empty()) return serial;
  return t.seconds ? CellValue(t) : CellValue(t.date);
}

std::unique_ptr<SheetStream> openXlsx(const std::filesystem::path& file, ReadLimits limits, std::string* error) {
  std::optional<ZipReader> zip = ZipReader::open(file, error);
  if (!zip) return nullptr;
  try {
    // The relationships part of the package names the workbook part.
    auto relTarget = [&](const std::string& relsPart, auto match) -> std::optional<std::string> {
      auto part = zip->open(relsPart);
      if (!part) return std::nullopt;
      Pull p(std::move(part));
      while (p.next())
        if (p.isStart() && p.name() == "Relationship" && match(p)) return p.attribute("Target");
      return std::nullopt;
    };
    const auto bookTarget = relTarget("_rels/.rels", [](Pull& p) {
      const auto type = p.attribute("Type").value_or("");
      return type.size() >= 14 && type.substr(type.size() - 14) == "officeDocument";
    });
    const std::string bookPart = bookTarget ? joinPath("", *bookTarget) : "xl/workbook.xml";
    auto bp = zip->open(bookPart);
    if (!bp) {
      if (error) *error = "the package holds no workbook";
      return nullptr;
    }
    std::string firstId;
    bool system1904 = false;
    {
      Pull p(std::move(bp));
      while (p.next()) {
        if (!p.isStart()) continue;
        if (p.name() == "workbookPr") {
          const auto d = p.attribute("date1904");
          system1904 = d && (*d == "1" || *d == "true");
        } else if (p.name() == "sheet") {
          firstId = p.attribute("id").value_or("");
          break;
        }
      }
    }
    if (firstId.empty()) {
      if (error) *error = "the workbook has no worksheet";
      return nullptr;
    }
    std::string sstPart, stylesPart, sheetPart;
    {
      auto part = zip->open(relsOf(bookPart));
      if (!part) {
        if (error) *error = "the workbook's relationships are missing";
        return nullptr;
      }
      Pull p(std::move(part));
      while (p.next()) {
        if (!p.isStart() || p.name() != "Relationship") continue;
        const std::string type = p.attribute("Type").value_or("");
        const std::string target = joinPath(dirOf(bookPart), p.attribute("Target").value_or(""));
        auto endsWith = [&](std::string_view s) {
          return type.size() >= s.size() && type.substr(type.size() - s.size()) == s;
        };
        if (p.attribute("Id").value_or("") == firstId) sheetPart = target;
        if (endsWith("/sharedStrings")) sstPart = target;
        if (endsWith("/styles")) stylesPart = target;
      }
    }
    if (sheetPart.empty() || !zip->has(sheetPart)) {
      if (error) *error = "the first worksheet's part is missing";
      return nullptr;
    }
    // Which cell formats show dates.
    std::vector<bool> dateStyles;
    if (auto part = stylesPart.empty() ? nullptr : zip->open(stylesPart)) {
      Pull p(std::move(part));
      std::map<int, bool> custom;
      bool inXfs = false;
      while (p.next()) {
        if (p.isStart()) {
          if (p.name() == "numFmt") {
            custom[std::atoi(p.attribute("numFmtId").value_or("0").c_str())] =
                isDateFormat(p.attribute("formatCode").value_or(""));
          } else if (p.name() == "cellXfs") {
            inXfs = !p.isEmptyElement();
          } else if (p.name() == "xf" && inXfs) {
            const int id = std::atoi(p.attribute("numFmtId").value_or("0").c_str());
            auto it = custom.find(id);
            dateStyles.push_back(it != custom.end() ? it->second : builtinDate(id));
          }
        } else if (p.isEnd() && p.name() == "cellXfs") {
          inXfs = false;
        }
      }
    }
    auto sheet = std::make_unique<XlsxSheet>(std::move(*zip), sheetPart, system1904, std::move(dateStyles), limits);
    sheet->load(sstPart);
    return sheet;
  } catch (const RuntimeError& e) {
    if (error) *error = e.what();
    return nullptr;
  }
}

}  // namespace quelvo::workbook
