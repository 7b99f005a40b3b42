#include "data003/treeview.h"

#include "core/twips.h"
#include "data003/imagelist.h"
#include "platform/runtime/runtime_error.h"
#include "platform/ui/screen.h"

namespace quelvo {

template <class R, class F>
R treeview::guard(const char* method, R fallback, F&& f) {
  try {
    return f();
  } catch (const std::exception& e) {
    ctx_.screen().messageBox(std::string("qox.treeview.") + method + " -> " + e.what(), ctx_.screen().activeTitle(),
                             ui::Icon::Exclamation);
    return fallback;
  }
}

treeview::treeview(RunContext& ctx)
    : ctx_(ctx),
      tree_(ctx.slot<controls::ControlsSlot>().get().tree()),
      timer1_(ctx.slot<controls::ControlsSlot>().get().timer()) {
  tree_->setFont("Arial", 10, false);
  timer1_->setInterval(0);
  wire();
  Init();
}

void treeview::Init() {
  selected = 0;
  replications = 0;
  lastclick = Node();
  lastbutton = 1;
  dndsource = dnddest = false;
  autocheck = 0;
  tree_->setLabelEditManual(true);
  if (auto* icons = getImageList(ctx_)) tree_->setImageList(icons);
}

void treeview::wire() {
  auto& t = *tree_;
  t.onNodeClick = [this](int n) {
    guard<int>("nodeclick", 0, [&] {
      tree_->select(n);
      selected = n;
      if (lastbutton == 1)
        nodeclick();
      else if (lastbutton == 2)
        noderightclick();
      return 0;
    });
  };
  t.onCollapse = [this](int n) {
    if (n != selected) return;
    selected = n;
    guard<int>("collapse", 0, [&] {
      nodeclick();
      return 0;
    });
  };
  t.onExpand = [this](int n) {
    expanded = n;
    guard<int>("open", 0, [&] {
      open();
      return 0;
    });
  };
  t.onDblClick = [this] {
    guard<int>("nodedblclick", 0, [&] {
      nodedblclick();
      return 0;
    });
  };
  t.onMouseDown = [this](int button, int x, int y) {
    int dx = tree_->logicalDpiX(), dy = tree_->logicalDpiY();
    const int n = tree_->hitTest(convertPixelsToTwips(x, 0, dx, dy), convertPixelsToTwips(y, 1, dx, dy));
    lastclick = n ? Node(this, tree_->nodeId(n)) : Node();
    lastbutton = button;
  };
  t.onKeyDown = [this] { lastbutton = 1; };
  t.onKeyPress = [this](int key) { keypress(key); };
  t.onNodeCheck = [this](int n) {
    lastclick = Node(this, tree_->nodeId(n));
    guard<int>("nodecheck", 0, [&] {
      if (autocheck == 1) check(n, tree_->checked(n), Value(true), Value(true));
      nodecheck();
      return 0;
    });
  };
  t.onDragStart = [this] {
    if (lastclick.isNull()) return std::string();
    return guard<std::string>("dragstart", "", [&] { return plainText(lastclick.tag(), ctx_.settings); });
  };
  t.onDragOver = [this](int x, int y) {
    if (!dnddest) return;
    int dx = tree_->logicalDpiX(), dy = tree_->logicalDpiY();
    int n = tree_->hitTest(convertPixelsToTwips(x, 0, dx, dy), convertPixelsToTwips(y, 1, dx, dy));
    tree_->setDropHighlight(n ? n : selected);
  };
  t.onDrop = [this](int x, int y, const std::string& text) {
    if (!dnddest) return;
    int dx = tree_->logicalDpiX(), dy = tree_->logicalDpiY();
    int n = tree_->hitTest(convertPixelsToTwips(x, 0, dx, dy), convertPixelsToTwips(y, 1, dx, dy));
    tree_->setDropHighlight(n);
    dropnode = n;
    timer1_->setInterval(0);
    dropdata = text;
    guard<int>("drop", 0, [&] {
      drop();
      return 0;
    });
  };
  t.onDragEnd = [this] {
    tree_->setDropHighlight(selected <= tree_->count() ? selected : 0);
    timer1_->setInterval(0);
  };
  timer1_->onTimer = [this] {
    if (timer1_->interval() > 0) tree_->scrollLine(scrolldir == -1 ? -1 : 1);
  };
}

void treeview::clear() {
  guard<int>("clear", 0, [&] {
    tree_->clear();
    selected = 0;
    replications = 0;
    return 0;
  });
}

int treeview::add(int parent, const Value&, const std::string& text, const std::string& image, const Value& tag,
                  const Value& bold) {
  return guard<int>("add", 0, [&] {
    int n;
    try {
      n = tree_->add(parent, text, image);
    } catch (const RuntimeError&) {
      n = 0;
      if (auto dot = image.find('.'); dot != std::string::npos) {
        overlay(ctx_, image.substr(0, dot), image.substr(dot + 1));
        try {
          n = tree_->add(parent, text, image);
        } catch (const RuntimeError&) {
        }
      }
      if (!n) n = tree_->add(parent, text, "none");
    }
    tree_->setTag(n, tag);
    tree_->setBold(n, !bold.isEmpty());
    return n;
  });
}

int treeview::replicate(int source, int target, const std::string& root, const Value&) {
  return guard<int>("replicate", 0, [&] {
    ++replications;
    pila1.empty();
    pila2.empty();
    pila1.push(Value(source));
    auto copyUnder = [&](int node, int dest) {
      return add(dest, Value(), tree_->text(node), tree_->image(node), extra(node));
    };
    int first = root == "S" ? copyUnder(source, target) : target;
    pila2.push(Value(first));
    while (!pila1.isempty()) {
      int node = static_cast<int>(pila1.pop().number());
      int dest = static_cast<int>(pila2.pop().number());
      int n = tree_->childCount(node);
      int child = tree_->firstChild(node);
      // The children are taken as the indexes that run on from the first.
      for (int k = 0; k < n; ++k, ++child) {
        pila1.push(Value(child));
        pila2.push(Value(copyUnder(child, dest)));
      }
    }
    return first;
  });
}

void treeview::expand(int i) {
  guard<int>("expand", 0, [&] {
    tree_->expand(i);
    return 0;
  });
}
void treeview::collapse(int i) {
  guard<int>("collapse", 0, [&] {
    tree_->collapse(i);
    return 0;
  });
}
void treeview::go_to(int i) {
  guard<int>("goto", 0, [&] {
    tree_->ensureVisible(i);
    return 0;
  });
}
void treeview::remove(int i) {
  guard<int>("remove", 0, [&] {
    tree_->remove(i);
    return 0;
  });
}

treeview::Node treeview::node(int index) {
  if (index == 0) return Node();
  return guard<Node>("node", Node(), [&] { return Node(this, tree_->nodeId(index)); });
}

int treeview::lastclicked() {
  return guard<int>("lastclicked_access", 0, [&] { return lastclick.index(); });
}

bool treeview::Node::isGone() const { return !isNull() && tree_->tree().indexOfNode(id_) == 0; }

int treeview::Node::at() const {
  const int i = tree_->tree().indexOfNode(id_);
  if (i == 0) throw RuntimeError(kErrOle, "Control has been deleted");
  return i;
}

treeview::Node treeview::Node::nodeAt(int index) const {
  return index ? Node(tree_, tree_->tree().nodeId(index)) : Node();
}

int treeview::Node::index() const { return isNull() ? 0 : at(); }
std::string treeview::Node::text() const { return isNull() ? "" : tree_->tree().text(at()); }
void treeview::Node::setText(const std::string& t) const {
  if (!isNull()) tree_->tree().setText(at(), t);
}
std::string treeview::Node::image() const { return isNull() ? "" : tree_->tree().image(at()); }
Value treeview::Node::tag() const {
  if (isNull()) return Value(std::string());
  const std::any a = tree_->tree().tag(at());
  const Value* v = std::any_cast<Value>(&a);
  return v ? *v : Value(std::string());
}
void treeview::Node::setTag(const Value& v) const {
  if (!isNull()) tree_->tree().setTag(at(), v);
}
bool treeview::Node::checked() const { return !isNull() && tree_->tree().checked(at()); }
bool treeview::Node::bold() const { return !isNull() && tree_->tree().bold(at()); }
bool treeview::Node::expanded() const { return !isNull() && tree_->tree().expanded(at()); }
treeview::Node treeview::Node::parent() const { return isNull() ? Node() : nodeAt(tree_->tree().parent(at())); }
int treeview::Node::children() const { return isNull() ? 0 : tree_->tree().childCount(at()); }
treeview::Node treeview::Node::firstChild() const { return isNull() ? Node() : nodeAt(tree_->tree().firstChild(at())); }
treeview::Node treeview::Node::next() const { return isNull() ? Node() : nodeAt(tree_->tree().nextSibling(at())); }

Value treeview::extra(int index) {
  if (index == 0) return Value(std::string());
  return guard<Value>("extra", Value(std::string()), [&] {
    std::any a = tree_->tag(index);
    const Value* v = std::any_cast<Value>(&a);
    return v ? *v : Value(std::string());
  });
}

void treeview::setextra(int i, const Value& v) {
  guard<int>("setextra", 0, [&] {
    tree_->setTag(i, v);
    return 0;
  });
}
std::string treeview::getnodetext(int i) {
  return guard<std::string>("getnodetext", "", [&] { return tree_->text(i); });
}
void treeview::setnodetext(int i, const std::string& t) {
  guard<int>("setnodetext", 0, [&] {
    tree_->setText(i, t);
    return 0;
  });
}
std::string treeview::getnodeimage(int i) {
  return guard<std::string>("getnodeimage", "", [&] { return tree_->image(i); });
}
bool treeview::ischecked(int i) {
  return guard<bool>("ischecked", false, [&] { return tree_->checked(i); });
}
int treeview::children(int i) {
  return guard<int>("children", 0, [&] { return tree_->childCount(i); });
}
int treeview::firstchild(int i) {
  return guard<int>("firstchild", 0, [&] { return tree_->firstChild(i); });
}
int treeview::nparent(int i) {
  return guard<int>("nparent", 0, [&] { return tree_->parent(i); });
}

void treeview::setdragdrop(const Value& source, const Value& target) {
  dndsource = !source.isEmpty();
  dnddest = !target.isEmpty();
  tree_->setDragDrop(dndsource, dnddest);
}

void treeview::check(int index, bool mark, const Value& down, const Value& up) {
  guard<int>("check", 0, [&] {
    tree_->setChecked(index, mark);
    if (!down.isEmpty())
      for (int c = tree_->firstChild(index); c; c = tree_->nextSibling(c)) check(c, mark, Value(true), Value(false));
    if (!up.isEmpty() && !mark)
      for (int p = tree_->parent(index); p; p = tree_->parent(p)) tree_->setChecked(p, false);
    return 0;
  });
}

void treeview::width_assign(int w) {
  width_ = w;
  tree_->setSize(width_, height_);
}
void treeview::height_assign(int h) {
  height_ = h;
  tree_->setSize(width_, height_);
}

int treeview::checkboxes() { return tree_->checkBoxes() ? 1 : 0; }
void treeview::checkboxes(int v) { tree_->setCheckBoxes(v == 1); }
int treeview::count() { return tree_->count(); }

}  // namespace quelvo
