#include "platform/ui/qt/qt_forms.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>

#include "platform/base/text.h"
#include "platform/controls/qt/qt_controls.h"
#include "platform/qt/qt_text.h"
#include "platform/ui/qt/qt_screen.h"
#include "platform/ui/screen.h"

namespace quelvo::ui {

namespace {

using qt::qs;
using qt::ss;

const char* kWidgetProperty = "quelvoWidget";
const char* kWindowProperty = QtScreen::kFormWindowProperty;

class QWin;

// The program's widget of a Qt widget (or of the nearest parent that is one).
Widget* programWidget(QObject* o) {
  for (; o; o = o->parent()) {
    QVariant v = o->property(kWidgetProperty);
    if (v.isValid()) return static_cast<Widget*>(v.value<void*>());
    if (o->property(kWindowProperty).isValid()) return nullptr;
  }
  return nullptr;
}

QWin* programWindow(QWidget* w) {
  if (!w) return nullptr;
  QVariant v = w->window()->property(kWindowProperty);
  return v.isValid() ? static_cast<QWin*>(v.value<void*>()) : nullptr;
}

int shiftOf(Qt::KeyboardModifiers m) {
  int s = 0;
  if (m & Qt::ShiftModifier) s |= kShiftKey;
  if (m & Qt::ControlModifier) s |= kCtrlKey;
  if (m & Qt::AltModifier) s |= kAltKey;
  return s;
}

// The program's key of a Qt key press; nullopt for keys that have none.
std::optional<Key> keyOf(QKeyEvent* e) {
  const int shift = shiftOf(e->modifiers());
  int k = e->key();
  if (k == Qt::Key_Backtab) return Key{kKeyTab, shift | kShiftKey};
  if ((shift & (kCtrlKey | kAltKey)) && ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9)))
    return Key{k, shift};
  auto code = QtScreen::keyCode(k, e->text().toStdU16String());
  if (!code) return std::nullopt;
  return Key{*code, shift};
}

FocusReason reasonOf(Qt::FocusReason r) {
  switch (r) {
    case Qt::TabFocusReason:
      return FocusReason::Tab;
    case Qt::BacktabFocusReason:
      return FocusReason::Backtab;
    case Qt::MouseFocusReason:
      return FocusReason::Mouse;
    default:
      return FocusReason::Other;
  }
}

QIcon standardIcon(StandardIcon i) {
  QStyle* st = QApplication::style();
  switch (i) {
    case StandardIcon::Open:
      return st->standardIcon(QStyle::SP_DirOpenIcon);
    case StandardIcon::Apply:
      return st->standardIcon(QStyle::SP_DialogApplyButton);
    case StandardIcon::Close:
      return st->standardIcon(QStyle::SP_DialogCloseButton);
    case StandardIcon::Help:
      // The style's help button picture is a red and white ring, read as a
      // second "close" beside the close button's cross.
      return st->standardIcon(QStyle::SP_MessageBoxQuestion);
    case StandardIcon::None:
      break;
  }
  return {};
}

QFont qfont(const Font& f) {
  QFont q(qs(f.name), f.points);
  q.setBold(f.bold);
  return q;
}

}  // namespace

struct QtForms::Impl : QObject {
  QtScreen& screen;
  QtForms& face;
  std::vector<QWin*> open;  // shown last at the back
  std::vector<QWin*> live;
  std::unique_ptr<MenuBar> menu;

  Impl(QtScreen& s, QtForms& f);
  ~Impl() override;
  bool alive(QWin* w) const { return std::find(live.begin(), live.end(), w) != live.end(); }
  // An event's handler; false when it threw.
  bool run(const std::function<void()>& f) { return screen.guard(f); }
  // A read of a grid's source while the face draws.
  void read(const std::function<void()>& f) { screen.read(f); }
  bool eventFilter(QObject* obj, QEvent* ev) override;
  bool key(QWidget* target, QKeyEvent* e);
  bool openPad(char key);
};

