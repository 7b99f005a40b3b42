#include "kernel/export/xexport.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "kernel/export/cellvalue.h"
#include "kernel/cursor/micursor.h"
#include "kernel/export/toexcel.h"
#include "platform/base/codepage.h"
#include "platform/base/replace_file.h"
#include "platform/base/text.h"
#include "platform/print/printers.h"
#include "platform/ui/screen.h"
#include "platform/workbook/legacy.h"

namespace quelvo {

namespace {

namespace fs = std::filesystem;

// The listed fields of the work cursor in the list's order, or all.
std::vector<tables::Field> listedFields(const std::vector<tables::Field>& all, std::string_view list) {
  if (text::trim(list).empty()) return all;
  std::vector<tables::Field> out;
  size_t b = 0;
  while (b <= list.size()) {
    const size_t e = std::min(list.find(',', b), list.size());
    const std::string name = text::trim(list.substr(b, e - b));
    b = e + 1;
    if (name.empty()) continue;
    bool found = false;
    for (const auto& f : all)
      if (text::iequals(f.name, name)) {
        out.push_back(f);
        found = true;
        break;
      }
    if (!found) throw RuntimeError(kErrVariableMissing, "Variable '" + text::upper(name) + "' is not found.");
  }
  return out;
}

std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// A date with its whole year, in the run's day, month and year order.
std::string longDate(const Date& d, const RunSettings& s) {
  if (d.empty()) return "";
  const std::string dd = two(d.day()), mm = two(d.month()), yyyy = std::to_string(d.year());
  switch (s.dateOrder()) {
    case RunSettings::Order::Mdy:
      return mm + "/" + dd + "/" + yyyy;
    case RunSettings::Order::Ymd:
      return yyyy + "/" + mm + "/" + dd;
    default:
      return dd + "/" + mm + "/" + yyyy;
  }
}

std::string clock(int seconds) { return two(seconds / 3600) + ":" + two(seconds / 60 % 60) + ":" + two(seconds % 60); }

class Exporter {
 public:
  Exporter(RunContext& ctx, int area, std::vector<tables::Field> fields)
      : ctx_(ctx), e_(tableEngine(ctx)), area_(area), fields_(std::move(fields)) {}

  const std::vector<tables::Field>& fields() const { return fields_; }

  // Every record in the work cursor's order, its listed fields' values.
  void each(const std::function<void(const std::vector<Value>&)>& f) {
    std::vector<Value> row(fields_.size());
    e_.goTop(area_);
    while (!e_.eof(area_)) {
      for (size_t i = 0; i < fields_.size(); ++i) row[i] = xvalue(ctx_, fields_[i].name);
      f(row);
      e_.skip(area_, 1);
    }
  }

  // How a value reads: as a listing shows it (PRN, SCR, RTF), or as
  // delimited text writes it (TXT, TXB), dates with their whole year and
  // logicals as T or F.
  enum class As { Listing, Delimited };
  std::string textOf(const tables::Field& f, const Value& v, As as = As::Listing) const {
    const RunSettings& s = ctx_.settings;
    const bool delimited = as == As::Delimited;
    switch (v.kind()) {
      case Kind::Text:
        return text::rtrim(v.text());
      case Kind::Number:
        return fixedText(v.number(), valueLetter(f.type) == 'N' ? f.decimals : 0, s);
      case Kind::Date:
        return delimited ? longDate(v.date(), s) : dateText(v.date(), s);
      case Kind::DateTime:
        if (!delimited) return dateTimeText(v.dateTime(), s);
        return v.dateTime().empty() ? "" : longDate(v.dateTime().date, s) + " " + clock(v.dateTime().seconds);
      case Kind::Logical:
        return delimited ? (v.logical() ? "T" : "F") : (v.logical() ? ".T." : ".F.");
      default:
        return "";
    }
  }

