/*
 * Loads a key file and a field file into two arrays and links them by key. Both files are read
 * whole before either array is touched, so a missing, unreadable or empty one leaves the arrays
 * alone. The text is then cut into lines and decoded, field lines are parsed into literals, and a
 * last pass copies each key's product to the field rows whose first value begins with it. Rows
 * count from 1, and a zero in column 1 marks the end of each array.
 */
#include "kernel/imports/formats.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/text.h"
#include "platform/runtime/run_context.h"
#include "platform/ui/screen.h"

namespace fs = std::filesystem;

namespace quelvo {

namespace {

constexpr int kMaxKeyLines = 99;
constexpr int kMaxFieldLines = 999;
constexpr size_t kLineLimit = 1000;

bool blank(const std::string& s) { return s.find_first_not_of(" \t") == std::string::npos; }

// The file's lines (CR LF, LF or CR end a line), each cut into pieces of at
// most `limit` characters when a limit is given.
std::vector<std::string> splitLines(const std::string& all, size_t limit) {
  // A CR LF pair is one line end, while an empty line stays in the result as "", which lets the
  // caller stop at it. With a limit of 1000, a line of 2500 characters gives pieces of 1000, 1000
  // and 500.
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < all.size()) {
    size_t end = all.find_first_of("\r\n", i);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(i, end - i);
    if (limit == 0 || line.size() <= limit) {
      lines.push_back(std::move(line));
    } else {
      for (size_t k = 0; k < line.size(); k += limit) lines.push_back(line.substr(k, limit));
    }
    i = end;
    if (i < all.size() && all[i] == '\r') ++i;
    if (i < all.size() && all[i] == '\n') ++i;
  }
  return lines;
}

// A literal as the maker writes it: a quoted text, a number, or else the
// text as written.
Value literal(const std::string& raw) {
  const std::string t = text::trim(raw, " \t");
  // The size test keeps a lone quote from serving as both its own opening and closing mark.
  if (t.size() >= 2) {
    const char open = t.front(), close = t.back();
    if ((open == '"' && close == '"') || (open == '\'' && close == '\'') || (open == '[' && close == ']'))
      return Value(t.substr(1, t.size() - 2));
  }
  // "5.", ".5" and "-3" are numbers, while "1e3" stays text.
  static const std::regex number(R"([+-]?(\d+(\.\d*)?|\.\d+))");
  if (std::regex_match(t, number)) return Value(std::stod(t));
  return Value(t);
}

// Tested after literal has removed any quotes, so a quoted "**" counts as well.
bool isStars(const Value& v) { return v.isText() && v.text() == "**"; }

enum class Read { Ok, Unreadable, Empty };

Read readWhole(const fs::path& file, std::string& out) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return Read::Unreadable;
  std::ifstream in(file, std::ios::binary);
  if (!in) return Read::Unreadable;
  try {
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::exception&) {
    return Read::Unreadable;
  }
  if (in.bad()) return Read::Unreadable;
  return out.empty() ? Read::Empty : Read::Ok;
}

struct FieldRow {
  std::vector<Value> values;  // 1 to 4, those the line has
  std::string text;
};

FieldRow fieldRow(const std::string& line) {
  FieldRow row;
  size_t start = 0;
  // Commas are looked for without regard to quotes, so only the fifth part may hold them:
  // 1,"A",2,3,"x,y" gives four values and the text x,y.
  for (int k = 0; k < 4; ++k) {
    const size_t comma = line.find(',', start);
    if (comma == std::string::npos) {
      // A short line: what follows its last comma is its last value.
      row.values.push_back(literal(line.substr(start)));
      return row;
    }
    row.values.push_back(literal(line.substr(start, comma - start)));
    start = comma + 1;
  }
  const std::string rest = line.substr(start);
  row.text = rest.size() >= 2 ? rest.substr(1, rest.size() - 2) : "";
  return row;
}

}  // namespace

int xestruct(RunContext& ctx, std::string_view base, array& keys, array& fields) {
  ui::Screen& screen = ctx.screen();
  const fs::path fieldFile = ctx.paths().resolve(std::string(base) + ".TXT");
  const fs::path keyFile = ctx.paths().resolve(std::string(base) + ".CSV");
  std::error_code ec;
  if (!fs::exists(fieldFile, ec)) {
    screen.messageBox("No se encontró TXT", screen.activeTitle(), ui::Icon::Exclamation);
    return 0;
  }
  if (!fs::exists(keyFile, ec)) {
    screen.messageBox("No se encontró CSV", screen.activeTitle(), ui::Icon::Exclamation);
    return 0;
  }
  std::string keyText, fieldText;
  for (auto [file, text] : {std::pair{&keyFile, &keyText}, std::pair{&fieldFile, &fieldText}}) {
    switch (readWhole(*file, *text)) {
      case Read::Unreadable:
        screen.messageLine("No se encontró archivo de formato");
        return 0;
      case Read::Empty:
        screen.messageLine("El archivo está\u00a0vacío");
        return 0;
      case Read::Ok:
        break;
    }
  }

  int keyRows = 0;
  for (const std::string& raw : splitLines(keyText, 0)) {
    if (keyRows == kMaxKeyLines || blank(raw)) break;
    const std::string line = text::decodeCp1252(raw);
    const size_t semi = line.find(';');
    ++keyRows;
    keys.set(keyRows, 1, Value(line.substr(0, semi)));
    keys.set(keyRows, 2, Value(semi == std::string::npos ? std::string() : line.substr(semi + 1)));
  }

  int fieldRows = 0;
  int lineNo = 0;
  for (const std::string& raw : splitLines(fieldText, kLineLimit)) {
    if (++lineNo > kMaxFieldLines || blank(raw)) break;
    // Decoding comes after the cut, so the line limit counts the file's own bytes.
    const FieldRow row = fieldRow(text::decodeCp1252(raw));
    if (!row.values.empty() && isStars(row.values[0])) continue;
    ++fieldRows;
    for (size_t k = 0; k < row.values.size(); ++k) {
      if (k > 0 && isStars(row.values[k])) continue;
      fields.set(fieldRows, static_cast<int>(k) + 1, row.values[k]);
    }
    fields.set(fieldRows, 5, Value(row.text));
  }

  // The runtime's comparison of texts: the value matches a key it begins with.
  for (int k = 1; k <= keyRows; ++k) {
    // Later keys overwrite earlier ones: with keys 4 and 41 in that order, the text "411" ends up
    // with the product of 41. An empty key matches every text value, and a first value read as a
    // number matches none.
    const std::string key = keys.get(k, 1).text();
    const Value product = keys.get(k, 2);
    for (int f = 1; f <= fieldRows; ++f) {
      const Value first = fields.get(f, 1);
      if (first.isText() && first.text().compare(0, key.size(), key) == 0 && first.text().size() >= key.size())
        fields.set(f, 6, product);
    }
  }

  // The end marks can fall as late as row 100 of keys and row 1000 of fields.
  keys.set(keyRows + 1, 1, Value(0));
  fields.set(fieldRows + 1, 1, Value(0));
  return 1;
}

}  // namespace quelvo