namespace {

// What every widget of this face does, on its Qt widget.
template <class B>
class QW : public B {
 public:
  QW(QtForms::Impl& face, QWidget* w) : face_(face), w_(w) {
    w_->setProperty(kWidgetProperty, QVariant::fromValue<void*>(static_cast<Widget*>(this)));
  }
  ~QW() override {
    if (w_) {
      w_->setProperty(kWidgetProperty, QVariant());
      delete w_.data();
    }
  }
  void setGeometry(Rect r) override { w_->setGeometry(r.x, r.y, r.width, r.height); }
  Rect geometry() const override {
    QRect g = w_->geometry();
    return {g.x(), g.y(), g.width(), g.height()};
  }
  void setEnabled(bool on) override { w_->setEnabled(on); }
  bool enabled() const override { return w_->isEnabled(); }
  void setVisible(bool on) override { w_->setVisible(on); }
  bool visible() const override { return !w_->isHidden(); }
  void setFont(const Font& f) override { w_->setFont(qfont(f)); }
  void setToolTip(std::string_view t) override { w_->setToolTip(qs(t)); }
  std::string toolTip() const override { return ss(w_->toolTip()); }
  void setFocusable(bool on) override {
    if (canFocus_) focusWidget()->setFocusPolicy(on ? defaultPolicy_ : Qt::NoFocus);
  }
  bool focusable() const override { return focusWidget()->focusPolicy() != Qt::NoFocus; }
  bool setFocus() override {
    QWidget* f = focusWidget();
    if (f->focusPolicy() == Qt::NoFocus || !f->isEnabled() || f->isHidden()) return false;
    f->setFocus(Qt::OtherFocusReason);
    return true;
  }
  bool hasFocus() const override { return focusWidget()->hasFocus(); }
  QWidget* qt() const { return w_; }
  // The widget that takes the focus (a composite's inner one).
  virtual QWidget* focusWidget() const { return w_; }

 protected:
  void initFocus(bool can) {
    canFocus_ = can;
    defaultPolicy_ =
        can ? (focusWidget()->focusPolicy() == Qt::NoFocus ? Qt::StrongFocus : focusWidget()->focusPolicy())
            : Qt::NoFocus;
    focusWidget()->setFocusPolicy(defaultPolicy_);
    if (focusWidget() != w_.data())
      focusWidget()->setProperty(kWidgetProperty, QVariant::fromValue<void*>(static_cast<Widget*>(this)));
  }
  QtForms::Impl& face_;
  QPointer<QWidget> w_;
  bool canFocus_ = true;
  Qt::FocusPolicy defaultPolicy_ = Qt::StrongFocus;
};

class QLabelW : public QW<Label> {
 public:
  QLabelW(QtForms::Impl& f, QWidget* parent) : QW(f, new QLabel(parent)) {
    label()->setTextFormat(Qt::PlainText);
    initFocus(false);
  }
  void setText(std::string_view t) override { label()->setText(qs(t)); }
  std::string text() const override { return ss(label()->text()); }
  QLabel* label() const { return static_cast<QLabel*>(w_.data()); }
};

class QPictureW : public QW<Picture> {
 public:
  QPictureW(QtForms::Impl& f, QWidget* parent) : QW(f, new QLabel(parent)) {
    static_cast<QLabel*>(w_.data())->setScaledContents(true);
    initFocus(false);
  }
  void setFile(std::string_view path) override {
    QPixmap p;
    loaded_ = !path.empty() && QFile::exists(qs(path)) && p.load(qs(path));
    static_cast<QLabel*>(w_.data())->setPixmap(loaded_ ? p : QPixmap());
  }
  bool loaded() const override { return loaded_; }
  void setBanner(std::string_view text) override {
    loaded_ = false;
    const QSize size = w_->size().isEmpty() ? QSize(640, 56) : w_->size();
    QPixmap p(size);
    QPainter painter(&p);
    QLinearGradient band(0, 0, size.width(), 0);
    band.setColorAt(0, QColor(0x1f, 0x3a, 0x68));
    band.setColorAt(1, QColor(0x8f, 0xb4, 0xdc));
    painter.fillRect(p.rect(), band);
    QFont f = w_->font();
    f.setBold(true);
    f.setPointSize(14);
    painter.setFont(f);
    painter.setPen(Qt::white);
    painter.drawText(p.rect().adjusted(24, 0, -24, 0), Qt::AlignLeft | Qt::AlignVCenter, qs(text));
    painter.end();
    static_cast<QLabel*>(w_.data())->setPixmap(p);
  }

