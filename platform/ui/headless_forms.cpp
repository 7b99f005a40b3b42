#include "platform/ui/headless_forms.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "platform/base/codepage.h"
#include "platform/base/text.h"
#include "platform/runtime/run_context.h"
#include "platform/ui/event_errors.h"
#include "platform/ui/screen.h"

namespace quelvo::ui {

namespace {

enum class Kind { Label, Picture, Text, Edit, Combo, Button, Grid, Frame, List };

class HWindow;
class HPage;

// What every headless widget holds.
struct HState {
  Kind kind;
  Rect geo;
  bool isEnabled = true, isVisible = true, canFocus = true;
  std::string tip;
  Font font;
  HWindow* window = nullptr;
  Widget* self = nullptr;
};

// UTF-8 of a key's character (Latin-1 codes and beyond).
std::string utf8(int cp) {
  std::string r;
  text::appendUtf8(r, static_cast<char32_t>(cp));
  return r;
}

// Characters (not bytes) of a UTF-8 text.
std::vector<std::string> chars(std::string_view s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    char32_t c;
    const size_t n = text::utf8Next(s, i, c);
    out.emplace_back(s.substr(i, n));
    i += n;
  }
  return out;
}

int codeOf(std::string_view ch) {
  char32_t c;
  text::utf8Next(ch, 0, c);
  return static_cast<int>(c);
}

bool printable(Key k) { return k.code >= 32 && k.code != 127 && !(k.shift & (kCtrlKey | kAltKey)); }

}  // namespace

struct HeadlessForms::Impl {
  Screen& screen;
  HeadlessForms& face;
  std::vector<HWindow*> live;  // every window that exists
  std::vector<HWindow*> open;  // open windows, shown last at the back
  HWindow* active = nullptr;
  std::string clipboard;
  std::string openedPad;
  MenuBar* menu = nullptr;
  std::unique_ptr<MenuBar> menuOwner;

  Impl(Screen& s, HeadlessForms& f) : screen(s), face(f) {}
  bool alive(HWindow* w) const { return std::find(live.begin(), live.end(), w) != live.end(); }
  void activate(HWindow* w);
  void deactivate(HWindow* w);
};

namespace {

template <class B>
class HW : public B, public HState {
 public:
  explicit HW(Kind k) {
    kind = k;
    self = this;
    canFocus = k != Kind::Label && k != Kind::Picture && k != Kind::Frame;
  }
  void setGeometry(Rect r) override { geo = r; }
  Rect geometry() const override { return geo; }
  void setEnabled(bool on) override { isEnabled = on; }
  bool enabled() const override { return isEnabled; }
  void setVisible(bool on) override { isVisible = on; }
  bool visible() const override { return isVisible; }
  void setFont(const Font& f) override { font = f; }
  void setToolTip(std::string_view t) override { tip = std::string(t); }
  std::string toolTip() const override { return tip; }
  void setFocusable(bool on) override {
    if (kind != Kind::Label && kind != Kind::Picture && kind != Kind::Frame) canFocus = on;
  }
  bool focusable() const override { return canFocus; }
  bool setFocus() override;
  bool hasFocus() const override;
};

class HLabel : public HW<Label> {
 public:
  HLabel() : HW(Kind::Label) {}
  void setText(std::string_view t) override { text_ = std::string(t); }
  std::string text() const override { return text_; }

 private:
  std::string text_;
};

class HPicture : public HW<Picture> {
 public:
  HPicture() : HW(Kind::Picture) {}
  void setFile(std::string_view path) override {
    std::error_code ec;
    loaded_ = !path.empty() && std::filesystem::is_regular_file(std::string(path), ec);
  }
  bool loaded() const override { return loaded_; }
  void setBanner(std::string_view) override { loaded_ = false; }

