// The form framework, the grid, the export panel and the format editor on
// the Qt face under the offscreen platform, driven by real key and mouse
// events (QTest): what a user does and what the program then does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>

#include "data003/gridmenu/gridmenu.h"
#include "kernel/cursor/micursor.h"
#include "kernel/forms/form.h"
#include "kernel/forms/formcontrols.h"
#include "kernel/forms/grid.h"
#include "kernel/forms/screenforms.h"
#include "kernel/panel/wexpxls.h"
#include "kernel/tools/tabletools.h"
#include "platform/controls/qt/qt_controls.h"
#include "platform/ui/key_bindings.h"
#include "platform/ui/qt/qt_forms.h"
#include "platform/ui/qt/qt_screen.h"
#include "tests/support/peers.h"
#include "tests/support/temp_dir.h"
#include "tests/widgets/qt/qt_app.h"
#include "tests/widgets/qt/qt_user.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;
const std::string kBlanks(40, ' ');

QApplication& app() { return testing::qtApp(); }

QWidget* focused() {
  QWidget* f = QApplication::focusWidget();
  return f ? f : QApplication::activeWindow();
}

void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(focused(), static_cast<Qt::Key>(k), m); }

// The application comes before the screen that the fixture holds.
struct WithApp {
  WithApp() { app(); }
};

struct QtFormsTest : ::testing::Test, WithApp {
  QtFormsTest() {
    applyRunSettings(ctx.settings);
    registerGridMenu(ctx);
    ctx.slot<ui::FormsSlot>().face = &forms;
    ctx.slot<controls::ControlsSlot>().factory = &controls;
  }
  ~QtFormsTest() override { releaseAllFormsAndWait(); }
  void releaseAllFormsAndWait() {
    for (Form* f : std::vector<Form*>(ctx.slot<ScreenForms>().forms)) f->Release();
    QApplication::processEvents();
  }
  QWidget* qt(ui::Widget& w) { return ui::QtForms::qtWidget(w); }
  QWidget* qt(Form& f) { return ui::QtForms::qtWidget(f.window()); }
  CW549* panel() { return ctx.slot<WExpXlsSlot>().ocw549; }
  // The panel is up and active.
  testing::User::Step untilPanel() {
    return [this] { return panel() && qt(*panel())->isVisible() && QApplication::activeWindow() == qt(*panel()); };
  }
  // The pop-up menu up: chooses the bar with that text by keys.
  testing::User::Step chooseFromMenu(QString bar) {
    return [bar] {
      auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!m || !m->isVisible()) return false;
      for (QAction* a : m->actions())
        if (a->text().remove('&') == bar) {
          m->setActiveAction(a);
          QTest::keyClick(m, Qt::Key_Return);
          return true;
        }
      ADD_FAILURE() << "no bar " << bar.toStdString();
      QTest::keyClick(m, Qt::Key_Escape);
      return true;
    };
  }
  // A right click on a header section, through the window system (so the
  // context menu comes as it does for a user).
  void rightClickHeader(Grid& g, int column) {
    auto* view = static_cast<QTableView*>(qt(g.view()));
    QHeaderView* h = view->horizontalHeader();
    const QPoint p(h->sectionViewportPosition(column - 1) + h->sectionSize(column - 1) / 2, h->height() / 2);
    QWidget* top = view->window();
    QTest::mouseClick(top->windowHandle(), Qt::RightButton, {}, h->viewport()->mapTo(top, p));
  }
  void clickHeader(Grid& g, int column) {
    auto* view = static_cast<QTableView*>(qt(g.view()));
    QHeaderView* h = view->horizontalHeader();
    const QPoint p(h->sectionViewportPosition(column - 1) + h->sectionSize(column - 1) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, p);
  }

  fs::path dir = testing::freshDir("formsqt", ::testing::UnitTest::GetInstance()->current_test_info()->name());
  ui::QtScreen screen;
  ui::QtForms forms{screen};
  controls::QtFactory controls;
  RunContext ctx{screen, Config(), dir};
  testing::User user;
};

// ---------------------------------------------------------------- the framework

