#include "core/value_table.h"

#include <algorithm>

namespace quelvo {

ValueTable::ValueTable(int rows, int columns)
    : rows_(std::max(rows, 0)), columns_(std::max(columns, 0)), cells_(static_cast<size_t>(rows_) * columns_) {}

void ValueTable::check(int row, int column) const {
  if (row < 1 || row > rows_ || column < 1 || column > columns_)
    throw RuntimeError(kErrSubscript, "Subscript is outside defined range.");
}

Value& ValueTable::at(int row, int column) {
  check(row, column);
  return cells_[static_cast<size_t>(row - 1) * columns_ + (column - 1)];
}

const Value& ValueTable::at(int row, int column) const {
  check(row, column);
  return cells_[static_cast<size_t>(row - 1) * columns_ + (column - 1)];
}

void ValueTable::resize(int rows, int columns) {
  rows = std::max(rows, 0);
  columns = std::max(columns, 0);
  if (columns == columns_) {
    cells_.resize(static_cast<size_t>(rows) * columns);
    rows_ = rows;
    return;
  }
  std::vector<Value> next(static_cast<size_t>(rows) * columns);
  for (int r = 0; r < std::min(rows, rows_); ++r)
    for (int c = 0; c < std::min(columns, columns_); ++c)
      next[static_cast<size_t>(r) * columns + c] = std::move(cells_[static_cast<size_t>(r) * columns_ + c]);
  cells_ = std::move(next);
  rows_ = rows;
  columns_ = columns;
}

void ValueTable::swapRows(int a, int b) {
  check(a, 1);
  check(b, 1);
  if (a == b) return;
  std::swap_ranges(cells_.begin() + static_cast<size_t>(a - 1) * columns_,
                   cells_.begin() + static_cast<size_t>(a) * columns_,
                   cells_.begin() + static_cast<size_t>(b - 1) * columns_);
}

}  // namespace quelvo
