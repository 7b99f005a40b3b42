#include "platform/ui/qt/qt_screen.h"

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/runtime/config.h"
#include "platform/ui/esc_check.h"
#include "platform/ui/face/make_screen.h"

namespace quelvo::ui {
namespace {

namespace fs = std::filesystem;

// A one-pixel GIF, as the logo file would be.
const char kGif[] =
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
    ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
    "D\x01\x00;";

class QtScreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("QT_QPA_PLATFORM", "offscreen", 1); }
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quelvo-ui-qt-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    screen_ = std::make_unique<QtScreen>();
  }
  void TearDown() override {
    screen_.reset();
    fs::remove_all(dir_);
  }

  void press(QObject* to, int key, const QString& text = {}) {
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
  }

  // What a box showed, read while it was up.
  struct Seen {
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat format = Qt::AutoText;
    QStringList buttons;
    QString defaultButton;
  };

  // Waits for the next modal box, records it and lets act close it.
  void whenBoxShows(std::function<void(QMessageBox*)> act) {
    auto seen = std::make_shared<Seen>();
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, seen, act] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      poll->stop();
      poll->deleteLater();
      seen->text = box->text();
      seen->title = box->windowTitle();
      seen->icon = box->icon();
      seen->format = box->textFormat();
      for (auto* b : box->buttons()) seen->buttons << b->text();
      if (box->defaultButton()) seen->defaultButton = box->defaultButton()->text();
      act(box);
    });
    poll->start(5);
    pending_ = seen;
  }
  Seen lastBox() { return *pending_; }

  // What a pop-up menu showed, read while it was up.
  struct SeenMenu {
    QStringList bars;
    QPoint at;
  };

  // Waits for the next pop-up menu, records it and lets act close it.
  void whenMenuShows(std::function<void(QMenu*)> act) {
    auto seen = std::make_shared<SeenMenu>();
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, seen, act] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu || !menu->isVisible()) return;
      poll->stop();
      poll->deleteLater();
      for (auto* a : menu->actions()) seen->bars << a->text();
      seen->at = menu->pos();
      act(menu);
    });
    poll->start(5);
    pendingMenu_ = seen;
  }
  SeenMenu lastMenu() { return *pendingMenu_; }

  static void sendKey(QWidget* to, int key, const QString& text = {}) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(to, &e);
  }

  fs::path dir_;
  std::unique_ptr<QtScreen> screen_;
  std::shared_ptr<Seen> pending_;
  std::shared_ptr<SeenMenu> pendingMenu_;
};

TEST_F(QtScreenTest, MainWindow) {
  QMainWindow* w = screen_->mainWindow();
  EXPECT_TRUE(w->isVisible());
  screen_->setTitle("Torvik");
  screen_->setFont("MS Sans serif", 13);
  screen_->maximise();
  EXPECT_EQ(w->windowTitle(), "Torvik");
  EXPECT_EQ(screen_->activeTitle(), "Torvik");
  EXPECT_EQ(w->font().family(), "MS Sans serif");
  EXPECT_EQ(w->font().pointSize(), 13);
  EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
  EXPECT_EQ(screen_->screenWidth(), QGuiApplication::primaryScreen()->geometry().width());
  EXPECT_GT(screen_->screenWidth(), 0);
}

TEST_F(QtScreenTest, BackgroundOnlyWhenThePictureLoads) {
  fs::path logo = dir_ / "qoxlogo8.gif";
  std::ofstream(logo, std::ios::binary).write(kGif, sizeof kGif - 1);
  fs::path junk = dir_ / "junk.gif";
  std::ofstream(junk) << "not a picture";
  QWidget* bg = screen_->backgroundWidget();

  screen_->setBackground(logo.string());
  EXPECT_TRUE(bg->autoFillBackground());
  QPixmap tile = bg->palette().brush(QPalette::Window).texture();
  ASSERT_FALSE(tile.isNull());
  EXPECT_EQ(tile.size(), QSize(1, 1));

  for (const fs::path& p : {dir_ / "missing.gif", junk}) {
    SCOPED_TRACE(p.string());
    screen_->setBackground(p.string());
    EXPECT_FALSE(bg->autoFillBackground());
    EXPECT_TRUE(bg->palette().brush(QPalette::Window).texture().isNull());
  }
}

