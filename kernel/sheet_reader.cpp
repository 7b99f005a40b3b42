#include "kernel/sheet_reader.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/tables/codepage.h"

namespace quelvo {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The general format's number: a sign or parentheses, digits (grouped in
// threes by the separator, or not at all), the decimal point, an exponent,
// a trailing percent sign.
std::optional<double> readNumber(std::string_view t, const RunSettings& s) {
  bool negative = false, percent = false;
  if (t.size() >= 2 && t.front() == '(' && t.back() == ')') {
    negative = true;
    t = t.substr(1, t.size() - 2);
  }
  if (!t.empty() && t.back() == '%') {
    percent = true;
    t.remove_suffix(1);
  }
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    if (negative) return std::nullopt;
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  std::string n;
  size_t i = 0, digits = 0, group = 0;
  bool grouped = false;
  while (i < t.size() && (isDigit(t[i]) || t[i] == s.separator)) {
    if (t[i] == s.separator) {
      if (digits == 0 || (grouped ? group != 3 : group > 3)) return std::nullopt;
      grouped = true;
      group = 0;
    } else {
      n.push_back(t[i]);
      ++digits;
      ++group;
    }
    ++i;
  }
  if (grouped && group != 3) return std::nullopt;
  if (i < t.size() && t[i] == s.point) {
    n.push_back('.');
    ++i;
    while (i < t.size() && isDigit(t[i])) {
      n.push_back(t[i++]);
      ++digits;
    }
  }
  if (digits == 0) return std::nullopt;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    n.push_back('e');
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) n.push_back(t[i++]);
    if (i >= t.size() || !isDigit(t[i])) return std::nullopt;
    while (i < t.size() && isDigit(t[i])) n.push_back(t[i++]);
  }
  if (i != t.size()) return std::nullopt;
  double x = std::strtod(n.c_str(), nullptr);
  if (!std::isfinite(x)) return std::nullopt;
  if (percent) x /= 100;
  return negative ? -x : x;
}

}  // namespace

Value Sheet::readCell(const std::string& utf8, const RunSettings& s) {
  std::string_view t = utf8;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  if (utf8.empty()) return Value::null();
  if (t.empty()) return Value(utf8);
  if (auto x = readNumber(t, s)) return Value(*x);
  // Dates: digits and "/" or "-" only before any time; the application
  // holds no date before 1900, so those stay texts.
  const size_t sp = t.find(' ');
  const std::string_view datePart = t.substr(0, sp);
  bool dateShape = !datePart.empty();
  for (char c : datePart) dateShape = dateShape && (isDigit(c) || c == '/' || c == '-');
  if (dateShape) {
    if (auto dt = readDateTime(t, s); dt && !dt->empty() && dt->date.year() >= 1900) {
      return dt->seconds == 0 ? Value(dt->date) : Value(*dt);
    }
  }
  return Value(utf8);
}

std::optional<Sheet> Sheet::open(const std::filesystem::path& file, const RunSettings& s) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream buf;
  buf << in.rdbuf();
  if (in.bad()) return std::nullopt;
  const std::string bytes = buf.str();
  // A binary workbook (compound file, zip) or any NUL byte is no text.
  if (bytes.rfind("\xD0\xCF\x11\xE0", 0) == 0 || bytes.rfind("PK\x03\x04", 0) == 0 ||
      bytes.find('\0') != std::string::npos)
    return std::nullopt;

  Sheet sheet;
  sheet.settings_ = s;
  const size_t n = bytes.size();
  size_t i = 0;
  std::vector<std::string> row;
  while (i < n) {
    std::string cell;
    if (bytes[i] == '"') {
      // A qualified text runs to the closing quote ("" stands for one) and
      // may hold tabs and line breaks; what follows it up to the next tab
      // belongs to the same cell.
      ++i;
      while (i < n) {
        if (bytes[i] == '"') {
          if (i + 1 < n && bytes[i + 1] == '"') {
            cell.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        cell.push_back(bytes[i++]);
      }
    }
    while (i < n && bytes[i] != '\t' && bytes[i] != '\r' && bytes[i] != '\n') cell.push_back(bytes[i++]);
    row.push_back(std::move(cell));
    if (i < n && bytes[i] == '\t') {
      ++i;
      if (i == n) row.emplace_back();  // a tab at the very end opens one more cell
      continue;
    }
    if (i < n && bytes[i] == '\r' && i + 1 < n && bytes[i + 1] == '\n') ++i;
    if (i < n) ++i;
    sheet.rows_.push_back(std::move(row));
    row.clear();
  }
  if (!row.empty()) sheet.rows_.push_back(std::move(row));
  return sheet;
}

Value Sheet::cell(int row, int column) const {
  if (row < 1 || row > rowCount()) return Value::null();
  const auto& r = rows_[row - 1];
  if (column < 1 || column > static_cast<int>(r.size())) return Value::null();
  return readCell(tables::decodeCp1252(r[column - 1]), settings_);
}

}  // namespace quelvo