 private:
  bool loaded_ = false;
};

class QTextW : public QW<TextBox> {
 public:
  QTextW(QtForms::Impl& f, QWidget* parent) : QW(f, new QLineEdit(parent)) {
    initFocus(true);
    QObject::connect(edit(), &QLineEdit::textEdited, [this] {
      if (onChange) face_.run(onChange);
    });
  }
  QLineEdit* edit() const { return static_cast<QLineEdit*>(w_.data()); }
  void setText(std::string_view t) override { edit()->setText(qs(t)); }
  std::string text() const override { return ss(edit()->text()); }
  void setReadOnly(bool on) override { edit()->setReadOnly(on); }
  bool readOnly() const override { return edit()->isReadOnly(); }
  void setMaxLength(int n) override { edit()->setMaxLength(n > 0 ? n : 32767); }
  void setSelectOnEntry(bool on) override { selectOnEntry = on; }
  void selectAll() override { edit()->selectAll(); }
  std::string selectedText() const override { return ss(edit()->selectedText()); }
  void copy() override { edit()->copy(); }
  void cut() override { edit()->cut(); }
  void paste() override { edit()->paste(); }
  void deleteSelection() override { edit()->del(); }
  bool selectOnEntry = false;
};

class QEditW : public QW<EditBox> {
 public:
  QEditW(QtForms::Impl& f, QWidget* parent) : QW(f, new QPlainTextEdit(parent)) {
    initFocus(true);
    edit()->setTabChangesFocus(false);
    edit()->setLineWrapMode(QPlainTextEdit::NoWrap);
  }
  QPlainTextEdit* edit() const { return static_cast<QPlainTextEdit*>(w_.data()); }
  void setText(std::string_view t) override {
    edit()->setPlainText(qs(t));
    edit()->document()->setModified(false);
  }
  std::string text() const override { return ss(edit()->toPlainText()); }
  void insert(std::string_view t) override { edit()->insertPlainText(qs(t)); }
  int cursorPosition() const override { return edit()->textCursor().position(); }
  void setCursorPosition(int n) override {
    QTextCursor c = edit()->textCursor();
    c.setPosition(std::clamp(n, 0, static_cast<int>(edit()->document()->characterCount()) - 1));
    edit()->setTextCursor(c);
  }
  bool modified() const override { return edit()->document()->isModified(); }
  void setModified(bool on) override { edit()->document()->setModified(on); }
};

class QComboW : public QW<ComboBox> {
 public:
  QComboW(QtForms::Impl& f, QWidget* parent) : QW(f, new QComboBox(parent)) {
    initFocus(true);
    QObject::connect(combo(), QOverload<int>::of(&QComboBox::activated), [this](int i) {
      if (i + 1 == last_) return;
      last_ = i + 1;
      if (onChange) face_.run([this, i] { onChange(i + 1); });
    });
  }
  QComboBox* combo() const { return static_cast<QComboBox*>(w_.data()); }
  void setItems(const std::vector<std::string>& items) override {
    combo()->clear();
    for (const auto& i : items) combo()->addItem(qs(i));
    last_ = combo()->currentIndex() + 1;
  }
  void addItem(std::string_view t) override {
    combo()->addItem(qs(t));
    last_ = combo()->currentIndex() + 1;
  }
  int count() const override { return combo()->count(); }
  std::string itemText(int p) const override { return p >= 1 && p <= count() ? ss(combo()->itemText(p - 1)) : ""; }
  int current() const override { return combo()->currentIndex() + 1; }
  void setCurrent(int p) override {
    if (p < 0 || p > count()) return;
    combo()->setCurrentIndex(p - 1);
    last_ = p;
  }
  void setLocked(bool on) override {
    combo()->setEnabled(!on);
    QPalette pal = combo()->palette();
    if (on) {
      pal.setColor(QPalette::Disabled, QPalette::ButtonText, Qt::white);
      pal.setColor(QPalette::Disabled, QPalette::Text, Qt::white);
      pal.setColor(QPalette::Disabled, QPalette::Button, combo()->window()->palette().color(QPalette::Window));
    } else {
      pal = QApplication::palette(combo());
    }
    combo()->setPalette(pal);
  }

 private:
  int last_ = 0;
};

class QButtonW : public QW<Button> {
 public:
  QButtonW(QtForms::Impl& f, QWidget* parent) : QW(f, new QPushButton(parent)) {
    initFocus(true);
    button()->setAutoDefault(false);
    QObject::connect(button(), &QPushButton::clicked, [this] {
      if (onClick) face_.run(onClick);
    });
  }
  QPushButton* button() const { return static_cast<QPushButton*>(w_.data()); }
  void setText(std::string_view t) override {
    QString s = qs(t);
    s.replace('&', "&&");
    button()->setText(s);
  }
  void setPicture(std::string_view path, StandardIcon fallback) override {
    QPixmap p;
    if (!path.empty() && QFile::exists(qs(path)) && p.load(qs(path)))
      button()->setIcon(QIcon(p));
    else
      button()->setIcon(standardIcon(fallback));
    button()->setIconSize(QSize(24, 24));
  }
  void setToolTip(std::string_view t) override {
    tip_ = std::string(t);
    showTip();
  }
  std::string toolTip() const override { return tip_; }
  void setAccessKey(char k) override {
    key_ = k;
    showTip();
  }
  char accessKey() const override { return key_; }
  void click() override {
    if (button()->isEnabled() && onClick) onClick();
  }

