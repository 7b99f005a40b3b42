/*
 * Keeps the state of timers, progress forms, charts, trees and lists in plain memory, so that
 * classes written against the interfaces run without a display. ControlsSlot::get chooses the
 * factory, and the factory methods at the end hand out the classes defined here behind their
 * interface pointers. The tree stores its own nodes, while the list leaves its rows to a ListModel
 * and adds the selection. Callers speak in positions from 1, but tree and list remember selected
 * entries by id and translate on each call. Setters change state only; no event handler is called
 * from these classes.
 */
#include "platform/controls/headless.h"

#include <algorithm>
#include <set>

#include "platform/controls/list_model.h"

namespace quelvo::controls {

// Negative label, row and series counts become 0, while colLabels is stored as given. The three
// grids are reassigned, so old labels, values and missing marks are lost even when the size stays
// the same; only series keeps its entries. Going from 2 series to 3 keeps the first two with their
// legends and appends a default one.
void ChartModel::resize(int labelCols, int colLabels, int rowCount, int seriesCount) {
  labelColumns = std::max(labelCols, 0);
  columnLabelCount = colLabels;
  rows = std::max(rowCount, 0);
  int n = std::max(seriesCount, 0);
  rowLabels.assign(rows, std::vector<std::string>(labelColumns));
  values.assign(rows, std::vector<double>(n, 0.0));
  missing.assign(rows, std::vector<bool>(n, false));
  series.resize(n);
}

// The program's own factory wins whenever it is set, even after the headless one has been made.
// The headless one is built on first need and then reused; the slot owns it, so the returned
// reference must not outlive the slot.
Factory& ControlsSlot::get() {
  if (factory) return *factory;
  if (!headless_) headless_ = std::make_unique<HeadlessFactory>();
  return *headless_;
}

namespace {

class HeadlessTimer : public Timer {
 public:
  void setInterval(int ms) override { interval_ = ms; }
  int interval() const override { return interval_; }

 private:
  int interval_ = 0;
};

class HeadlessProgress : public ProgressForm {
 public:
  void setCaption(const std::string& t) override { caption_ = t; }
  std::string caption() const override { return caption_; }
  // Lowering the maximum pulls the value down with it: at value 80, a maximum of 50 leaves 50, and
  // raising the maximum again does not bring 80 back.
  void setMaximum(int m) override {
    max_ = m;
    value_ = std::min(value_, m);
  }
  int maximum() const override { return max_; }
  // The inner max keeps the upper bound from falling below 0, because std::clamp is undefined when
  // its bounds are reversed.
  void setValue(int v) override { value_ = std::clamp(v, 0, std::max(max_, 0)); }
  int value() const override { return value_; }
  void show() override { visible_ = true; }
  void hide() override { visible_ = false; }
  bool isVisible() const override { return visible_; }

 private:
  std::string caption_ = "Form1";
  int max_ = 100, value_ = 0;
  bool visible_ = false;
};

class HeadlessChart : public Chart {
 public:
  // Changes to the model stay out of drawing() until this call, which computes the whole drawing
  // anew.
  void refresh() override { drawing_ = chartDrawing(model_); }
};

class HeadlessTree : public TreeControl {
  struct Node {
    int id, parentId;  // parentId 0: top level
    std::string text, image;
    std::any tag;
    bool bold = false, checked = false, expanded = false;
  };