struct FocusForm : Form {
  FocusForm(RunContext& ctx, std::vector<std::string>& log) : Form(ctx), log_(log) {
    setCaption("Foco");
    window().setClientSize(300, 200);
    a = &add<TextField>("A", ui::Rect{10, 10, 120, 24});
    b = &add<ListField>("B", ui::Rect{10, 40, 120, 24});
    b->setEntries({{"1", "uno"}, {"2", "dos"}});
    c = &add<CommandButton>("C", ui::Rect{10, 70, 120, 30});
    c->button().setText("Confirmar");
    c->button().setAccessKey('C');
    c->Click = [this] { log_.push_back("click"); };
    d = &add<TextField>("D", ui::Rect{10, 110, 120, 24});
    for (FormControl* x : controls()) {
      ui::Widget* w = x->widget();
      auto in = w->onFocusIn;
      w->onFocusIn = [this, x, in](ui::FocusReason r) {
        log_.push_back("in " + x->Name() + " " + reason(r));
        return in(r);
      };
    }
  }
  ~FocusForm() override { Release(); }
  static std::string reason(ui::FocusReason r) {
    switch (r) {
      case ui::FocusReason::Tab:
        return "tab";
      case ui::FocusReason::Backtab:
        return "backtab";
      case ui::FocusReason::Mouse:
        return "mouse";
      default:
        return "other";
    }
  }
  std::vector<std::string>& log_;
  TextField* a;
  ListField* b;
  CommandButton* c;
  TextField* d;
};

TEST_F(QtFormsTest, RealKeysAndClicksReachTheControlsWithTheirReasons) {
  std::vector<std::string> log;
  FocusForm f(ctx, log);
  int f2 = 0;
  ctx.slot<ui::KeyBindings>().bind("F2", [&] { ++f2; });
  f.Show();
  user.add([&] { return f.a->box().hasFocus(); });
  user.act([] { QTest::keyClicks(focused(), "ventas"); });
  user.act([] { key(Qt::Key_Return); });  // in a text field Enter moves on
  user.add([&] { return f.b->combo().hasFocus(); });
  user.act([] { key(Qt::Key_Tab); });
  user.add([&] { return f.c->button().hasFocus(); });
  user.act([] { key(Qt::Key_Backtab, Qt::ShiftModifier); });
  user.add([&] { return f.b->combo().hasFocus(); });
  user.act([&] { QTest::mouseClick(qt(f.d->box()), Qt::LeftButton); });
  user.add([&] { return f.d->box().hasFocus(); });
  user.act([] { key(Qt::Key_C, Qt::AltModifier); });  // the access key
  user.act([] { key(Qt::Key_F2); });                  // the run's key binding
  user.start();
  ASSERT_TRUE(user.waitDone());
  EXPECT_EQ(log,
            (std::vector<std::string>{"in A other", "in B tab", "in C tab", "in B backtab", "in D mouse", "click"}));
  EXPECT_EQ(f.a->box().text(), "ventas");
  EXPECT_EQ(f2, 1);
  EXPECT_EQ(activeForm(ctx), &f);
}

struct GridForm : Form {
  GridForm(RunContext& ctx, bool inPage = false) : Form(ctx) {
    setCaption("Clientes");
    window().setClientSize(480, 360);
    ControlContainer* where = this;
    if (inPage) where = &add<PageFrameControl>("Paginas", ui::Rect{0, 0, 480, 360}).addPage("Lista");
    grid = &where->add<Grid>("Grid1", ui::Rect{0, 0, 460, inPage ? 300 : 170});
    grid->addColumn("Código", "clientes.codigo");
    grid->addColumn("Nombre", "clientes.nombre");
    grid->addColumn("Saldo", "clientes.saldo");
    grid->setRecordSource("clientes");
    if (!inPage) {
      second = &add<Grid>("Grid2", ui::Rect{0, 180, 460, 170});
      second->addColumn("X", "otra.x");
      second->setRecordSource("otra");
    }
  }
  ~GridForm() override { Release(); }
  Grid* grid;
  Grid* second = nullptr;
};

void clientes(RunContext& ctx, int rows) {
  auto& e = tableEngine(ctx);
  e.create(3, "clientes", {{"codigo", 'N', 6, 0}, {"nombre", 'C', 30}, {"saldo", 'N', 10, 2}});
  {
    tables::Engine::Batch batch(e);
    for (int i = 1; i <= rows; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "Cliente %03d", (i * 7) % rows + 1);
      e.append(3);
      e.replace(3, "codigo", double(i));
      e.replace(3, "nombre", std::string(name));
      e.replace(3, "saldo", i * 1.25);
    }
  }
  e.create(4, "otra", {{"x", 'C', 1}});
  e.append(4);
  e.goTop(3);
  e.select(3);
}

TEST_F(QtFormsTest, ThreeClicksOnAHeaderSortAscendingDescendingAscending) {
  clientes(ctx, 5);
  GridForm f(ctx);
  f.Show();
  auto* view = static_cast<QTableView*>(qt(f.grid->view()));
  std::vector<std::string> orders, firstNames;
  user.add([view] { return view->isVisible(); });
  for (int i = 0; i < 3; ++i)
    user.act([&] {
      clickHeader(*f.grid, 2);
      orders.push_back(f.grid->clickSortOrder);
      firstNames.push_back(view->model()->index(0, 1).data().toString().toStdString());
    });
  user.start();
  ASSERT_TRUE(user.waitDone());
  EXPECT_EQ(orders, (std::vector<std::string>{"A", "D", "A"}));
  EXPECT_EQ(firstNames, (std::vector<std::string>{"Cliente 001", "Cliente 005", "Cliente 001"}));
  EXPECT_EQ(view->model()->headerData(0, Qt::Horizontal).toString(), "Código");
}

