// Run under a real X server (xvfb-run; see CMakeLists.txt): the export
// panel and a grid form are drawn on the screen at their size, with their
// labels, list, buttons, headers and rows. The screen is grabbed, each
// piece of it compared with what its widget draws, and the grabs are kept
// as PNG files (QUELVO_SCREENS_DIR) to be looked at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <cstdlib>

#include "kernel/forms/form.h"
#include "kernel/forms/formcontrols.h"
#include "kernel/forms/grid.h"
#include "kernel/cursor/micursor.h"
#include "kernel/panel/wexpxls.h"
#include "platform/controls/qt/qt_controls.h"
#include "platform/ui/qt/qt_forms.h"
#include "platform/ui/qt/qt_screen.h"
#include "tests/widgets/qt/qt_app.h"

namespace quelvo {
namespace {

QApplication& app() { return testing::qtApp("xcb", true); }

void settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

QString screensDir() {
  const char* d = std::getenv("QUELVO_SCREENS_DIR");
  QString dir = d && *d ? QString(d) : QDir::tempPath() + "/quelvo-screens";
  QDir().mkpath(dir);
  return dir;
}

// The share of pixels of the widget's own drawing that the screen shows
// where the widget stands (a pixel counts when each channel is within 24).
double shownShare(const QImage& screen, QWidget* w) {
  const QImage own = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QPoint at = w->mapToGlobal(QPoint(0, 0)) * 1;
  if (own.isNull() || own.width() == 0) return 0;
  long same = 0, all = 0;
  for (int y = 0; y < own.height(); ++y)
    for (int x = 0; x < own.width(); ++x) {
      const QPoint p = at + QPoint(x, y);
      if (!screen.rect().contains(p)) continue;
      ++all;
      const QRgb a = own.pixel(x, y), b = screen.pixel(p);
      if (std::abs(qRed(a) - qRed(b)) <= 24 && std::abs(qGreen(a) - qGreen(b)) <= 24 &&
          std::abs(qBlue(a) - qBlue(b)) <= 24)
        ++same;
    }
  return all ? double(same) / double(own.width() * own.height()) : 0;
}

// How many distinct colours the screen shows over the widget: text, icons
// and lines give many, an empty patch one or two.
int colours(const QImage& screen, QWidget* w) {
  const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
  QSet<QRgb> seen;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (screen.rect().contains(x, y)) seen.insert(screen.pixel(x, y));
  return static_cast<int>(seen.size());
}

QImage grabScreen(const QString& file) {
  QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
  shot.save(screensDir() + "/" + file);
  return shot;
}

struct WithApp {
  WithApp() { app(); }
};

struct ScreenGrab : ::testing::Test, WithApp {
  ScreenGrab() {
    applyRunSettings(ctx.settings);
    ctx.slot<ui::FormsSlot>().face = &forms;
    ctx.slot<controls::ControlsSlot>().factory = &controls;
    screen.setTitle("Torvik");
  }
  ui::QtScreen screen;
  ui::QtForms forms{screen};
  controls::QtFactory controls;
  RunContext ctx{screen, Config(), QDir::tempPath().toStdString()};
};

TEST_F(ScreenGrab, TheExportPanelIsDrawnAtItsSizeWithItsLabelsListAndButtons) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  QImage shot;
  QWidget* top = nullptr;
  QList<QWidget*> pieces;
  // Once the panel is up (the screen's own calls may run the event loop
  // before it is made).
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    CW549* p = ctx.slot<WExpXlsSlot>().ocw549;
    if (!p || !ui::QtForms::qtWidget(p->window())->isVisible()) return;
    poll.stop();
    top = ui::QtForms::qtWidget(p->window());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
    settle(400);
    shot = grabScreen("panel.png");
    pieces = top->findChildren<QWidget*>();
    for (QWidget* w : pieces) {
      if (!w->isVisible() || w->parentWidget() != top) continue;
      const double share = shownShare(shot, w);
      EXPECT_GT(share, 0.97) << w->metaObject()->className() << " " << w->objectName().toStdString()
                             << " not drawn where it stands";
    }
    EXPECT_GT(shownShare(shot, top), 0.97) << "the panel is not on the screen";
    EXPECT_EQ(top->size(), QSize(640, 349));
    int labels = 0, buttons = 0;
    for (QLabel* l : top->findChildren<QLabel*>())
      if (!l->text().isEmpty()) {
        ++labels;
        EXPECT_GT(colours(shot, l), 4) << l->text().toStdString() << ": no text drawn";
      }
    for (QPushButton* b : top->findChildren<QPushButton*>()) {
      ++buttons;
      EXPECT_GT(colours(shot, b), 8) << b->toolTip().toStdString() << ": no picture drawn";
    }
    auto* list = top->findChild<QComboBox*>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->currentText(), "Microsoft Excel worksheet");
    EXPECT_GT(colours(shot, list), 4);
    EXPECT_EQ(labels, 2);
    EXPECT_EQ(buttons, 4);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : top, Qt::Key_Escape);
  });
  poll.start(20);
  std::string file, format;
  wexpxls(ctx, file, format);
  EXPECT_FALSE(shot.isNull());
}

TEST_F(ScreenGrab, AGridFormIsDrawnWithItsHeadersAndRows) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  auto& e = tableEngine(ctx);
  e.create(1, "clientes", {{"codigo", 'N', 6, 0}, {"nombre", 'C', 30}});
  for (int i = 1; i <= 40; ++i) {
    e.append(1);
    e.replace(1, "codigo", double(i));
    e.replace(1, "nombre", std::string("Cliente ") + std::to_string(i));
  }
  e.goTop(1);
  e.select(1);
  struct GridForm : Form {
    explicit GridForm(RunContext& c) : Form(c) {
      setCaption("Clientes");
      window().setClientSize(420, 300);
      add<LabelControl>("Label1", "Clientes del mes", ui::Rect{8, 6, 300, 18});
      grid = &add<Grid>("Grid1", ui::Rect{8, 28, 404, 264});
      grid->addColumn("Código", "clientes.codigo", 80);
      grid->addColumn("Nombre", "clientes.nombre", 260);
      grid->setRecordSource("clientes");
    }
    ~GridForm() override { Release(); }
    Grid* grid;
  } f(ctx);
  f.Show();
  QWidget* top = ui::QtForms::qtWidget(f.window());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
  settle(400);
  const QImage shot = grabScreen("gridform.png");
  auto* view = static_cast<QTableView*>(ui::QtForms::qtWidget(f.grid->view()));
  EXPECT_EQ(top->size(), QSize(420, 300));
  EXPECT_GT(shownShare(shot, top), 0.97) << "the form is not on the screen";
  EXPECT_GT(shownShare(shot, view), 0.97);
  EXPECT_GT(colours(shot, view->horizontalHeader()), 4) << "no header captions drawn";
  EXPECT_GT(colours(shot, view->viewport()), 4) << "no rows drawn";
  EXPECT_EQ(view->model()->headerData(0, Qt::Horizontal).toString(), "Código");
  EXPECT_EQ(view->model()->index(1, 1).data().toString(), "Cliente 2");
  EXPECT_GT(view->rowAt(view->viewport()->height() - 2), 5) << "rows not laid out over the grid";
}

}  // namespace
}  // namespace quelvo
