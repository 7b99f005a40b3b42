#include "platform/ui/qt/qt_screen.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>

#include <algorithm>
#include <deque>
#include <functional>
#include <stdexcept>

#include "platform/qt/qt_text.h"
#include "platform/ui/event_errors.h"

namespace quelvo::ui {
namespace {

using qt::qs;
using qt::ss;

// A box's text as plain text (a database message with '<' in it is not
// markup), with the runtime's carriage-return line breaks as new lines.
QString boxText(std::string_view s) {
  QString t = qs(s);
  t.replace("\r\n", "\n");
  t.replace('\r', '\n');
  return t;
}

QMessageBox::Icon qtIcon(Icon icon) {
  switch (icon) {
    case Icon::None:
      return QMessageBox::NoIcon;
    case Icon::Exclamation:
      return QMessageBox::Warning;
    case Icon::Question:
      return QMessageBox::Question;
    case Icon::Information:
      return QMessageBox::Information;
    case Icon::Stop:
      return QMessageBox::Critical;
  }
  return QMessageBox::NoIcon;
}

// Takes the key presses meant for the main window (not those of a box that
// is up) into the keyboard buffer, and holds back its closing for the
// shutdown hook.
class WindowTrap : public QObject {
 public:
  WindowTrap(QWidget* window, std::function<void(int)> onKey, std::function<void()> onClose)
      : window_(window), onKey_(std::move(onKey)), onClose_(std::move(onClose)) {}
  // While the program waits for a key, keys of its other windows count too.
  bool anyWindow = false;

 protected:
  bool eventFilter(QObject* obj, QEvent* ev) override {
    if (obj == window_ && ev->type() == QEvent::Close) {
      ev->ignore();
      onClose_();
      return true;
    }
    if (ev->type() != QEvent::KeyPress || !obj->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(obj);
    // A box that is up keeps its keys; a modal form window does not.
    QWidget* modal = QApplication::activeModalWidget();
    const bool boxUp = modal && !modal->property(QtScreen::kFormWindowProperty).isValid();
    if (w->window() != window_ && !(anyWindow && !boxUp)) return false;
    auto* ke = static_cast<QKeyEvent*>(ev);
    QString t = ke->text();
    if (auto code = QtScreen::keyCode(ke->key(), t.toStdU16String())) onKey_(*code);
    return true;
  }

 private:
  QWidget* window_;
  std::function<void(int)> onKey_;
  std::function<void()> onClose_;
};

// The rows of a read-only table window, as given.
class RowsModel : public QAbstractTableModel {
 public:
  RowsModel(const std::vector<std::string>& headings, const std::vector<std::vector<std::string>>& rows)
      : headings_(headings), rows_(rows) {}
  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(headings_.size());
  }
  QVariant data(const QModelIndex& i, int role) const override {
    if (role != Qt::DisplayRole || !i.isValid()) return {};
    const auto& r = rows_[static_cast<size_t>(i.row())];
    return static_cast<size_t>(i.column()) < r.size() ? qs(r[static_cast<size_t>(i.column())]) : QString();
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (role != Qt::DisplayRole) return {};
    if (o == Qt::Horizontal) return qs(headings_[static_cast<size_t>(section)]);
    return section + 1;
  }
  Qt::ItemFlags flags(const QModelIndex& i) const override {
    return i.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
  }

 private:
  const std::vector<std::string>& headings_;
  const std::vector<std::vector<std::string>>& rows_;
};

}  // namespace

struct QtScreen::Impl {
  int argc = 1;
  char arg0[8] = "quelvo";
  char* argv[2] = {arg0, nullptr};
  std::unique_ptr<QApplication> ownApp;
  std::unique_ptr<QMainWindow> window;
  QWidget* central = nullptr;
  QLabel* line = nullptr;
  QLabel* wait = nullptr;
  std::unique_ptr<WindowTrap> trap;
  std::unique_ptr<QTranslator> toolkitTexts;
  std::deque<int> keys;
  QEventLoop* waiting = nullptr;  // the loop of a waitKey in progress
  std::function<void()> shutdownHook;
  bool closeAsked = false;
  QPlainTextEdit* surface = nullptr;
  bool output = true;
  std::exception_ptr held;
  std::vector<QEventLoop*> loops;