 private:
  RunContext& ctx_;
  tables::Engine& e_;
  int area_;
  std::vector<tables::Field> fields_;
};

size_t chars(std::string_view s) { return text::utf8Length(s); }

std::string padRight(const std::string& s, size_t width) {
  const size_t n = chars(s);
  return n >= width ? s : s + std::string(width - n, ' ');
}
std::string padLeft(const std::string& s, size_t width) {
  const size_t n = chars(s);
  return n >= width ? s : std::string(width - n, ' ') + s;
}

fs::path target(RunContext& ctx, std::string_view fileName, const char* extension) {
  const std::string name = text::trim(fileName);
  if (name.empty()) throw RuntimeError(kErrInvalidArgument, "Falta el nombre del archivo de la exportación.");
  fs::path p = ctx.paths().resolve(name);
  if (!p.has_extension()) p = ctx.paths().resolve(name + extension);
  return p;
}

// Writes the bytes as the whole file; a failure leaves the old file whole.
void writeFile(const fs::path& path, const std::string& bytes) {
  if (replaceFileWith(path, bytes)) throw RuntimeError(kErrWrite, "Error writing to file " + path.string() + ".");
}

// Delimited text: a quoted text doubles its quotes, and only texts that
// hold the separator, a quote or a line break are quoted.
void delimitedText(Exporter& x, const fs::path& path, char separator) {
  std::string out;
  x.each([&](const std::vector<Value>& row) {
    for (size_t i = 0; i < row.size(); ++i) {
      if (i) out += separator;
      std::string t = x.textOf(x.fields()[i], row[i], Exporter::As::Delimited);
      if (row[i].isText() && t.find_first_of(std::string(1, separator) + "\"\r\n") != std::string::npos) {
        std::string q = "\"";
        for (char c : t) q += c == '"' ? std::string("\"\"") : std::string(1, c);
        t = q + "\"";
      }
      out += t;
    }
    out += "\r\n";
  });
  writeFile(path, text::encodeCp1252(out));
}

// Text without delimiters: each field in its width, numbers to the right,
// dates as YYYYMMDD. A value wider than its field is written whole.
void fixedWidthText(Exporter& x, const fs::path& path) {
  std::string out;
  x.each([&](const std::vector<Value>& row) {
    for (size_t i = 0; i < row.size(); ++i) {
      const tables::Field& f = x.fields()[i];
      const Value& v = row[i];
      const auto w = static_cast<size_t>(std::max(f.width, 0));
      switch (valueLetter(f.type)) {
        case 'N':
          out += padLeft(v.isNumber() ? fixedText(v.number(), f.decimals, RunSettings()) : "", w);
          break;
        case 'D': {
          const Date d = v.isDate() ? v.date() : Date();
          out += d.empty() ? std::string(8, ' ') : std::to_string(d.year()) + two(d.month()) + two(d.day());
          break;
        }
        case 'T': {
          const DateTime t = v.isDateTime() ? v.dateTime() : DateTime();
          std::string c = clock(t.seconds);
          c.erase(std::remove(c.begin(), c.end(), ':'), c.end());
          out += t.empty() ? std::string(14, ' ')
                           : std::to_string(t.date.year()) + two(t.date.month()) + two(t.date.day()) + c;
          break;
        }
        case 'L':
          out += v.isLogical() && v.logical() ? "T" : "F";
          break;
        default:
          out += padRight(v.isText() ? v.text() : "", w);
      }
    }
    out += "\r\n";
  });
  writeFile(path, text::encodeCp1252(out));
}

std::string rtfText(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    char32_t cp;
    i += text::utf8Next(s, i, cp);
    if (cp == '\\' || cp == '{' || cp == '}') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp == '\t') {
      out += "\\tab ";
    } else if (cp == '\r' || cp == '\n') {
      out += "\\line ";
    } else if (cp < 0x20) {
      out += ' ';
    } else if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp <= 0xFFFF) {
      out += "\\u" + std::to_string(static_cast<int16_t>(cp)) + "?";
    } else {
      const uint32_t v = cp - 0x10000;
      out += "\\u" + std::to_string(static_cast<int16_t>(0xD800 + (v >> 10))) + "?\\u" +
             std::to_string(static_cast<int16_t>(0xDC00 + (v & 0x3FF))) + "?";
    }
  }
  return out;
}

