#pragma once
// The container `treeview` of the class library qox: a tree of nodes with
// texts, images and a free value (the node's tag), subtree copies, check
// marks that can run down a subtree and up to the top, and hooks through
// which a screen hears of clicks, checks, opening and drops. A node is
// addressed by its index, given in the order of adding.
//
// An error inside a method shows "qox.treeview.<method> -> <message>" and
// the call goes on with an empty result.

#include <memory>
#include <string>

#include "core/value.h"
#include "data003/qoxclasses.h"
#include "platform/controls/controls.h"
#include "platform/runtime/run_context.h"

namespace quelvo {

class treeview {
 public:
  // A node of the tree as an object, as the control hands it out: it stays
  // the node it was taken for while the indexes change (a removal before it
  // moves it up). Once that node is removed every read and write of it,
  // its index too, raises the control's error (kErrOle, "Control has been
  // deleted"). The null node reads as empty, with index 0.
  class Node {
   public:
    Node() = default;
    bool isNull() const { return !tree_ || id_ == 0; }
    // Whether it stands for a node that the tree no longer holds; never raises.
    bool isGone() const;
    int index() const;
    std::string text() const;
    void setText(const std::string& t) const;
    std::string image() const;
    Value tag() const;
    void setTag(const Value& v) const;
    bool checked() const;
    bool bold() const;
    bool expanded() const;
    Node parent() const;
    int children() const;
    Node firstChild() const;
    Node next() const;

   private:
    friend class treeview;
    Node(treeview* tree, int id) : tree_(tree), id_(id) {}
    // Its index now; raises when it is gone.
    int at() const;
    Node nodeAt(int index) const;
    treeview* tree_ = nullptr;
    int id_ = 0;  // the control's identity of the node
  };

  explicit treeview(RunContext& ctx);
  virtual ~treeview() = default;

  int selected = 0;
  int replications = 0;
  Node lastclick;  // the null node at first
  int lastbutton = 1;
  bool dndsource = false;
  bool dnddest = false;
  int autocheck = 0;
  int expanded = 0;
  int dropnode = 0;
  std::string dropdata;
  int scrolldir = 0;

  stack pila1, pila2;

  void clear();
  int add(int parent, const Value& key, const std::string& text, const std::string& image, const Value& tag,
          const Value& bold = Value());
  int replicate(int source, int target, const std::string& root, const Value& ignored = Value());
  void expand(int index);
  void collapse(int index);
  void go_to(int index);  // `goto`
  // The node of an index; the null node for 0, and for an index the tree
  // does not hold (after the error message of the class).
  Node node(int index);
  void remove(int index);
  Value extra(int index);
  void setextra(int index, const Value& v);
  std::string getnodetext(int index);
  void setnodetext(int index, const std::string& text);
  std::string getnodeimage(int index);
  bool ischecked(int index);
  int children(int index);
  int firstchild(int index);
  int nparent(int index);
  void setdragdrop(const Value& source, const Value& target);
  void check(int index, bool mark, const Value& down, const Value& up);
  void loadobj(const Value&) {}
  void initlevel(const Value&) {}
  void Refresh() {}
  void width_assign(int w);
  void height_assign(int h);
  // The index of lastclick, 0 when it is null; when its node was removed,
  // the error message of the class and 0.
  int lastclicked();
  int checkboxes();
  void checkboxes(int v);
  int count();
  int listcount() { return count(); }
  void Init();

  // Hooks for the screen.
  virtual void nodeclick() {}
  virtual void noderightclick() {}
  virtual void nodedblclick() {}
  virtual void nodecheck() {}
  virtual void open() {}
  virtual void drop() {}
  virtual void keypress(int key) {}

  controls::TreeControl& tree() { return *tree_; }
  controls::Timer& timer1() { return *timer1_; }

 private:
  template <class R, class F>
  R guard(const char* method, R fallback, F&& f);
  void wire();
  RunContext& ctx_;
  std::unique_ptr<controls::TreeControl> tree_;
  std::unique_ptr<controls::Timer> timer1_;
  int width_ = 0, height_ = 0;
};

}  // namespace quelvo
