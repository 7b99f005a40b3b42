#include "kernel/cursor/sheet_reader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/base/codepage.h"
#include "platform/base/text.h"
#include "platform/workbook/sheet_stream.h"

namespace quelvo {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits with at most one point, 15 digits in all: their value as one
// correctly rounded division of two exact doubles.
bool wholeOverPower(const std::string& n, double& x) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  uint64_t whole = 0;
  int digits = 0, decimals = -1;
  for (char c : n) {
    if (c == '.') {
      if (decimals >= 0) return false;
      decimals = 0;
      continue;
    }
    if (!isDigit(c) || ++digits > 15) return false;
    whole = whole * 10 + static_cast<uint64_t>(c - '0');
    if (decimals >= 0) ++decimals;
  }
  x = static_cast<double>(whole) / kPowers[decimals < 0 ? 0 : decimals];
  return digits > 0;
}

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
  // Every reading rounds correctly: a number of up to 15 digits is its
  // whole digits over a power of ten (both exact, one rounding); strtod
  // takes what from_chars refuses (a number out of range).
  double x = 0;
  if (!wholeOverPower(n, x) && std::from_chars(n.data(), n.data() + n.size(), x).ec != std::errc())
    x = std::strtod(n.c_str(), nullptr);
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

namespace {

// Tab-delimited text read as it comes, in pieces of the file.
class TextSheet : public Sheet {
 public:
  // start: where the rows begin (past a byte-order mark); utf8: the text
  // is UTF-8, as such a mark says, else it is in the code page.
  TextSheet(std::ifstream in, const RunSettings& s, std::streamoff start, bool utf8)
      : in_(std::move(in)), settings_(s), buf_(1 << 16), start_(start), utf8_(utf8) {
    in_.seekg(start_);
  }

  bool nextRow(std::vector<Value>& cells) override {
    cells.clear();
    if (row_ >= kLastRow || !fill()) return false;
    ++row_;
    // Cells past the last column are read over, never kept. The cells'
    // buffers are the row before's, cleared.
    size_t count = 0;
    for (int column = 1;; ++column) {
      const bool keep = column <= kLastColumn;
      if (keep && count == raw_.size()) raw_.emplace_back();
      std::string& cell = keep ? raw_[count] : spare_;
      cell.clear();
      auto add = [&](const char* p, size_t n) {
        // A cell holds at most 32,767 characters (one a byte in the code
        // page); a NUL byte is no character of a text.
        if (!keep) return;
        n = std::min(n, kCellBytes - cell.size());
        if (!std::memchr(p, '\0', n)) {
          cell.append(p, n);
          return;
        }
        for (size_t i = 0; i < n && cell.size() < kCellBytes; ++i)
          if (p[i] != '\0') cell.push_back(p[i]);
      };
      if (peek() == '"') {
        // A qualified text runs to the closing quote ("" stands for one)
        // and may hold tabs and line breaks; what follows it up to the
        // next tab belongs to the same cell.
        take();
        for (int c; (c = take()) != kEnd;) {
          if (c == '"') {
            if (peek() != '"') break;
            take();
          }
          const char ch = static_cast<char>(c);
          add(&ch, 1);
        }
      }
      while (fill()) {
        const char* b = buf_.data() + pos_;
        const size_t n = len_ - pos_;
        size_t i = 0;
        while (i < n && b[i] != '\t' && b[i] != '\r' && b[i] != '\n') ++i;
        add(b, i);
        pos_ += i;
        if (i < n) break;
      }
      if (keep) ++count;
      const int c = peek();
      if (c == '\t') {
        take();
        if (peek() != kEnd) continue;
        if (column < kLastColumn) {  // a tab at the very end opens one more cell
          if (count == raw_.size()) raw_.emplace_back();
          raw_[count++].clear();
        }
      } else if (c == '\r') {
        take();
        if (peek() == '\n') take();
      } else if (c == '\n') {
        take();
      }
      break;
    }
    size_t last = count;
    while (last > 0 && raw_[last - 1].empty()) --last;
    for (size_t i = 0; i < last; ++i) {
      const std::string& cell = raw_[i];
      // Text in ASCII reads the same in the code page and in UTF-8; a cell
      // cut short inside a character of a UTF-8 file reads in the code page
      // rather than be refused.
      const bool ascii = std::all_of(cell.begin(), cell.end(), [](char ch) { return (ch & 0x80) == 0; });
      cells.push_back(readCell(ascii || (utf8_ && text::isUtf8(cell)) ? cell : text::decodeCp1252(cell), settings_));
    }
    return true;
  }