// A button is pressed by the left button only, and a header sorts by it
// only: a middle click on either does nothing, a right click on a button
// nothing either (the header's opens the shortcut menu, below).
TEST_F(QtFormsTest, OnlyTheLeftButtonPressesAButtonOrSortsByAHeader) {
  std::vector<std::string> log;
  FocusForm f(ctx, log);
  clientes(ctx, 5);
  GridForm g(ctx);
  f.Show();
  g.Show();
  auto* view = static_cast<QTableView*>(qt(g.grid->view()));
  auto clicks = [&] { return std::count(log.begin(), log.end(), "click"); };
  std::vector<long> pressed;
  std::vector<std::string> orders;
  bool popup = false;
  user.add([&] { return qt(f)->isVisible() && view->isVisible(); });
  for (Qt::MouseButton b : {Qt::RightButton, Qt::MiddleButton, Qt::LeftButton})
    user.act([&, b] {
      QTest::mouseClick(qt(f.c->button()), b);
      pressed.push_back(clicks());
    });
  user.act([&] {
    QHeaderView* h = view->horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::MiddleButton, {}, QPoint(h->sectionViewportPosition(1) + 5, h->height() / 2));
    orders.push_back(g.grid->clickSortOrder);
  });
  user.act([&] { popup = QApplication::activePopupWidget() != nullptr; });
  user.act([&] {
    clickHeader(*g.grid, 2);
    orders.push_back(g.grid->clickSortOrder);
  });
  user.start();
  ASSERT_TRUE(user.waitDone());
  EXPECT_EQ(pressed, (std::vector<long>{0, 0, 1}));
  EXPECT_EQ(orders, (std::vector<std::string>{"", "A"}));
  EXPECT_FALSE(popup);
}

TEST_F(QtFormsTest, TheHeadersRightClickShowsTheShortcutMenuAndAGridInAPageExportsNothing) {
  clientes(ctx, 5);
  GridForm f(ctx, true);
  f.Show();
  QStringList bars;
  bool panelSeen = false;
  user.add([&] { return qt(f)->isVisible() && QApplication::activeWindow() == qt(f); });
  user.act([&] { rightClickHeader(*f.grid, 1); });  // the menu's loop runs the next steps
  user.add([&] {
    auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!m) return false;
    for (QAction* a : m->actions()) bars << a->text();
    return true;
  });
  user.add(chooseFromMenu("Exportar a un archivo"));
  user.add([&] {
    panelSeen = panelSeen || panel();
    return !QApplication::activePopupWidget();
  });
  user.start();
  ASSERT_TRUE(user.waitDone());
  EXPECT_EQ(bars, (QStringList{"Listar por impresora", "Exportar a un archivo", "Abrir en Microsoft Excel"}));
  EXPECT_FALSE(panelSeen);  // the grid is not the form's own: nothing happens
  EXPECT_EQ(workCursorArea(ctx), 0);
}

// ---------------------------------------------------------------- the desktop

// A form with a button whose click fails as a write to a missing folder does.
struct FailingForm : Form {
  explicit FailingForm(RunContext& ctx) : Form(ctx) {
    setCaption("Falla");
    window().setClientSize(300, 120);
    button = &add<CommandButton>("B", ui::Rect{10, 10, 120, 30});
    button->button().setText("Grabar");
    button->Click = [] { throw RuntimeError(kErrWrite, "Error writing to file."); };
  }
  ~FailingForm() override { Release(); }
  CommandButton* button;
};

// The box that is up: its text, after which Enter answers it.
testing::User::Step answerBox(QString& text) {
  return [&text] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return false;
    text = box->text();
    QTest::keyClick(box, Qt::Key_Return);
    return true;
  };
}

TEST_F(QtFormsTest, AFailedExportFromAModelessGridFormIsShownInTheRuntimesBox) {
  clientes(ctx, 5);
  GridForm f(ctx);
  f.Show();
  QString shown;
  const fs::path into = dir / "no_such_folder" / "ventas";
  user.add([&] { return QApplication::activeWindow() == qt(f); });
  user.act([&] { rightClickHeader(*f.grid, 1); });
  user.add(chooseFromMenu("Exportar a un archivo"));
  user.add(untilPanel());
  user.act([&] { QTest::keyClicks(focused(), QString::fromStdString(into.string())); });
  user.act([] { key(Qt::Key_Tab); });
  for (int i = 0; i < 4; ++i) user.act([] { key(Qt::Key_Down); });  // TXT
  user.act([] { key(Qt::Key_Tab); });                                // out of the list: confirms
  user.add(answerBox(shown));
  user.start();
  ASSERT_TRUE(user.waitDone());
  EXPECT_TRUE(shown.contains("Error writing to file")) << shown.toStdString();
  EXPECT_FALSE(panel());
  EXPECT_TRUE(qt(f)->isVisible());  // the grid form goes on
  EXPECT_FALSE(screen.holding());
  EXPECT_FALSE(fs::exists(dir / "no_such_folder"));
}

