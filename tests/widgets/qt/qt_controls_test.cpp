// The screen classes on the Qt controls, under the offscreen platform: what
// the widgets show, the user's clicks, checks, expansion and drops reaching
// the classes, and timers run by the event loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "data003/imagelist.h"
#include "data003/qoxclasses.h"
#include "data003/treeview.h"
#include "kernel/controls/keytimer.h"
#include "kernel/controls/listbox.h"
#include "platform/controls/headless.h"
#include "platform/controls/qt/qt_controls.h"
#include "platform/ui/face/make_screen.h"
#include "platform/ui/qt/qt_screen.h"
#include "platform/ui/scripted_screen.h"
#include "tests/widgets/qt/qt_app.h"
#include "tests/widgets/qt/qt_user.h"

namespace quelvo {
namespace {

QApplication& app() { return testing::qtApp(); }

// Runs the event loop until the condition holds; false when it never did
// within a generous bound (a hang guard, not a timing check).
bool runUntil(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > 10000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

void runFor(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

struct QtFixture : ::testing::Test {
  QtFixture() {
    app();
    ctx.slot<controls::ControlsSlot>().factory = &factory;
    dir = std::filesystem::temp_directory_path() / ("widgets-" + std::to_string(getpid()) + "-" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  ~QtFixture() override { std::filesystem::remove_all(dir); }

  // A 16x16 picture: the colour over its whole face, or only the centre
  // square (the rest transparent).
  std::string picture(const std::string& name, QRgb colour, bool centreOnly) {
    QImage im(16, 16, QImage::Format_ARGB32);
    im.fill(centreOnly ? qRgba(0, 0, 0, 0) : colour);
    if (centreOnly)
      for (int y = 6; y < 10; ++y)
        for (int x = 6; x < 10; ++x) im.setPixel(x, y, colour);
    std::string path = (dir / (name + ".png")).string();
    EXPECT_TRUE(im.save(QString::fromStdString(path)));
    return path;
  }
  void loadIcons() {
    iniciarIconos(ctx);
    auto& il = *ctx.slot<ImageGallerySlot>().kwimagelist;
    il.loadimage("carpeta", picture("carpeta", qRgb(255, 0, 0), false));
    il.loadimage("ok", picture("ok", qRgb(0, 0, 255), true));
    il.loadimage("none", picture("none", qRgb(0, 255, 0), false));
  }

  ui::ScriptedScreen screen;
  RunContext ctx{screen, Config(), std::filesystem::temp_directory_path()};
  controls::QtFactory factory;
  std::filesystem::path dir;
};

// ---------------------------------------------------------------- image list

using ImageListQtTest = QtFixture;

TEST_F(ImageListQtTest, OverlayOnDemandAndFallBack) {
  loadIcons();
  auto& il = ctx.slot<ImageGallerySlot>().kwimagelist->smallicons();
  controls::Image o = getIcono(ctx, "carpeta.ok");
  ASSERT_EQ(o.width, 16);
  EXPECT_EQ(o.at(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(o.at(8, 8), qRgb(0, 0, 255));
  EXPECT_EQ(il.tag("carpeta.ok"), "tmp");
  EXPECT_EQ(il.keys().size(), 4u);
  getIcono(ctx, "carpeta.ok");
  EXPECT_EQ(il.keys().size(), 4u);  // found, not composed again

  for (const char* key : {"nada", "carpeta.nada", ".ok"}) {
    controls::Image n = getIcono(ctx, key);
    ASSERT_EQ(n.width, 16) << key;
    EXPECT_EQ(n.at(8, 8), qRgb(0, 255, 0)) << key;
  }
  EXPECT_FALSE(il.contains("carpeta.nada"));

  std::shared_ptr<array> list;
  int count = -1;
  getIconos(ctx, list, count, Value(""));
  EXPECT_EQ(count, 3);
  EXPECT_EQ(list->rows(), 5);
  EXPECT_EQ(list->get(3).text(), "none");
  getIconos(ctx, list, count, Value("S"));
  EXPECT_EQ(count, 4);
  EXPECT_EQ(list->get(4).text(), "carpeta.ok");

  EXPECT_EQ(existeIcono(ctx, "carpeta   "), 1);
  EXPECT_EQ(existeIcono(ctx, "carp"), 0);
  overlay(ctx, " ok ", "carpeta  ");
  EXPECT_TRUE(il.contains("ok.carpeta"));
  EXPECT_EQ(il.image("ok.carpeta").at(8, 8), qRgb(255, 0, 0));
}

TEST_F(ImageListQtTest, WithoutTheRunsListNothingHappens) {
  EXPECT_NO_THROW(overlay(ctx, "carpeta", "ok"));
  EXPECT_EQ(existeIcono(ctx, "carpeta"), 0);
  EXPECT_EQ(getImageList(ctx), nullptr);
  std::shared_ptr<array> list;
  int count = -1;
  getIconos(ctx, list, count, Value("S"));
  EXPECT_EQ(count, 0);
}

TEST_F(ImageListQtTest, HeadlessFaceHoldsNoPictures) {
  ctx.slot<controls::ControlsSlot>().factory = nullptr;
  EXPECT_THROW(iniciarIconos(ctx), RuntimeError);
}

// ---------------------------------------------------------------- tree view

struct TreeQtTest : QtFixture {
  struct Tree : treeview {
    using treeview::treeview;
    std::vector<std::string> calls;
    std::vector<bool> marks;
    void nodeclick() override { calls.push_back("click " + std::to_string(selected)); }
    void noderightclick() override { calls.push_back("right " + std::to_string(selected)); }
    void nodedblclick() override { calls.push_back("dbl"); }
    void open() override { calls.push_back("open " + std::to_string(expanded)); }
    void keypress(int k) override { calls.push_back("key " + std::to_string(k)); }
    void nodecheck() override {
      calls.push_back("check " + std::to_string(lastclicked()));
      for (int i = 1; i <= count(); ++i) marks.push_back(ischecked(i));
    }
    void drop() override { calls.push_back("drop " + std::to_string(dropnode) + " " + dropdata); }
  };
  QTreeWidget* widget(Tree& t) { return static_cast<QTreeWidget*>(controls::widgetOf(t.tree())); }
  QTreeWidgetItem* item(Tree& t, int top, int child = -1) {
    QTreeWidgetItem* i = widget(t)->topLevelItem(top);
    return child < 0 ? i : i->child(child);
  }
};

TEST_F(TreeQtTest, CompositeAndMissingImages) {
  loadIcons();
  Tree t(ctx);
  int a = t.add(0, Value(), "Carpeta", "carpeta", Value("a"));
  int b = t.add(a, Value(), "Lista", "carpeta.ok", Value("b"));
  int c = t.add(a, Value(), "Nada", "nada", Value("c"), Value(true));
  EXPECT_EQ(t.getnodeimage(b), "carpeta.ok");
  EXPECT_TRUE(getImageList(ctx)->contains("carpeta.ok"));
  EXPECT_EQ(t.getnodeimage(c), "none");
  EXPECT_EQ(t.extra(c).text(), "c");
  EXPECT_TRUE(item(t, 0, 1)->font(0).bold());
  EXPECT_FALSE(item(t, 0, 1)->icon(0).isNull());
  EXPECT_TRUE(screen.texts("box").empty());
}

TEST_F(TreeQtTest, ShownNodesAndTheUsersActions) {
  Tree t(ctx);
  int a = t.add(0, Value(), "Raiz", "", Value("ta"));
  int b = t.add(a, Value(), "Hijo", "", Value("tb"));
  t.add(b, Value(), "Nieto", "", Value("tc"));
  int d = t.add(0, Value(), "Otra", "", Value("td"));
  QTreeWidget* w = widget(t);
  w->resize(300, 200);
  w->show();
  ASSERT_EQ(w->topLevelItemCount(), 2);
  EXPECT_EQ(item(t, 0)->text(0), "Raiz");
  EXPECT_EQ(item(t, 0, 0)->text(0), "Hijo");
  EXPECT_EQ(t.nparent(d), 0);

  item(t, 0)->setExpanded(true);  // the user opens it
  EXPECT_EQ(t.calls.back(), "open 1");
  EXPECT_TRUE(t.tree().expanded(a));

  QRect r = w->visualItemRect(item(t, 0, 0));
  QTest::mouseClick(w->viewport(), Qt::LeftButton, {}, r.center());
  EXPECT_EQ(t.lastclicked(), b);  // found by the hit test in twips
  EXPECT_EQ(t.selected, b);
  EXPECT_EQ(t.calls.back(), "click 2");
  QTest::mouseClick(w->viewport(), Qt::RightButton, {}, w->visualItemRect(item(t, 1)).center());
  EXPECT_EQ(t.lastbutton, 2);
  EXPECT_EQ(t.lastclicked(), d);
  EXPECT_EQ(t.calls.back(), "right 4");
  QTest::mouseClick(w->viewport(), Qt::LeftButton, {}, QPoint(5, 190));
  EXPECT_TRUE(t.lastclick.isNull());
  QTest::keyClick(w, Qt::Key_A);
  EXPECT_EQ(t.lastbutton, 1);
  EXPECT_EQ(t.calls.back(), "key 97");

  t.calls.clear();
  t.autocheck = 1;
  t.checkboxes(1);
  ASSERT_EQ(t.checkboxes(), 1);
  item(t, 0)->setCheckState(0, Qt::Checked);  // the user's mark
  ASSERT_EQ(t.calls, std::vector<std::string>{"check 1"});
  EXPECT_EQ(t.marks, (std::vector<bool>{true, true, true, false}));
  EXPECT_EQ(item(t, 0, 0)->child(0)->checkState(0), Qt::Checked);

  t.calls.clear();
  t.check(a, false, Value("S"), Value(""));  // the program's marks raise no event
  EXPECT_TRUE(t.calls.empty());
  EXPECT_EQ(item(t, 0, 0)->checkState(0), Qt::Unchecked);
}

// Each button's click on a node, by real mouse events: the node is
// highlighted and selected, and the hook of that button runs with the
// button in lastbutton (a middle click has no hook). A click off the
// nodes runs none.
TEST_F(TreeQtTest, EachButtonsClickOnANodeReachesItsHook) {
  struct Case {
    Qt::MouseButton button;
    int node;  // 0: below the nodes
    int lastbutton;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {Qt::LeftButton, 2, 1, {"click 2 button 1"}},
      {Qt::RightButton, 2, 2, {"right 2 button 2"}},
      {Qt::RightButton, 1, 2, {"right 1 button 2"}},
      {Qt::MiddleButton, 2, 4, {}},
      {Qt::RightButton, 0, 2, {}},
      {Qt::MiddleButton, 0, 4, {}},
  };
  for (const Case& c : cases) {
    struct Hooked : Tree {
      using Tree::Tree;
      void nodeclick() override {
        calls.push_back("click " + std::to_string(selected) + " button " + std::to_string(lastbutton));
      }
      void noderightclick() override {
        calls.push_back("right " + std::to_string(selected) + " button " + std::to_string(lastbutton));
      }
    } t(ctx);
    t.add(0, Value(), "Uno", "", Value());
    t.add(0, Value(), "Dos", "", Value());
    t.add(0, Value(), "Tres", "", Value());
    QTreeWidget* w = widget(t);
    w->resize(300, 200);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    t.tree().select(3);
    t.selected = 3;
    const QPoint at = c.node ? w->visualItemRect(item(t, c.node - 1)).center() : QPoint(40, 190);
    QTest::mouseClick(w->viewport(), c.button, {}, at);
    SCOPED_TRACE(std::to_string(c.button) + " on node " + std::to_string(c.node));
    EXPECT_EQ(t.calls, c.calls);
    EXPECT_EQ(t.lastbutton, c.lastbutton);
    EXPECT_EQ(t.lastclicked(), c.node);
    if (c.node) {
      EXPECT_EQ(t.selected, c.node);
      EXPECT_EQ(t.tree().selected(), c.node);
    }
  }
}

TEST_F(TreeQtTest, DropOnANode) {
  Tree t(ctx);
  t.add(0, Value(), "Uno", "", Value());
  t.add(0, Value(), "Dos", "", Value());
  t.setdragdrop(Value("S"), Value("S"));
  QTreeWidget* w = widget(t);
  w->resize(300, 200);
  w->show();
  auto* mime = new QMimeData;
  mime->setText("clave");
  QPoint at = w->visualItemRect(item(t, 1)).center();
  QDropEvent ev(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w->viewport(), &enter);
  ASSERT_TRUE(enter.isAccepted());
  QApplication::sendEvent(w->viewport(), &ev);
  ASSERT_FALSE(t.calls.empty());
  EXPECT_EQ(t.calls.back(), "drop 2 clave");
  EXPECT_EQ(t.tree().dropHighlight(), 2);
  delete mime;
}

// The Qt face keeps a node's identity on its item: a held node and
// lastclick follow it when an earlier node is removed, and are gone with it.
TEST_F(TreeQtTest, HeldNodesFollowTheirItems) {
  Tree t(ctx);
  int a = t.add(0, Value(), "A", "", Value());
  int b = t.add(0, Value(), "B", "", Value());
  t.add(b, Value(), "B1", "", Value());
  t.add(0, Value(), "C", "", Value());
  QTreeWidget* w = widget(t);
  w->resize(300, 200);
  w->show();
  QTest::mouseClick(w->viewport(), Qt::LeftButton, {}, w->visualItemRect(item(t, 1)).center());
  ASSERT_EQ(t.lastclicked(), b);
  treeview::Node held = t.node(b);
  t.remove(a);
  EXPECT_EQ(held.index(), 1);
  EXPECT_EQ(held.text(), "B");
  EXPECT_EQ(held.firstChild().text(), "B1");
  held.setText("B2");
  EXPECT_EQ(item(t, 0)->text(0), "B2");
  EXPECT_EQ(item(t, 1)->text(0), "C");
  EXPECT_EQ(t.lastclicked(), 1);
  t.remove(1);
  EXPECT_TRUE(held.isGone());
  EXPECT_THROW(held.setText("x"), RuntimeError);
  EXPECT_EQ(item(t, 0)->text(0), "C");
  EXPECT_EQ(t.lastclicked(), 0);
  EXPECT_EQ(screen.texts("box"),
            std::vector<std::string>{"qox.treeview.lastclicked_access -> Control has been deleted"});
}

TEST_F(TreeQtTest, ScrollTimerRunsFromTheEventLoop) {
  Tree t(ctx);
  for (int i = 0; i < 200; ++i) t.add(0, Value(), "Nodo " + std::to_string(i), "", Value());
  QTreeWidget* w = widget(t);
  w->resize(200, 100);
  w->show();
  QScrollBar* bar = w->verticalScrollBar();
  ASSERT_EQ(bar->value(), 0);
  t.scrolldir = 1;
  t.timer1().setInterval(5);
  ASSERT_TRUE(runUntil([&] { return bar->value() >= 3 * bar->singleStep(); }));
  t.scrolldir = -1;
  ASSERT_TRUE(runUntil([&] { return bar->value() == 0; }));
  t.timer1().setInterval(0);
}

// ---------------------------------------------------------------- key timer

using KeyTimerQtTest = QtFixture;

TEST_F(KeyTimerQtTest, TypesOnceFromTheEventLoop) {
  qoxtimer t(ctx);
  t.start("ok", 50);
  ASSERT_TRUE(runUntil([&] { return !screen.keys.empty(); }));
  runFor(200);
  EXPECT_EQ(std::vector<int>(screen.keys.begin(), screen.keys.end()), (std::vector<int>{'o', 'k'}));
  EXPECT_EQ(t.estado, 0);
}

TEST_F(KeyTimerQtTest, StoppedBeforeTheDelay) {
  qoxtimer t(ctx);
  t.start("x", 50);
  t.stop();
  runFor(200);
  EXPECT_TRUE(screen.keys.empty());
}

TEST_F(KeyTimerQtTest, TypedKeysReachTheQtKeyboardBuffer) {
  ui::QtScreen qt;
  RunContext qctx{qt, Config(), std::filesystem::temp_directory_path()};
  qctx.slot<controls::ControlsSlot>().factory = &factory;
  qoxtimer t(qctx);
  t.start("S\r", 10);
  std::vector<int> got;
  ASSERT_TRUE(runUntil([&] {
    while (auto k = qt.takeKey()) got.push_back(*k);
    return got.size() >= 2;
  }));
  EXPECT_EQ(got, (std::vector<int>{'S', 13}));
}

// ---------------------------------------------------------------- list view

struct ListQtTest : QtFixture {
  struct List : CKwListBox {
    using CKwListBox::CKwListBox;
    int drops = 0, changes = 0;
    void drop() override { ++drops; }
    void SelChange() override { ++changes; }
  };
  QTreeWidget* widget(List& l) { return static_cast<QTreeWidget*>(controls::widgetOf(l.control())); }
};

TEST_F(ListQtTest, ItemsColumnsSelectionAndSort) {
  List l(ctx);
  l.addColumn(1, "Nombre", 1800, 2);
  l.addColumn(2, "Importe", 1200, 1);
  l.AddData(Value("C"), "carlos");
  l.AddData(Value("A"), "Ana");
  l.AddData(Value("B"), "beto");
  l.subItem(1, 1, "30");
  l.subItem(2, 1, "10");
  l.subItem(3, 1, "20");
  QTreeWidget* w = widget(l);
  w->resize(300, 200);
  w->show();
  ASSERT_EQ(w->topLevelItemCount(), 3);
  EXPECT_EQ(w->headerItem()->text(1), "Importe");
  EXPECT_EQ(w->topLevelItem(1)->text(0), "Ana");
  EXPECT_EQ(w->topLevelItem(1)->text(1), "10");
  EXPECT_EQ(w->topLevelItem(0)->textAlignment(1) & Qt::AlignRight, Qt::AlignRight);

  l.select(1);  // the program's choice is no change of the user's
  EXPECT_EQ(l.changes, 0);
  QTest::mouseClick(w->viewport(), Qt::LeftButton, {}, w->visualItemRect(w->topLevelItem(1)).center());
  EXPECT_GE(l.changes, 1);
  EXPECT_EQ(l.GetValue().text(), "A");
  QTest::mouseClick(w->viewport(), Qt::LeftButton, Qt::ControlModifier, w->visualItemRect(w->topLevelItem(2)).center());
  EXPECT_TRUE(l.selected(2));
  EXPECT_TRUE(l.selected(3));
  EXPECT_FALSE(l.selected(1));
  EXPECT_EQ(l.startDrag(), "A\nB\n");

  QHeaderView* h = w->header();
  QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionPosition(1) + 5, h->height() / 2));
  EXPECT_EQ(w->topLevelItem(0)->text(0), "Ana");  // by Importe: 10, 20, 30
  EXPECT_EQ(l.GetText(3), "carlos");
  QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionPosition(0) + 5, h->height() / 2));
  EXPECT_EQ(l.GetText(2), "beto");
  // A sorted list puts a new item where it sorts.
  EXPECT_EQ(l.AddData(Value("D"), "bea"), 2);
  EXPECT_EQ(w->topLevelItem(1)->text(0), "bea");

  l.hideheaders(1);
  EXPECT_TRUE(w->isHeaderHidden());
  l.hideheaders(0);
  EXPECT_FALSE(w->isHeaderHidden());
}

// Column widths come in twips, the unit of the hit test: at the screen's
// pixels per inch each is drawn that wide, and the hit test of a point
// inside a column, in twips, finds the item drawn there.
TEST_F(ListQtTest, ColumnWidthsAreTwips) {
  List l(ctx);
  const int widths[] = {1800, 720, 2880, 1440};
  for (int c = 0; c < 4; ++c) l.addColumn(c + 1, "C" + std::to_string(c + 1), widths[c], 0);
  l.AddData(Value("A"), "Ana");
  l.AddData(Value("B"), "beto");
  QTreeWidget* w = widget(l);
  w->resize(900, 200);
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  const double dpi = w->logicalDpiX();
  QHeaderView* h = w->header();
  for (int c = 0; c < 3; ++c)  // the last one stretches to the edge
    EXPECT_NEAR(h->sectionSize(c), widths[c] * dpi / 1440, 1) << "column " << c + 1;
  const double rowY = w->visualItemRect(w->topLevelItem(1)).center().y() * 1440.0 / w->logicalDpiY();
  EXPECT_EQ(l.control().hitTest(1800 + 720 + 100, rowY), 2);  // inside the third column
  EXPECT_EQ(l.control().hitTest(100, rowY), 2);
}

// A right click on an item selects it as the user's change, as a left one
// does; the column click that sorts is the left button's, as the hosted
// control raises it.
TEST_F(ListQtTest, RightClicksSelectItemsAndSortNothing) {
  List l(ctx);
  l.addColumn(1, "Nombre", 1800, 0);
  l.addColumn(2, "Importe", 1200, 1);
  l.AddData(Value("B"), "beto");
  l.AddData(Value("A"), "Ana");
  QTreeWidget* w = widget(l);
  w->resize(300, 200);
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  QTest::mouseClick(w->viewport(), Qt::RightButton, {}, QPoint(10, w->visualItemRect(w->topLevelItem(1)).center().y()));
  EXPECT_EQ(l.changes, 1);
  EXPECT_EQ(l.GetValue().text(), "A");
  QHeaderView* h = w->header();
  for (Qt::MouseButton b : {Qt::RightButton, Qt::MiddleButton}) {
    QTest::mouseClick(h->viewport(), b, {}, QPoint(h->sectionPosition(0) + 5, h->height() / 2));
    EXPECT_EQ(l.GetText(1), "beto") << b << ": sorted";
  }
  QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionPosition(0) + 5, h->height() / 2));
  EXPECT_EQ(l.GetText(1), "Ana");
}

TEST_F(ListQtTest, DropsFindTheItemUnderThePointer) {
  List l(ctx);
  l.AddData(Value("A"), "Alfa");
  l.AddData(Value("B"), "Beta");
  l.setDragDrop(Value("S"), Value("S"));
  QTreeWidget* w = widget(l);
  w->resize(300, 200);
  w->show();
  auto drop = [&](QPoint at) {
    QMimeData mime;
    mime.setText("X\nY\n");
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w->viewport(), &enter);
    QDropEvent ev(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w->viewport(), &ev);
  };
  drop(w->visualItemRect(w->topLevelItem(1)).center());
  EXPECT_EQ(l.dropitem, 2);
  EXPECT_EQ(l.dropdata, "X\nY\n");
  EXPECT_EQ(l.drops, 1);
  drop(QPoint(5, 180));
  EXPECT_EQ(l.dropitem, 0);
  EXPECT_EQ(l.drops, 2);
}

TEST_F(ListQtTest, IconsFromTheSharedList) {
  loadIcons();
  List l(ctx);
  l.showicons(1);
  ASSERT_NE(l.control().imageList(), nullptr);
  l.AddData(Value("A"), "Alfa", "carpeta");
  EXPECT_FALSE(widget(l)->topLevelItem(0)->icon(0).isNull());
}

// Both faces keep their items in one list model; the same acts on each give
// the same answers, and the Qt rows show what the model holds.
TEST_F(ListQtTest, BothFacesAnswerAlike) {
  auto icons = factory.imageList();
  icons->load("carpeta", picture("carpeta", qRgb(255, 0, 0), false));
  auto run = [&](controls::ListControl& l) {
    std::vector<std::string> said;
    auto state = [&] {
      std::string s;
      for (int p = 1; p <= l.count(); ++p) s += l.text(p) + "/" + l.subItem(p, 1) + (l.selected(p) ? "*" : "") + " ";
      return s + "current " + std::to_string(l.current()) + " drop " + std::to_string(l.dropHighlight());
    };
    auto refused = [&](const std::function<void()>& act) {
      try {
        act();
        said.push_back("taken");
      } catch (const RuntimeError& e) {
        said.push_back(std::to_string(e.number()) + " " + e.what());
      }
    };
    l.setImageList(icons.get());
    l.addColumn(1, "Nombre", 100, 0);
    l.addColumn(5, "Importe", 60, 1);
    l.addColumn(1, "Primera", 40, 2);
    for (int c = 1; c <= l.columnCount(); ++c) said.push_back(l.columnText(c));
    said.push_back(std::to_string(l.insert(1, "carlos", "carpeta")));
    said.push_back(std::to_string(l.insert(1, "Ana", "")));
    said.push_back(std::to_string(l.insert(3, "beto", "")));
    refused([&] { l.insert(0, "x", ""); });
    refused([&] { l.insert(5, "x", ""); });
    refused([&] { l.insert(1, "x", "falta"); });
    refused([&] { l.setSubItem(1, 0, "x"); });
    refused([&] { l.text(4); });
    l.setSubItem(1, 1, "30");
    l.setSubItem(2, 1, "10");
    l.setSubItem(3, 2, "z");
    l.setCurrent(3);
    l.setDropHighlight(2);
    said.push_back(state());
    l.sortBy(1);  // the current item and the drop mark go with their items
    said.push_back(state());
    l.setSubItem(1, 1, "99");
    // A sorted list sorts again as an item comes in, the changed one too.
    said.push_back(std::to_string(l.insert(4, "bea", "")));
    said.push_back(state());
    l.sortBy(0);
    l.setSelected(2, true);
    said.push_back(state());
    l.remove(l.dropHighlight());
    l.setSelected(l.current(), false);
    said.push_back(state());
    l.clear();
    said.push_back(state());
    return said;
  };
  controls::HeadlessFactory headless;
  auto plain = headless.list();
  auto shown = factory.list();
  std::vector<std::string> qtSaid = run(*shown);
  EXPECT_EQ(run(*plain), qtSaid);
  ASSERT_EQ(qtSaid.size(), 18u);
  EXPECT_EQ(qtSaid[0], "Primera");
  EXPECT_EQ(qtSaid[2], "Importe");
  EXPECT_EQ(qtSaid[5], "3");
  EXPECT_EQ(qtSaid[6], std::to_string(kErrOle) + " Index out of bounds");
  EXPECT_EQ(qtSaid[8], std::to_string(kErrOle) + " Element not found: falta");
  EXPECT_EQ(qtSaid[11], "Ana/30 carlos/10 beto/* current 3 drop 2");
  EXPECT_EQ(qtSaid[12], "beto/* carlos/10 Ana/30 current 1 drop 2");
  EXPECT_EQ(qtSaid[13], "1");
  EXPECT_EQ(qtSaid[14], "bea/ carlos/10 Ana/30 beto/99* current 4 drop 2");
  EXPECT_EQ(qtSaid[15], "Ana/30 bea/* beto/99* carlos/10 current 3 drop 4");
  EXPECT_EQ(qtSaid[16], "Ana/30 bea/* beto/99 current 0 drop 0");
  EXPECT_EQ(qtSaid[17], "current 0 drop 0");

  // The Qt rows in the model's order, each column showing its field.
  auto* w = static_cast<QTreeWidget*>(controls::widgetOf(*shown));
  shown->insert(1, "Ana", "carpeta");
  EXPECT_EQ(shown->insert(1, "beto", ""), 2);
  shown->setSubItem(2, 1, "10");
  shown->setSubItem(2, 2, "z");
  ASSERT_EQ(w->topLevelItemCount(), 2);
  EXPECT_EQ(w->topLevelItem(0)->text(0), "");
  EXPECT_EQ(w->topLevelItem(0)->text(1), "Ana");
  EXPECT_FALSE(w->topLevelItem(0)->icon(0).isNull());
  EXPECT_EQ(w->topLevelItem(1)->text(0), "z");
  EXPECT_EQ(w->topLevelItem(1)->text(1), "beto");
  EXPECT_EQ(w->topLevelItem(1)->text(2), "10");
  EXPECT_EQ(w->topLevelItem(1)->textAlignment(0) & Qt::AlignHCenter, Qt::AlignHCenter);
}

// ---------------------------------------------------------------- progress form and chart

using ProgressQtTest = QtFixture;

TEST_F(ProgressQtTest, ShownAtTheFirstStep) {
  newBar(ctx);
  QWidget* form = controls::widgetOf(ctx.slot<ProgressSlot>().barra->form());
  ASSERT_NE(form, nullptr);
  setTitle(ctx, "Procesando");
  setMax(ctx, 0);
  EXPECT_FALSE(form->isVisible());
  setVal(ctx, 0);
  EXPECT_TRUE(form->isVisible());
  auto* bar = form->findChild<QProgressBar*>();
  EXPECT_EQ(bar->maximum(), 1);
  EXPECT_EQ(bar->value(), 1);
  EXPECT_EQ(form->windowTitle(), "Procesando");
  hideBar(ctx);
  EXPECT_FALSE(form->isVisible());
}

using ChartQtTest = QtFixture;

TEST_F(ChartQtTest, DrawsTheSeriesAndReportsAClickedPoint) {
  struct Graph : CKWGraph {
    using CKWGraph::CKWGraph;
    int selectedEvents = 0;
    void pointSelectedEvent() override { ++selectedEvents; }
  } g(ctx);
  auto a = xarray(ctx, 3, 3);
  xassign(*a, 1, {"ene", 1, 4});
  xassign(*a, 2, {"feb", 5, 2});
  xassign(*a, 3, {"mar", 3, 3});
  g.init();
  g.setChartData(*a, 3);
  g.setSeriesAttributes(1, "Ventas", Value("S"), Value("S"), 255);
  g.setSeriesAttributes(2, "Costo", Value("S"), Value(""), 255 * 65536);
  g.setTitle("Ventas");
  QWidget* w = controls::widgetOf(g.control());
  w->resize(400, 300);
  w->show();
  QImage shot = w->grab().toImage();
  QPoint red(-1, -1);
  int blue = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      QRgb p = shot.pixel(x, y);
      if (p == qRgb(255, 0, 0) && red.x() < 0) red = QPoint(x, y);
      if (p == qRgb(0, 0, 255)) ++blue;
    }
  ASSERT_GE(red.x(), 0);
  EXPECT_GT(blue, 0);
  QTest::mouseClick(w, Qt::LeftButton, {}, red + QPoint(2, 2));
  EXPECT_EQ(g.selectedEvents, 1);
  EXPECT_EQ(g.series, 1);
  EXPECT_GE(g.point, 1);
}