// The page of an RTF table: Letter (the size a reader assumes when a file
// names none), upright or on its side, with margins of half an inch, and
// the font size in half-points with each column's width in twips.
struct RtfPage {
  bool landscape = false;
  int halfPoints = 18;
  std::vector<long> columns;
};

constexpr long kLetterShort = 12240, kLetterLong = 15840, kRtfMargin = 720;

// Courier New's characters are 0.6 of its size wide: 6 twips per
// half-point. Each cell keeps a gap of 4 twips per half-point on either
// side, and room for one character more, which readers need to keep the
// widest value on its line.
long rtfColumn(size_t chars, int halfPoints) { return (static_cast<long>(chars + 1) * 6 + 8) * halfPoints; }

// The table fits its page: upright in 9 points when it can, else on its
// side, in a smaller font down to 6 points; then with its widest text
// columns narrowed, never below their heading, their values wrapping at
// blanks; and last with headings and values wrapping in columns of 3
// characters or more. Nothing falls off the page: a table that does not
// fit even so is refused.
struct RtfColumn {
  size_t value = 0;    // characters of the widest value
  size_t heading = 0;  // characters of the field's name
  bool text = false;   // a text field, whose values wrap at blanks
};

RtfPage rtfPage(const std::vector<RtfColumn>& columns) {
  RtfPage p;
  // Each column as wide as it needs, but no wider than cap characters nor
  // narrower than its floor; whether the table then fits the page.
  auto lay = [&](size_t cap, const std::function<size_t(const RtfColumn&)>& floor) {
    const long room = (p.landscape ? kLetterLong : kLetterShort) - 2 * kRtfMargin;
    p.columns.clear();
    long total = 0;
    for (const auto& c : columns) {
      const size_t need = std::max({c.value, c.heading, size_t{1}});
      p.columns.push_back(rtfColumn(std::min(need, std::max(floor(c), cap)), p.halfPoints));
      total += p.columns.back();
    }
    return total <= room;
  };
  const size_t whole = SIZE_MAX;
  auto none = [](const RtfColumn&) { return size_t{0}; };
  if (lay(whole, none)) return p;
  p.landscape = true;
  for (p.halfPoints = 18; p.halfPoints >= 12; p.halfPoints -= 2)
    if (lay(whole, none)) return p;
  p.halfPoints = 12;
  // The widest columns narrowed to the largest cap that fits.
  auto capped = [&](const std::function<size_t(const RtfColumn&)>& floor) {
    if (!lay(0, floor)) return false;
    size_t fits = 0, fails = 0;
    for (const auto& c : columns) fails = std::max({fails, c.value + 1, c.heading + 1});
    while (fails - fits > 1) {
      const size_t mid = fits + (fails - fits) / 2;
      (lay(mid, floor) ? fits : fails) = mid;
    }
    return lay(fits, floor);
  };
  if (capped([](const RtfColumn& c) { return c.text ? std::max<size_t>(c.heading, 3) : SIZE_MAX; })) return p;
  if (capped([](const RtfColumn&) { return size_t{3}; })) return p;
  const long room = kLetterLong - 2 * kRtfMargin;
  throw RuntimeError(kErrInvalidArgument, "La tabla de " + std::to_string(columns.size()) +
                                              " campos no cabe en una página; en RTF caben " +
                                              std::to_string(room / rtfColumn(3, 12)) + ". No se exportó.");
}
// A simple RTF table: the field names in bold, repeated atop each page,
// one row per record, numbers to the right. Values read as in delimited
// text: dates with their whole year, logicals as T or F.
void rtfTable(Exporter& x, const fs::path& path) {
  std::vector<std::vector<std::string>> rows;
  std::vector<RtfColumn> columns;
  for (const auto& f : x.fields()) columns.push_back({0, chars(f.name), valueLetter(f.type) == 'C'});
  x.each([&](const std::vector<Value>& row) {
    std::vector<std::string> cells;
    for (size_t i = 0; i < row.size(); ++i) {
      cells.push_back(x.textOf(x.fields()[i], row[i], Exporter::As::Delimited));
      columns[i].value = std::max(columns[i].value, chars(cells.back()));
    }
    rows.push_back(std::move(cells));
  });
  const RtfPage page = rtfPage(columns);
  std::string cells;
  long edge = 0;
  for (long w : page.columns) cells += "\\cellx" + std::to_string(edge += w);
  const std::string gap = "\\trgaph" + std::to_string(4 * page.halfPoints);
  const std::string paper = page.landscape ? "\\paperw15840\\paperh12240\\landscape" : "\\paperw12240\\paperh15840";
  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fmodern Courier New;}}" + paper +
                    "\\margl720\\margr720\\margt720\\margb720\\f0\\fs" + std::to_string(page.halfPoints) + "\n";
  out += "\\trowd" + gap + "\\trhdr" + cells + "\n";
  for (const auto& f : x.fields()) out += "\\pard\\intbl\\b " + rtfText(f.name) + "\\b0\\cell\n";
  out += "\\row\n";
  const std::string rowStart = "\\trowd" + gap + cells + "\n";
  for (const auto& row : rows) {
    out += rowStart;
    for (size_t i = 0; i < row.size(); ++i) {
      const bool right = valueLetter(x.fields()[i].type) == 'N';
      out += std::string("\\pard\\intbl") + (right ? "\\qr " : " ") + rtfText(row[i]) + "\\cell\n";
    }
    out += "\\row\n";
  }
  out += "}\n";
  writeFile(path, out);
}