 private:
  // A picture button says what it does only in its tool tip, so the tip
  // names the access key too.
  void showTip() {
    QString t = qs(tip_);
    if (key_ && !t.isEmpty()) t += QString(" (Alt+%1)").arg(QChar::fromLatin1(key_).toUpper());
    button()->setToolTip(t);
  }
  std::string tip_;
  char key_ = 0;
};

class GridModel : public QAbstractTableModel {
 public:
  explicit GridModel(QtForms::Impl& f) : face_(f) {}
  void setSource(GridSource* s) {
    beginResetModel();
    source_ = s;
    endResetModel();
  }
  void reset() {
    beginResetModel();
    endResetModel();
  }
  GridSource* source() const { return source_; }
  int rowCount(const QModelIndex& parent) const override {
    int n = 0;
    if (!parent.isValid() && source_) face_.read([&] { n = source_->rowCount(); });
    return n;
  }
  int columnCount(const QModelIndex& parent) const override {
    int n = 0;
    if (!parent.isValid() && source_) face_.read([&] { n = source_->columnCount(); });
    return n;
  }
  QVariant data(const QModelIndex& i, int role) const override {
    if (!source_ || !i.isValid()) return {};
    QVariant r;
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
      face_.read([&] { r = qs(source_->text(i.row() + 1, i.column() + 1)); });
    } else if (role == Qt::TextAlignmentRole) {
      bool n = false;
      face_.read([&] { n = source_->numeric(i.column() + 1); });
      r = static_cast<int>((n ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    return r;
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o != Qt::Horizontal || role != Qt::DisplayRole || !source_)
      return QAbstractTableModel::headerData(section, o, role);
    QVariant r;
    face_.read([&] { r = qs(source_->header(section + 1)); });
    return r;
  }
  Qt::ItemFlags flags(const QModelIndex& i) const override {
    Qt::ItemFlags f = QAbstractTableModel::flags(i);
    bool e = false;
    if (source_ && i.isValid()) face_.read([&] { e = source_->editable(i.row() + 1, i.column() + 1); });
    return e ? f | Qt::ItemIsEditable : f;
  }
  bool setData(const QModelIndex& i, const QVariant& v, int role) override {
    if (!source_ || !i.isValid() || role != Qt::EditRole) return false;
    bool ok = false;
    face_.run([&] { ok = source_->setText(i.row() + 1, i.column() + 1, ss(v.toString())); });
    emit dataChanged(i, i);
    return ok;
  }

 private:
  QtForms::Impl& face_;
  GridSource* source_ = nullptr;
};

class QGridW : public QW<Grid> {
 public:
  QGridW(QtForms::Impl& f, QWidget* parent) : QW(f, new QTableView(parent)), model_(new GridModel(f)) {
    model_->setParent(view());
    view()->setModel(model_);
    view()->setSelectionBehavior(QAbstractItemView::SelectItems);
    view()->setSelectionMode(QAbstractItemView::SingleSelection);
    view()->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    view()->verticalHeader()->setDefaultSectionSize(20);
    QHeaderView* h = view()->horizontalHeader();
    h->setSectionsClickable(true);
    h->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(h, &QHeaderView::sectionClicked, [this](int s) {
      if (onHeaderClick) face_.run([this, s] { onHeaderClick(s + 1); });
    });
    QObject::connect(h, &QHeaderView::customContextMenuRequested, [this, h](const QPoint& p) {
      const int s = h->logicalIndexAt(p);
      if (s >= 0 && onHeaderRightClick) face_.run([this, s] { onHeaderRightClick(s + 1); });
    });
    connectRows();
    initFocus(true);
  }
  QTableView* view() const { return static_cast<QTableView*>(w_.data()); }
  void setSource(GridSource* s) override {
    model_->setSource(s);
    connectRows();
    placeCurrent(1);
  }
  void refresh() override {
    const int row = currentRow();
    model_->reset();
    connectRows();
    placeCurrent(row);
  }
  int currentRow() const override {
    QModelIndex i = view()->currentIndex();
    return i.isValid() ? i.row() + 1 : 0;
  }
  void setCurrentRow(int r) override {
    hush_ = true;
    placeCurrent(r);
    hush_ = false;
  }
  int currentColumn() const override {
    QModelIndex i = view()->currentIndex();
    return i.isValid() ? i.column() + 1 : 0;
  }
  void setColumnWidth(int c, int px) override { view()->setColumnWidth(c - 1, px); }
  int columnWidth(int c) const override { return view()->columnWidth(c - 1); }