 private:
  bool loaded_ = false;
};

class HText : public HW<TextBox> {
 public:
  explicit HText(HeadlessForms::Impl& f) : HW(Kind::Text), face_(f) {}
  void setText(std::string_view t) override {
    text_ = cut(std::string(t));
    all_ = false;
  }
  std::string text() const override { return text_; }
  void setReadOnly(bool on) override { readOnly_ = on; }
  bool readOnly() const override { return readOnly_; }
  void setMaxLength(int n) override {
    max_ = std::max(n, 0);
    text_ = cut(text_);
  }
  void setSelectOnEntry(bool on) override { selectOnEntry = on; }
  void selectAll() override { all_ = !text_.empty(); }
  std::string selectedText() const override { return all_ ? text_ : ""; }
  void copy() override {
    if (all_) face_.clipboard = text_;
  }
  void cut() override {
    if (!all_ || readOnly_) return;
    face_.clipboard = text_;
    deleteSelection();
  }
  void paste() override {
    if (!readOnly_) put(face_.clipboard);
  }
  void deleteSelection() override {
    if (!all_ || readOnly_) return;
    const bool changed = !text_.empty();
    text_.clear();
    all_ = false;
    if (changed && onChange) onChange();
  }
  // The user's typing: replaces a selection, then appends; raises onChange.
  void put(const std::string& s) {
    if (readOnly_) return;
    const std::string before = text_;
    if (all_) text_.clear();
    all_ = false;
    text_ = cut(text_ + s);
    if (text_ != before && onChange) onChange();
  }
  void rubOut() {
    if (readOnly_) return;
    const std::string before = text_;
    if (all_) {
      text_.clear();
    } else {
      auto c = chars(text_);
      if (!c.empty()) text_.resize(text_.size() - c.back().size());
    }
    all_ = false;
    if (text_ != before && onChange) onChange();
  }
  bool selectOnEntry = false;

 private:
  std::string cut(std::string s) const {
    if (max_ == 0) return s;
    auto c = chars(s);
    if (static_cast<int>(c.size()) <= max_) return s;
    std::string r;
    for (int i = 0; i < max_; ++i) r += c[i];
    return r;
  }
  HeadlessForms::Impl& face_;
  std::string text_;
  bool readOnly_ = false, all_ = false;
  int max_ = 0;
};

class HEdit : public HW<EditBox> {
 public:
  HEdit() : HW(Kind::Edit) {}
  void setText(std::string_view t) override {
    text_ = chars(t);
    cursor_ = 0;
    modified_ = false;
  }
  std::string text() const override {
    std::string r;
    for (const auto& c : text_) r += c;
    return r;
  }
  void insert(std::string_view t) override {
    auto c = chars(t);
    text_.insert(text_.begin() + cursor_, c.begin(), c.end());
    cursor_ += static_cast<int>(c.size());
    if (!c.empty()) modified_ = true;
  }
  int cursorPosition() const override { return cursor_; }
  void setCursorPosition(int n) override { cursor_ = std::clamp(n, 0, static_cast<int>(text_.size())); }
  bool modified() const override { return modified_; }
  void setModified(bool on) override { modified_ = on; }
  void rubOut() {
    if (cursor_ == 0) return;
    text_.erase(text_.begin() + cursor_ - 1);
    --cursor_;
    modified_ = true;
  }

 private:
  std::vector<std::string> text_;
  int cursor_ = 0;
  bool modified_ = false;
};

class HCombo : public HW<ComboBox> {
 public:
  HCombo() : HW(Kind::Combo) {}
  void setItems(const std::vector<std::string>& items) override {
    items_ = items;
    current_ = items_.empty() ? 0 : 1;
  }
  void addItem(std::string_view t) override {
    items_.emplace_back(t);
    if (current_ == 0) current_ = 1;
  }
  int count() const override { return static_cast<int>(items_.size()); }
  std::string itemText(int p) const override { return p >= 1 && p <= count() ? items_[p - 1] : ""; }
  int current() const override { return current_; }
  void setCurrent(int p) override {
    if (p >= 0 && p <= count()) current_ = p;
  }
  void setLocked(bool on) override {
    locked_ = on;
    isEnabled = !on;
  }
  // The user's choice: onChange when it is another item.
  void pick(int p) {
    if (p < 1 || p > count() || p == current_) return;
    current_ = p;
    if (onChange) onChange(p);
  }
  bool locked() const { return locked_; }

 private:
  std::vector<std::string> items_;
  int current_ = 0;
  bool locked_ = false;
};

class HButton : public HW<Button> {
 public:
  HButton() : HW(Kind::Button) {}
  void setText(std::string_view t) override { text_ = std::string(t); }
  void setPicture(std::string_view path, StandardIcon fallback) override {
    picture_ = std::string(path);
    fallback_ = fallback;
  }
  void setAccessKey(char k) override { key_ = k; }
  char accessKey() const override { return key_; }
  void click() override {
    if (isEnabled && onClick) onClick();
  }