// Where the chart's parts land in a shot: the axis lines (the longest black
// runs), the grid rows inside the plot, the rows and columns with ink.
struct ChartShot {
  QImage image;
  int axisY = -1, axisX = -1, right = -1;
  explicit ChartShot(QWidget* w) : image(w->grab().toImage().convertToFormat(QImage::Format_RGB32)) {
    int bestRow = 0, bestCol = 0;
    for (int y = 0; y < image.height(); ++y) {
      int n = 0;
      for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == qRgb(0, 0, 0);
      if (n > bestRow) bestRow = n, axisY = y;
    }
    for (int x = 0; x < image.width(); ++x) {
      int n = 0;
      for (int y = 0; y < image.height(); ++y) n += image.pixel(x, y) == qRgb(0, 0, 0);
      if (n > bestCol) bestCol = n, axisX = x;
    }
    for (int x = image.width() - 1; x > axisX && right < 0; --x)
      if (image.pixel(x, axisY) == qRgb(0, 0, 0)) right = x;
  }
  bool ink(int x0, int y0, int x1, int y1) const {  // dark pixels in [x0,x1) x [y0,y1)
    for (int y = std::max(y0, 0); y < std::min(y1, image.height()); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, image.width()); ++x)
        if (qGray(image.pixel(x, y)) < 128) return true;
    return false;
  }
  std::vector<int> gridRows() const {
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y) {
      int n = 0;
      for (int x = axisX + 2; x < right - 2; ++x) n += image.pixel(x, y) == qRgb(192, 192, 192);
      if (n > (right - axisX) / 4) rows.push_back(y);
    }
    return rows;
  }
  int lowestOf(QRgb colour) const {
    int lowest = -1;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) == colour) lowest = y;
    return lowest;
  }
};