 private:
  void placeCurrent(int r) {
    const int rows = model_->rowCount(QModelIndex());
    const int col = std::max(currentColumn(), 1);
    bool h = hush_;
    hush_ = true;
    if (rows == 0 || r < 1)
      view()->setCurrentIndex(QModelIndex());
    else
      view()->setCurrentIndex(model_->index(std::min(r, rows) - 1, col - 1));
    hush_ = h;
  }
  void connectRows() {
    QObject::disconnect(rowConnection_);
    rowConnection_ = QObject::connect(view()->selectionModel(), &QItemSelectionModel::currentRowChanged,
                                      [this](const QModelIndex& now, const QModelIndex&) {
                                        if (hush_ || !now.isValid() || !onRowChange) return;
                                        const int r = now.row() + 1;
                                        face_.run([this, r] { onRowChange(r); });
                                      });
  }
  GridModel* model_;  // a child of the view
  QMetaObject::Connection rowConnection_;
  bool hush_ = false;
};

class QListW : public QW<Widget> {
 public:
  QListW(QtForms::Impl& f, QWidget* w) : QW(f, w) { initFocus(true); }
  ~QListW() override {
    // The list control owns its widget: hand it back rather than delete it.
    if (w_) {
      w_->setProperty(kWidgetProperty, QVariant());
      w_->hide();
      w_->setParent(nullptr);
      w_ = nullptr;
    }
  }
};

class QPage;

class QBoxImpl {
 public:
  QBoxImpl(QtForms::Impl& f, QWidget* area) : face_(f), area_(area) {}
  template <class T>
  T& keep(std::unique_ptr<T> p) {
    T& r = *p;
    r.qt()->show();
    widgets_.push_back(std::move(p));
    return r;
  }
  QWidget* area() const { return area_; }

 protected:
  Label& label() { return keep(std::make_unique<QLabelW>(face_, area_)); }
  Picture& picture() { return keep(std::make_unique<QPictureW>(face_, area_)); }
  TextBox& textBox() { return keep(std::make_unique<QTextW>(face_, area_)); }
  EditBox& editBox() { return keep(std::make_unique<QEditW>(face_, area_)); }
  ComboBox& comboBox() { return keep(std::make_unique<QComboW>(face_, area_)); }
  Button& button() { return keep(std::make_unique<QButtonW>(face_, area_)); }
  Grid& grid() { return keep(std::make_unique<QGridW>(face_, area_)); }
  PageFrame& pageFrame();
  Widget& list(controls::ListControl& l) {
    QWidget* w = controls::widgetOf(l);
    if (!w) return keep(std::make_unique<QW<Widget>>(face_, new QWidget(area_)));
    w->setParent(area_);
    return keep(std::make_unique<QListW>(face_, w));
  }
  // Destroyed before the area's own widget goes.
  std::vector<std::unique_ptr<Widget>> widgets_;
  QtForms::Impl& face_;
  QWidget* area_;
};

// A window or a page: what it makes goes into its area.
template <class C>
class QContainer : public C, public QBoxImpl {
 public:
  QContainer(QtForms::Impl& f, QWidget* area) : QBoxImpl(f, area) {}
  Label& addLabel() override { return label(); }
  Picture& addPicture() override { return picture(); }
  TextBox& addTextBox() override { return textBox(); }
  EditBox& addEditBox() override { return editBox(); }
  ComboBox& addComboBox() override { return comboBox(); }
  Button& addButton() override { return button(); }
  Grid& addGrid() override { return grid(); }
  PageFrame& addPageFrame() override { return pageFrame(); }
  Widget& addList(controls::ListControl& l) override { return list(l); }
};

class QPage : public QContainer<Container> {
 public:
  using QContainer::QContainer;
  ~QPage() override { widgets_.clear(); }
};

class QFrameW : public QW<PageFrame> {
 public:
  QFrameW(QtForms::Impl& f, QWidget* parent) : QW(f, new QTabWidget(parent)) { initFocus(false); }
  ~QFrameW() override { pages_.clear(); }
  QTabWidget* tabs() const { return static_cast<QTabWidget*>(w_.data()); }
  Container& addPage(std::string_view caption) override {
    auto* area = new QWidget;
    tabs()->addTab(area, qs(caption));
    pages_.push_back(std::make_unique<QPage>(face_, area));
    return *pages_.back();
  }
  int pageCount() const override { return tabs()->count(); }
  int activePage() const override { return tabs()->currentIndex() + 1; }
  void setActivePage(int p) override {
    if (p >= 1 && p <= pageCount()) tabs()->setCurrentIndex(p - 1);
  }

 private:
  std::vector<std::unique_ptr<QPage>> pages_;
};

PageFrame& QBoxImpl::pageFrame() { return keep(std::make_unique<QFrameW>(face_, area_)); }

// The top-level widget of a form window: reports activation and the close
// box, and keeps a filled widget at the window's size.
class QWinWidget : public QWidget {
 public:
  explicit QWinWidget(QWidget* parent) : QWidget(parent, Qt::Dialog) {}
  std::function<void()> activated, deactivated, closeAsked;
  QPointer<QWidget> filled;
  bool closing = false;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::WindowActivate && activated)
      activated();
    else if (e->type() == QEvent::WindowDeactivate && deactivated)
      deactivated();
    return QWidget::event(e);
  }
  void closeEvent(QCloseEvent* e) override {
    if (closing) return QWidget::closeEvent(e);
    e->ignore();
    if (closeAsked) closeAsked();
  }
  void resizeEvent(QResizeEvent* e) override {
    if (filled) filled->setGeometry(0, 0, width(), height());
    QWidget::resizeEvent(e);
  }
};

}  // namespace