 private:
  std::string text_, picture_;
  StandardIcon fallback_ = StandardIcon::None;
  char key_ = 0;
};

class HGrid : public HW<Grid> {
 public:
  HGrid() : HW(Kind::Grid) {}
  void setSource(GridSource* s) override {
    source_ = s;
    refresh();
  }
  void refresh() override {
    const int rows = source_ ? source_->rowCount() : 0;
    if (row_ > rows || (row_ == 0 && rows > 0)) row_ = rows > 0 ? 1 : 0;
    if (source_ && column_ == 0 && source_->columnCount() > 0) column_ = 1;
  }
  int currentRow() const override { return row_; }
  void setCurrentRow(int r) override {
    const int rows = source_ ? source_->rowCount() : 0;
    if (r >= 0 && r <= rows) row_ = r;
  }
  int currentColumn() const override { return column_; }
  void setColumnWidth(int c, int px) override {
    if (c >= 1) {
      if (static_cast<int>(widths_.size()) < c) widths_.resize(c, 80);
      widths_[c - 1] = px;
    }
  }
  int columnWidth(int c) const override {
    return c >= 1 && c <= static_cast<int>(widths_.size()) ? widths_[c - 1] : 80;
  }
  GridSource* source() const { return source_; }
  // The user moves to a row.
  void move(int r) {
    const int rows = source_ ? source_->rowCount() : 0;
    if (r < 1 || r > rows || r == row_) return;
    row_ = r;
    if (onRowChange) onRowChange(r);
  }

 private:
  GridSource* source_ = nullptr;
  int row_ = 0, column_ = 0;
  std::vector<int> widths_;
};

class HList : public HW<Widget> {
 public:
  HList() : HW(Kind::List) {}
};

// The widgets of a window or a page, in the order they were made.
class HBox {
 public:
  HBox(HeadlessForms::Impl& f, HWindow* w) : face_(f), window_(w) {}
  template <class T, class... A>
  T& make(A&&... a) {
    auto p = std::make_unique<T>(std::forward<A>(a)...);
    p->window = window_;
    T& r = *p;
    widgets_.push_back(std::move(p));
    return r;
  }
  std::vector<std::unique_ptr<Widget>>& widgets() { return widgets_; }

 protected:
  PageFrame& pageFrame();  // after HFrame
  HeadlessForms::Impl& face_;
  HWindow* window_;
  std::vector<std::unique_ptr<Widget>> widgets_;
};

class HFrame;

// A window or a page: what it makes goes into its box.
template <class C>
class HContainer : public C, public HBox {
 public:
  HContainer(HeadlessForms::Impl& f, HWindow* w) : HBox(f, w) {}
  Label& addLabel() override { return make<HLabel>(); }
  Picture& addPicture() override { return make<HPicture>(); }
  TextBox& addTextBox() override { return make<HText>(face_); }
  EditBox& addEditBox() override { return make<HEdit>(); }
  ComboBox& addComboBox() override { return make<HCombo>(); }
  Button& addButton() override { return make<HButton>(); }
  Grid& addGrid() override { return make<HGrid>(); }
  PageFrame& addPageFrame() override { return pageFrame(); }
  Widget& addList(controls::ListControl&) override { return make<HList>(); }
};

class HPage : public HContainer<Container> {
 public:
  using HContainer::HContainer;
};

class HFrame : public HW<PageFrame> {
 public:
  HFrame(HeadlessForms::Impl& f, HWindow* w) : HW(Kind::Frame), face_(f), owner_(w) {}
  Container& addPage(std::string_view) override {
    pages_.push_back(std::make_unique<HPage>(face_, owner_));
    if (active_ == 0) active_ = 1;
    return *pages_.back();
  }
  int pageCount() const override { return static_cast<int>(pages_.size()); }
  int activePage() const override { return active_; }
  void setActivePage(int p) override {
    if (p >= 1 && p <= pageCount()) active_ = p;
  }
  HPage* page() const { return active_ ? pages_[active_ - 1].get() : nullptr; }