TEST_F(ChartQtTest, DrawsTheAxisTitlesAndAValueAxisFromARoundedBound) {
  CKWGraph g(ctx);
  auto a = xarray(ctx, 3, 2);
  xassign(*a, 1, {"ene", 3});
  xassign(*a, 2, {"feb", 7});
  xassign(*a, 3, {"mar", 12});
  g.init();
  g.setChartData(*a, 3);
  g.setSeriesAttributes(1, "Ventas", Value("S"), Value(""), 255);
  QWidget* w = controls::widgetOf(g.control());
  w->resize(400, 300);
  w->show();
  const int line = w->fontMetrics().height();

  const ChartShot plain(w);
  g.setAxisTitle(1, "Pesos");
  g.setAxisTitle(0, "Mes");
  const ChartShot titled(w);
  ASSERT_GT(titled.axisY, 0);
  ASSERT_GT(titled.axisX, 0);

  // Each title along its axis, where nothing is drawn without it.
  EXPECT_TRUE(titled.ink(0, 0, 20, titled.axisY)) << "the Y axis title not drawn";
  EXPECT_FALSE(plain.ink(0, 0, 20, plain.axisY));
  EXPECT_TRUE(titled.ink(titled.axisX, titled.axisY + 21, titled.right, titled.axisY + 21 + line))
      << "the X axis title not drawn";
  EXPECT_FALSE(plain.ink(plain.axisX, plain.axisY + 21, plain.right, plain.axisY + 21 + line));

  // A labelled tick per step of the rounded scale, 0 on the axis line.
  const controls::ChartDrawing& d = g.control().drawing();
  EXPECT_EQ(d.values.labels, (std::vector<std::string>{"0", "2", "4", "6", "8", "10", "12"}));
  // The grid at every tick but 0, which is the axis line; equal steps.
  std::vector<int> rows = titled.gridRows();
  ASSERT_EQ(rows.size() + 1, d.values.labels.size());
  rows.push_back(titled.axisY);
  const double spacing = (titled.axisY - rows.front()) / 6.0;
  for (size_t k = 0; k < rows.size(); ++k) {
    EXPECT_NEAR(rows[k], rows.front() + k * spacing, 1) << "steps not equal";
    EXPECT_TRUE(titled.ink(20, rows[k] - line / 2, titled.axisX - 2, rows[k] + line / 2 + 1))
        << "no label at the tick of " << d.values.labels[rows.size() - 1 - k];
  }

  // The lowest point (3) stands above the axis line, a quarter of the way up.
  const int marker = titled.lowestOf(qRgb(255, 0, 0));
  ASSERT_GT(marker, 0);
  EXPECT_LT(marker, titled.axisY - 1) << "the lowest point sits on the axis line";
  EXPECT_NEAR(marker - 2, titled.axisY - 1.5 * spacing, 2);
}