  // Runs the shutdown hook, or throws what a handler threw, once the window
  // system's handling has returned.
  void afterEvents() {
    if (held) {
      std::exception_ptr e = held;
      held = nullptr;
      std::rethrow_exception(e);
    }
    if (!closeAsked) return;
    closeAsked = false;
    if (shutdownHook) shutdownHook();
  }
  void paint() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    afterEvents();
  }

  void centreWait() {
    wait->adjustSize();
    QRect g = window->geometry();
    wait->move(g.center() - QPoint(wait->width() / 2, wait->height() / 2));
  }

  // A box stands over the window that is active (a form's, when one is),
  // which gets the activation back when the box closes.
  QWidget* boxParent() const {
    QWidget* a = QApplication::activeWindow();
    return a && a != wait ? a : window.get();
  }

  int runBox(QMessageBox& box) {
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    // The window the box stood over is active again afterwards, also where
    // no window manager hands the activation back.
    QPointer<QWidget> was = QApplication::activeWindow();
    const int r = box.exec();
    if (was && was->isVisible()) was->activateWindow();
    return r;
  }
};

QtScreen::QtScreen() : d_(std::make_unique<Impl>()) {
  if (!QCoreApplication::instance()) {
    d_->ownApp = std::make_unique<QApplication>(d_->argc, d_->argv);
  } else if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    throw std::logic_error("the Qt face needs a QApplication");
  }
  // The run ends when the program says so, not when a box or window closes.
  QApplication::setQuitOnLastWindowClosed(false);
  // The toolkit's own texts (the file chooser, a field's context menu,
  // standard buttons) in the program's language.
  d_->toolkitTexts = std::make_unique<QTranslator>();
  if (d_->toolkitTexts->load(QLocale(QLocale::Spanish, QLocale::Spain), "qtbase", "_",
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(d_->toolkitTexts.get());
  else
    d_->toolkitTexts.reset();

  d_->window = std::make_unique<QMainWindow>();
  d_->central = new QWidget(d_->window.get());
  d_->central->setObjectName("background");
  d_->window->setCentralWidget(d_->central);
  auto* layout = new QVBoxLayout(d_->central);
  d_->surface = new QPlainTextEdit(d_->central);
  d_->surface->setObjectName("textSurface");
  d_->surface->setReadOnly(true);
  d_->surface->setFrameShape(QFrame::NoFrame);
  d_->surface->setFocusPolicy(Qt::NoFocus);
  // The background picture shows through the text.
  d_->surface->viewport()->setAutoFillBackground(false);
  d_->surface->setStyleSheet("QPlainTextEdit { background: transparent; }");
  layout->addWidget(d_->surface);

  d_->line = new QLabel(d_->window.get());
  d_->line->setObjectName("messageLine");
  d_->line->setTextFormat(Qt::PlainText);
  d_->window->statusBar()->addWidget(d_->line, 1);
  d_->window->statusBar()->setSizeGripEnabled(false);

  d_->wait = new QLabel(d_->window.get(), Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
  d_->wait->setObjectName("waitWindow");
  d_->wait->setTextFormat(Qt::PlainText);
  d_->wait->setFrameStyle(QFrame::Box | QFrame::Plain);
  d_->wait->setMargin(8);
  d_->wait->setAttribute(Qt::WA_ShowWithoutActivating);
  d_->wait->setAutoFillBackground(true);
  // It is a window of its own, yet it shows in the main window's font.
  d_->wait->setAttribute(Qt::WA_WindowPropagation);

  d_->trap = std::make_unique<WindowTrap>(
      d_->window.get(),
      [this](int k) {
        d_->keys.push_back(k);
        if (d_->waiting) d_->waiting->quit();
      },
      [this] {
        d_->closeAsked = d_->shutdownHook != nullptr;
        if (d_->closeAsked && d_->waiting) d_->waiting->quit();
      });
  qApp->installEventFilter(d_->trap.get());

  d_->window->resize(800, 600);
  d_->window->show();
  d_->paint();
}

QtScreen::~QtScreen() {
  if (qApp) qApp->removeEventFilter(d_->trap.get());
  if (qApp && d_->toolkitTexts) QCoreApplication::removeTranslator(d_->toolkitTexts.get());
  d_->window.reset();
  d_->ownApp.reset();
}

QMainWindow* QtScreen::mainWindow() const { return d_->window.get(); }
QWidget* QtScreen::backgroundWidget() const { return d_->central; }
QLabel* QtScreen::messageLineLabel() const { return d_->line; }
QLabel* QtScreen::waitWindowLabel() const { return d_->wait; }
QPlainTextEdit* QtScreen::textSurface() const { return d_->surface; }

bool QtScreen::guard(const std::function<void()>& handler) {
  try {
    return runEvent(*this, handler);
  } catch (...) {
    hold(std::current_exception());
    return false;
  }
}

bool QtScreen::read(const std::function<void()>& handler) {
  try {
    handler();
    return true;
  } catch (...) {
    hold(std::current_exception());
    return false;
  }
}

void QtScreen::hold(std::exception_ptr e) {
  {
    if (!d_->held) d_->held = e;
    for (QEventLoop* l : d_->loops) l->exit(1);
    if (d_->waiting) d_->waiting->quit();
  }
}

void QtScreen::rethrowHeld() {
  if (!d_->held) return;
  std::exception_ptr e = d_->held;
  d_->held = nullptr;
  std::rethrow_exception(e);
}

bool QtScreen::holding() const { return d_->held != nullptr; }
void QtScreen::pushLoop(QEventLoop* loop) { d_->loops.push_back(loop); }
void QtScreen::popLoop() {
  if (!d_->loops.empty()) d_->loops.pop_back();
}

void QtScreen::setIcon(std::string_view path) {
  QPixmap picture;
  if (QFile::exists(qs(path)) && picture.load(qs(path))) d_->window->setWindowIcon(QIcon(picture));
  d_->paint();
}

void QtScreen::setScreenOutput(bool on) { d_->output = on; }
bool QtScreen::screenOutput() { return d_->output; }

void QtScreen::writeOutput(std::string_view text) {
  if (!d_->output || text.empty()) return;
  QString t = qs(text);
  t.replace("\r\n", "\n");
  t.replace('\r', '\n');
  if (t.endsWith('\n')) t.chop(1);
  d_->surface->appendPlainText(t);
  d_->paint();
}

void QtScreen::clearOutput() {
  d_->surface->clear();
  d_->paint();
}

void QtScreen::showMessageStrip(bool shown) {
  d_->window->statusBar()->setVisible(shown);
  d_->paint();
}

bool QtScreen::messageStripShown() { return !d_->window->statusBar()->isHidden(); }

int QtScreen::screenWidth() {
  QScreen* s = d_->window->screen();
  if (!s) s = QGuiApplication::primaryScreen();
  return s ? s->geometry().width() : 0;
}

void QtScreen::setTitle(std::string_view title) {
  d_->window->setWindowTitle(qs(title));
  d_->paint();
}

void QtScreen::setFont(std::string_view name, int points) {
  d_->window->setFont(QFont(qs(name), points));
  d_->paint();
}

void QtScreen::maximise() {
  // Filling the screen first makes it full size also where no window
  // manager carries out the maximised state (a bare X server).
  if (QScreen* s = d_->window->screen()) d_->window->setGeometry(s->availableGeometry());
  d_->window->showMaximized();
  d_->paint();
}

void QtScreen::setBackground(std::string_view path) {
  QPixmap picture;
  QString p = qs(path);
  QPalette pal = d_->central->palette();
  if (QFile::exists(p) && picture.load(p)) {
    pal.setBrush(QPalette::Window, QBrush(picture));
    d_->central->setAutoFillBackground(true);
  } else {
    pal.setBrush(QPalette::Window, d_->window->palette().brush(QPalette::Window));
    d_->central->setAutoFillBackground(false);
  }
  d_->central->setPalette(pal);
  d_->paint();
}

void QtScreen::setShutdownHook(std::function<void()> hook) { d_->shutdownHook = std::move(hook); }

std::string QtScreen::activeTitle() {
  QWidget* a = QApplication::activeWindow();
  if (!a || a == d_->wait) a = d_->window.get();
  return ss(a->windowTitle());
}

void QtScreen::messageLine(std::string_view text) {
  if (d_->wait->isVisible()) {
    // While the wait window is open it is where the message line shows.
    if (!text.empty()) {
      d_->wait->setText(qs(text));
      d_->centreWait();
    }
  } else {
    d_->line->setText(qs(text));
  }
  d_->paint();
}

void QtScreen::waitWindow(std::string_view text) {
  if (text.empty()) {
    d_->wait->hide();
  } else {
    d_->wait->setText(qs(text));
    d_->centreWait();
    d_->wait->show();
    d_->wait->raise();
  }
  d_->paint();
}

void QtScreen::messageBox(std::string_view text, std::string_view title, Icon icon) {
  QMessageBox box(qtIcon(icon), qs(title), boxText(text), QMessageBox::Ok, d_->boxParent());
  box.button(QMessageBox::Ok)->setText("Aceptar");
  d_->runBox(box);
  d_->afterEvents();
}

bool QtScreen::askYesNo(std::string_view text, std::string_view title, bool defaultYes) {
  QMessageBox box(QMessageBox::Question, qs(title), boxText(text), QMessageBox::Yes | QMessageBox::No, d_->boxParent());
  // The mnemonics let S and N answer, as the program's "(S/N)" texts say.
  box.button(QMessageBox::Yes)->setText("&Sí");
  box.button(QMessageBox::No)->setText("&No");
  box.setDefaultButton(defaultYes ? QMessageBox::Yes : QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  bool yes = d_->runBox(box) == QMessageBox::Yes;
  d_->afterEvents();
  return yes;
}

bool QtScreen::askOkCancel(std::string_view text, std::string_view title, Icon icon) {
  QMessageBox box(qtIcon(icon), qs(title), boxText(text), QMessageBox::Ok | QMessageBox::Cancel, d_->boxParent());
  box.button(QMessageBox::Ok)->setText("Aceptar");
  box.button(QMessageBox::Cancel)->setText("Cancelar");
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Cancel);
  bool ok = d_->runBox(box) == QMessageBox::Ok;
  d_->afterEvents();
  return ok;
}

Answer QtScreen::askYesNoCancel(std::string_view text, std::string_view title, Answer defaultAnswer) {
  QMessageBox box(QMessageBox::Question, qs(title), boxText(text),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, d_->boxParent());
  box.button(QMessageBox::Yes)->setText("&Sí");
  box.button(QMessageBox::No)->setText("&No");
  box.button(QMessageBox::Cancel)->setText("&Cancelar");
  box.setDefaultButton(defaultAnswer == Answer::Yes  ? QMessageBox::Yes
                       : defaultAnswer == Answer::No ? QMessageBox::No
                                                     : QMessageBox::Cancel);
  // Esc and the title bar's close both give Cancel.
  box.setEscapeButton(QMessageBox::Cancel);
  int r = d_->runBox(box);
  d_->afterEvents();
  return r == QMessageBox::Yes ? Answer::Yes : r == QMessageBox::No ? Answer::No : Answer::Cancel;
}

void QtScreen::browseTable(const TableWindow& w, const std::vector<std::string>& headings,
                           const std::vector<std::vector<std::string>>& rows) {
  QDialog dialog(d_->window.get(), Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                       Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  dialog.setObjectName("tableWindow");
  dialog.setWindowTitle(qs(w.title));
  dialog.setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(&dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* view = new QTableView(&dialog);
  view->setObjectName("tableView");
  RowsModel model(headings, rows);
  view->setModel(&model);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setFont(QFont(qs(w.fontName), w.fontPoints));
  view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  view->resizeColumnsToContents();
  layout->addWidget(view);
  // Text rows and columns of the main window, in its font.
  const QFontMetrics fm(d_->window->font());
  const QPoint origin = d_->central->mapToGlobal(QPoint(0, 0));
  dialog.setGeometry(origin.x() + w.left * fm.averageCharWidth(), origin.y() + w.top * fm.height(),
                     std::max(1, w.right - w.left) * fm.averageCharWidth(),
                     std::max(1, w.bottom - w.top) * fm.height());
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.exec();
  d_->afterEvents();
}

std::optional<int> QtScreen::popUpMenu(const std::vector<std::string>& prompts) {
  if (prompts.empty()) return std::nullopt;
  QMenu menu(d_->window.get());
  menu.setObjectName("popUpMenu");
  for (const auto& p : prompts) {
    // A prompt is plain text: an '&' in it marks no shortcut.
    QString t = qs(p);
    t.replace('&', "&&");
    menu.addAction(t);
  }
  QAction* chosen = menu.exec(QCursor::pos());
  d_->afterEvents();
  if (!chosen) return std::nullopt;
  qsizetype i = menu.actions().indexOf(chosen);
  if (i < 0) return std::nullopt;
  return static_cast<int>(i) + 1;
}

std::optional<int> QtScreen::takeKey() {
  QCoreApplication::processEvents();
  d_->afterEvents();
  if (d_->keys.empty()) return std::nullopt;
  int k = d_->keys.front();
  d_->keys.pop_front();
  return k;
}

void QtScreen::pushKeys(const std::vector<int>& keys) {
  QWidget* active = QApplication::activeWindow();
  QWidget* to = active ? active->focusWidget() : nullptr;
  if (!active || active == d_->window.get() || active == d_->wait || !to) {
    d_->keys.insert(d_->keys.end(), keys.begin(), keys.end());
    return;
  }
  // Typed into the control that has the focus, as if from the keyboard.
  for (int k : keys) {
    QString text;
    int qtKey = qtKeyOf(k);
    if (k == kKeyEnter)
      text = "\r";
    else if (k == kKeyTab)
      text = "\t";
    else if (k >= 32 && k < 256 && k != 127)
      text = QString(QChar(k));
    if (!qtKey) continue;
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, qtKey, Qt::NoModifier, text));
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, qtKey, Qt::NoModifier, text));
  }
}