 private:
  HeadlessForms::Impl& face_;
  HWindow* owner_;
  std::vector<std::unique_ptr<HPage>> pages_;
  int active_ = 0;
};

PageFrame& HBox::pageFrame() { return make<HFrame>(face_, window_); }

HState* stateOf(Widget* w) { return dynamic_cast<HState*>(w); }

class HWindow : public HContainer<FormWindow> {
 public:
  explicit HWindow(HeadlessForms::Impl& f) : HContainer(f, this) { face_.live.push_back(this); }
  ~HWindow() override {
    onActivate = onDeactivate = onCloseRequest = nullptr;
    onKey = nullptr;
    auto& o = face_.open;
    o.erase(std::remove(o.begin(), o.end(), this), o.end());
    if (face_.active == this) face_.active = nullptr;
    auto& l = face_.live;
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
  }
  void setCaption(std::string_view t) override { caption_ = std::string(t); }
  std::string caption() const override { return caption_; }
  void setIcon(std::string_view path) override { icon_ = std::string(path); }
  void setClientSize(int w, int h) override {
    geo_.width = w;
    geo_.height = h;
  }
  Rect clientGeometry() const override { return geo_; }
  void move(int x, int y) override {
    geo_.x = x;
    geo_.y = y;
  }
  void centre() override {
    geo_.x = (1280 - geo_.width) / 2;
    geo_.y = (1024 - geo_.height) / 2;
  }
  void setFrame(bool, bool, bool) override {}
  void fill(Widget& w) override { w.setGeometry({0, 0, geo_.width, geo_.height}); }

  void show() override {
    if (!open_) {
      open_ = true;
      face_.open.push_back(this);
    }
    face_.activate(this);
    if (!shownOnce_) {
      shownOnce_ = true;
      // The first showing gives the focus to the widget the program chose,
      // else to the first that can take it.
      Widget* to = pendingFocus_;
      if (!to || !canTake(to)) {
        auto c = chain();
        to = c.empty() ? nullptr : c.front();
      }
      if (to && face_.alive(this)) focusTo(to, FocusReason::Other);
    }
  }
  void runModal() override {
    show();
    while (open_) {
      if (face_.face.steps.empty()) {
        face_.face.closeBox(*this);
        if (open_) close();
        break;
      }
      auto step = std::move(face_.face.steps.front());
      face_.face.steps.pop_front();
      step();
    }
  }
  void close() override {
    if (!open_) return;
    open_ = false;
    auto& o = face_.open;
    o.erase(std::remove(o.begin(), o.end(), this), o.end());
    if (face_.active == this) {
      face_.deactivate(this);
      if (!o.empty()) face_.activate(o.back());
    }
  }
  bool isOpen() const override { return open_; }
  bool isActive() const override { return face_.active == this; }
  void activate() override {
    if (open_) face_.activate(this);
  }
  Widget* focusWidget() const override { return focus_; }

  // Focusable widgets in Tab order: the active page of a page frame stands
  // in the frame's place.
  std::vector<Widget*> chain() {
    std::vector<Widget*> out;
    collect(widgets_, out);
    return out;
  }
  bool canTake(Widget* w) const {
    HState* s = stateOf(w);
    return s && s->canFocus && s->isEnabled && s->isVisible;
  }
  bool focusTo(Widget* w, FocusReason why) {
    if (!canTake(w)) return false;
    if (!open_) {
      pendingFocus_ = w;
      return true;
    }
    if (w == focus_) return true;
    Widget* old = focus_;
    focus_ = w;
    if (old && old->onFocusOut) old->onFocusOut(why);
    if (!face_.alive(this) || focus_ != w) return true;
    bool goOn = w->onFocusIn ? w->onFocusIn(why) : true;
    if (goOn && stateOf(w)->kind == Kind::Text) {
      auto* t = static_cast<HText*>(w);
      if (t->selectOnEntry) t->selectAll();
    }
    return true;
  }
  void step(bool forward, FocusReason why) {
    auto c = chain();
    if (c.empty()) return;
    auto it = std::find(c.begin(), c.end(), focus_);
    size_t i = it == c.end() ? 0 : static_cast<size_t>(it - c.begin());
    for (size_t n = 0; n < c.size(); ++n) {
      i = forward ? (i + 1) % c.size() : (i + c.size() - 1) % c.size();
      if (canTake(c[i])) {
        focusTo(c[i], why);
        return;
      }
    }
  }
  HButton* buttonWithKey(char k) {
    std::vector<Widget*> all;
    collectAll(widgets_, all);
    for (Widget* w : all) {
      HState* s = stateOf(w);
      if (s->kind != Kind::Button || !s->isVisible) continue;
      auto* b = static_cast<HButton*>(w);
      if (b->accessKey() && text::upper(std::string(1, b->accessKey())) == text::upper(std::string(1, k))) return b;
    }
    return nullptr;
  }