 public:
  void setImageList(ImageList* l) override { images_ = l; }
  ImageList* imageList() const override { return images_; }
  int add(int parent, const std::string& text, const std::string& image) override {
    // The parent's id is copied out before the push_back below, which may move the nodes and
    // invalidate references to them. A bad parent or a refused image throws before anything
    // changes, so no id is used up.
    int pid = parent ? at(parent).id : 0;
    requireImage(images_, image);
    nodes_.push_back({++lastId_, pid, text, image, {}, false, false, false});
    return count();
  }
  void remove(int index) override {
    // Collects the ids of the whole subtree in one pass, then erases them together. With id 2
    // under 1, id 3 at top level and id 4 under 2, removing 1 gathers 1, 2, 4, and node 3 moves up
    // to index 1.
    std::vector<int> gone{at(index).id};
    for (size_t i = 0; i < nodes_.size(); ++i)  // children come after parents
      if (std::find(gone.begin(), gone.end(), nodes_[i].parentId) != gone.end()) gone.push_back(nodes_[i].id);
    std::erase_if(nodes_, [&](const Node& n) { return std::find(gone.begin(), gone.end(), n.id) != gone.end(); });
    // A selection or drop highlight inside the removed subtree no longer resolves to an index and
    // is reset; one on a surviving node stays with that node.
    if (!indexOf(selectedId_)) selectedId_ = 0;
    if (!indexOf(dropId_)) dropId_ = 0;
  }
  // lastId_ is left running, so that ids handed out before the clear are not given to new nodes.
  void clear() override {
    nodes_.clear();
    selectedId_ = dropId_ = 0;
  }
  int count() const override { return static_cast<int>(nodes_.size()); }
  int nodeId(int i) const override { return at(i).id; }
  int indexOfNode(int id) const override { return indexOf(id); }
  std::string text(int i) const override { return at(i).text; }
  void setText(int i, const std::string& t) override { at(i).text = t; }
  std::string image(int i) const override { return at(i).image; }
  std::any tag(int i) const override { return at(i).tag; }
  void setTag(int i, std::any t) override { at(i).tag = std::move(t); }
  void setBold(int i, bool b) override { at(i).bold = b; }
  bool bold(int i) const override { return at(i).bold; }
  bool checked(int i) const override { return at(i).checked; }
  void setChecked(int i, bool on) override { at(i).checked = on; }
  int parent(int i) const override { return indexOf(at(i).parentId); }
  int childCount(int i) const override {
    int id = at(i).id;
    return static_cast<int>(
        std::count_if(nodes_.begin(), nodes_.end(), [&](const Node& n) { return n.parentId == id; }));
  }
  int firstChild(int i) const override {
    int id = at(i).id;
    for (size_t k = 0; k < nodes_.size(); ++k)
      if (nodes_[k].parentId == id) return static_cast<int>(k) + 1;
    return 0;
  }
  int nextSibling(int i) const override {
    int pid = at(i).parentId;
    // Index i counts from 1, so as a subscript it already names the node after this one: for i = 1
    // the search starts at nodes_[1], the second node. Siblings therefore come in order of adding.
    for (size_t k = i; k < nodes_.size(); ++k)
      if (nodes_[k].parentId == pid) return static_cast<int>(k) + 1;
    return 0;
  }
  void expand(int i) override { at(i).expanded = true; }
  void collapse(int i) override { at(i).expanded = false; }
  bool expanded(int i) const override { return at(i).expanded; }
  // Nothing scrolls here; the call to at remains so that a bad index still throws.
  void ensureVisible(int i) override { at(i); }
  void select(int i) override { selectedId_ = i ? at(i).id : 0; }
  int selected() const override { return indexOf(selectedId_); }
  void setDropHighlight(int i) override { dropId_ = i ? at(i).id : 0; }
  int dropHighlight() const override { return indexOf(dropId_); }
  void setCheckBoxes(bool on) override { checkBoxes_ = on; }
  bool checkBoxes() const override { return checkBoxes_; }
  void setLabelEditManual(bool) override {}
  void setFont(const std::string&, int, bool) override {}
  void setSize(int, int) override {}
  void setDragDrop(bool, bool) override {}
  void scrollLine(int) override {}
  int hitTest(double, double) const override { return 0; }
  // At 96 pixels per inch, one pixel is 15 twips (1440 / 96).
  int logicalDpiX() const override { return 96; }
  int logicalDpiY() const override { return 96; }