// A table file of the listed fields, in the work cursor's order.
void tableFile(RunContext& ctx, Exporter& x, const fs::path& path) {
  auto& e = tableEngine(ctx);
  const int area = e.freeArea();
  e.create(area, "_xexport", x.fields());
  try {
    x.each([&](const std::vector<Value>& row) {
      e.append(area);
      for (size_t i = 0; i < row.size(); ++i) {
        const Value& v = row[i];
        tables::Cell c;
        switch (v.kind()) {
          case Kind::Logical:
            c = v.logical();
            break;
          case Kind::Number:
            c = v.number();
            break;
          case Kind::Text:
            c = v.text();
            break;
          case Kind::Date:
            c = v.date();
            break;
          case Kind::DateTime:
            c = v.dateTime();
            break;
          default:
            continue;
        }
        e.replace(area, x.fields()[i].name, c);
      }
    });
    e.writeFile(area, path);
  } catch (...) {
    e.close(area);
    throw;
  }
  e.close(area);
}

// The listing of every record on a printer the user picks: a line of
// field names, then a line per record, each column as wide as its field.
void printerListing(RunContext& ctx, Exporter& x) {
  std::vector<std::string> names;
  for (const auto& p : print::Printers::standard().installed()) names.push_back(p.name);
  if (names.empty()) {
    ctx.screen().messageBox("No hay impresoras instaladas.", ctx.screen().activeTitle(), ui::Icon::Exclamation);
    return;
  }
  const auto chosen = ctx.screen().popUpMenu(names);
  if (!chosen || *chosen < 1 || *chosen > static_cast<int>(names.size())) return;
  std::vector<size_t> widths;
  for (const auto& f : x.fields()) {
    size_t w = static_cast<size_t>(std::max(f.width, 1));
    if (valueLetter(f.type) == 'D') w = 8;
    if (valueLetter(f.type) == 'T') w = 17;
    if (valueLetter(f.type) == 'L') w = 3;
    widths.push_back(std::max(w, chars(f.name)));
  }
  std::string out;
  for (size_t i = 0; i < widths.size(); ++i) out += (i ? " " : "") + padRight(x.fields()[i].name, widths[i]);
  out = text::rtrim(out) + "\r\n";
  x.each([&](const std::vector<Value>& row) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
      const std::string t = x.textOf(x.fields()[i], row[i]);
      line +=
          (i ? " " : "") + (valueLetter(x.fields()[i].type) == 'N' ? padLeft(t, widths[i]) : padRight(t, widths[i]));
    }
    out += text::rtrim(line) + "\r\n";
  });
  out += "\f";
  const OutputDevice was = ctx.output;
  ctx.output = OutputDevice::Printer;
  std::string error;
  const bool ok =
      print::Printers::standard().printRawTo(names[static_cast<size_t>(*chosen - 1)], text::encodeCp1252(out),
                                             ctx.programName.empty() ? "quelvo" : ctx.programName, &error);
  ctx.output = was;
  if (!ok) throw RuntimeError(kErrPrinterNotReady, "Printer is not ready. " + error);
}