 private:
  void collect(std::vector<std::unique_ptr<Widget>>& ws, std::vector<Widget*>& out) {
    for (auto& w : ws) {
      HState* s = stateOf(w.get());
      if (s->kind == Kind::Frame) {
        if (HPage* p = static_cast<HFrame*>(w.get())->page()) collect(p->widgets(), out);
      } else if (s->canFocus) {
        out.push_back(w.get());
      }
    }
  }
  void collectAll(std::vector<std::unique_ptr<Widget>>& ws, std::vector<Widget*>& out) {
    for (auto& w : ws) {
      out.push_back(w.get());
      if (stateOf(w.get())->kind == Kind::Frame)
        if (HPage* p = static_cast<HFrame*>(w.get())->page()) collectAll(p->widgets(), out);
    }
  }

  std::string caption_, icon_;
  Rect geo_{0, 0, 300, 200};
  bool open_ = false, shownOnce_ = false;
  Widget* focus_ = nullptr;
  Widget* pendingFocus_ = nullptr;
};

template <class B>
bool HW<B>::setFocus() {
  return window && window->focusTo(this, FocusReason::Other);
}

template <class B>
bool HW<B>::hasFocus() const {
  return window && window->isOpen() && window->focusWidget() == this;
}

class HMenu : public MenuBar {
 public:
  void setPads(std::vector<Pad> pads) override { pads_ = std::move(pads); }
  std::vector<Pad> pads() const override { return pads_; }
  void setVisible(bool on) override { visible_ = on; }
  bool visible() const override { return visible_; }

 private:
  std::vector<Pad> pads_;
  bool visible_ = true;
};

std::string plainCaption(std::string_view s) {
  std::string r;
  for (char c : s)
    if (c != '&') r += c;
  return text::lower(text::trim(r));
}

}  // namespace

void HeadlessForms::Impl::activate(HWindow* w) {
  if (active == w) return;
  HWindow* old = active;
  active = w;
  if (old && alive(old) && old->onDeactivate) old->onDeactivate();
  if (active == w && alive(w) && w->onActivate) w->onActivate();
}

void HeadlessForms::Impl::deactivate(HWindow* w) {
  if (active != w) return;
  active = nullptr;
  if (w->onDeactivate) w->onDeactivate();
}

HeadlessForms::HeadlessForms(Screen& screen) : d_(std::make_unique<Impl>(screen, *this)) {
  auto m = std::make_unique<HMenu>();
  d_->menu = m.get();
  d_->menuOwner = std::move(m);
}

HeadlessForms::~HeadlessForms() = default;

std::unique_ptr<FormWindow> HeadlessForms::form() { return std::make_unique<HWindow>(*d_); }

MenuBar& HeadlessForms::menuBar() { return *d_->menuOwner; }

std::string HeadlessForms::chooseFile(const std::vector<FileType>& types, std::string_view fileCaption,
                                      std::string_view buttonCaption, std::string_view title) {
  fileRequests.push_back({types, std::string(fileCaption), std::string(buttonCaption), std::string(title)});
  if (fileChoices.empty()) return "";
  std::string f = fileChoices.front();
  fileChoices.pop_front();
  return f;
}

FormWindow* HeadlessForms::activeWindow() const { return d_->active; }

