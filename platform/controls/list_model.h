#pragma once
// The items and columns of a list view in report mode, and the rules that
// hold for them whatever face draws them: which positions exist, which icon
// keys the image list takes, where an item goes in a sorted list, which
// text a column shows. A face keeps one, draws from it and passes the
// user's acts on; the selection is not here, since on a face with a window
// the user changes it there.
//
// Positions count from 1. An operation on a position outside the items
// throws RuntimeError kErrOle "Index out of bounds" and changes nothing.

#include <any>
#include <functional>
#include <string>
#include <vector>

#include "platform/controls/controls.h"

namespace quelvo::controls {

class ListModel {
 public:
  struct Item {
    int id;  // never given to another item of this model; kept through sorting
    std::string text, icon;
    std::string picture;  // the file of its own picture, "" for none
    std::any tag;
    std::vector<std::string> sub;  // sub-item 1 first; may be shorter than the columns
  };
  struct Column {
    std::string text;
    int width;  // twips
    int alignment;
    int field;  // what it shows: 0 the item texts, n sub-item n
  };
  // Whether a text sorts before another without regard to case.
  using TextLess = std::function<bool(const std::string&, const std::string&)>;

  // Letters A to Z without regard to case, all other bytes as they are.
  ListModel();
  explicit ListModel(TextLess less);
  ListModel(const ListModel&) = delete;
  ListModel& operator=(const ListModel&) = delete;

  // The list of the icon keys; nullptr for none, and then any key is taken.
  void setImageList(ImageList* list) { images_ = list; }
  ImageList* imageList() const { return images_; }

  // Inserts at a position from 1 to count + 1; once the list has been
  // sorted the item then goes where it sorts, the others in sorted order
  // too. Returns the item's position. An icon key that the image list does
  // not hold throws kErrOle "Element not found: <key>" (after the position
  // check) and inserts nothing.
  int insert(int position, const std::string& text, const std::string& icon);
  void remove(int position);
  // Removes every item; the columns and the sort stay.
  void clear();
  int count() const { return static_cast<int>(items_.size()); }
  Item& at(int position);
  const Item& at(int position) const;
  // The position of the item with that id; 0 when it is not there (0 too
  // for the id 0, which no item has).
  int positionOf(int id) const;

  // "" for a sub-item not set or a column below 1.
  std::string subItem(int position, int column) const;
  // A column below 1 throws "Index out of bounds".
  void setSubItem(int position, int column, const std::string& text);

  // Adds a column at a position taken into 1 to columnCount() + 1, returns that
  // position; the n-th column added (from 0) shows field n.
  int addColumn(int position, const std::string& text, int width, int alignment);
  int columnCount() const { return static_cast<int>(columns_.size()); }
  // Throws std::out_of_range for a position without a column.
  const Column& column(int position) const { return columns_.at(position - 1); }
  // The text an item shows in a column from 1; a list without columns
  // shows its item texts in one.
  const std::string& shownText(const Item& item, int column) const;

  // Sorts ascending by a column (0 the item texts, n sub-item n), stable,
  // and keeps that order for later inserts.
  void sortBy(int column);
  // Whether sortBy has been called: inserts then go where they sort.
  bool sorted() const { return sorted_; }

  // The item marked as the drop target; 0 clears the mark, a removal of the
  // item too.
  void setDropHighlight(int position);
  int dropHighlight() const { return positionOf(dropId_); }

 private:
  // Field 0 is the item's text, field n its sub-item n ("" when not set).
  static const std::string& fieldText(const Item& item, int field);
  std::vector<Item> items_;
  std::vector<Column> columns_;
  TextLess less_;
  ImageList* images_ = nullptr;
  int lastId_ = 0, dropId_ = 0, sortColumn_ = 0;
  bool sorted_ = false;
};

}  // namespace quelvo::controls