TEST_F(QtFormsTest, AnErrorInAModalFormsClickIsShownAndTheFormGoesOn) {
  FailingForm f(ctx);
  QString shown;
  bool openAfterBox = false;
  user.add([&] { return QApplication::activeWindow() == qt(f); });
  user.act([&] { QTest::mouseClick(qt(f.button->button()), Qt::LeftButton); });
  user.add(answerBox(shown));
  user.add([&] { return !QApplication::activeModalWidget() || QApplication::activeModalWidget() == qt(f); });
  user.act([&] {
    openAfterBox = qt(f)->isVisible();
    f.window().close();
  });
  user.start();
  f.WindowType = 1;
  EXPECT_NO_THROW(f.Show());
  ASSERT_TRUE(user.waitDone());
  EXPECT_EQ(shown, "Error writing to file.");
  EXPECT_TRUE(openAfterBox);
}

TEST_F(QtFormsTest, WhileAModalFormsEventWaitsForAKeyAKeyPressedInTheFormIsThatKey) {
  FailingForm f(ctx);
  std::optional<int> got;
  f.button->Click = [&] { got = screen.waitKey(std::chrono::seconds(20)); };
  user.add([&] { return QApplication::activeWindow() == qt(f); });
  user.act([&] { QTest::mouseClick(qt(f.button->button()), Qt::LeftButton); });
  user.act([&] { QTest::keyClick(qt(f)->windowHandle(), Qt::Key_Q); });
  user.add([&] { return got.has_value(); });
  user.act([&] { f.window().close(); });
  f.WindowType = 1;
  user.start();
  f.Show();
  ASSERT_TRUE(user.waitDone());
  EXPECT_EQ(got, std::optional<int>('q'));
}

TEST_F(QtFormsTest, TheModalPanelIsATransientOfTheFormItBlocksWhichTakesNoClicksOrKeys) {
  clientes(ctx, 5);
  GridForm f(ctx);
  f.Show();
  QWidget* parent = nullptr;
  Qt::WindowModality modality = Qt::NonModal;
  QWindow* transientFor = nullptr;
  std::string orderAfterClick = "?";
  int keysAfter = -1;
  user.add([&] { return QApplication::activeWindow() == qt(f); });
  user.act([&] { rightClickHeader(*f.grid, 1); });
  user.add(chooseFromMenu("Exportar a un archivo"));
  user.add(untilPanel());
  user.act([&] {
    parent = qt(*panel())->parentWidget();
    modality = qt(*panel())->windowModality();
    transientFor = qt(*panel())->windowHandle()->transientParent();
    // A click on the blocked form's header and a key on the main window.
    auto* view = static_cast<QTableView*>(qt(f.grid->view()));
    QHeaderView* h = view->horizontalHeader();
    QTest::mouseClick(qt(f)->windowHandle(), Qt::LeftButton, {},
                      h->viewport()->mapTo(qt(f), QPoint(h->sectionViewportPosition(1) + 5, h->height() / 2)));
    QTest::keyClick(screen.mainWindow()->windowHandle(), Qt::Key_X);
  });
  user.act([&] {
    orderAfterClick = f.grid->clickSortOrder;
    keysAfter = screen.takeKey().has_value() ? 1 : 0;
  });
  user.act([] { key(Qt::Key_Escape); });  // the panel has kept the keyboard
  user.add([&] { return !panel(); });
  const std::string orderBefore = f.grid->clickSortOrder;
  user.start();
  ASSERT_TRUE(user.waitDone());
  EXPECT_EQ(parent, qt(f));
  EXPECT_EQ(transientFor, qt(f)->windowHandle());
  EXPECT_EQ(modality, Qt::ApplicationModal);
  EXPECT_EQ(orderAfterClick, orderBefore);
  EXPECT_EQ(keysAfter, 0);
  EXPECT_TRUE(qt(f)->isVisible());
}