void HeadlessForms::press(Key key) {
  runEvent(d_->screen, [&] {
    HWindow* w = d_->active;
    if (!w) return;
    if (onKey && onKey(key)) return;
    if (!d_->alive(w) || !w->isOpen()) return;
    if (w->onKey && w->onKey(key)) return;
    if (!d_->alive(w) || !w->isOpen()) return;
    Widget* f = w->focusWidget();
    if (f && f->onKey && f->onKey(key)) return;
    if (!d_->alive(w) || !w->isOpen()) return;
    f = w->focusWidget();
    const Kind kind = f ? stateOf(f)->kind : Kind::Label;
    if (key.code == kKeyTab) {
      w->step(!(key.shift & kShiftKey), key.shift & kShiftKey ? FocusReason::Backtab : FocusReason::Tab);
      return;
    }
    if (key.code == kKeyEnter) {
      if (kind == Kind::Text || kind == Kind::Combo)
        w->step(true, FocusReason::Tab);
      else if (kind == Kind::Button)
        static_cast<HButton*>(f)->click();
      else if (kind == Kind::Edit)
        static_cast<HEdit*>(f)->insert("\n");
      return;
    }
    if ((key.shift & kAltKey) && key.code > ' ' && key.code < 127) {
      if (HButton* b = w->buttonWithKey(static_cast<char>(key.code))) {
        b->click();
        return;
      }
      for (const auto& p : d_->menu->pads())
        if (p.accessKey &&
            text::upper(std::string(1, p.accessKey)) == text::upper(std::string(1, static_cast<char>(key.code))))
          d_->openedPad = p.caption;
      return;
    }
    if (!f) return;
    if (kind == Kind::Button && key.code == ' ') {
      static_cast<HButton*>(f)->click();
    } else if (kind == Kind::Text) {
      auto* t = static_cast<HText*>(f);
      if (key.code == kKeyBackspace)
        t->rubOut();
      else if (printable(key))
        t->put(utf8(key.code));
    } else if (kind == Kind::Edit) {
      auto* e = static_cast<HEdit*>(f);
      if (key.code == kKeyBackspace)
        e->rubOut();
      else if (printable(key))
        e->insert(utf8(key.code));
    } else if (kind == Kind::Combo) {
      auto* c = static_cast<HCombo*>(f);
      if (key.code == kKeyDown)
        c->pick(c->current() + 1);
      else if (key.code == kKeyUp)
        c->pick(c->current() - 1);
    } else if (kind == Kind::Grid) {
      auto* g = static_cast<HGrid*>(f);
      if (key.code == kKeyDown)
        g->move(g->currentRow() + 1);
      else if (key.code == kKeyUp)
        g->move(g->currentRow() - 1);
    }
  });
}

void HeadlessForms::type(std::string_view text) {
  for (const auto& c : chars(text)) press(Key{codeOf(c), 0});
}

void HeadlessForms::click(Widget& widget) {
  runEvent(d_->screen, [&] {
    HState* s = stateOf(&widget);
    if (!s || !s->isEnabled || !s->isVisible || !s->window) return;
    HWindow* w = s->window;
    if (!w->isOpen()) return;
    if (!w->isActive()) d_->activate(w);
    if (s->canFocus) w->focusTo(&widget, FocusReason::Mouse);
    if (d_->alive(w) && s->kind == Kind::Button) static_cast<HButton*>(&widget)->click();
  });
}

void HeadlessForms::choose(ComboBox& list, int position) {
  runEvent(d_->screen, [&] {
    auto* c = dynamic_cast<HCombo*>(&list);
    if (!c || !c->isEnabled || !c->isVisible) return;
    click(list);
    c->pick(position);
  });
}

void HeadlessForms::chooseRow(Grid& grid, int row) {
  runEvent(d_->screen, [&] {
    auto* g = dynamic_cast<HGrid*>(&grid);
    if (!g || !g->isEnabled || !g->isVisible) return;
    click(grid);
    g->move(row);
  });
}

void HeadlessForms::clickHeader(Grid& grid, int column) {
  runEvent(d_->screen, [&] {
    if (grid.enabled() && grid.visible() && grid.onHeaderClick) grid.onHeaderClick(column);
  });
}

void HeadlessForms::rightClickHeader(Grid& grid, int column) {
  runEvent(d_->screen, [&] {
    if (grid.enabled() && grid.visible() && grid.onHeaderRightClick) grid.onHeaderRightClick(column);
  });
}