// The chart's point event comes for a click of any button on a point, and
// for none off the points.
TEST_F(ChartQtTest, EveryButtonsClickOnAPointSelectsIt) {
  struct Graph : CKWGraph {
    using CKWGraph::CKWGraph;
    int selectedEvents = 0, activatedEvents = 0;
    void pointSelectedEvent() override { ++selectedEvents; }
    void pointActivatedEvent() override { ++activatedEvents; }
  } g(ctx);
  auto a = xarray(ctx, 2, 2);
  xassign(*a, 1, {"ene", 1});
  xassign(*a, 2, {"feb", 5});
  g.init();
  g.setChartData(*a, 2);
  g.setSeriesAttributes(1, "Ventas", Value("S"), Value(""), 255);  // markers only
  QWidget* w = controls::widgetOf(g.control());
  w->resize(400, 300);
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  QImage shot = w->grab().toImage();
  std::vector<QPoint> reds;  // the markers' top left corners, left to right
  for (int x = 0; x < shot.width(); ++x)
    for (int y = 0; y < shot.height(); ++y)
      if (shot.pixel(x, y) == qRgb(255, 0, 0) && (reds.empty() || x > reds.back().x() + 8)) {
        reds.push_back(QPoint(x, y));
        break;
      }
  ASSERT_EQ(reds.size(), 2u);
  int n = 0;
  for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
    for (int point : {1, 2}) {
      g.series = g.point = 0;
      QTest::mouseClick(w, b, {}, reds[point - 1] + QPoint(2, 2));
      EXPECT_EQ(g.selectedEvents, ++n) << b;
      EXPECT_EQ(g.series, 1) << b;
      EXPECT_EQ(g.point, point) << b;
    }
    QTest::mouseClick(w, b, {}, QPoint(5, 5));
    EXPECT_EQ(g.selectedEvents, n) << b << ": off the points";
  }
  QTest::mouseDClick(w, Qt::LeftButton, {}, reds[1] + QPoint(2, 2));
  EXPECT_EQ(g.activatedEvents, 1);
  EXPECT_EQ(g.point, 2);
}

