/*
 * Keeps the items in one vector whose order is the order on view, and gives each new item a number
 * from a growing counter. Lookups by position go through at(), which does the bounds check, while
 * the drop mark stores the item's number and so follows it through a sort. Once sortBy has run,
 * insert sorts again by the same column after adding an item.
 */
#include "platform/controls/list_model.h"

#include <algorithm>
#include <utility>

#include "platform/base/text.h"

namespace quelvo::controls {

ListModel::ListModel()
    : ListModel([](const std::string& a, const std::string& b) { return text::lower(a) < text::lower(b); }) {}

ListModel::ListModel(TextLess less) : less_(std::move(less)) {}

// Both checks come before the counter moves, so a refused insert leaves the list as it was. In a
// sorted list of "a" and "c", "b" inserted at 1 returns 2.
int ListModel::insert(int position, const std::string& text, const std::string& icon) {
  if (position < 1 || position > count() + 1) throw RuntimeError(kErrOle, "Index out of bounds");
  requireImage(images_, icon);
  items_.insert(items_.begin() + (position - 1), Item{++lastId_, text, icon, {}, {}, {}});
  if (!sorted_) return position;
  // A sorted list keeps its order: the new item goes where it sorts.
  int id = lastId_;
  sortBy(sortColumn_);
  return positionOf(id);
}

void ListModel::remove(int position) {
  // Compared before the erase, since afterwards the position means the next item.
  if (at(position).id == dropId_) dropId_ = 0;
  items_.erase(items_.begin() + (position - 1));
}

void ListModel::clear() {
  items_.clear();
  dropId_ = 0;
}

ListModel::Item& ListModel::at(int position) {
  if (position < 1 || position > count()) throw RuntimeError(kErrOle, "Index out of bounds");
  return items_[position - 1];
}

const ListModel::Item& ListModel::at(int position) const { return const_cast<ListModel*>(this)->at(position); }

int ListModel::positionOf(int id) const {
  if (!id) return 0;
  for (size_t k = 0; k < items_.size(); ++k)
    if (items_[k].id == id) return static_cast<int>(k) + 1;
  return 0;
}

std::string ListModel::subItem(int position, int column) const {
  const auto& s = at(position).sub;
  return column >= 1 && column <= static_cast<int>(s.size()) ? s[column - 1] : std::string();
}

void ListModel::setSubItem(int position, int column, const std::string& text) {
  if (column < 1) throw RuntimeError(kErrOle, "Index out of bounds");
  auto& s = at(position).sub;
  // Column 3 on an item with no sub-items makes three, the first two empty.
  if (static_cast<int>(s.size()) < column) s.resize(column);
  s[column - 1] = text;
}

int ListModel::addColumn(int position, const std::string& text, int width, int alignment) {
  position = std::clamp(position, 1, columnCount() + 1);
  // The field is the count before the insert: a second column put at 1 stands first but shows
  // field 1.
  columns_.insert(columns_.begin() + (position - 1), Column{text, width, alignment, columnCount()});
  return position;
}

const std::string& ListModel::shownText(const Item& item, int column) const {
  int field = columns_.empty() ? 0 : columns_.at(column - 1).field;
  return fieldText(item, field);
}

const std::string& ListModel::fieldText(const Item& item, int field) {
  static const std::string none;
  if (field == 0) return item.text;
  return field >= 1 && field <= static_cast<int>(item.sub.size()) ? item.sub[field - 1] : none;
}

void ListModel::sortBy(int column) {
  sorted_ = true;
  sortColumn_ = column;
  std::stable_sort(items_.begin(), items_.end(),
                   [&](const Item& a, const Item& b) { return less_(fieldText(a, column), fieldText(b, column)); });
}

void ListModel::setDropHighlight(int position) { dropId_ = position ? at(position).id : 0; }

}  // namespace quelvo::controls