namespace {

class QWin : public QContainer<FormWindow> {
 public:
  QWin(QtForms::Impl& f, QWidget* mainWindow) : QContainer(f, new QWinWidget(mainWindow)), mainWindow_(mainWindow) {
    top()->setProperty(kWindowProperty, QVariant::fromValue<void*>(this));
    top()->setAttribute(Qt::WA_DeleteOnClose, false);
    top()->resize(300, 200);
    setFrame(false, false, true);
    top()->activated = [this] {
      active_ = true;
      if (onActivate) face_.run(onActivate);
    };
    top()->deactivated = [this] {
      if (!active_) return;
      active_ = false;
      if (onDeactivate) face_.run(onDeactivate);
    };
    top()->closeAsked = [this] {
      if (onCloseRequest)
        face_.run(onCloseRequest);
      else
        close();
    };
    face_.live.push_back(this);
  }
  ~QWin() override {
    onActivate = onDeactivate = onCloseRequest = nullptr;
    onKey = nullptr;
    close();
    // A modal window that stands over this one must not go with it.
    for (QWin* w : face_.live)
      if (w != this && w->top()->parentWidget() == top()) w->top()->setParent(mainWindow_, w->top()->windowFlags());
    auto& l = face_.live;
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
    widgets_.clear();
    delete area_;
  }
  QWinWidget* top() const { return static_cast<QWinWidget*>(area_); }

  void setCaption(std::string_view t) override { top()->setWindowTitle(qs(t)); }
  std::string caption() const override { return ss(top()->windowTitle()); }
  void setIcon(std::string_view path) override {
    QPixmap p;
    if (QFile::exists(qs(path)) && p.load(qs(path))) top()->setWindowIcon(QIcon(p));
  }
  void setClientSize(int w, int h) override {
    if (sizable_)
      top()->resize(w, h);
    else
      top()->setFixedSize(w, h);
  }
  Rect clientGeometry() const override {
    QRect g = top()->geometry();
    return {g.x(), g.y(), g.width(), g.height()};
  }
  void move(int x, int y) override { top()->move(x, y); }
  void centre() override {
    QWidget* m = mainWindow_;
    QRect over = m && m->isVisible() ? m->geometry() : QGuiApplication::primaryScreen()->availableGeometry();
    QSize s = top()->frameGeometry().size();
    top()->move(over.center() - QPoint(s.width() / 2, s.height() / 2));
  }
  void setFrame(bool minButton, bool maxButton, bool sizable) override {
    Qt::WindowFlags fl = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint;
    if (minButton) fl |= Qt::WindowMinimizeButtonHint;
    if (maxButton) fl |= Qt::WindowMaximizeButtonHint;
    const bool shown = top()->isVisible();
    top()->setWindowFlags(fl);
    sizable_ = sizable;
    const QSize s = top()->size();
    if (sizable) {
      top()->setMinimumSize(0, 0);
      top()->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
      top()->setFixedSize(s);
    }
    if (shown) top()->show();
  }
  void fill(Widget& w) override {
    QWidget* q = QtForms::qtWidget(w);
    if (!q) return;
    top()->filled = q;
    q->setGeometry(0, 0, top()->width(), top()->height());
  }

  void show() override {
    if (!open_) {
      open_ = true;
      face_.open.push_back(this);
    }
    top()->closing = false;
    top()->show();
    top()->raise();
    top()->activateWindow();
  }
  void runModal() override {
    // A transient of the window it blocks, so that the window manager keeps
    // it above that one, and modal for the whole program, so that the other
    // windows take neither clicks nor keys until it closes.
    QWidget* over = QApplication::activeWindow();
    QWin* under = programWindow(over);
    if (!under || under == this || !under->isOpen()) over = mainWindow_;
    if (top()->parentWidget() != over) {
      const bool shown = top()->isVisible();
      top()->setParent(over, top()->windowFlags());
      if (shown) top()->show();
    }
    top()->setWindowModality(Qt::ApplicationModal);
    show();
    QEventLoop loop;
    loop_ = &loop;
    face_.screen.pushLoop(&loop);
    while (open_ && !face_.screen.holding()) loop.exec();
    face_.screen.popLoop();
    loop_ = nullptr;
    if (face_.screen.holding()) {
      close();
      face_.screen.rethrowHeld();
    }
  }
  void close() override {
    if (!open_) return;
    open_ = false;
    auto& o = face_.open;
    o.erase(std::remove(o.begin(), o.end(), this), o.end());
    top()->closing = true;
    top()->hide();
    if (top()->isModal()) {
      // Back over the main window, which outlives the window it blocked.
      top()->setWindowModality(Qt::NonModal);
      if (top()->parentWidget() != mainWindow_) top()->setParent(mainWindow_, top()->windowFlags());
    }
    if (active_) {
      active_ = false;
      if (onDeactivate) face_.run(onDeactivate);
    }
    if (loop_) loop_->quit();
    if (!o.empty()) {
      // The window under it is active again. Qt hands the activation to the
      // main window first, as the window's parent, so the hand-back waits
      // until that has happened.
      QPointer<QWidget> under = o.back()->top();
      under->activateWindow();
      QTimer::singleShot(0, under, [under] {
        if (under && under->isVisible()) under->activateWindow();
      });
    }
  }
  bool isOpen() const override { return open_; }
  bool isActive() const override { return active_; }
  void activate() override {
    if (!open_) return;
    top()->raise();
    top()->activateWindow();
  }
  Widget* focusWidget() const override {
    QWidget* f = top()->focusWidget();
    return f ? programWidget(f) : nullptr;
  }
  bool firstFocusGiven = false;