TEST_F(QtFormsTest, TheProgressFormStandsOverTheMainWindowCentredOnItsScreen) {
  screen.maximise();
  auto p = controls.progressForm();
  p->setMaximum(10);
  p->setValue(3);
  p->show();
  QApplication::processEvents();
  QWidget* w = controls::widgetOf(*p);
  ASSERT_TRUE(w->isWindow());
  ASSERT_TRUE(w->windowHandle());
  EXPECT_EQ(w->windowHandle()->transientParent(), screen.mainWindow()->windowHandle());
  const QPoint centre = screen.mainWindow()->screen()->availableGeometry().center();
  EXPECT_LE((w->frameGeometry().center() - centre).manhattanLength(), 4);
  // A click on the main window leaves it shown, what it shows unchanged.
  QTest::mouseClick(screen.mainWindow()->windowHandle(), Qt::LeftButton, {}, QPoint(40, 200));
  QApplication::processEvents();
  EXPECT_TRUE(p->isVisible());
  EXPECT_EQ(p->value(), 3);
  EXPECT_EQ(p->maximum(), 10);
}

TEST_F(QtFormsTest, TheToolkitsOwnTextsAreSpanish) {
  std::vector<std::string> log;
  FocusForm f(ctx, log);
  f.Show();
  QStringList menu, chooser;
  user.add([&] { return f.a->box().hasFocus(); });
  user.act([&] {
    QWidget* box = qt(f.a->box());
    QTest::mouseClick(qt(f)->windowHandle(), Qt::RightButton, {}, box->mapTo(qt(f), QPoint(5, 5)));
  });
  user.add([&] {
    auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!m) return false;
    for (QAction* a : m->actions())
      if (!a->isSeparator()) menu << a->text().remove('&').section('\t', 0, 0);
    QTest::keyClick(m, Qt::Key_Escape);
    return true;
  });
  user.act([&] { forms.chooseFile({{"Texto", "TXT"}}, "Archivo:", "Aceptar", "Elegir"); });
  user.add([&] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!d) return false;
    for (const char* n : {"lookInLabel", "fileTypeLabel"})
      if (auto* l = d->findChild<QLabel*>(n)) chooser << l->text();
    QTest::keyClick(d, Qt::Key_Escape);
    return true;
  });
  user.start();
  ASSERT_TRUE(user.waitDone());
  EXPECT_EQ(menu.mid(0, 4), (QStringList{"Deshacer", "Rehacer", "Cortar", "Copiar"})) << menu.join(",").toStdString();
  EXPECT_EQ(chooser, (QStringList{"Ver en:", "Ficheros de tipo:"})) << chooser.join(",").toStdString();
}

// ---------------------------------------------------------------- the panel

TEST_F(QtFormsTest, AGridFormExportedThroughThePanelFilledByKeys) {
  if (!testing::haveLibreOffice()) GTEST_SKIP() << "no soffice";
  clientes(ctx, 300);
  GridForm f(ctx);
  f.Show();
  QRect panelSize;
  QString caption;
  user.add([&] { return QApplication::activeWindow() == qt(f); });
  user.act([&] { rightClickHeader(*f.second, 1); });  // the second grid's header: the first grid goes
  user.add(chooseFromMenu("Exportar a un archivo"));
  user.add(untilPanel());
  user.add([&] {
    panelSize = qt(*panel())->geometry();
    caption = qt(*panel())->windowTitle();
    return panel()->fileName().box().hasFocus();
  });
  user.act([&] { QTest::keyClicks(focused(), QString::fromStdString((dir / "ventas").string())); });
  user.act([] { key(Qt::Key_Tab); });
  user.act([] { key(Qt::Key_Down); });  // XL5
  user.act([] { key(Qt::Key_Tab); });   // out of the list: confirms
  user.add([&] { return !panel(); });
  user.start();
  ASSERT_TRUE(user.waitDone());
  EXPECT_EQ(panelSize.size(), QSize(640, 349));
  EXPECT_EQ(caption, "Exportación a un archivo");
  ASSERT_TRUE(fs::exists(dir / "ventas.XLS"));
  EXPECT_EQ(tableEngine(ctx).current(), 3);
  const auto sheets = testing::libreOfficeSheets(dir / "ventas.XLS", dir);
  ASSERT_EQ(sheets.size(), 1u);
  const testing::Csv& v = sheets.begin()->second;
  ASSERT_EQ(v.size(), 301u);
  EXPECT_EQ(v[0], (std::vector<std::string>{"C_DIGO", "NOMBRE", "SALDO"}));
  EXPECT_EQ(v[1], (std::vector<std::string>{"1", "Cliente 008", "1.25"}));
  EXPECT_EQ(v[300][0], "300");
}

// Runs the panel with the user's steps; the caller's variables afterwards.
std::pair<std::string, std::string> runPanel(RunContext& ctx, testing::User& user, std::string file = "",
                                             std::string format = "") {
  user.start();
  wexpxls(ctx, file, format);
  EXPECT_TRUE(user.waitDone());
  return {file, format};
}