bool HeadlessForms::editCell(Grid& grid, int row, int column, const std::string& text) {
  bool r = false;
  runEvent(d_->screen, [&] {
    r = [&]() -> bool {
      auto* g = dynamic_cast<HGrid*>(&grid);
      if (!g || !g->source() || !g->source()->editable(row, column)) return false;
      return g->source()->setText(row, column, text);
    }();
  });
  return r;
}

void HeadlessForms::closeBox(FormWindow& window) {
  runEvent(d_->screen, [&] {
    if (!window.isOpen()) return;
    if (window.onCloseRequest)
      window.onCloseRequest();
    else
      window.close();
  });
}

void HeadlessForms::activate(FormWindow& window) {
  runEvent(d_->screen, [&] {
    if (window.isOpen()) d_->activate(static_cast<HWindow*>(&window));
  });
}

void HeadlessForms::deactivate(FormWindow& window) {
  runEvent(d_->screen, [&] { d_->deactivate(static_cast<HWindow*>(&window)); });
}

bool HeadlessForms::chooseMenu(std::string_view pad, std::string_view entry) {
  for (const auto& p : d_->menu->pads()) {
    if (plainCaption(p.caption) != plainCaption(pad)) continue;
    for (const auto& e : p.entries) {
      if (plainCaption(e.caption) != plainCaption(entry)) continue;
      auto action = e.action;
      if (action) runEvent(d_->screen, action);
      return true;
    }
  }
  return false;
}

void HeadlessForms::clickNode(controls::TreeControl& tree, int node, int button) {
  runEvent(d_->screen, [&] {
    if (node < 1 || node > tree.count()) return;
    if (tree.onMouseDown) tree.onMouseDown(button, 0, 0);
    if (node <= tree.count() && tree.onNodeClick) tree.onNodeClick(node);
  });
}

void HeadlessForms::checkNode(controls::TreeControl& tree, int node) {
  runEvent(d_->screen, [&] {
    if (!tree.checkBoxes() || node < 1 || node > tree.count()) return;
    tree.setChecked(node, !tree.checked(node));
    if (tree.onNodeCheck) tree.onNodeCheck(node);
  });
}

void HeadlessForms::clickItem(controls::ListControl& list, int position) {
  runEvent(d_->screen, [&] {
    if (position < 1 || position > list.count()) return;
    bool changed = false;
    for (int p = 1; p <= list.count(); ++p) {
      const bool on = p == position;
      if (list.selected(p) != on) changed = true;
      list.setSelected(p, on);
    }
    list.setCurrent(position);
    if (changed && list.onSelectionChange) list.onSelectionChange();
  });
}

void HeadlessForms::clickColumn(controls::ListControl& list, int column) {
  runEvent(d_->screen, [&] {
    if (column >= 1 && column <= std::max(list.columnCount(), 1) && list.onColumnClick) list.onColumnClick(column);
  });
}

namespace {

bool hasPoint(const controls::Chart& chart, int series, int point) {
  const controls::ChartModel& m = chart.model();
  return series >= 1 && series <= static_cast<int>(m.series.size()) && point >= 1 && point <= m.rows &&
         !m.missing[point - 1][series - 1];
}

}  // namespace

void HeadlessForms::clickPoint(controls::Chart& chart, int series, int point) {
  runEvent(d_->screen, [&] {
    if (hasPoint(chart, series, point) && chart.onPointSelected) chart.onPointSelected(series, point);
  });
}

void HeadlessForms::doubleClickPoint(controls::Chart& chart, int series, int point) {
  runEvent(d_->screen, [&] {
    if (hasPoint(chart, series, point) && chart.onPointActivated) chart.onPointActivated(series, point);
  });
}

std::string HeadlessForms::openedPad() const { return d_->openedPad; }

void HeadlessForms::deliverTypedKeys() {
  while (auto k = d_->screen.takeKey()) press(Key{*k, 0});
}

FormsSlot::FormsSlot(RunContext& ctx) : ctx_(ctx) {}

FormsFace& FormsSlot::get() {
  FormsFace* f = face;
  if (!f) {
    if (!headless_) headless_ = std::make_unique<HeadlessForms>(ctx_.screen());
    f = headless_.get();
  }
  if (!f->onKey) {
    RunContext* ctx = &ctx_;
    f->onKey = [ctx](Key k) { return ctx->slot<KeyBindings>().dispatch(k); };
  }
  return *f;
}

}  // namespace quelvo::ui