void screenListing(RunContext& ctx, Exporter& x) {
  std::vector<std::string> headings;
  for (const auto& f : x.fields()) headings.push_back(f.name);
  std::vector<std::vector<std::string>> rows;
  x.each([&](const std::vector<Value>& row) {
    std::vector<std::string> cells;
    for (size_t i = 0; i < row.size(); ++i) cells.push_back(x.textOf(x.fields()[i], row[i]));
    rows.push_back(std::move(cells));
  });
  ui::Screen::TableWindow w;
  w.title = "Reporte";
  ctx.screen().browseTable(w, headings, rows);
}

void legacySheet(RunContext& ctx, Exporter& x, workbook::LegacyFormat format, const fs::path& path) {
  std::vector<workbook::LegacyField> fields;
  for (const auto& f : x.fields()) fields.push_back({f.name, valueLetter(f.type), f.width, f.decimals});
  // The records are read one at a time as the writer asks for them.
  auto& e = tableEngine(ctx);
  const int area = workCursorArea(ctx);
  e.goTop(area);
  workbook::writeLegacySheet(format, path, fields, [&](std::vector<workbook::CellValue>& row) {
    if (e.eof(area)) return false;
    for (size_t i = 0; i < x.fields().size(); ++i) row[i] = cellValueOf(xvalue(ctx, x.fields()[i].name));
    e.skip(area, 1);
    return true;
  });
}

}  // namespace

void xexport(RunContext& ctx, std::string_view fileName, std::string_view format, std::string_view fieldList) {
  auto& e = tableEngine(ctx);
  const int area = workCursorArea(ctx);
  if (!area) throw RuntimeError(kErrAliasMissing, "Alias 'MICURSOR' is not found.");
  std::string code = text::upper(text::trim(format));
  if (code.empty()) code = "XL5";
  const int remembered = e.current();
  e.select(area);
  auto restore = [&] { e.select(e.aliasOf(remembered).empty() ? 0 : remembered); };
  try {
    auto starts = [&](const char* c) { return code.rfind(c, 0) == 0; };
    if (starts("MSE")) {
      toExcel(ctx, fileName, fieldList);
    } else {
      Exporter x(ctx, area, listedFields(e.fields(area), fieldList));
      if (starts("TXT"))
        delimitedText(x, target(ctx, fileName, ".txt"), '\t');
      else if (starts("TXB"))
        delimitedText(x, target(ctx, fileName, ".txt"), ' ');
      else if (starts("DBF"))
        tableFile(ctx, x, target(ctx, fileName, ".dbf"));
      else if (starts("PRN"))
        printerListing(ctx, x);
      else if (starts("SCR"))
        screenListing(ctx, x);
      else if (code == "XL5")
        legacySheet(ctx, x, workbook::LegacyFormat::Excel5, target(ctx, fileName, ".xls"));
      else if (code == "XLS")
        legacySheet(ctx, x, workbook::LegacyFormat::Excel2, target(ctx, fileName, ".xls"));
      else if (code == "WK1")
        legacySheet(ctx, x, workbook::LegacyFormat::Lotus2, target(ctx, fileName, ".wk1"));
      else if (code == "WKS")
        legacySheet(ctx, x, workbook::LegacyFormat::Lotus1A, target(ctx, fileName, ".wks"));
      else if (code == "DAT")
        fixedWidthText(x, target(ctx, fileName, ".txt"));
      else if (code == "RTF")
        rtfTable(x, target(ctx, fileName, ".rtf"));
      else
        throw RuntimeError(kErrInvalidArgument, "El formato de exportación " + code + " no existe.");
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

}  // namespace quelvo