TEST_F(QtFormsTest, TheMenuBarIsEmptyForTheFirstMomentsAfterEachActivation) {
  QMenuBar* bar = screen.mainWindow()->menuBar();
  std::vector<int> counts;
  user.add(untilPanel());
  user.act([&] { counts.push_back(static_cast<int>(bar->actions().size())); });  // at once
  user.add([&] { return bar->actions().size() == 3; });                          // 50 ms later
  user.act([&] {
    QStringList pads;
    for (QAction* a : bar->actions()) pads << a->text();
    EXPECT_EQ(pads, (QStringList{"&Acciones", "&Ver", "A&yuda"}));
  });
  user.act([] { key(Qt::Key_A, Qt::AltModifier); });  // opens "Acciones" from the panel
  user.add(chooseFromMenu("Cerrar"));
  auto [file, format] = runPanel(ctx, user, "", "");
  EXPECT_EQ(counts, std::vector<int>{0});
  EXPECT_EQ(file, kBlanks);
  EXPECT_TRUE(bar->actions().isEmpty());  // the main window's own menu (none) again
}

TEST_F(QtFormsTest, TheFourWaysOfClosingTheRealPanel) {
  struct Case {
    const char* name;
    std::function<void(QtFormsTest&)> close;
    bool menu;
  } cases[] = {
      {"Close button",
       [](QtFormsTest& t) { QTest::mouseClick(t.qt(t.panel()->closeButton().button()), Qt::LeftButton); }, false},
      {"Esc", [](QtFormsTest&) { key(Qt::Key_Escape); }, false},
      {"menu Cerrar", [](QtFormsTest&) { key(Qt::Key_A, Qt::AltModifier); }, true},
      {"close box", [](QtFormsTest& t) { t.qt(*t.panel())->close(); }, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::User u;
    u.add(untilPanel());
    u.act([] { QTest::keyClicks(focused(), "ventas"); });
    if (c.menu) u.add([this] { return screen.mainWindow()->menuBar()->actions().size() == 3; });
    u.act([&] { c.close(*this); });
    if (c.menu) u.add(chooseFromMenu("Cerrar"));
    auto [file, format] = runPanel(ctx, u, "x", "DBF");
    EXPECT_EQ(file, kBlanks);
    EXPECT_EQ(format, "DBF");
  }
}

TEST_F(QtFormsTest, NoToTheOverwriteQuestionThenConfirmAgain) {
  testing::put(dir / "ventas.XLS", "old");
  QStringList texts, defaults;
  QString title;
  auto answer = [&](const char* button) {
    return [&, button] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return false;
      texts << box->text();
      defaults << box->defaultButton()->text();
      title = box->windowTitle();
      EXPECT_EQ(box->icon(), QMessageBox::Question);
      for (QAbstractButton* b : box->buttons())
        if (b->text() == button) QTest::mouseClick(b, Qt::LeftButton);
      return true;
    };
  };
  std::string shown;
  user.add(untilPanel());
  user.act([&] { QTest::keyClicks(focused(), QString::fromStdString((dir / "ventas").string())); });
  user.act([&] { QTest::mouseClick(qt(panel()->confirmButton().button()), Qt::LeftButton); });
  user.add(answer("&No"));
  user.add(untilPanel());
  user.act([&] {
    shown = static_cast<QLineEdit*>(qt(panel()->fileName().box()))->text().toStdString();
    key(Qt::Key_C, Qt::AltModifier);
  });
  user.add(answer("&Sí"));
  auto [file, format] = runPanel(ctx, user);
  const std::string full = (dir / "ventas.XLS").string();
  EXPECT_EQ(shown, full);
  EXPECT_EQ(file, full);
  EXPECT_EQ(format, "XLS");
  const QString q = QString::fromStdString("El archivo " + full + " ya existe, ¿ desea sobreescribirlo ?");
  EXPECT_EQ(texts, (QStringList{q, q}));
  EXPECT_EQ(defaults, (QStringList{"&Sí", "&Sí"}));
  EXPECT_EQ(title, "QOX");
}