std::optional<int> QtScreen::waitKey(std::chrono::milliseconds timeout) {
  if (auto k = takeKey()) return k;
  if (timeout.count() > 0) {
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(static_cast<int>(std::min<long long>(timeout.count(), 1 << 30)));
    d_->waiting = &loop;
    d_->trap->anyWindow = true;
    loop.exec();
    d_->trap->anyWindow = false;
    d_->waiting = nullptr;
    d_->afterEvents();
  }
  return takeKey();
}

int QtScreen::qtKeyOf(int code) {
  switch (code) {
    case kKeyEsc:
      return Qt::Key_Escape;
    case kKeyEnter:
      return Qt::Key_Return;
    case kKeyTab:
      return Qt::Key_Tab;
    case kKeyBackspace:
      return Qt::Key_Backspace;
    case kKeyUp:
      return Qt::Key_Up;
    case kKeyDown:
      return Qt::Key_Down;
    case kKeyLeft:
      return Qt::Key_Left;
    case kKeyRight:
      return Qt::Key_Right;
    case kKeyHome:
      return Qt::Key_Home;
    case kKeyEnd:
      return Qt::Key_End;
    case kKeyPageUp:
      return Qt::Key_PageUp;
    case kKeyPageDown:
      return Qt::Key_PageDown;
    case kKeyInsert:
      return Qt::Key_Insert;
    case kKeyDelete:
      return Qt::Key_Delete;
    default:
      break;
  }
  for (int n = 1; n <= 12; ++n)
    if (code == functionKey(n)) return Qt::Key_F1 + n - 1;
  if (code >= 32 && code < 256) return QChar(code).toUpper().unicode();
  return 0;
}

std::optional<int> QtScreen::keyCode(int qtKey, const std::u16string& text) {
  switch (qtKey) {
    case Qt::Key_Escape:
      return kKeyEsc;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return kKeyEnter;
    case Qt::Key_Tab:
      return kKeyTab;
    case Qt::Key_Backspace:
      return kKeyBackspace;
    case Qt::Key_Up:
      return kKeyUp;
    case Qt::Key_Down:
      return kKeyDown;
    case Qt::Key_Left:
      return kKeyLeft;
    case Qt::Key_Right:
      return kKeyRight;
    case Qt::Key_Home:
      return kKeyHome;
    case Qt::Key_End:
      return kKeyEnd;
    case Qt::Key_PageUp:
      return kKeyPageUp;
    case Qt::Key_PageDown:
      return kKeyPageDown;
    case Qt::Key_Insert:
      return kKeyInsert;
    case Qt::Key_Delete:
      return kKeyDelete;
    default:
      break;
  }
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) return functionKey(qtKey - Qt::Key_F1 + 1);
  if (!text.empty() && text[0] != 0) return static_cast<int>(text[0]);
  return std::nullopt;
}

}  // namespace quelvo::ui
