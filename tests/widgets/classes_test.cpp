// The screen classes' own logic on the headless controls.
#include <gtest/gtest.h>

#include <filesystem>

#include "data003/array.h"
#include "data003/imagelist.h"
#include "data003/qoxclasses.h"
#include "data003/treeview.h"
#include "kernel/controls/keytimer.h"
#include "kernel/controls/listbox.h"
#include "platform/ui/scripted_screen.h"

namespace quelvo {
namespace {

struct Fixture : ::testing::Test {
  ui::ScriptedScreen screen;
  RunContext ctx{screen, Config(), std::filesystem::temp_directory_path()};
};

// ---------------------------------------------------------------- stack

using StackTest = Fixture;

TEST_F(StackTest, GrowsByStepAndShrinksBack) {
  stack s;
  for (int i = 1; i <= 11; ++i) xpush(s, Value(i));
  EXPECT_EQ(s.capacidad, 20);
  EXPECT_EQ(s.tope, 11);
  // 11 values in 20 slots: one pop leaves 10 free, and the slots go back.
  EXPECT_EQ(xpop(s).number(), 11);
  EXPECT_EQ(s.capacidad, 10);
  for (int i = 10; i >= 1; --i) EXPECT_EQ(xpop(s).number(), i);
  EXPECT_TRUE(xIsEmpty(s));
  EXPECT_EQ(s.capacidad, 10);
}

TEST_F(StackTest, EmptyGoesBackToOneStep) {
  stack s;
  for (int i = 0; i < 25; ++i) s.push(Value("x"));
  EXPECT_EQ(s.capacidad, 30);
  s.empty();
  EXPECT_EQ(s.tope, 0);
  EXPECT_EQ(s.capacidad, 10);
  EXPECT_EQ(s.vector.size(), 10u);
}

TEST_F(StackTest, PopOfEmptyStackRaises) {
  stack s;
  EXPECT_THROW(s.pop(), RuntimeError);
}

// ---------------------------------------------------------------- collection

TEST(CollectionTest, FindComparesOverTheSoughtKeysLength) {
  collection c;
  c.add(Value("ABC"), Value(1));
  c.add(Value("AB"), Value(2));
  c.add(Value(7), Value(3));
  struct Case {
    Value key;
    int pos;
  } cases[] = {
      {Value("AB"), 1}, {Value("ABC"), 1}, {Value("ABCD"), 0}, {Value("B"), 0},
      {Value(7), 3},    {Value("7"), 0},   {Value(""), 1},
  };
  for (const auto& k : cases) EXPECT_EQ(c.find(k.key), k.pos) << plainText(k.key, RunSettings());
  EXPECT_EQ(c.item(2).number(), 2);
  EXPECT_THROW(c.item(4), RuntimeError);
  EXPECT_THROW(c.item(0), RuntimeError);
}

TEST(CollectionTest, GrowsAndEmpties) {
  collection c;
  for (int i = 1; i <= 11; ++i) c.add(Value(i), Value(i * 10));
  EXPECT_EQ(c.capacidad, 20);
  EXPECT_EQ(c.item(11).number(), 110);
  EXPECT_EQ(c.find(Value(11)), 11);
  c.empty();
  EXPECT_EQ(c.tope, 0);
  EXPECT_EQ(c.capacidad, 10);
  EXPECT_EQ(c.find(Value(1)), 0);
}

// ---------------------------------------------------------------- progress form

using ProgressTest = Fixture;

TEST_F(ProgressTest, TaskRoad) {
  newBar(ctx);
  auto& form = ctx.slot<ProgressSlot>().barra->form();
  EXPECT_EQ(form.caption(), "Form1");
  EXPECT_FALSE(form.isVisible());
  setTitle(ctx, "Exportando");
  setMax(ctx, 0);
  EXPECT_EQ(form.maximum(), 1);
  setMax(ctx, 40);
  EXPECT_EQ(form.maximum(), 40);
  setVal(ctx, 0);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.value(), 1);
  EXPECT_EQ(form.caption(), "Exportando");
  setVal(ctx, 17);
  EXPECT_EQ(form.value(), 17);
  EXPECT_TRUE(form.isVisible());
  hideBar(ctx);
  EXPECT_FALSE(form.isVisible());
}

TEST_F(ProgressTest, ProceduresBeforeNewBarRaise) {
  EXPECT_THROW(setVal(ctx, 1), RuntimeError);
  EXPECT_THROW(hideBar(ctx), RuntimeError);
}

// ---------------------------------------------------------------- key timer and chart

using KeyTimerTest = Fixture;

TEST_F(KeyTimerTest, TypesOnceWhenArmed) {
  qoxtimer t(ctx);
  t.start("ab\xC3\xB1", 50);
  EXPECT_EQ(t.estado, 1);
  EXPECT_EQ(t.control().interval(), 50);
  t.control().onTimer();
  t.control().onTimer();  // disarmed: nothing more
  EXPECT_EQ(std::vector<int>(screen.keys.begin(), screen.keys.end()), (std::vector<int>{'a', 'b', 241}));
  EXPECT_EQ(t.estado, 0);
  EXPECT_EQ(t.control().interval(), 0);
}

TEST_F(KeyTimerTest, StopBeforeTheDelayTypesNothing) {
  qoxtimer t(ctx);
  t.start("x", 50);
  t.stop();
  EXPECT_EQ(t.control().interval(), 0);
  t.timer();
  EXPECT_TRUE(screen.keys.empty());
}

using ChartTest = Fixture;

TEST_F(ChartTest, SeriesCountAndNullMask) {
  auto a = xarray(ctx, 3, 4);
  xassign(*a, 1, {"ene", 1, 2, 3});
  xassign(*a, 2, {"feb", 4, 5, 2});
  xassign(*a, 3, {"mar", 7, 8, 3});
  CKWGraph g(ctx);
  g.init();
  EXPECT_EQ(g.control().model().chartType, 3);
  EXPECT_EQ(g.control().model().axes[1].gridStyle, 3);

  g.setChartData(*a, 3);
  auto& m = g.control().model();
  ASSERT_EQ(m.series.size(), 3u);
  EXPECT_EQ(m.rowLabels[1][0], "feb");
  EXPECT_EQ(m.values[2][2], 3);

  g.setChartData(*a, 3, 1, std::nullopt, Value(true));
  ASSERT_EQ(m.series.size(), 2u);
  // Mask 3 in row 1: both series missing; 2 in row 2: only series 2.
  EXPECT_EQ(m.missing[0], (std::vector<bool>{true, true}));
  EXPECT_EQ(m.missing[1], (std::vector<bool>{false, true}));
  EXPECT_EQ(m.missing[2], (std::vector<bool>{true, true}));
  EXPECT_EQ(m.values[1][1], 5);
}

TEST_F(ChartTest, SeriesAttributesAndTitles) {
  auto a = xarray(ctx, 2, 3);
  xassign(*a, 1, {"a", 1, 2});
  xassign(*a, 2, {"b", 3, 4});
  CKWGraph g(ctx);
  g.init();
  g.setChartData(*a, 2);
  g.setSeriesAttributes(1, "Ventas", Value(""), Value("S"), 255 + 128 * 256 + 1 * 65536, 3, Value(""));
  g.setSeriesAttributes(2, "Costo", Value("S"), Value(""), std::nullopt, 0, Value("S"));
  auto& m = g.control().model();
  EXPECT_FALSE(m.series[0].markers);
  EXPECT_TRUE(m.series[0].line);
  EXPECT_EQ(m.series[0].penRgb, 0xFF8001u);
  EXPECT_FALSE(m.series[0].secondaryAxis);
  EXPECT_TRUE(m.series[1].markers);
  EXPECT_FALSE(m.series[1].line);
  EXPECT_TRUE(m.series[1].secondaryAxis);
  EXPECT_FALSE(m.series[1].penRgb.has_value());
  g.setAxisTitle(1, "Pesos");
  EXPECT_TRUE(m.axes[1].titleVisible);
  g.setAxisTitle(1, "");
  EXPECT_FALSE(m.axes[1].titleVisible);
  g.setLegendVisible(Value(""));
  EXPECT_FALSE(m.legendVisible);
  g.setLegendVisible(Value(".T."));
  EXPECT_TRUE(m.legendVisible);

  struct Hooked : CKWGraph {
    using CKWGraph::CKWGraph;
    int sel = 0, act = 0;
    void pointSelectedEvent() override { ++sel; }
    void pointActivatedEvent() override { ++act; }
  } h(ctx);
  h.control().onPointSelected(2, 5);
  EXPECT_EQ(h.series, 2);
  EXPECT_EQ(h.point, 5);
  EXPECT_EQ(h.sel, 1);
  bool cancel = false;
  h.PointActivated(1, 3, 0, cancel);
  EXPECT_EQ(h.act, 1);
  EXPECT_EQ(h.point, 3);
}

TEST_F(ChartTest, OneRowKeepsItsMarkers) {
  auto a = xarray(ctx, 1, 2);
  xassign(*a, 1, {"a", 1});
  CKWGraph g(ctx);
  g.setChartData(*a, 1);
  g.setSeriesAttributes(1, "x", Value(""), Value(""));
  EXPECT_TRUE(g.control().model().series[0].markers);
}

// What the chart shows, as the headless face records it: the titles set,
// the categories, the legend and value axes labelled on a rounded scale.
TEST_F(ChartTest, DrawsTitlesAndALabelledValueAxis) {
  auto a = xarray(ctx, 3, 4);
  xassign(*a, 1, {"ene", 3, 100, 0});
  xassign(*a, 2, {"feb", 7, 104, 0});
  xassign(*a, 3, {"mar", 12, 102, 0});
  CKWGraph g(ctx);
  g.init();
  g.setChartData(*a, 3, 1, 2);
  g.setTitle("Ventas");
  g.setAxisTitle(0, "Mes");
  g.setAxisTitle(1, "Pesos");
  g.setLegendVisible(Value("S"));
  g.setSeriesAttributes(1, "Contado", Value("S"), Value("S"));
  const controls::ChartDrawing& d = g.control().drawing();
  EXPECT_EQ(d.title, "Ventas");
  EXPECT_EQ(d.categoryTitle, "Mes");
  EXPECT_EQ(d.valueTitle, "Pesos");
  EXPECT_EQ(d.categories, (std::vector<std::string>{"ene", "feb", "mar"}));
  EXPECT_EQ(d.legend, (std::vector<std::string>{"Contado", ""}));
  // Both series on the Y axis: from 0, not from the lowest value.
  EXPECT_EQ(d.values.labels, (std::vector<std::string>{"0", "20", "40", "60", "80", "100", "120"}));
  EXPECT_FALSE(d.secondary.has_value());

  // The second series on the secondary axis: each axis scaled to its own.
  g.setSeriesAttributes(2, "Tarjeta", Value("S"), Value("S"), std::nullopt, 0, Value("S"));
  g.setAxisTitle(2, "Cuotas");
  EXPECT_EQ(d.values.labels, (std::vector<std::string>{"0", "2", "4", "6", "8", "10", "12"}));
  ASSERT_TRUE(d.secondary.has_value());
  EXPECT_EQ(d.secondary->labels, (std::vector<std::string>{"99", "100", "101", "102", "103", "104"}));
  EXPECT_EQ(d.secondaryTitle, "Cuotas");

  g.setAxisTitle(1, "");
  EXPECT_EQ(d.valueTitle, "") << "a cleared title still shown";
  g.setLegendVisible(Value(""));
  EXPECT_TRUE(d.legend.empty());
}

// A fault each row would catch: a bound that is the lowest value itself
// (the lowest points on the axis line), or steps that are no round numbers.
TEST(ChartScaleTest, RoundedBoundsAndSteps) {
  struct Case {
    double lo, hi;
    double low, high, step;
    std::vector<std::string> labels;
  } cases[] = {
      {3, 12, 0, 12, 2, {"0", "2", "4", "6", "8", "10", "12"}},
      {3, 17, 0, 20, 5, {"0", "5", "10", "15", "20"}},
      {100, 104, 99, 104, 1, {"99", "100", "101", "102", "103", "104"}},
      {1000, 1010, 998, 1010, 2, {"998", "1000", "1002", "1004", "1006", "1008", "1010"}},
      {-4, 9, -6, 10, 2, {"-6", "-4", "-2", "0", "2", "4", "6", "8", "10"}},
      {-7, 18, -10, 20, 5, {"-10", "-5", "0", "5", "10", "15", "20"}},
      {-12, -3, -14, 0, 2, {"-14", "-12", "-10", "-8", "-6", "-4", "-2", "0"}},
      {-104, -100, -105, -100, 1, {"-105", "-104", "-103", "-102", "-101", "-100"}},
      {0.1, 0.37, 0, 0.4, 0.1, {"0.0", "0.1", "0.2", "0.3", "0.4"}},
      {0.3, 0.31, 0.298, 0.31, 0.002, {"0.298", "0.300", "0.302", "0.304", "0.306", "0.308", "0.310"}},
      {5, 5, 0, 5, 1, {"0", "1", "2", "3", "4", "5"}},
      {0, 0, 0, 1, 0.2, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
      {0, 2500000, 0, 2500000, 500000, {"0", "500000", "1000000", "1500000", "2000000", "2500000"}},
  };
  for (const auto& c : cases) {
    const controls::ChartScale s = controls::chartScale(c.lo, c.hi);
    EXPECT_NEAR(s.low, c.low, 1e-12) << c.lo << ".." << c.hi;
    EXPECT_NEAR(s.high, c.high, 1e-12) << c.lo << ".." << c.hi;
    EXPECT_NEAR(s.step, c.step, 1e-12) << c.lo << ".." << c.hi;
    EXPECT_EQ(s.labels, c.labels) << c.lo << ".." << c.hi;
    EXPECT_TRUE(s.low < c.lo || c.lo == 0) << c.lo << ".." << c.hi << ": the lowest value on the axis line";
  }
}

// ---------------------------------------------------------------- list view

using ListBoxTest = Fixture;

TEST_F(ListBoxTest, KeySearchComparesOverTheTagsLength) {
  struct Case {
    std::vector<Value> tags;
    Value key;
    int pos;
  } cases[] = {
      {{Value("1"), Value("10")}, Value("10"), 1},
      {{Value("10"), Value("1")}, Value("10"), 1},
      {{Value("10"), Value("1")}, Value("1"), 2},
      {{Value("A"), Value("")}, Value("ZZ"), 2},
      {{Value(""), Value("ZZ")}, Value("ZZ"), 1},
      {{Value(5)}, Value("5"), 0},
      {{Value("5"), Value(5)}, Value(5), 2},
      {{Value(*Date::fromYmd(2025, 1, 2))}, Value(*Date::fromYmd(2025, 1, 2)), 1},
      {{Value("AB")}, Value("A"), 0},
      {{}, Value("A"), 0},
  };
  for (const auto& c : cases) {
    CKwListBox l(ctx);
    for (const auto& t : c.tags) l.AddData(t, "x");
    EXPECT_EQ(l.find(c.key), c.pos) << plainText(c.key, ctx.settings);
  }
}

TEST_F(ListBoxTest, RemoveAndNewValueGoThroughTheSearch) {
  CKwListBox l(ctx);
  l.AddData(Value("1"), "uno");
  l.AddData(Value("10"), "diez");
  l.RemoveData(Value("10"));
  EXPECT_EQ(l.listcount, 1);
  EXPECT_EQ(l.GetText(1), "diez");
  l.newValue(Value("10x"), Value("7"));
  EXPECT_EQ(l.GetNValue(1).text(), "7");
  l.newValue(Value("Q"), Value("9"));
  EXPECT_EQ(l.GetNValue(1).text(), "7");
  l.Clear();
  EXPECT_EQ(l.listcount, 0);
}

TEST_F(ListBoxTest, AddDataPositions) {
  CKwListBox l(ctx);
  for (auto k : {"A", "B", "C"}) l.AddData(Value(k), k);
  EXPECT_EQ(l.AddData(Value("D"), "D", "", 99), 4);
  EXPECT_EQ(l.AddData(Value("E"), "E", "", 2), 2);
  EXPECT_EQ(l.AddData(Value("F"), "F", "", -1), 6);
  EXPECT_EQ(l.AddData(Value("G"), "G", "", 0), 7);
  EXPECT_EQ(l.Add(Value("H"), "H"), 8);
  std::string order;
  for (int p = 1; p <= l.listcount; ++p) order += l.GetText(p);
  EXPECT_EQ(order, "AEBCDFGH");
}

TEST_F(ListBoxTest, SelectionAndValues) {
  CKwListBox l(ctx);
  EXPECT_EQ(l.SetValidValue(Value("Z"), "No existe").text(), "Z");
  EXPECT_TRUE(screen.texts("box").empty());
  l.AddData(Value("A"), "Alfa");
  l.AddData(Value("B"), "Beta");
  l.subItem(2, 1, "segunda");
  EXPECT_EQ(l.GetValue().text(), "");
  EXPECT_EQ(l.GetSelText(), "");
  l.select(2);
  EXPECT_TRUE(l.selected(2));
  EXPECT_FALSE(l.selected(1));
  EXPECT_FALSE(l.selected(9));
  EXPECT_TRUE(l.SetValue(Value("A")));
  EXPECT_EQ(l.GetValue().text(), "B");  // unchanged by SetValue
  EXPECT_EQ(l.lastKey.text(), "B");
  EXPECT_EQ(l.GetSelText(), "Beta");
  EXPECT_EQ(l.SetValidValue(Value("Z"), "No existe").text(), "B");
  EXPECT_EQ(screen.texts("box"), std::vector<std::string>{"No existe"});
  EXPECT_EQ(l.SetValidValue(Value("Z"), "").text(), "B");
  EXPECT_EQ(screen.texts("box").size(), 1u);
  EXPECT_EQ(l.GetNValue(0).number(), 0);
  EXPECT_EQ(l.GetNValue(3, 1).number(), 0);
  EXPECT_EQ(l.GetNValue(2, 0).text(), "B");
  EXPECT_EQ(l.GetNValue(2, 1).text(), "segunda");
  EXPECT_EQ(l.GetText(0), "");
  EXPECT_EQ(l.GetText(3), "");
}

TEST_F(ListBoxTest, LoadOldAndChange) {
  CKwListBox l(ctx);
  l.LoadOld();
  EXPECT_EQ(l.loadKey.text(), "");
  l.AddData(Value("A"), "Alfa");
  l.AddData(Value("B"), "Beta");
  l.LoadOld();
  EXPECT_EQ(l.loadKey.text(), "A");
  l.select(2);
  l.LoadOld();
  EXPECT_EQ(l.loadKey.text(), "B");
  struct Copying : CKwListBox {
    using CKwListBox::CKwListBox;
    void LoadLocalVar() override { GetValue(); }
  } c(ctx);
  c.AddData(Value("A"), "Alfa");
  c.AddData(Value("B"), "Beta");
  c.InitControl();
  c.LoadOld();
  c.InteractiveChange();
  EXPECT_FALSE(c.modified);
  c.select(2);
  c.InteractiveChange();
  EXPECT_TRUE(c.modified);
  EXPECT_FALSE(c.saved);
}

TEST_F(ListBoxTest, HeadersColumnsSortAndDragText) {
  CKwListBox l(ctx);
  l.hideheaders(1);
  EXPECT_EQ(l.hideheaders(), 1);
  l.hideheaders(2);
  EXPECT_EQ(l.hideheaders(), 0);
  l.addColumn(1, "Nombre", 100, 1);
  l.addColumn(2, "Importe", 60, 1);
  EXPECT_EQ(l.control().columnAlignment(1), 0);
  EXPECT_EQ(l.control().columnAlignment(2), 1);
  l.AddData(Value("C"), "carlos");
  l.AddData(Value("A"), "Ana");
  l.AddData(Value("B"), "beto");
  l.subItem(1, 1, "3");
  l.subItem(2, 1, "1");
  l.subItem(3, 1, "2");
  l.sort(1);
  EXPECT_EQ(l.GetText(1) + l.GetText(2) + l.GetText(3), "Anabetocarlos");
  l.columnclick(2);
  EXPECT_EQ(l.GetNValue(1).text() + l.GetNValue(2).text() + l.GetNValue(3).text(), "ABC");
  l.control().setSelected(1, true);
  l.control().setSelected(3, true);
  EXPECT_EQ(l.startDrag(), "A\nC\n");
  EXPECT_EQ(l.showicons(), 0);
  l.showicons(1);  // no shared image list: nothing to attach
  EXPECT_EQ(l.showicons(), 1);
  EXPECT_EQ(l.control().imageList(), nullptr);
}

TEST_F(ListBoxTest, DropWithoutItemRunsTheHook) {
  struct Dropping : CKwListBox {
    using CKwListBox::CKwListBox;
    int drops = 0;
    void drop() override { ++drops; }
  } l(ctx);
  l.AddData(Value("A"), "Alfa");
  l.dropped(5, 500, "X\n");
  EXPECT_EQ(l.drops, 0);  // not a target yet
  l.setDragDrop(Value(""), Value("S"));
  EXPECT_FALSE(l.dndsource);
  EXPECT_TRUE(l.dnddest);
  l.dropped(5, 500, "X\n");
  EXPECT_EQ(l.drops, 1);
  EXPECT_EQ(l.dropitem, 0);
  EXPECT_EQ(l.dropdata, "X\n");
}

TEST_F(ListBoxTest, FrameworkTexts) {
  CKwListBox l(ctx);
  EXPECT_EQ(l.ValAndDesc(Value(12.6), Value("Doce")), "Doce");
  EXPECT_EQ(l.ValAndDescToText(Value(13), "13-Trece"), "13-Trece");
  l.valAndDescFlag = true;
  EXPECT_EQ(l.ValAndDesc(Value(12.6), Value("Trece")), "13-Trece");
  EXPECT_EQ(l.ValAndDescToText(Value(13), "13-Trece"), "Trece");
  EXPECT_EQ(l.AnyToString(Value("  a ")), "  a ");
  l.objectOrder = 4;
  l.SetTabOrder();
  EXPECT_EQ(l.validOrder, 4);
}

TEST_F(ListBoxTest, LoadObjOnlyWithASelection) {
  CKwListBox l(ctx);
  l.AddData(Value("A"), "Alfa");
  l.AddData(Value("B"), "Beta");
  l.loadKey = Value("Z");
  l.LoadObj();
  EXPECT_EQ(l.loadKey.text(), "Z");
  l.select(2);
  l.LoadObj();
  EXPECT_EQ(l.loadKey.text(), "B");
  l.modified = true;
  l.UpdObj();
  EXPECT_FALSE(l.modified);
  EXPECT_TRUE(l.ValidObj());
  EXPECT_EQ(l.EmptyValue('N'), Value(0));
  EXPECT_EQ(l.EmptyValue('D'), Value(Date()));
  EXPECT_EQ(l.EmptyValue('C'), Value(""));
  l.Reload();
  EXPECT_EQ(l.listcount, 0);
  EXPECT_EQ(l.control().count(), 0);
}

TEST(TwipsTest, ByDirection) {
  EXPECT_DOUBLE_EQ(convertPixelsToTwips(10, 0, 96, 120), 150);
  EXPECT_DOUBLE_EQ(convertPixelsToTwips(10, 1, 96, 120), 120);
  EXPECT_DOUBLE_EQ(convertPixelsToTwips(1, 0, 96, 96), 15);
  EXPECT_DOUBLE_EQ(convertPixelsToTwips(7, 3, 96, 144), 70);
}

// ---------------------------------------------------------------- tree view

struct TreeTest : Fixture {
  struct Tree : treeview {
    using treeview::treeview;
    std::vector<std::string> calls;
    std::vector<bool> marksAtCheck;
    void nodeclick() override { calls.push_back("click " + std::to_string(selected)); }
    void noderightclick() override { calls.push_back("right " + std::to_string(selected)); }
    void open() override { calls.push_back("open " + std::to_string(expanded)); }
    void nodecheck() override {
      calls.push_back("check " + std::to_string(lastclicked()));
      for (int i = 1; i <= count(); ++i) marksAtCheck.push_back(ischecked(i));
    }
    void drop() override { calls.push_back("drop " + std::to_string(dropnode) + " " + dropdata); }
  };
};

TEST_F(TreeTest, NodesParentsAndTags) {
  Tree t(ctx);
  int a = t.add(0, Value(), "Raiz", "", Value("r"));
  int b = t.add(a, Value(), "Hijo 1", "", Value(5), Value("S"));
  int c = t.add(a, Value(), "Hijo 2", "", Value("c"));
  EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(t.nparent(a), 0);
  EXPECT_EQ(t.nparent(c), a);
  EXPECT_EQ(t.children(a), 2);
  EXPECT_EQ(t.firstchild(a), b);
  EXPECT_EQ(t.extra(0).text(), "");
  EXPECT_EQ(t.extra(b).number(), 5);
  EXPECT_TRUE(t.tree().bold(b));
  EXPECT_FALSE(t.tree().bold(c));
  t.setextra(c, Value(9));
  EXPECT_EQ(t.extra(c).number(), 9);
  t.setnodetext(c, "Otro");
  EXPECT_EQ(t.getnodetext(c), "Otro");
  EXPECT_EQ(t.count(), 3);
  t.remove(a);
  EXPECT_EQ(t.listcount(), 0);
}

TEST_F(TreeTest, ErrorsShowTheMethodAndGoOn) {
  Tree t(ctx);
  EXPECT_EQ(t.getnodetext(4), "");
  EXPECT_EQ(t.nparent(4), 0);
  ASSERT_EQ(screen.texts("box").size(), 2u);
  EXPECT_EQ(screen.texts("box")[0], "qox.treeview.getnodetext -> Index out of bounds");
}

TEST_F(TreeTest, Replicate) {
  struct Case {
    std::string root;
    int added;
    bool returnsCopy;
  } cases[] = {{"S", 3, true}, {"N", 2, false}, {"", 2, false}};
  for (const auto& k : cases) {
    Tree t(ctx);
    int src = t.add(0, Value(), "Origen", "", Value("o"));
    t.add(src, Value(), "H1", "", Value("h1"));
    t.add(src, Value(), "H2", "", Value("h2"));
    int dst = t.add(0, Value(), "Destino", "", Value("d"));
    int before = t.count();
    int r = t.replicate(src, dst, k.root);
    EXPECT_EQ(t.count() - before, k.added) << k.root;
    EXPECT_EQ(t.replications, 1);
    if (k.returnsCopy) {
      EXPECT_EQ(r, before + 1);
      EXPECT_EQ(t.getnodetext(r), "Origen");
      EXPECT_EQ(t.nparent(r), dst);
      EXPECT_EQ(t.extra(t.firstchild(r)).text(), "h1");
    } else {
      EXPECT_EQ(r, dst);
      EXPECT_EQ(t.children(dst), 2);
      EXPECT_EQ(t.getnodetext(t.firstchild(dst)), "H1");
    }
  }
}

TEST_F(TreeTest, ReplicateCopiesGrandchildren) {
  Tree t(ctx);
  int src = t.add(0, Value(), "O", "", Value());
  int h = t.add(src, Value(), "H", "", Value());
  t.add(h, Value(), "N1", "", Value());
  t.add(h, Value(), "N2", "", Value());
  int dst = t.add(0, Value(), "D", "", Value());
  int r = t.replicate(src, dst, "S");
  int hc = t.firstchild(r);
  EXPECT_EQ(t.getnodetext(hc), "H");
  ASSERT_EQ(t.children(hc), 2);
  EXPECT_EQ(t.getnodetext(t.firstchild(hc)), "N1");
  t.clear();
  EXPECT_EQ(t.replications, 0);
  EXPECT_EQ(t.count(), 0);
}

TEST_F(TreeTest, CheckDownAndUp) {
  Tree t(ctx);
  int a = t.add(0, Value(), "A", "", Value());
  int b = t.add(a, Value(), "B", "", Value());
  int c = t.add(b, Value(), "C", "", Value());
  int d = t.add(a, Value(), "D", "", Value());
  int e = t.add(0, Value(), "E", "", Value());
  t.check(a, true, Value("S"), Value(""));
  for (int n : {a, b, c, d}) EXPECT_TRUE(t.ischecked(n)) << n;
  EXPECT_FALSE(t.ischecked(e));
  t.check(d, true, Value(""), Value("S"));  // setting leaves the ancestors
  EXPECT_TRUE(t.ischecked(a));
  t.check(c, false, Value(""), Value("S"));
  EXPECT_FALSE(t.ischecked(c));
  EXPECT_FALSE(t.ischecked(b));
  EXPECT_FALSE(t.ischecked(a));
  EXPECT_TRUE(t.ischecked(d));
}

TEST_F(TreeTest, EventsReachTheHooks) {
  Tree t(ctx);
  int a = t.add(0, Value(), "A", "", Value("ta"));
  int b = t.add(a, Value(), "B", "", Value());
  t.add(b, Value(), "C", "", Value());
  auto& c = t.tree();
  c.onNodeClick(a);
  EXPECT_EQ(t.selected, a);
  EXPECT_EQ(c.selected(), a);
  c.onMouseDown(2, 0, 0);
  c.onNodeClick(b);
  c.onKeyDown();
  c.onNodeClick(a);
  c.onCollapse(b);  // not the selected node
  c.onCollapse(a);
  c.onExpand(b);
  EXPECT_EQ(t.calls, (std::vector<std::string>{"click 1", "right 2", "click 1", "click 1", "open 2"}));

  t.calls.clear();
  t.autocheck = 1;
  t.checkboxes(1);
  EXPECT_EQ(t.checkboxes(), 1);
  c.setChecked(b, true);  // the user's mark
  c.onNodeCheck(b);
  EXPECT_EQ(t.calls, std::vector<std::string>{"check 2"});
  EXPECT_EQ(t.marksAtCheck, (std::vector<bool>{false, true, true}));

  t.lastclick = t.node(a);
  EXPECT_EQ(c.onDragStart(), "ta");
  t.lastclick = treeview::Node();
  EXPECT_EQ(c.onDragStart(), "");
  t.calls.clear();
  c.onDrop(1, 1, "ta");  // dropping not allowed
  EXPECT_TRUE(t.calls.empty());
  t.setdragdrop(Value(""), Value(1));
  c.onDrop(1, 1, "ta");
  EXPECT_EQ(t.calls, std::vector<std::string>{"drop 0 ta"});
}

}  // namespace
}  // namespace quelvo
