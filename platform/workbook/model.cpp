#include "platform/workbook/model.h"

#include <charconv>
#include <cmath>
#include <functional>

#include "platform/base/text.h"

namespace quelvo::workbook::model {

size_t StyleHash::operator()(const Style& s) const {
  size_t h = std::hash<std::string>()(s.fontName);
  auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  mix(std::hash<double>()(s.fontSize));
  mix(static_cast<size_t>(s.bold) | static_cast<size_t>(s.italic) << 1 | static_cast<size_t>(s.top) << 2 |
      static_cast<size_t>(s.bottom) << 5 | static_cast<size_t>(s.align) << 8);
  mix(s.fontColor);
  mix(s.fill);
  mix(std::hash<std::string>()(s.numFmt));
  return h;
}

uint32_t StyleTable::intern(const Style& s) {
  auto it = ids_.find(s);
  if (it != ids_.end()) return it->second;
  const auto id = static_cast<uint32_t>(styles_.size());
  styles_.push_back(s);
  ids_.emplace(s, id);
  return id;
}

StringPool::StringPool(const StringPool& o) {
  for (const std::string& s : o.strings_) intern(s);
}

StringPool& StringPool::operator=(const StringPool& o) {
  if (this != &o) {
    strings_.clear();
    ids_.clear();
    for (const std::string& s : o.strings_) intern(s);
  }
  return *this;
}

uint32_t StringPool::intern(std::string_view s) {
  auto it = ids_.find(s);
  if (it != ids_.end()) return it->second;
  const auto id = static_cast<uint32_t>(strings_.size());
  ids_.emplace(strings_.emplace_back(s), id);
  return id;
}

Cell& Sheet::cell(int row, int column) {
  if (static_cast<int>(rows.size()) < row) rows.resize(static_cast<size_t>(row));
  auto& cells = rows[static_cast<size_t>(row - 1)].cells;
  if (static_cast<int>(cells.size()) < column) {
    // A row filled left to right mostly ends as wide as the one above: its
    // first cell reserves that width, not the doubling's (16 cells for 10).
    if (cells.capacity() == 0 && row > 1) {
      const size_t above = rows[static_cast<size_t>(row - 2)].cells.size();
      if (above >= static_cast<size_t>(column)) cells.reserve(above);
    }
    cells.resize(static_cast<size_t>(column));
  }
  return cells[static_cast<size_t>(column - 1)];
}

const Cell* Sheet::find(int row, int column) const {
  if (row < 1 || row > static_cast<int>(rows.size())) return nullptr;
  const auto& cells = rows[static_cast<size_t>(row - 1)].cells;
  if (column < 1 || column > static_cast<int>(cells.size())) return nullptr;
  return &cells[static_cast<size_t>(column - 1)];
}

namespace {

std::string numberName(double x) {
  if (x == std::floor(x) && std::fabs(x) < 1e15) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(x));
    return std::string(buf, r.ptr);
  }
  // Up to 15 significant digits, as the application shows a general number.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", x);
  return buf;
}

std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

int rank(const CellValue& v) {
  switch (v.index()) {
    case 1:
    case 4:
    case 5:
      return 0;  // numbers, dates
    case 2:
      return 1;
    case 3:
      return 2;
    default:
      return 3;  // empty
  }
}

double numericOf(const CellValue& v) {
  if (auto* d = std::get_if<double>(&v)) return *d;
  if (auto* d = std::get_if<Date>(&v)) return static_cast<double>(d->dayNumber());
  if (auto* t = std::get_if<DateTime>(&v)) return static_cast<double>(t->date.dayNumber()) + t->seconds / 86400.0;
  return 0;
}

}  // namespace

std::string itemName(const CellValue& v) {
  switch (v.index()) {
    case 1:
      return numberName(std::get<double>(v));
    case 2:
      return std::get<std::string>(v);
    case 3:
      return std::get<bool>(v) ? "VERDADERO" : "FALSO";
    case 4: {
      const Date& d = std::get<Date>(v);
      return two(d.day()) + "/" + two(d.month()) + "/" + std::to_string(d.year());
    }
    case 5: {
      const DateTime& t = std::get<DateTime>(v);
      return itemName(CellValue(t.date)) + " " + two(t.seconds / 3600) + ":" + two(t.seconds / 60 % 60) + ":" +
             two(t.seconds % 60);
    }
    default:
      return "(en blanco)";
  }
}

bool itemLess(const CellValue& a, const CellValue& b) {
  const int ra = rank(a), rb = rank(b);
  if (ra != rb) return ra < rb;
  switch (ra) {
    case 0:
      return numericOf(a) < numericOf(b);
    case 1: {
      const std::string la = text::lower(std::get<std::string>(a)), lb = text::lower(std::get<std::string>(b));
      return la != lb ? la < lb : std::get<std::string>(a) < std::get<std::string>(b);
    }
    case 2:
      return std::get<bool>(a) < std::get<bool>(b);
    default:
      return false;
  }
}

CellValue valueOf(const Book& b, const Cell& c) {
  switch (c.kind) {
    case Cell::Number:
      return c.number;
    case Cell::Text:
      return b.strings.at(c.text);
    case Cell::Logical:
      return c.number != 0;
    case Cell::Date:
      return Date::fromDayNumber(static_cast<int64_t>(c.number));
    case Cell::DateTime: {
      const auto s = static_cast<int64_t>(c.number);
      return DateTime{Date::fromDayNumber(s / 86400), static_cast<int>(s % 86400)};
    }
    default:
      return std::monostate{};
  }
}

void storeValue(Book& b, Cell& c, const CellValue& v) {
  switch (v.index()) {
    case 1:
      c.kind = Cell::Number, c.number = std::get<double>(v);
      break;
    case 2:
      c.kind = Cell::Text, c.text = b.strings.intern(std::get<std::string>(v));
      break;
    case 3:
      c.kind = Cell::Logical, c.number = std::get<bool>(v);
      break;
    case 4:
      c.kind = Cell::Date, c.number = static_cast<double>(std::get<Date>(v).dayNumber());
      break;
    case 5: {
      const auto& t = std::get<DateTime>(v);
      c.kind = Cell::DateTime, c.number = static_cast<double>(t.date.dayNumber() * 86400 + t.seconds);
      break;
    }
    default:
      c.kind = Cell::Empty;
  }
}

}  // namespace quelvo::workbook::model