 private:
  bool open_ = false, active_ = false, sizable_ = true;
  QEventLoop* loop_ = nullptr;
  QWidget* mainWindow_;
};

class QMenuBarW : public MenuBar {
 public:
  QMenuBarW(QtForms::Impl& f, QMenuBar* bar) : face_(f), bar_(bar) {}
  void setPads(std::vector<Pad> pads) override {
    pads_ = std::move(pads);
    bar_->clear();
    for (const auto& p : pads_) {
      QMenu* m = bar_->addMenu(marked(p.caption, p.accessKey));
      for (const auto& e : p.entries) {
        QString c = qs(e.caption);
        c.replace('&', "&&");
        QAction* a = m->addAction(c);
        auto action = e.action;
        QObject::connect(a, &QAction::triggered, [this, action] {
          if (action) face_.run(action);
        });
      }
    }
  }
  std::vector<Pad> pads() const override { return pads_; }
  void setVisible(bool on) override { bar_->setVisible(on); }
  bool visible() const override { return !bar_->isHidden(); }
  QMenuBar* bar() const { return bar_; }
  // The menu of the pad with this access key; nullptr for none.
  QAction* padOf(char key) const {
    const auto acts = bar_->actions();
    for (size_t i = 0; i < pads_.size() && i < static_cast<size_t>(acts.size()); ++i)
      if (pads_[i].accessKey && text::upper(std::string(1, pads_[i].accessKey)) == text::upper(std::string(1, key)))
        return acts[static_cast<qsizetype>(i)];
    return nullptr;
  }

 private:
  static QString marked(const std::string& caption, char key) {
    QString c = qs(caption);
    c.replace('&', "&&");
    if (!key) return c;
    const int i = c.indexOf(QChar(key), 0, Qt::CaseInsensitive);
    if (i >= 0) c.insert(i, '&');
    return c;
  }
  QtForms::Impl& face_;
  QMenuBar* bar_;
  std::vector<Pad> pads_;
};

template <class B>
QWidget* qtOf(Widget& w) {
  auto* q = dynamic_cast<QW<B>*>(&w);
  return q ? q->qt() : nullptr;
}

}  // namespace

QtForms::Impl::Impl(QtScreen& s, QtForms& f) : screen(s), face(f) {
  menu = std::make_unique<QMenuBarW>(*this, s.mainWindow()->menuBar());
  qApp->installEventFilter(this);
}

QtForms::Impl::~Impl() {
  if (qApp) qApp->removeEventFilter(this);
}

bool QtForms::Impl::openPad(char key) {
  auto* m = static_cast<QMenuBarW*>(menu.get());
  QAction* a = m->padOf(key);
  if (!a || !a->menu()) return false;
  QMenuBar* bar = m->bar();
  QPoint at = bar->mapToGlobal(bar->actionGeometry(a).bottomLeft());
  a->menu()->popup(at);
  return true;
}

