#include "platform/workbook/legacy.h"

#include <gsf/gsf-infile.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <system_error>

#include "platform/base/codepage.h"
#include "platform/base/replace_file.h"
#include "platform/base/text.h"
#include "platform/runtime/runtime_error.h"
#include "platform/workbook/sheet_limits.h"
#include "platform/workbook/sheet_name.h"

namespace quelvo::workbook {

namespace {

class Bytes {
 public:
  void u8(unsigned v) { s_ += static_cast<char>(v & 0xFF); }
  void u16(unsigned v) {
    u8(v);
    u8(v >> 8);
  }
  void u32(uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
  void f64(double x) {
    uint64_t b;
    std::memcpy(&b, &x, 8);
    u32(static_cast<uint32_t>(b));
    u32(static_cast<uint32_t>(b >> 32));
  }
  void str(std::string_view s) { s_.append(s); }
  // A record: its number, its length, its data.
  void record(unsigned id, const Bytes& data) {
    u16(id);
    u16(static_cast<unsigned>(data.size()));
    s_ += data.s_;
  }
  size_t size() const { return s_.size(); }
  const std::string& bytes() const { return s_; }
  void patch32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s_[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i) & 0xFF);
  }

 private:
  std::string s_;
};

std::string formatName(LegacyFormat f) {
  switch (f) {
    case LegacyFormat::Excel2:
      return "XLS";
    case LegacyFormat::Excel5:
      return "XL5";
    case LegacyFormat::Lotus2:
      return "WK1";
    default:
      return "WKS";
  }
}

// The format's bytes of a text, and whether its readers get the text back
// from them. Excel files carry code page 1252. 1-2-3 wrote its own
// character set (LICS), which no reader here takes: LibreOffice reads a
// .wk1 file in code page 437, a .wks file in 850, Gnumeric both in 850.
// Written in 437, the characters that 437 and 850 put on the same byte
// read back right everywhere. Ñ and É are among them; Á, Í, Ó and Ú are
// not, nor is any capital vowel with a grave or a circumflex.
std::string bytesOf(LegacyFormat f, std::string_view t) {
  return f == LegacyFormat::Lotus2 || f == LegacyFormat::Lotus1A ? text::encodeCp437(t) : text::encodeCp1252(t);
}
bool readsBack(LegacyFormat f, std::string_view t) {
  const std::string bytes = bytesOf(f, t);
  return (f == LegacyFormat::Lotus2 || f == LegacyFormat::Lotus1A ? text::decodeCp850(bytes)
                                                                  : text::decodeCp1252(bytes)) == t;
}

// The first character of a text that the format would not give back, as
// a text ("Á") and its code point.
std::optional<std::pair<std::string, char32_t>> lostCharacter(LegacyFormat f, std::string_view t) {
  if (readsBack(f, t)) return std::nullopt;
  for (size_t i = 0; i < t.size();) {
    char32_t c;
    const size_t n = text::utf8Next(t, i, c);
    const std::string one(t.substr(i, n));
    if (!readsBack(f, one)) return std::make_pair(one, c);
    i += n;
  }
  return std::nullopt;
}

std::string codePoint(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

// The cells of the sheet, checked against the format's limits first.
struct Grid {
  std::vector<LegacyField> fields;
  std::vector<std::vector<CellValue>> rows;  // the records
};

Grid gather(LegacyFormat format, const std::vector<LegacyField>& fields, const RecordSource& records) {
  const LegacyLimits lim = legacyLimits(format);
  const std::string name = formatName(format);
  if (static_cast<int>(fields.size()) > lim.columns)
    throw RuntimeError(kErrInvalidArgument, "El formato " + name + " admite " + std::to_string(lim.columns) +
                                                " columnas; la lista tiene " + std::to_string(fields.size()) +
                                                " campos.");
  auto checkText = [&](const std::string& t, long record, const std::string& field) {
    const size_t n = text::utf8Length(t);
    if (n > lim.text)
      throw RuntimeError(
          kErrInvalidArgument,
          (record ? "El registro " + std::to_string(record) + ", campo " : std::string("El nombre del campo ")) +
              field + ", tiene un texto de " + std::to_string(n) + " caracteres; el formato " + name + " admite " +
              std::to_string(lim.text) + " por celda. No se exportó.");
    if (const auto lost = lostCharacter(format, t))
      throw RuntimeError(
          kErrInvalidArgument,
          (record ? "El registro " + std::to_string(record) + ", campo " : std::string("El nombre del campo ")) +
              field + ", tiene el carácter \"" + lost->first + "\" (" + codePoint(lost->second) +
              "), que el formato " + name + " no guarda. No se exportó.");
  };
  Grid g;
  g.fields = fields;
  for (const auto& f : fields) checkText(f.name, 0, f.name);
  std::vector<CellValue> row;
  while (true) {
    row.assign(fields.size(), CellValue());
    if (!records(row)) break;
    if (static_cast<long>(g.rows.size()) + 2 > lim.rows) throw tooManyRecords(name, lim.rows - 1);
    row.resize(fields.size());
    for (size_t c = 0; c < row.size(); ++c)
      if (auto* t = std::get_if<std::string>(&row[c])) {
        *t = text::rtrim(*t);
        checkText(*t, static_cast<long>(g.rows.size()) + 1, fields[c].name);
      }
    g.rows.push_back(row);
  }
  return g;
}

// Every cell of the sheet in row order, rows and columns from 0: the field
// names as texts on row 0, then the records. Empty cells and empty texts
// are left out; a date, or a date with its time, comes as its serial.
template <class Text, class Number, class Logical>
void eachCell(const Grid& g, Text text, Number number, Logical logical) {
  for (size_t c = 0; c < g.fields.size(); ++c) text(0u, static_cast<unsigned>(c), g.fields[c].name);
  for (size_t i = 0; i < g.rows.size(); ++i) {
    const auto row = static_cast<unsigned>(i + 1);
    for (size_t c = 0; c < g.fields.size(); ++c) {
      const auto col = static_cast<unsigned>(c);
      const CellValue& v = g.rows[i][c];
      if (auto* x = std::get_if<double>(&v))
        number(row, col, *x, false);
      else if (auto* t = std::get_if<std::string>(&v); t && !t->empty())
        text(row, col, *t);
      else if (auto* b = std::get_if<bool>(&v))
        logical(row, col, *b);
      else if (auto* d = std::get_if<Date>(&v))
        number(row, col, serialOf(*d), true);
      else if (auto* dt = std::get_if<DateTime>(&v))
        number(row, col, serialOf(*dt), true);
    }
  }
}

// A number format per field: the field's decimals for numbers, a date
// form for dates and dates with times.
std::string excelFormat(const LegacyField& f) {
  switch (f.type) {
    case 'N':
      return f.decimals > 0 ? "#,##0." + std::string(static_cast<size_t>(std::min(f.decimals, 15)), '0') : "#,##0";
    case 'D':
      return "dd/mm/yyyy";
    case 'T':
      return "dd/mm/yyyy hh:mm:ss";
    default:
      return "General";
  }
}

// Advance widths of Arial, the sheets' font, in thousandths of its size,
// for the characters from the blank to the tilde; any other character is
// taken as wide as the widest capitals.
constexpr int kArial[95] = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,   //  !"#$%&'()*+,-./
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,   // 0-9 :;<=>?
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,  // @A-O
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,   // P-Z [\]^_
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,   // `a-o
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584};       // p-z {|}~

// A text's width in widths of the digit 0, the unit of column widths.
double digitWidths(std::string_view utf8) {
  long units = 0;
  for (size_t i = 0; i < utf8.size();) {
    char32_t c;
    i += text::utf8Next(utf8, i, c);
    units += c >= 0x20 && c <= 0x7E ? kArial[c - 0x20] : 833;
  }
  return static_cast<double>(units) / 556.0;
}

// Digits with their thousands separated by commas, up to the point.
std::string grouped(std::string_view digits) {
  const size_t point = std::min(digits.find('.'), digits.size());
  std::string out;
  for (size_t i = 0; i < point; ++i) {
    if (i && (point - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  out.append(digits.substr(point));
  return out;
}

// A number as a comma format with these decimals shows it.
std::string commaText(double x, int decimals) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", std::clamp(decimals, 0, 15), std::fabs(x));
  return (x < 0 ? "-" : "") + grouped(buf);
}

// The widest value that a field of this width and these decimals holds,
// positive or negative (its sign takes a place), as its comma format
// shows it.
double widestNumber(const LegacyField& f) {
  const int d = std::clamp(f.decimals, 0, 15);
  const size_t whole = static_cast<size_t>(std::clamp(f.width - (d > 0 ? d + 1 : 0), 1, 255));
  const std::string fraction = d ? "." + std::string(static_cast<size_t>(d), '9') : "";
  return std::max(digitWidths(grouped(std::string(whole, '9') + fraction)),
                  digitWidths("-" + grouped(std::string(whole - 1, '9') + fraction)));
}

// An Excel column, in 256ths of a digit's width, is as wide as its heading
// and the widest value its format shows, so that no reader clips a value
// or shows it as ###: the widest value the field's width holds, and any
// value of the sheet wider still. A text column keeps the field's width in
// characters; a longer text spills over its neighbours as texts do. One
// character more leaves the margin that readers keep inside a cell.
unsigned excelColumnWidth(const Grid& g, size_t c) {
  const LegacyField& f = g.fields[c];
  double widest = digitWidths(f.name);
  switch (f.type) {
    case 'N':
      widest = std::max(widest, widestNumber(f));
      for (const auto& row : g.rows)
        if (auto* x = std::get_if<double>(&row[c])) widest = std::max(widest, digitWidths(commaText(*x, f.decimals)));
      break;
    case 'D':
      widest = std::max(widest, digitWidths("00/00/0000"));
      break;
    case 'T':
      widest = std::max(widest, digitWidths("00/00/0000 00:00:00"));
      break;
    case 'L':
      // Spreadsheets in Spanish show a logical as VERDADERO or FALSO.
      widest = std::max(widest, digitWidths("VERDADERO"));
      break;
    default:
      widest = std::max(widest, static_cast<double>(f.width));
  }
  return static_cast<unsigned>(std::clamp(std::ceil(widest) + 1, 4.0, 255.0)) * 256;
}

// 1-2-3 counts a column in characters of its screen; the readers give it
// room enough for the field's width.
unsigned lotusColumnChars(const LegacyField& f) {
  return static_cast<unsigned>(std::clamp(std::max(f.width, static_cast<int>(text::utf8Length(f.name))) + 1, 4, 240));
}

// Excel 2.x: a bare stream of BIFF2 records. Cells carry their own
// attributes: the format's index into the FORMAT records, font 0.
std::string biff2(const Grid& g) {
  Bytes out;
  Bytes r;
  r.u16(0x0002), r.u16(0x0010);
  out.record(0x0009, r);  // BOF, worksheet
  r = Bytes();
  r.u16(0x8001);
  out.record(0x0042, r);  // CODEPAGE: Windows ANSI
  std::vector<std::string> formats = {"General"};
  std::vector<unsigned> fieldFormat;
  for (const auto& f : g.fields) {
    const std::string code = excelFormat(f);
    auto it = std::find(formats.begin(), formats.end(), code);
    if (it == formats.end()) it = formats.insert(formats.end(), code);
    fieldFormat.push_back(static_cast<unsigned>(it - formats.begin()));
  }
  r = Bytes();
  r.u16(static_cast<unsigned>(formats.size()));
  out.record(0x001F, r);  // FORMATCOUNT
  for (const auto& code : formats) {
    r = Bytes();
    r.u8(static_cast<unsigned>(code.size()));
    r.str(code);
    out.record(0x001E, r);  // FORMAT
  }
  r = Bytes();
  r.u16(200), r.u16(0), r.u8(5), r.str("Arial");
  out.record(0x0031, r);  // FONT: Arial 10
  // One cell format per number format, the same index for both.
  for (size_t i = 0; i < formats.size(); ++i) {
    r = Bytes();
    r.u8(0), r.u8(0), r.u8(0x40 | static_cast<unsigned>(i)), r.u8(0);
    out.record(0x0043, r);  // XF
  }
  for (size_t c = 0; c < g.fields.size(); ++c) {
    r = Bytes();
    r.u8(static_cast<unsigned>(c)), r.u8(static_cast<unsigned>(c)), r.u16(excelColumnWidth(g, c));
    out.record(0x0024, r);  // COLWIDTH
  }
  r = Bytes();
  r.u16(0), r.u16(static_cast<unsigned>(g.rows.size() + 1)), r.u16(0), r.u16(static_cast<unsigned>(g.fields.size()));
  out.record(0x0000, r);  // DIMENSIONS
  // Cell attributes: the cell format, then the number format and font 0.
  auto attr = [](Bytes& b, unsigned format) { b.u8(0x40 | (format & 0x3F)), b.u8(format & 0x3F), b.u8(0x00); };
  eachCell(
      g,
      [&](unsigned row, unsigned col, const std::string& t) {
        const std::string bytes = text::encodeCp1252(t);
        Bytes b;
        b.u16(row), b.u16(col), attr(b, 0), b.u8(static_cast<unsigned>(bytes.size())), b.str(bytes);
        out.record(0x0004, b);  // LABEL
      },
      [&](unsigned row, unsigned col, double x, bool) {
        Bytes b;
        b.u16(row), b.u16(col), attr(b, fieldFormat[col]), b.f64(x);
        out.record(0x0003, b);  // NUMBER
      },
      [&](unsigned row, unsigned col, bool on) {
        Bytes b;
        b.u16(row), b.u16(col), attr(b, 0), b.u8(on ? 1 : 0), b.u8(0);
        out.record(0x0005, b);  // BOOLERR
      });
  out.record(0x000A, Bytes());  // EOF
  return out.bytes();
}

// Excel 5.0/95: the workbook globals (fonts, formats, cell formats, the
// sheet's entry), then the sheet, as the stream "Book" of a compound file.
std::string biff5(const Grid& g, const std::string& sheetName) {
  Bytes globals, r;
  auto bof = [](Bytes& to, unsigned type) {
    Bytes b;
    b.u16(0x0500), b.u16(type), b.u16(0x096C), b.u16(0x07C9);
    to.record(0x0809, b);
  };
  bof(globals, 0x0005);
  r.u16(1252);
  globals.record(0x0042, r);  // CODEPAGE
  r = Bytes();
  r.u16(0x0168), r.u16(0x001E), r.u16(0x3A5C), r.u16(0x23BE), r.u16(0x0038), r.u16(0), r.u16(0), r.u16(1),
      r.u16(0x0258);
  globals.record(0x003D, r);     // WINDOW1
  for (int i = 0; i < 4; ++i) {  // font 4 is never used by the format
    r = Bytes();
    r.u16(200), r.u16(0), r.u16(0x7FFF), r.u16(400), r.u16(0), r.u8(0), r.u8(0), r.u8(0), r.u8(0), r.u8(5),
        r.str("Arial");
    globals.record(0x0031, r);  // FONT: Arial 10
  }
  // Number formats of the fields, from index 164 on.
  std::vector<std::string> formats;
  std::vector<unsigned> fieldXf;
  for (const auto& f : g.fields) {
    const std::string code = excelFormat(f);
    if (code == "General") continue;
    if (std::find(formats.begin(), formats.end(), code) == formats.end()) formats.push_back(code);
  }
  for (size_t i = 0; i < formats.size(); ++i) {
    r = Bytes();
    r.u16(static_cast<unsigned>(164 + i)), r.u8(static_cast<unsigned>(formats[i].size())), r.str(formats[i]);
    globals.record(0x041E, r);  // FORMAT
  }
  auto xf = [&](unsigned format, bool style) {
    Bytes b;
    b.u16(0), b.u16(format);
    b.u16(style ? 0xFFF5 : 0x0001);  // style XFs: locked, style, no parent; cell XFs: locked, parent 0
    b.u16(style ? 0x0020 : 0x0420);  // bottom-aligned; a cell XF's number format is its own
    b.u32(0x000020C0);               // no pattern, system colours
    b.u32(0);                        // no borders
    globals.record(0x00E0, b);
  };
  for (int i = 0; i < 15; ++i) xf(0, true);
  xf(0, false);  // 15: the default cell format
  for (size_t i = 0; i < formats.size(); ++i) xf(static_cast<unsigned>(164 + i), false);
  for (const auto& f : g.fields) {
    const std::string code = excelFormat(f);
    fieldXf.push_back(code == "General" ? 15u
                                        : static_cast<unsigned>(16 + (std::find(formats.begin(), formats.end(), code) -
                                                                      formats.begin())));
  }
  r = Bytes();
  r.u16(0x8000), r.u8(0x00), r.u8(0xFF);
  globals.record(0x0293, r);  // STYLE: Normal
  const std::string name = text::encodeCp1252(sheetName).substr(0, 31);
  const size_t boundSheetAt = globals.size() + 4;
  r = Bytes();
  r.u32(0), r.u16(0x0000), r.u8(static_cast<unsigned>(name.size())), r.str(name);
  globals.record(0x0085, r);  // BOUNDSHEET, its position filled in below
  globals.record(0x000A, Bytes());

  Bytes sheet;
  bof(sheet, 0x0010);
  for (size_t c = 0; c < g.fields.size(); ++c) {
    r = Bytes();
    r.u16(static_cast<unsigned>(c)), r.u16(static_cast<unsigned>(c)), r.u16(excelColumnWidth(g, c)), r.u16(15),
        r.u16(0), r.u16(0);
    sheet.record(0x007D, r);  // COLINFO
  }
  r = Bytes();
  r.u16(0), r.u16(static_cast<unsigned>(g.rows.size() + 1)), r.u16(0), r.u16(static_cast<unsigned>(g.fields.size())),
      r.u16(0);
  sheet.record(0x0200, r);  // DIMENSIONS
  eachCell(
      g,
      [&](unsigned row, unsigned col, const std::string& t) {
        const std::string bytes = text::encodeCp1252(t);
        Bytes b;
        b.u16(row), b.u16(col), b.u16(15), b.u16(static_cast<unsigned>(bytes.size())), b.str(bytes);
        sheet.record(0x0204, b);  // LABEL
      },
      [&](unsigned row, unsigned col, double x, bool) {
        Bytes b;
        b.u16(row), b.u16(col), b.u16(fieldXf[col]), b.f64(x);
        sheet.record(0x0203, b);  // NUMBER
      },
      [&](unsigned row, unsigned col, bool on) {
        Bytes b;
        b.u16(row), b.u16(col), b.u16(15), b.u8(on ? 1 : 0), b.u8(0);
        sheet.record(0x0205, b);  // BOOLERR
      });
  r = Bytes();
  r.u16(0x06B6), r.u16(0), r.u16(0), r.u32(0);
  sheet.record(0x023E, r);  // WINDOW2
  sheet.record(0x000A, Bytes());
  globals.patch32(boundSheetAt, static_cast<uint32_t>(globals.size()));
  return globals.bytes() + sheet.bytes();
}

// Lotus 1-2-3: BOF, the range in use, column widths, cells, EOF. A cell's
// format byte: protected, then a kind and its decimals.
std::string lotus(const Grid& g, bool rev2) {
  Bytes out, r;
  r.u16(rev2 ? 0x0406 : 0x0404);
  out.record(0x0000, r);  // BOF
  r = Bytes();
  r.u16(0), r.u16(0), r.u16(static_cast<unsigned>(g.fields.size() ? g.fields.size() - 1 : 0)),
      r.u16(static_cast<unsigned>(g.rows.size()));
  out.record(0x0006, r);  // RANGE
  for (size_t c = 0; c < g.fields.size(); ++c) {
    r = Bytes();
    r.u16(static_cast<unsigned>(c)), r.u8(lotusColumnChars(g.fields[c]));
    out.record(0x0008, r);  // COLW1
  }
  auto number = [&](unsigned row, unsigned col, double x, unsigned fmt) {
    Bytes b;
    b.u8(fmt), b.u16(col), b.u16(row), b.f64(x);
    out.record(0x000E, b);  // NUMBER
  };
  eachCell(
      g,
      [&](unsigned row, unsigned col, const std::string& t) {
        Bytes b;
        b.u8(0xFF), b.u16(col), b.u16(row), b.str("'"), b.str(bytesOf(LegacyFormat::Lotus2, t)), b.u8(0);
        out.record(0x000F, b);  // LABEL
      },
      [&](unsigned row, unsigned col, double x, bool date) {
        const LegacyField& f = g.fields[col];
        const unsigned comma = 0xC0 | static_cast<unsigned>(std::clamp(f.decimals, 0, 15));
        number(row, col, x, date ? 0xF2 : f.type == 'N' ? comma : 0xF1);  // DD-MMM-YY, comma or general
      },
      [&](unsigned row, unsigned col, bool on) { number(row, col, on ? 1 : 0, 0xF1); });
  out.record(0x0001, Bytes());  // EOF
  return out.bytes();
}

[[noreturn]] void cannotWrite(const std::filesystem::path& path) {
  throw RuntimeError(kErrWrite, "Error writing to file " + path.string() + ".");
}

void writePlain(const std::filesystem::path& path, const std::string& bytes) {
  if (replaceFileWith(path, bytes)) cannotWrite(path);
}

void writeCompound(const std::filesystem::path& path, const std::string& book) {
  gsf_init();
  const auto tmp = partFileOf(path);
  GError* err = nullptr;
  GsfOutput* file = gsf_output_stdio_new(tmp.c_str(), &err);
  if (!file) {
    if (err) g_error_free(err);
    cannotWrite(path);
  }
  GsfOutfile* ole = gsf_outfile_msole_new(file);
  GsfOutput* stream = gsf_outfile_new_child(ole, "Book", FALSE);
  bool ok = stream && gsf_output_write(stream, book.size(), reinterpret_cast<const guint8*>(book.data()));
  if (stream) {
    ok = gsf_output_close(stream) && ok;
    g_object_unref(stream);
  }
  ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
  g_object_unref(ole);
  g_object_unref(file);
  if (!ok) {
    std::error_code ec;
    std::filesystem::remove(tmp, ec);
    cannotWrite(path);
  }
  if (putInPlace(tmp, path)) cannotWrite(path);
}

}  // namespace

LegacyLimits legacyLimits(LegacyFormat f) {
  switch (f) {
    case LegacyFormat::Excel2:
      return {16384, 256, 255};
    case LegacyFormat::Excel5:
      return {16384, 256, 255};
    case LegacyFormat::Lotus2:
      return {8192, 256, 240};
    default:
      return {2048, 256, 240};
  }
}

void writeLegacySheet(LegacyFormat format, const std::filesystem::path& path, const std::vector<LegacyField>& fields,
                      const RecordSource& records) {
  const Grid g = gather(format, fields, records);
  switch (format) {
    case LegacyFormat::Excel2:
      writePlain(path, biff2(g));
      break;
    case LegacyFormat::Excel5: {
      const std::string sheet = cleanSheetName(path.stem().string());
      writeCompound(path, biff5(g, sheet.empty() ? "Hoja1" : sheet));
      break;
    }
    case LegacyFormat::Lotus2:
      writePlain(path, lotus(g, true));
      break;
    case LegacyFormat::Lotus1A:
      writePlain(path, lotus(g, false));
      break;
  }
}

}  // namespace quelvo::workbook