  void rewind() override {
    in_.clear();
    in_.seekg(start_);
    pos_ = len_ = 0;
    row_ = 0;
    ended_ = false;
  }

 private:
  static constexpr int kEnd = -1;
  static constexpr size_t kCellBytes = 32767;

  // True while bytes are left.
  bool fill() {
    if (pos_ < len_) return true;
    if (ended_) return false;
    in_.read(buf_.data(), static_cast<std::streamsize>(buf_.size()));
    len_ = static_cast<size_t>(in_.gcount());
    pos_ = 0;
    if (in_.bad()) throw RuntimeError(kErrFileMissing, "Error reading file.");
    if (len_ == 0) ended_ = true;
    return len_ > 0;
  }
  int peek() { return fill() ? static_cast<unsigned char>(buf_[pos_]) : kEnd; }
  int take() { return fill() ? static_cast<unsigned char>(buf_[pos_++]) : kEnd; }

  std::ifstream in_;
  RunSettings settings_;
  std::vector<char> buf_;
  std::vector<std::string> raw_;  // the cells of the row being read
  std::string spare_;             // a cell past the last column
  std::streamoff start_;
  bool utf8_;
  size_t pos_ = 0, len_ = 0;
  int row_ = 0;
  bool ended_ = false;
};

Value fromCell(const workbook::CellValue& v) {
  switch (v.index()) {
    case 1:
      return Value(std::get<double>(v));
    case 2:
      return Value(std::get<std::string>(v));
    case 3:
      return Value(std::get<bool>(v));
    case 4:
      return Value(std::get<Date>(v));
    case 5:
      return Value(std::get<DateTime>(v));
    default:
      return Value::null();
  }
}

// A workbook's first worksheet, its rows without a cell given as empty.
class WorkbookSheet : public Sheet {
 public:
  explicit WorkbookSheet(std::unique_ptr<workbook::SheetStream> s) : s_(std::move(s)) {}

  bool nextRow(std::vector<Value>& cells) override {
    cells.clear();
    if (row_ >= kLastRow) return false;
    if (!ended_ && pending_.row <= row_) ended_ = !s_->next(pending_);
    if (ended_ && pending_.row <= row_) return false;
    ++row_;
    if (pending_.row == row_)
      for (const auto& c : pending_.cells) cells.push_back(fromCell(c));
    return true;
  }

  void rewind() override {
    s_->rewind();
    pending_ = workbook::ReadRow();
    row_ = 0;
    ended_ = false;
  }

 private:
  std::unique_ptr<workbook::SheetStream> s_;
  workbook::ReadRow pending_;
  int row_ = 0;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<Sheet> Sheet::open(const std::filesystem::path& file, const RunSettings& s) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return nullptr;
  if (workbook::fileKind(file) != workbook::FileKind::Other) {
    std::string why;
    auto sheet = workbook::openFirstWorksheet(file, {kLastColumn, kLastRow}, &why);
    if (!sheet) return nullptr;
    return std::make_unique<WorkbookSheet>(std::move(sheet));
  }
  // A file with a NUL byte at its start is no text.
  char head[4096];
  in.read(head, sizeof head);
  const std::string_view got(head, static_cast<size_t>(in.gcount()));
  if (in.bad() || got.find('\0') != std::string_view::npos) return nullptr;
  in.clear();
  // A text saved in UTF-8 by an editor that marks it so.
  const bool utf8 = got.starts_with(text::kUtf8Mark);
  return std::make_unique<TextSheet>(std::move(in), s, utf8 ? std::streamoff(text::kUtf8Mark.size()) : 0, utf8);
}

}  // namespace quelvo