TEST_F(QtScreenTest, MessageLineAndWaitWindow) {
  QLabel* line = screen_->messageLineLabel();
  QLabel* wait = screen_->waitWindowLabel();
  EXPECT_EQ(line->parentWidget(), screen_->mainWindow()->statusBar());
  EXPECT_TRUE(line->isVisible());

  screen_->messageLine("Intentando abrir Microsoft Excel...");
  EXPECT_EQ(line->text(), "Intentando abrir Microsoft Excel...");
  screen_->messageLine("");
  EXPECT_EQ(line->text(), "");

  screen_->waitWindow("Espere");
  EXPECT_TRUE(wait->isVisible());
  EXPECT_TRUE(wait->isWindow());
  EXPECT_EQ(wait->text(), "Espere");
  QPoint mid = screen_->mainWindow()->geometry().center();
  EXPECT_LE(std::abs(wait->geometry().center().x() - mid.x()), 1);
  EXPECT_LE(std::abs(wait->geometry().center().y() - mid.y()), 1);
  // While it is open the message line shows in it.
  screen_->messageLine("Creando tabla dinámica 1/3");
  EXPECT_EQ(wait->text(), "Creando tabla dinámica 1/3");
  EXPECT_EQ(line->text(), "");
  screen_->waitWindow("");
  EXPECT_FALSE(wait->isVisible());
}

TEST_F(QtScreenTest, KeysPressedOnTheMainWindowAreBuffered) {
  QMainWindow* w = screen_->mainWindow();
  EXPECT_EQ(screen_->takeKey(), std::nullopt);
  press(w, Qt::Key_Escape, "\x1b");
  press(screen_->backgroundWidget(), Qt::Key_A, "a");
  press(w, Qt::Key_Up);
  press(w, Qt::Key_F2);
  press(w, Qt::Key_Shift);  // a modifier alone is no key
  press(w, Qt::Key_Return, "\r");
  press(w, Qt::Key_Ntilde, QString::fromUtf8("ñ"));
  EXPECT_EQ(screen_->takeKey(), kKeyEsc);
  EXPECT_EQ(screen_->takeKey(), 'a');
  EXPECT_EQ(screen_->takeKey(), kKeyUp);
  EXPECT_EQ(screen_->takeKey(), functionKey(2));
  EXPECT_EQ(screen_->takeKey(), kKeyEnter);
  EXPECT_EQ(screen_->takeKey(), 241);
  EXPECT_EQ(screen_->takeKey(), std::nullopt);
}

TEST_F(QtScreenTest, WaitKeyReturnsWhenAKeyComes) {
  QMainWindow* w = screen_->mainWindow();
  QTimer::singleShot(0, [this, w] { press(w, Qt::Key_Escape, "\x1b"); });
  EXPECT_EQ(screen_->waitKey(std::chrono::minutes(5)), kKeyEsc);
  EXPECT_EQ(screen_->waitKey(std::chrono::milliseconds(1)), std::nullopt);
}

TEST_F(QtScreenTest, MessageBox) {
  screen_->setTitle("Torvik");
  whenBoxShows([](QMessageBox* b) { b->buttons().front()->click(); });
  screen_->messageBox("Malos:        5", screen_->activeTitle(), Icon::Exclamation);
  Seen s = lastBox();
  EXPECT_EQ(s.text, "Malos:        5");
  EXPECT_EQ(s.title, "Torvik");
  EXPECT_EQ(s.icon, QMessageBox::Warning);
  EXPECT_EQ(s.buttons, QStringList{"Aceptar"});

  // Fault caught: a database message with '<' in it taken as markup.
  whenBoxShows([](QMessageBox* b) { b->buttons().front()->click(); });
  screen_->messageBox("Error: <b>-206\rAborting.", "Torvik", Icon::Stop);
  s = lastBox();
  EXPECT_EQ(s.format, Qt::PlainText);
  EXPECT_EQ(s.text, "Error: <b>-206\nAborting.");
  EXPECT_EQ(s.icon, QMessageBox::Critical);
}