 private:
  // The range check behind the index-taking methods. The reference it returns holds only until
  // nodes_ grows or shrinks.
  Node& at(int i) {
    if (i < 1 || i > count()) throw RuntimeError(kErrOle, "Index out of bounds");
    return nodes_[i - 1];
  }
  const Node& at(int i) const { return const_cast<HeadlessTree*>(this)->at(i); }
  int indexOf(int id) const {
    // Id 0 stands for no node: the parent of a top-level node, or an empty selection. Real ids
    // start at 1.
    if (!id) return 0;
    for (size_t k = 0; k < nodes_.size(); ++k)
      if (nodes_[k].id == id) return static_cast<int>(k) + 1;
    return 0;
  }
  std::vector<Node> nodes_;
  int lastId_ = 0, selectedId_ = 0, dropId_ = 0;
  bool checkBoxes_ = false;
  // Borrowed, not owned: the image list must stay alive while it is set here, since add consults
  // it.
  ImageList* images_ = nullptr;
};

// The model answers for all but the selection, which is the face's.
class HeadlessList : public ListControl {
 public:
  void setImageList(ImageList* l) override { model_.setImageList(l); }
  ImageList* imageList() const override { return model_.imageList(); }
  int insert(int position, const std::string& text, const std::string& icon) override {
    return model_.insert(position, text, icon);
  }
  void remove(int p) override {
    // The id has to be read before the model drops the row, as afterwards position p may belong to
    // the next item or to none.
    selected_.erase(model_.at(p).id);
    model_.remove(p);
  }
  void clear() override {
    model_.clear();
    selected_.clear();
    currentId_ = 0;
  }
  int count() const override { return model_.count(); }
  std::string text(int p) const override { return model_.at(p).text; }
  std::string icon(int p) const override { return model_.at(p).icon; }
  std::any tag(int p) const override { return model_.at(p).tag; }
  void setTag(int p, std::any t) override { model_.at(p).tag = std::move(t); }
  std::string subItem(int p, int c) const override { return model_.subItem(p, c); }
  void setSubItem(int p, int c, const std::string& t) override { model_.setSubItem(p, c, t); }
  void setPicture(int p, const std::string& file) override { model_.at(p).picture = file; }
  void addColumn(int position, const std::string& text, int width, int alignment) override {
    model_.addColumn(position, text, width, alignment);
  }
  int columnCount() const override { return model_.columnCount(); }
  std::string columnText(int p) const override { return model_.column(p).text; }
  int columnAlignment(int p) const override { return model_.column(p).alignment; }
  bool selected(int p) const override { return selected_.count(model_.at(p).id) > 0; }
  void setSelected(int p, bool on) override {
    int id = model_.at(p).id;
    if (on) {
      selected_.insert(id);
      return;
    }
    selected_.erase(id);
    // The current item is always a selected one as far as these setters go, so deselecting it also
    // ends its being current.
    if (id == currentId_) currentId_ = 0;
  }
  int current() const override { return model_.positionOf(currentId_); }
  // Making an item current selects it too, without deselecting others; 0 clears only the current
  // item and leaves the selected set alone.
  void setCurrent(int p) override {
    if (!p) {
      currentId_ = 0;
      return;
    }
    currentId_ = model_.at(p).id;
    selected_.insert(currentId_);
  }
  void sortBy(int column) override { model_.sortBy(column); }
  void setHeadersHidden(bool h) override { headersHidden_ = h; }
  bool headersHidden() const override { return headersHidden_; }
  void setLook(const Look&) override {}
  void setDragDrop(bool, bool) override {}
  int hitTest(double, double) const override { return 0; }
  void setDropHighlight(int p) override { model_.setDropHighlight(p); }
  int dropHighlight() const override { return model_.dropHighlight(); }
  int logicalDpiX() const override { return 96; }
  int logicalDpiY() const override { return 96; }

 private:
  ListModel model_;
  // Held by id, so insert and sortBy need not touch the set when positions shift.
  std::set<int> selected_;  // item ids
  int currentId_ = 0;
  bool headersHidden_ = false;
};

}  // namespace

std::unique_ptr<Timer> HeadlessFactory::timer() { return std::make_unique<HeadlessTimer>(); }
std::unique_ptr<ProgressForm> HeadlessFactory::progressForm() { return std::make_unique<HeadlessProgress>(); }
std::unique_ptr<Chart> HeadlessFactory::chart() { return std::make_unique<HeadlessChart>(); }
std::unique_ptr<TreeControl> HeadlessFactory::tree() { return std::make_unique<HeadlessTree>(); }
std::unique_ptr<ListControl> HeadlessFactory::list() { return std::make_unique<HeadlessList>(); }

}  // namespace quelvo::controls