TEST_F(QtFormsTest, TabOrEnterOutOfTheFormatListConfirmsShiftTabOrTheMouseDoesNot) {
  struct Case {
    const char* name;
    std::vector<std::function<void(QtFormsTest&)>> keys;
    bool confirms;
  } cases[] = {
      {"Tab", {[](QtFormsTest&) { key(Qt::Key_Tab); }, [](QtFormsTest&) { key(Qt::Key_Tab); }}, true},
      {"Enter", {[](QtFormsTest&) { key(Qt::Key_Tab); }, [](QtFormsTest&) { key(Qt::Key_Return); }}, true},
      {"Shift+Tab",
       {[](QtFormsTest&) { key(Qt::Key_Tab); }, [](QtFormsTest&) { key(Qt::Key_Backtab, Qt::ShiftModifier); }},
       false},
      {"mouse",
       {[](QtFormsTest&) { key(Qt::Key_Tab); },
        [](QtFormsTest& t) { QTest::mouseClick(t.qt(t.panel()->fileName().box()), Qt::LeftButton); }},
       false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::User u;
    u.add(untilPanel());
    u.act([] { QTest::keyClicks(focused(), "informe"); });
    for (auto& k : c.keys) u.act([&, k] { k(*this); });
    u.act([&] {
      if (panel()) key(Qt::Key_Escape);
    });
    auto [file, format] = runPanel(ctx, u);
    EXPECT_EQ(file, c.confirms ? "informe.XLS" : kBlanks);
  }
}

// Enter on a focused button presses it, as on every desktop: Confirm hands
// the name back, Close blanks, Help leaves the panel open.
TEST_F(QtFormsTest, EnterOnAFocusedButtonOfThePanelPressesIt) {
  struct Case {
    const char* name;
    CommandButton& (CW549::*button)();
    std::string file, format;
  } cases[] = {
      {"Confirm", &CW549::confirmButton, "informe.XLS", "XLS"},
      {"Close", &CW549::closeButton, kBlanks, ""},
      {"Help", &CW549::helpButton, kBlanks, ""},  // then Esc
  };
  for (auto& c : cases)
    for (Qt::Key enter : {Qt::Key_Return, Qt::Key_Enter}) {
      SCOPED_TRACE(std::string(c.name) + (enter == Qt::Key_Enter ? " keypad Enter" : " Enter"));
      testing::User u;
      bool stayed = false;
      std::string said;
      u.add(untilPanel());
      u.act([] { QTest::keyClicks(focused(), "informe"); });
      u.add([&] {  // Shift+Tab round to the button
        if ((panel()->*c.button)().button().hasFocus()) return true;
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        return false;
      });
      u.act([&] { key(enter); });
      if (c.button == &CW549::helpButton)
        u.add([&, since = std::make_shared<QElapsedTimer>()] {  // no help here: the box that says so
          if (!since->isValid()) since->start();
          auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
          if (!box || !box->isVisible()) return since->elapsed() > 3000;
          said = box->text().toStdString();
          box->accept();
          return true;
        });
      u.act([&] {
        stayed = panel() != nullptr;
        if (panel()) key(Qt::Key_Escape);
      });
      auto [file, format] = runPanel(ctx, u);
      EXPECT_EQ(file, c.file);
      EXPECT_EQ(format, c.format);
      EXPECT_EQ(stayed, c.button == &CW549::helpButton);
      EXPECT_EQ(said, c.button == &CW549::helpButton ? "No se encontró la ayuda" : "");
    }
}

// The picture buttons say what they do in their tool tips, with the access
// key; Help's picture is no red cross beside Close's; the top band, whose
// picture is not installed, is drawn rather than left blank.
TEST_F(QtFormsTest, ThePanelsButtonsNameThemselvesAndItsBannerIsDrawn) {
  std::vector<std::string> tips;
  int helpRed = -1;
  bool sameAsClose = true;
  double blankBanner = 1, whiteInBanner = 0;
  user.add(untilPanel());
  user.act([&] {
    CW549& p = *panel();
    for (CommandButton* b : {&p.selectButton(), &p.confirmButton(), &p.closeButton(), &p.helpButton()}) {
      QWidget* w = qt(b->button());
      QHelpEvent e(QEvent::ToolTip, w->rect().center(), w->mapToGlobal(w->rect().center()));
      QApplication::sendEvent(w, &e);
      tips.push_back(QToolTip::isVisible() ? QToolTip::text().toStdString() : "");
      QToolTip::hideText();
    }
    auto picture = [&](CommandButton& b) {
      auto* w = static_cast<QPushButton*>(qt(b.button()));
      return w->icon().pixmap(w->iconSize()).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const QImage help = picture(p.helpButton());
    helpRed = 0;
    for (int y = 0; y < help.height(); ++y)
      for (int x = 0; x < help.width(); ++x) {
        const QColor c = help.pixelColor(x, y);
        if (c.alpha() > 128 && c.red() > 150 && c.green() < 110 && c.blue() < 110) ++helpRed;
      }
    sameAsClose = help == picture(p.closeButton());
    QWidget* top = qt(p);
    const QImage band = top->grab(QRect(0, 0, top->width(), 56)).toImage();
    const QColor back = top->palette().color(QPalette::Window);
    int blank = 0, white = 0;
    for (int y = 0; y < band.height(); ++y)
      for (int x = 0; x < band.width(); ++x) {
        const QColor c = band.pixelColor(x, y);
        blank += c.rgb() == back.rgb();
        white += c.red() > 240 && c.green() > 240 && c.blue() > 240;
      }
    blankBanner = double(blank) / (band.width() * band.height());
    whiteInBanner = double(white) / (band.width() * band.height());
    key(Qt::Key_Escape);
  });
  runPanel(ctx, user);
  EXPECT_EQ(tips, (std::vector<std::string>{"Seleccionar", "Confirmar (Alt+C)", "Cerrar", "Ayuda"}));
  EXPECT_EQ(helpRed, 0);
  EXPECT_FALSE(sameAsClose);
  EXPECT_LT(blankBanner, 0.05);
  EXPECT_GT(whiteInBanner, 0.005);  // its text
}

// Enter or Space on a focused button presses it; Enter in a text field
// still moves on.
TEST_F(QtFormsTest, EnterOrSpaceOnAFocusedButtonPressesIt) {
  std::vector<std::string> log;
  FocusForm f(ctx, log);
  f.Show();
  user.add([&] { return f.a->box().hasFocus(); });
  user.act([] { key(Qt::Key_Return); });
  user.act([] { key(Qt::Key_Tab); });
  user.add([&] { return f.c->button().hasFocus(); });
  for (Qt::Key k : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) user.act([k] { key(k); });
  user.start();
  ASSERT_TRUE(user.waitDone());
  EXPECT_EQ(std::count(log.begin(), log.end(), "click"), 3);
  EXPECT_EQ(log.front(), "in A other");
  EXPECT_EQ(log[1], "in B tab");  // by Enter
}

TEST_F(QtFormsTest, TheRtfLockAndTheFieldsAsDrawn) {
  int items = 0;
  bool enabled = true;
  QString shown, idText;
  bool idVisible = true;
  user.add(untilPanel());
  user.act([&] {
    auto* combo = static_cast<QComboBox*>(qt(panel()->formatList().combo()));
    items = combo->count();
    enabled = combo->isEnabled();
    shown = combo->currentText();
    idVisible = qt(panel()->idField().box())->isVisible();
  });
  user.act([] { key(Qt::Key_F2); });  // the Id toggle
  user.act([&] {
    QWidget* id = qt(panel()->idField().box());
    idVisible = idVisible || !id->isVisible();
    idText = static_cast<QLineEdit*>(id)->text();
    key(Qt::Key_Escape);
  });
  runPanel(ctx, user, "", "RTF");
  EXPECT_EQ(items, 8);
  EXPECT_FALSE(enabled);
  EXPECT_EQ(shown, "Riched Text Format (RTF)");
  EXPECT_FALSE(idVisible);
  EXPECT_EQ(idText, "WExpXLS");
}

// ---------------------------------------------------------------- format editor

TEST_F(QtFormsTest, ThePickerTypesThePlaceholderIntoTheEditor) {
  {
    tables::Engine e;
    e.create(1, "items", {{"codigo", 'N', 4, 0}, {"descrip", 'C', 20}, {"grupo", 'C', 2}, {"ancho", 'N', 3, 0}});
    for (auto [c, w] : {std::pair{3.0, 3.0}, std::pair{12.0, 6.0}}) {
      e.append(1);
      e.replace(1, "codigo", c);
      e.replace(1, "ancho", w);
    }
    e.writeFile(1, dir / "items.dbf");
  }
  testing::put(dir / "factura.fmt", "A:B");
  QPlainTextEdit* edit = nullptr;
  QString waitText;
  user.add([&] {
    edit = qobject_cast<QPlainTextEdit*>(QApplication::focusWidget());
    return edit != nullptr;
  });
  user.act([&] {
    QTextCursor c = edit->textCursor();
    c.setPosition(2);
    edit->setTextCursor(c);
    key(Qt::Key_F4);  // the picker: a browse of the catalogue
  });
  user.add([] { return qobject_cast<QTableView*>(QApplication::focusWidget()) != nullptr; });
  user.act([] { key(Qt::Key_Down); });    // the second item
  user.act([] { key(Qt::Key_Return); });  // keeps it
  user.add([&] {
    if (!screen.waitWindowLabel()->isVisible()) return false;
    waitText = screen.waitWindowLabel()->text();
    return true;
  });
  user.act([] { key(Qt::Key_S, Qt::NoModifier); });  // the answer, in whatever window has the focus
  user.add([&] { return edit->toPlainText() == "A:[12  ]B"; });
  user.act([&] { QTest::keyClick(edit, Qt::Key_W, Qt::ControlModifier); });
  user.start();
  xEditFmt(ctx, "factura", "items");
  EXPECT_TRUE(user.waitDone());
  EXPECT_EQ(waitText, "Siempre o sólo papel Blanco (S|B) -> ");
  EXPECT_EQ(testing::slurp(dir / "factura.fmt"), "A:[12  ]B");
}

}  // namespace
}  // namespace quelvo