TEST_F(QtScreenTest, YesNoQuestion) {
  struct Case {
    const char* name;
    bool defaultYes;
    int key;
    const char* text;
    bool answer;
  } cases[] = {
      // Fault caught: Enter must take No unless the caller asks for Yes.
      {"Enter takes default No", false, Qt::Key_Return, "\r", false},
      {"Enter takes default Yes", true, Qt::Key_Return, "\r", true},
      {"S answers Yes", false, Qt::Key_S, "s", true},
      {"N answers No", true, Qt::Key_N, "n", false},
      {"Esc answers No", true, Qt::Key_Escape, "\x1b", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    whenBoxShows([&c](QMessageBox* b) { sendKey(b, c.key, c.text); });
    EXPECT_EQ(screen_->askYesNo("¿Cancela el programa? (S/N)", "Torvik", c.defaultYes), c.answer);
    Seen s = lastBox();
    EXPECT_EQ(s.icon, QMessageBox::Question);
    EXPECT_EQ(s.title, "Torvik");
    EXPECT_EQ(s.defaultButton, c.defaultYes ? QString::fromUtf8("&Sí") : QString("&No"));
    // A key pressed in a box answers it and does not join the buffer.
    EXPECT_EQ(screen_->takeKey(), std::nullopt);
  }
}

TEST_F(QtScreenTest, OkCancelBox) {
  struct Case {
    int key;
    const char* text;
    bool answer;
  } cases[] = {{Qt::Key_Return, "\r", true}, {Qt::Key_Escape, "\x1b", false}};
  for (const auto& c : cases) {
    whenBoxShows([&c](QMessageBox* b) { sendKey(b, c.key, c.text); });
    EXPECT_EQ(screen_->askOkCancel("Error: -206", "Torvik", Icon::Exclamation), c.answer);
    Seen s = lastBox();
    EXPECT_EQ(s.icon, QMessageBox::Warning);
    EXPECT_EQ(s.buttons, (QStringList{"Aceptar", "Cancelar"}));
    EXPECT_EQ(s.defaultButton, "Aceptar");
  }
}

TEST_F(QtScreenTest, YesNoCancelQuestion) {
  struct Case {
    const char* name;
    Answer defaultAnswer;
    std::function<void(QMessageBox*)> act;
    Answer answer;
    const char* defaultButton;
  } cases[] = {
      // Fault caught: Enter must take the caller's default, No for askYNC.
      {"Enter takes default No", Answer::No, [](QMessageBox* b) { sendKey(b, Qt::Key_Return, "\r"); }, Answer::No,
       "&No"},
      {"Enter takes default Yes", Answer::Yes, [](QMessageBox* b) { sendKey(b, Qt::Key_Return, "\r"); }, Answer::Yes,
       "&Sí"},
      {"S answers Yes", Answer::No, [](QMessageBox* b) { sendKey(b, Qt::Key_S, "s"); }, Answer::Yes, "&No"},
      {"N answers No", Answer::Yes, [](QMessageBox* b) { sendKey(b, Qt::Key_N, "n"); }, Answer::No, "&Sí"},
      {"C answers Cancel", Answer::No, [](QMessageBox* b) { sendKey(b, Qt::Key_C, "c"); }, Answer::Cancel, "&No"},
      // Fault caught: Esc taken as No, as in the two-button box.
      {"Esc answers Cancel", Answer::No, [](QMessageBox* b) { sendKey(b, Qt::Key_Escape, "\x1b"); }, Answer::Cancel,
       "&No"},
      {"closing the box is Cancel", Answer::No, [](QMessageBox* b) { b->close(); }, Answer::Cancel, "&No"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    whenBoxShows(c.act);
    EXPECT_EQ(screen_->askYesNoCancel("¿Graba los cambios?", "Confirmación de usuario", c.defaultAnswer), c.answer);
    Seen s = lastBox();
    EXPECT_EQ(s.icon, QMessageBox::Question);
    EXPECT_EQ(s.title, QString::fromUtf8("Confirmación de usuario"));
    EXPECT_EQ(s.text, QString::fromUtf8("¿Graba los cambios?"));
    QStringList buttons = s.buttons;
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"&Cancelar", "&No", QString::fromUtf8("&Sí")}));
    EXPECT_EQ(s.defaultButton, QString::fromUtf8(c.defaultButton));
    EXPECT_EQ(screen_->takeKey(), std::nullopt);
  }
}

TEST_F(QtScreenTest, PopUpMenuAtTheMouse) {
  auto keys = [](std::vector<int> ks) {
    return [ks](QMenu* m) {
      for (int k : ks) sendKey(m, k);
    };
  };
  auto click = [](int bar) {
    return [bar](QMenu* m) {
      QPoint p = m->actionGeometry(m->actions().at(bar - 1)).center();
      QMouseEvent press(QEvent::MouseButtonPress, p, m->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
      QMouseEvent release(QEvent::MouseButtonRelease, p, m->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                          Qt::NoModifier);
      QCoreApplication::sendEvent(m, &press);
      QCoreApplication::sendEvent(m, &release);
    };
  };
  struct Case {
    const char* name;
    std::function<void(QMenu*)> act;
    std::optional<int> chosen;
  } cases[] = {
      {"keys move to the second bar", keys({Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}), 2},
      {"a click on the third bar", click(3), 3},
      {"Esc dismisses", keys({Qt::Key_Escape}), std::nullopt},
      {"closing dismisses", [](QMenu* m) { m->close(); }, std::nullopt},
  };
  QCursor::setPos(QPoint(120, 80));
  QPoint mouse = QCursor::pos();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    whenMenuShows(c.act);
    EXPECT_EQ(screen_->popUpMenu({"Listar por impresora", "Exportar a un archivo", "Ventas & compras"}), c.chosen);
    SeenMenu m = lastMenu();
    // Fault caught: an '&' in a prompt taken as a shortcut mark and lost.
    EXPECT_EQ(m.bars, (QStringList{"Listar por impresora", "Exportar a un archivo", "Ventas && compras"}));
    EXPECT_EQ(m.at, mouse);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  }
  EXPECT_EQ(screen_->popUpMenu({}), std::nullopt);
}