bool QtForms::Impl::key(QWidget* target, QKeyEvent* e) {
  QWin* w = programWindow(target);
  if (!w || !alive(w)) return false;
  auto k = keyOf(e);
  if (!k) return false;
  bool used = false;
  // A key whose handler failed is used up: its error has been shown.
  if (face.onKey) {
    if (!run([&] { used = face.onKey(*k); }) || used || !alive(w)) return true;
  }
  if (w->onKey) {
    if (!run([&] { used = w->onKey(*k); }) || used || !alive(w)) return true;
  }
  Widget* f = programWidget(target);
  if (f && f->onKey) {
    if (!run([&] { used = f->onKey(*k); }) || used || !alive(w)) return true;
  }
  if (k->code == kKeyEnter && !(k->shift & (kAltKey | kCtrlKey)) && qobject_cast<QPushButton*>(target)) {
    // Qt presses a focused button on Enter only as a dialog's default one.
    if (auto* b = dynamic_cast<Button*>(f)) {
      run([&] { b->click(); });
      return true;
    }
  }
  if (k->code == kKeyEnter && !(k->shift & (kAltKey | kCtrlKey)) &&
      (qobject_cast<QLineEdit*>(target) || qobject_cast<QComboBox*>(target))) {
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
    return true;
  }
  if ((k->shift & kAltKey) && k->code > ' ' && k->code < 127) {
    const char c = static_cast<char>(k->code);
    // A button of this window with that access key, else a menu pad.
    for (QObject* o : w->top()->findChildren<QPushButton*>()) {
      auto* b = dynamic_cast<Button*>(programWidget(o));
      if (b && b->accessKey() && text::upper(std::string(1, b->accessKey())) == text::upper(std::string(1, c)) &&
          b->visible()) {
        run([&] { b->click(); });
        return true;
      }
    }
    if (openPad(c)) return true;
  }
  return false;
}

bool QtForms::Impl::eventFilter(QObject* obj, QEvent* ev) {
  if (!obj->isWidgetType()) return false;
  auto* target = static_cast<QWidget*>(obj);
  switch (ev->type()) {
    case QEvent::KeyPress:
      return key(target, static_cast<QKeyEvent*>(ev));
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
      Widget* pw = programWidget(target);
      QWin* w = programWindow(target);
      if (!pw || !w || !target->property(kWidgetProperty).isValid()) return false;
      auto* fe = static_cast<QFocusEvent*>(ev);
      const Qt::FocusReason r = fe->reason();
      const bool activation = r == Qt::ActiveWindowFocusReason || r == Qt::PopupFocusReason;
      if (ev->type() == QEvent::FocusOut) {
        if (activation) return false;
        if (pw->onFocusOut) run([&] { pw->onFocusOut(reasonOf(r)); });
        return false;
      }
      if (activation) {
        if (w->firstFocusGiven) return false;
      }
      w->firstFocusGiven = true;
      bool goOn = true;
      if (pw->onFocusIn) run([&] { goOn = pw->onFocusIn(activation ? FocusReason::Other : reasonOf(r)); });
      if (!goOn) return true;
      if (auto* t = dynamic_cast<QTextW*>(pw); t && t->selectOnEntry) {
        QPointer<QLineEdit> le = t->edit();
        QTimer::singleShot(0, le, [le] {
          if (le) le->selectAll();
        });
      }
      return false;
    }
    default:
      return false;
  }
}

QtForms::QtForms(QtScreen& screen) : d_(std::make_unique<Impl>(screen, *this)) {}

QtForms::~QtForms() = default;

std::unique_ptr<FormWindow> QtForms::form() { return std::make_unique<QWin>(*d_, d_->screen.mainWindow()); }

MenuBar& QtForms::menuBar() { return *d_->menu; }

std::string QtForms::chooseFile(const std::vector<FileType>& types, std::string_view fileCaption,
                                std::string_view buttonCaption, std::string_view title) {
  QWidget* parent = QApplication::activeWindow();
  if (!parent) parent = d_->screen.mainWindow();
  QFileDialog dlg(parent, qs(title));
  dlg.setOption(QFileDialog::DontUseNativeDialog);
  dlg.setFileMode(QFileDialog::AnyFile);
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  dlg.setLabelText(QFileDialog::FileName, qs(fileCaption));
  dlg.setLabelText(QFileDialog::Accept, qs(buttonCaption));
  dlg.setLabelText(QFileDialog::Reject, "Cancelar");
  QStringList filters;
  for (const auto& t : types) {
    const QString e = qs(t.extension);
    filters << QString("%1 (*.%2 *.%3)").arg(qs(t.description), e.toLower(), e.toUpper());
  }
  if (!filters.isEmpty()) dlg.setNameFilters(filters);
  std::string chosen;
  QPointer<QWidget> was = QApplication::activeWindow();
  if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty()) chosen = ss(dlg.selectedFiles().front());
  if (was && was->isVisible()) was->activateWindow();
  d_->screen.rethrowHeld();
  return chosen;
}

QWidget* QtForms::qtWidget(FormWindow& window) {
  auto* w = dynamic_cast<QWin*>(&window);
  return w ? w->top() : nullptr;
}

QWidget* QtForms::qtWidget(Widget& w) {
  for (QWidget* q : {qtOf<Label>(w), qtOf<Picture>(w), qtOf<TextBox>(w), qtOf<EditBox>(w), qtOf<ComboBox>(w),
                     qtOf<Button>(w), qtOf<Grid>(w), qtOf<PageFrame>(w), qtOf<Widget>(w)})
    if (q) return q;
  return nullptr;
}

}  // namespace quelvo::ui