// ---------------------------------------------------------------- errors in the controls' events

// The controls of a run's Qt faces, made as the program makes them: a
// runtime error that a control's hook raises on the user's click or key
// reaches the error handler in force (else the box) when the event returns,
// and the program goes on with the next event.
struct ControlErrorsQtTest : ::testing::Test {
  ControlErrorsQtTest() {
    app();
    Config config;
    config.set("ui", "qt");
    faces = ui::makeFaces(config);
  }
  // The first of the red markers of a chart's points, its top left corner.
  static QPoint redMarker(QWidget* w) {
    const QImage shot = w->grab().toImage();
    for (int x = 0; x < shot.width(); ++x)
      for (int y = 0; y < shot.height(); ++y)
        if (shot.pixel(x, y) == qRgb(255, 0, 0)) return QPoint(x, y);
    return QPoint(-1, -1);
  }
  ui::RunFaces faces;
};

TEST_F(ControlErrorsQtTest, AHooksErrorReachesTheErrorHandlerInForceAndTheUserGoesOn) {
  ui::Screen& screen = *faces.screen;
  std::vector<std::string> seen;
  screen.eventErrorHandler = [&](const RuntimeError& e) {
    seen.push_back(e.what());
    return true;
  };
  auto tree = faces.controls->tree();
  auto list = faces.controls->list();
  auto chart = faces.controls->chart();
  auto timer = faces.controls->timer();
  auto fail = [](const char* what) { throw RuntimeError(kErrWrite, what); };

  tree->add(0, "Uno", "");
  tree->add(0, "Dos", "");
  tree->setCheckBoxes(true);
  auto* tw = static_cast<QTreeWidget*>(controls::widgetOf(*tree));
  tw->resize(300, 200);
  tw->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(tw));
  const QPoint node = tw->visualItemRect(tw->topLevelItem(1)).center();

  list->addColumn(1, "Nombre", 1800, 0);
  list->insert(1, "Ana", "");
  list->insert(2, "Beto", "");
  auto* lw = static_cast<QTreeWidget*>(controls::widgetOf(*list));
  lw->resize(300, 200);
  lw->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(lw));
  QHeaderView* header = lw->header();

  auto& m = chart->model();
  m.resize(1, 1, 2, 1);
  m.rowLabels = {{"ene"}, {"feb"}};
  m.values = {{1}, {5}};
  m.series[0].line = false;
  m.series[0].penRgb = 0xFF0000;
  chart->refresh();
  QWidget* cw = controls::widgetOf(*chart);
  cw->resize(400, 300);
  cw->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(cw));
  const QPoint point = redMarker(cw) + QPoint(2, 2);
  ASSERT_GE(point.x(), 2);

  struct Case {
    const char* what;
    std::function<void()> hook;  // makes the hook fail
    std::function<void()> user;  // one event of the user's
  };
  const Case cases[] = {
      {"tree node click", [&] { tree->onNodeClick = [&](int) { fail("tree node click"); }; },
       [&] { QTest::mouseClick(tw->viewport(), Qt::LeftButton, {}, node); }},
      {"tree node right click", [&] { tree->onNodeClick = [&](int) { fail("tree node right click"); }; },
       [&] { QTest::mouseClick(tw->viewport(), Qt::RightButton, {}, node); }},
      {"tree mouse down", [&] { tree->onMouseDown = [&](int, int, int) { fail("tree mouse down"); }; },
       [&] { QTest::mouseClick(tw->viewport(), Qt::LeftButton, {}, node); }},
      {"tree node check", [&] { tree->onNodeCheck = [&](int) { fail("tree node check"); }; },
       [&] { QTest::keyClick(tw, Qt::Key_Space); }},
      {"tree key", [&] { tree->onKeyPress = [&](int) { fail("tree key"); }; }, [&] { QTest::keyClick(tw, Qt::Key_A); }},
      {"list selection", [&] { list->onSelectionChange = [&] { fail("list selection"); }; },
       [&] {
         // Each click a change: the other item each time.
         const int row = list->current() == 1 ? 1 : 0;
         QTest::mouseClick(lw->viewport(), Qt::LeftButton, {}, lw->visualItemRect(lw->topLevelItem(row)).center());
       }},
      {"list column click", [&] { list->onColumnClick = [&](int) { fail("list column click"); }; },
       [&] { QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(5, header->height() / 2)); }},
      {"chart point click", [&] { chart->onPointSelected = [&](int, int) { fail("chart point click"); }; },
       [&] { QTest::mouseClick(cw, Qt::LeftButton, {}, point); }},
      {"chart point double click",
       [&] { chart->onPointActivated = [&](int, int) { fail("chart point double click"); }; },
       [&] { QTest::mouseDClick(cw, Qt::LeftButton, {}, point); }},
      {"key timer",
       [&] {
         timer->onTimer = [&] {
           timer->setInterval(0);
           fail("key timer");
         };
       },
       [&] {
         timer->setInterval(10);
         runUntil([&] { return timer->interval() == 0; });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seen.clear();
    c.hook();
    tw->setFocus();
    tw->setCurrentItem(tw->topLevelItem(1));
    c.user();
    EXPECT_EQ(seen, std::vector<std::string>{c.what}) << "when the event returned";
    c.user();  // the program goes on: the next event fails again, and is shown again
    EXPECT_EQ(seen, (std::vector<std::string>{c.what, c.what}));
    tree->onNodeClick = nullptr;
    tree->onMouseDown = nullptr;
    tree->onNodeCheck = nullptr;
    tree->onKeyPress = nullptr;
    list->onSelectionChange = nullptr;
    list->onColumnClick = nullptr;
    chart->onPointSelected = nullptr;
    chart->onPointActivated = nullptr;
  }
}

// Without an error handler that takes it, the error's text comes up in the
// runtime's box, and the user answers it.
TEST_F(ControlErrorsQtTest, WithoutAHandlerTheBoxShowsTheError) {
  auto tree = faces.controls->tree();
  tree->add(0, "Uno", "");
  int clicks = 0;
  tree->onNodeClick = [&](int) {
    ++clicks;
    throw RuntimeError(kErrWrite, "Error writing to file.");
  };
  auto* tw = static_cast<QTreeWidget*>(controls::widgetOf(*tree));
  tw->resize(300, 200);
  tw->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(tw));
  QString shown;
  testing::User user;
  user.add([&shown] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return false;
    shown = box->text();
    QTest::keyClick(box, Qt::Key_Return);
    return true;
  });
  user.start();
  QTest::mouseClick(tw->viewport(), Qt::LeftButton, {}, tw->visualItemRect(tw->topLevelItem(0)).center());
  EXPECT_EQ(shown, "Error writing to file.");
  EXPECT_TRUE(user.finished());
  EXPECT_EQ(clicks, 1);
  EXPECT_NO_THROW(static_cast<ui::QtScreen&>(*faces.screen).rethrowHeld());
}

}  // namespace
}  // namespace quelvo