// The whole check on the real face: Esc on the window, then S in the box.
TEST_F(QtScreenTest, EscCheckAsksInABox) {
  screen_->setTitle("Torvik");
  press(screen_->mainWindow(), Qt::Key_Escape, "\x1b");
  whenBoxShows([](QMessageBox* b) { sendKey(b, Qt::Key_S, "s"); });
  bool cancel = false;
  escCheck(*screen_, "¿Cancela el programa? (S/N)", "Programa cancelado por el usuario", cancel);
  EXPECT_TRUE(cancel);
  EXPECT_EQ(lastBox().text, QString::fromUtf8("¿Cancela el programa? (S/N)"));
}

TEST_F(QtScreenTest, ClosingTheMainWindowRunsTheShutdownHook) {
  struct Shutdown {};
  QMainWindow* w = screen_->mainWindow();
  // Fault caught: a window that closes while the run goes on leaves a
  // program nobody can see.
  EXPECT_FALSE(w->close());
  EXPECT_TRUE(w->isVisible());
  int runs = 0;
  screen_->setShutdownHook([&runs] {
    ++runs;
    throw Shutdown{};
  });
  EXPECT_FALSE(w->close());
  EXPECT_EQ(runs, 0);  // not from inside the window system's handling
  EXPECT_THROW(screen_->takeKey(), Shutdown);
  EXPECT_EQ(runs, 1);
  EXPECT_NO_THROW(screen_->takeKey());  // once per close

  // A close during the error handler's wait ends the wait.
  QTimer::singleShot(0, [w] { w->close(); });
  EXPECT_THROW(screen_->waitKey(std::chrono::minutes(5)), Shutdown);
  EXPECT_EQ(runs, 2);
}

TEST(QtFace, SettingQtMakesQtScreen) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  Config config;
  config.set("ui", "qt");
  auto screen = makeScreen(config);
  EXPECT_NE(dynamic_cast<QtScreen*>(screen.get()), nullptr);
}

TEST_F(QtScreenTest, TextSurfaceMessageStripAndIcon) {
  QPlainTextEdit* surface = screen_->textSurface();
  EXPECT_EQ(surface->parentWidget(), screen_->backgroundWidget());
  screen_->writeOutput("indexando emp\n");
  screen_->setScreenOutput(false);
  screen_->writeOutput("oculto");
  EXPECT_FALSE(screen_->screenOutput());
  screen_->setScreenOutput(true);
  screen_->writeOutput("listo");
  EXPECT_EQ(surface->toPlainText(), "indexando emp\nlisto");
  screen_->clearOutput();
  EXPECT_EQ(surface->toPlainText(), "");

  screen_->showMessageStrip(false);
  EXPECT_FALSE(screen_->messageStripShown());
  EXPECT_TRUE(screen_->mainWindow()->statusBar()->isHidden());
  screen_->showMessageStrip(true);
  EXPECT_TRUE(screen_->messageStripShown());

  fs::path icon = dir_ / "ulk.gif";
  std::ofstream(icon, std::ios::binary).write(kGif, sizeof kGif - 1);
  screen_->setIcon(icon.string());
  EXPECT_FALSE(screen_->mainWindow()->windowIcon().isNull());
  screen_->setIcon((dir_ / "missing.ico").string());  // kept as it was
  EXPECT_FALSE(screen_->mainWindow()->windowIcon().isNull());
}

// Keys pushed into the buffer while one of the program's other windows has
// the focus are typed into its focused control; otherwise they wait.
TEST_F(QtScreenTest, PushedKeysAreTypedIntoTheActiveFormsControl) {
  screen_->pushKeys({'a', 'b'});
  EXPECT_EQ(screen_->takeKey(), 'a');
  EXPECT_EQ(screen_->takeKey(), 'b');
  QWidget form(screen_->mainWindow(), Qt::Dialog);
  auto* edit = new QLineEdit(&form);
  form.show();
  form.activateWindow();
  edit->setFocus();
  for (int i = 0; i < 200 && QApplication::activeWindow() != &form; ++i) QTest::qWait(10);
  ASSERT_EQ(QApplication::activeWindow(), &form);
  screen_->pushKeys({'[', '1', '2', ']', ui::functionKey(4)});
  QTest::qWait(50);
  EXPECT_EQ(edit->text(), "[12]");
  EXPECT_EQ(screen_->takeKey(), std::nullopt);
}

}  // namespace
}  // namespace quelvo::ui
