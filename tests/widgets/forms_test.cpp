// The form framework on the headless face: the focus-arrival rule, the
// change marks, the screen's forms and the active form, the form's events,
// the grid over a table (cells, editing, the header's click sort and right
// click), the list view on a form, and the key timer on the terminal face.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

#include "data003/gridmenu/gridmenu.h"
#include "data003/treeview.h"
#include "kernel/forms/form.h"
#include "kernel/forms/formcontrols.h"
#include "kernel/forms/grid.h"
#include "kernel/controls/keytimer.h"
#include "kernel/controls/listbox.h"
#include "kernel/cursor/micursor.h"
#include "kernel/forms/screenforms.h"
#include "platform/ui/headless_forms.h"
#include "platform/ui/menu_modules.h"
#include "platform/ui/scripted_screen.h"
#include "platform/ui/terminal_screen.h"
#include "tests/support/raises.h"
#include "tests/support/temp_dir.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;

struct FormsTest : ::testing::Test {
  FormsTest() {
    applyRunSettings(ctx.settings);
    registerGridMenu(ctx);
  }
  ui::HeadlessForms& forms() { return static_cast<ui::HeadlessForms&>(ctx.slot<ui::FormsSlot>().get()); }
  fs::path dir = testing::freshDir("widgets", ::testing::UnitTest::GetInstance()->current_test_info()->name());
  ui::ScriptedScreen screen;
  RunContext ctx{screen, Config(), dir};
};

// A text field whose validation passes or fails as the test says, and
// notes that it ran.
struct Checked : TextField {
  Checked(ControlContainer& p, std::string name, std::vector<std::string>& log)
      : TextField(p, name, ui::Rect{0, 0, 100, 20}), log_(log) {}
  bool ValidObj() override {
    log_.push_back(Name());
    return passes;
  }
  bool passes = true;
  std::vector<std::string>& log_;
};

struct FourFields : Form {
  FourFields(RunContext& ctx, std::vector<std::string>& log) : Form(ctx) {
    for (const char* n : {"A", "B", "C", "D"}) fields.push_back(&add<Checked>(n, log));
  }
  ~FourFields() override { Release(); }
  std::vector<Checked*> fields;
};

TEST_F(FormsTest, TheFocusArrivalValidatesTheControlsBefore) {
  struct Case {
    const char* name;
    std::string fails;     // fields whose validation fails
    std::string disabled;  // fields that are not active
    std::string moves;     // clicks in order, '*' before a letter: the program's SetFocus
    std::vector<std::string> validated;
    char focus;
    const char* fault;
  } cases[] = {
      {"forward", "", "", "D", {"A", "B", "C"}, 'D', "controls before the arrival not validated"},
      {"again", "", "", "DB", {"A", "B", "C"}, 'B', "a move back validated something"},
      {"back and on", "", "", "DBC", {"A", "B", "C", "B"}, 'C', "a field left forward not validated"},
      {"refused", "B", "", "D", {"A", "B"}, 'B', "the failing control did not take the focus"},
      {"inactive skipped", "B", "B", "D", {"A", "C"}, 'D', "an inactive control validated"},
      {"on request", "", "", "*D", {}, 'D', "the program's focus validated the controls before"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> log;
    FourFields f(ctx, log);
    for (Checked* x : f.fields) {
      x->passes = c.fails.find(x->Name()) == std::string::npos;
      if (c.disabled.find(x->Name()) != std::string::npos) x->box().setEnabled(false);
    }
    f.Show();
    for (size_t i = 0; i < c.moves.size(); ++i) {
      if (c.moves[i] == '*') {
        EXPECT_TRUE(f.fields[c.moves[++i] - 'A']->SetFocus());
        continue;
      }
      forms().click(f.fields[c.moves[i] - 'A']->box());
    }
    EXPECT_EQ(log, c.validated) << c.name << ": " << c.fault;
    EXPECT_TRUE(f.fields[c.focus - 'A']->box().hasFocus()) << c.name << ": " << c.fault;
  }
}

TEST_F(FormsTest, ChangeMarksOfTheFormAndItsControls) {
  struct Listed : CKwListBox {
    using CKwListBox::CKwListBox;
    void LoadLocalVar() override { GetValue(); }
  };
  struct F : Form {
    explicit F(RunContext& c) : Form(c), list(add<Listed>("List1", ui::Rect{0, 0, 200, 100})) {}
    ~F() override { Release(); }
    Listed& list;
  } f(ctx);
  f.list.AddData(Value("A"), "Alfa");
  f.list.AddData(Value("B"), "Beta");
  f.list.InitControl();
  f.list.LoadObj();
  EXPECT_FALSE(f.changed);
  f.list.select(2);
  f.list.InteractiveChange();
  EXPECT_TRUE(f.changed);
  EXPECT_TRUE(f.list.modified);
  f.list.UpdObj();
  EXPECT_FALSE(f.changed);
  EXPECT_FALSE(f.list.modified);
  f.changed = true;
  f.list.LoadObj();  // an item is selected: loads and marks unchanged
  EXPECT_FALSE(f.changed);
  EXPECT_EQ(f.list.loadKey.text(), "B");
}

struct Tagged : Form {
  Tagged(RunContext& ctx, std::string tag, std::vector<std::string>* log = nullptr) : Form(ctx), log_(log) {
    Tag = std::move(tag);
    add<TextField>("Text1", ui::Rect{0, 0, 80, 20});
  }
  ~Tagged() override { Release(); }
  void note(const char* e) {
    if (log_) log_->push_back(Tag + " " + e);
  }
  void Load() override { note("Load"); }
  void Activate() override { note("Activate"); }
  void Deactivate() override { note("Deactivate"); }
  void GotFocus() override { note("GotFocus"); }
  void LostFocus() override { note("LostFocus"); }
  void QueryUnload() override {
    note("QueryUnload");
    Release();
  }
  void Destroy() override { note("Destroy"); }
  void Unload() override { note("Unload"); }
  std::vector<std::string>* log_;
};

TEST_F(FormsTest, FindFormByTagOverTheScreensForms) {
  Tagged a(ctx, "CW549"), b(ctx, "CLIENTES"), c(ctx, "");
  struct Case {
    const char* tag;
    Form* found;
  } cases[] = {
      {"", &a},                             // an empty text finds the first form
      {"CW", &a},                           // compared over the given text's length
      {"CW549", &a},  {"CW5490", nullptr},  // a tag shorter than the text does not match
      {"CL", &b},     {"cw", nullptr},      // case counts
      {"X", nullptr},
  };
  for (const auto& k : cases) EXPECT_EQ(findFormByTag(ctx, k.tag), k.found) << k.tag;
  a.Release();
  EXPECT_EQ(findFormByTag(ctx, "CW"), nullptr);
  EXPECT_EQ(findFormByTag(ctx, ""), &b);
  EXPECT_EQ(ctx.slot<ScreenForms>().forms, (std::vector<Form*>{&b, &c}));
}

TEST_F(FormsTest, TheActiveFormAndTheFormsEvents) {
  std::vector<std::string> log;
  EXPECT_EQ(activeForm(ctx), nullptr);
  Tagged a(ctx, "a", &log), b(ctx, "b", &log);
  a.Show();
  b.Show();
  EXPECT_EQ(activeForm(ctx), &b);
  forms().closeBox(b.window());
  EXPECT_EQ(activeForm(ctx), &a);
  forms().closeBox(a.window());
  EXPECT_EQ(activeForm(ctx), nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"a Load", "a Activate", "a GotFocus", "b Load", "a LostFocus",
                                           "a Deactivate", "b Activate", "b GotFocus", "b QueryUnload", "b Destroy",
                                           "b Unload", "b LostFocus", "a Activate", "a GotFocus", "a QueryUnload",
                                           "a Destroy", "a Unload", "a LostFocus"}));
  a.Show();  // a released form shows no more
  EXPECT_FALSE(a.window().isOpen());
}

TEST_F(FormsTest, AModalFormReturnsOnceReleased) {
  std::vector<std::string> log;
  Tagged m(ctx, "m", &log);
  m.WindowType = 1;
  forms().steps.push_back([&] { log.push_back("user"); });
  m.Show();  // no step left after the user's: the close box
  EXPECT_EQ(log, (std::vector<std::string>{"m Load", "m Activate", "m GotFocus", "user", "m QueryUnload", "m Destroy",
                                           "m Unload", "m LostFocus"}));
  EXPECT_TRUE(m.released());
}

TEST_F(FormsTest, ReleaseAllFormsClosesTheLastMadeFirst) {
  std::vector<std::string> log;
  auto a = std::make_unique<Tagged>(ctx, "a", &log);
  auto b = std::make_unique<Tagged>(ctx, "b", &log);
  releaseAllForms(ctx);
  EXPECT_EQ(log, (std::vector<std::string>{"b Destroy", "b Unload", "a Destroy", "a Unload"}));
  EXPECT_TRUE(ctx.slot<ScreenForms>().forms.empty());
  int quits = 0;
  quitProgram(ctx);  // no quit hook: nothing
  ctx.slot<ScreenForms>().quit = [&] { ++quits; };
  quitProgram(ctx);
  EXPECT_EQ(quits, 1);
}

// ---------------------------------------------------------------- grid

struct GridForm : Form {
  GridForm(RunContext& ctx, const std::string& alias) : Form(ctx) {
    grid = &add<Grid>("Grid1", ui::Rect{0, 0, 400, 300});
    grid->addColumn("Código", alias + ".codigo");
    grid->addColumn("Nombre", "nombre");
    grid->addColumn("Doble", "codigo * 2");
    grid->addColumn("Alta", "alta");
    grid->setRecordSource(alias);
  }
  ~GridForm() override { Release(); }
  Grid* grid;
};

void clientes(RunContext& ctx) {
  auto& e = tableEngine(ctx);
  e.create(3, "clientes", {{"codigo", 'N', 6, 2}, {"nombre", 'C', 20}, {"alta", 'D', 8}, {"activo", 'L', 1}});
  const struct {
    double codigo;
    const char* nombre;
  } rows[] = {{2, "Beto"}, {3, "Ana"}, {1, "Carla"}};
  int day = 1;
  for (const auto& r : rows) {
    e.append(3);
    e.replace(3, "codigo", r.codigo);
    e.replace(3, "nombre", std::string(r.nombre));
    e.replace(3, "alta", *Date::fromYmd(2025, 7, day++));
  }
  e.goTop(3);
  e.select(3);
}

std::vector<std::string> column(ui::GridSource& g, int c) {
  std::vector<std::string> r;
  for (int row = 1; row <= g.rowCount(); ++row) r.push_back(g.text(row, c));
  return r;
}

TEST_F(FormsTest, TheGridShowsTheTableInItsColumns) {
  clientes(ctx);
  GridForm f(ctx, "clientes");
  ui::GridSource* src = &f.grid->source();
  EXPECT_EQ(src->rowCount(), 3);
  EXPECT_EQ(src->header(1), "Código");
  EXPECT_EQ(column(*src, 1), (std::vector<std::string>{"2.00", "3.00", "1.00"}));  // the field's decimals
  EXPECT_EQ(column(*src, 2), (std::vector<std::string>{"Beto", "Ana", "Carla"}));
  EXPECT_EQ(column(*src, 3), (std::vector<std::string>{"4", "6", "2"}));
  EXPECT_EQ(column(*src, 4), (std::vector<std::string>{"01/07/25", "02/07/25", "03/07/25"}));
  EXPECT_TRUE(src->numeric(1));
  EXPECT_FALSE(src->numeric(3));  // a computed column names no field
  EXPECT_EQ(f.grid->headerField(1), "codigo");
  EXPECT_EQ(f.grid->headerField(2), "nombre");
  EXPECT_EQ(f.grid->headerField(3), "");
  // Moving to a row moves the table's record pointer, and the grid's reading
  // of its cells leaves it there.
  forms().chooseRow(f.grid->view(), 3);
  column(*src, 2);
  EXPECT_EQ(tableEngine(ctx).recno(3), 3);
}

TEST_F(FormsTest, ThreeHeaderClicksSortAscendingDescendingAscending) {
  clientes(ctx);
  GridForm f(ctx, "clientes");
  ui::GridSource* src = &f.grid->source();
  f.grid->clickSortOrder = "X";  // not "A" at first
  std::vector<std::string> orders;
  std::vector<std::vector<std::string>> names;
  for (int i = 0; i < 3; ++i) {
    forms().clickHeader(f.grid->view(), 1);
    orders.push_back(f.grid->clickSortOrder);
    names.push_back(column(*src, 2));
  }
  EXPECT_EQ(orders, (std::vector<std::string>{"A", "D", "A"}));
  EXPECT_EQ(names[0], (std::vector<std::string>{"Carla", "Beto", "Ana"}));
  EXPECT_EQ(names[1], (std::vector<std::string>{"Ana", "Beto", "Carla"}));
  EXPECT_EQ(names[2], names[0]);
  EXPECT_FALSE(f.grid->restoreAfterLoad);
  // A header that names no field, or a grid that sorts by no click: nothing.
  forms().clickHeader(f.grid->view(), 3);
  EXPECT_EQ(f.grid->clickSortOrder, "A");
  f.grid->AllowClickSort = false;
  forms().clickHeader(f.grid->view(), 1);
  EXPECT_EQ(f.grid->clickSortOrder, "A");
}

TEST_F(FormsTest, TheHeadersRightClickShowsTheShortcutMenu) {
  clientes(ctx);
  GridForm f(ctx, "clientes");
  f.Show();
  forms().rightClickHeader(f.grid->view(), 2);
  EXPECT_EQ(screen.texts("popup"),
            std::vector<std::string>{"Listar por impresora\nExportar a un archivo\nAbrir en Microsoft Excel"});
}

TEST_F(FormsTest, WithoutTheMenuModuleTheHeadersRightClickShowsTheErrorAndNoMenu) {
  clientes(ctx);
  GridForm f(ctx, "clientes");
  f.Show();
  ctx.slot<ui::MenuModules>().add(Grid::kMenuModule, {});
  // Fault caught: a missing menu module taken as a menu dismissed. The
  // error reaches the error handler in force and the box when the click
  // returns.
  std::vector<int> numbers;
  screen.eventErrorHandler = [&](const RuntimeError& e) {
    numbers.push_back(e.number());
    return false;
  };
  forms().rightClickHeader(f.grid->view(), 1);
  EXPECT_EQ(numbers, std::vector<int>{kErrFileMissing});
  EXPECT_EQ(screen.texts("box"), std::vector<std::string>{"File '" + std::string(Grid::kMenuModule) + "' does not exist."});
  EXPECT_TRUE(screen.texts("popup").empty());
}

TEST_F(FormsTest, AnEditableGridStoresWhatTheUserTypesInTheField) {
  clientes(ctx);
  GridForm f(ctx, "clientes");
  f.grid->addColumn("Activo", "activo");
  struct Case {
    int column;
    const char* typed;
    bool stored;
    const char* shows;  // what the cell shows afterwards
  } cases[] = {
      {1, "12.5", true, "12.50"},         {1, "12,5", false, "12.50"},  // not a number in the run's form
      {1, "  -7 ", true, "-7.00"},        {1, "abc", false, "-7.00"},
      {2, "Dora", true, "Dora"},          {4, "15/08/25", true, "15/08/25"},
      {4, "31/02/25", false, "15/08/25"}, {5, "S", true, ".T."},
      {5, "quizás", false, ".T."},        {3, "9", false, "-14"},  // a computed column takes no edits
  };
  EXPECT_FALSE(forms().editCell(f.grid->view(), 1, 1, "5"));  // read-only at first
  f.grid->ReadOnly = false;
  ui::GridSource* src = &f.grid->source();
  size_t boxes = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(forms().editCell(f.grid->view(), 1, c.column, c.typed), c.stored) << c.typed;
    EXPECT_EQ(src->text(1, c.column), c.shows) << c.typed;
    if (!c.stored && c.column != 3) ++boxes;
    EXPECT_EQ(screen.texts("box").size(), boxes) << c.typed << ": a refusal the user is not told of";
  }
}

// ---------------------------------------------------------------- list view on a form

struct ListForm : Form {
  explicit ListForm(RunContext& ctx) : Form(ctx) {
    add<TextField>("Text1", ui::Rect{0, 0, 80, 20});
    list = &add<CKwListBox>("List1", ui::Rect{0, 30, 200, 100});
  }
  ~ListForm() override { Release(); }
  void EnterAction() override { ++enters; }
  void ReleaseAll() override {
    ++releases;
    Release();
  }
  CKwListBox* list;
  int enters = 0, releases = 0;
};

TEST_F(FormsTest, TheListViewMayTakeTheFocusWhenEnabledVisibleWritableAndWide) {
  struct Case {
    bool enabled, visible, readOnly;
    int width;
    bool can;
  } cases[] = {
      {true, true, false, 200, true}, {false, true, false, 200, false}, {true, false, false, 200, false},
      {true, true, true, 200, false}, {true, true, false, 0, false},
  };
  for (const auto& c : cases) {
    ListForm f(ctx);
    ui::Widget& w = *f.list->widget();
    w.setEnabled(c.enabled);
    w.setVisible(c.visible);
    w.setGeometry({0, 30, c.width, 100});
    f.list->ReadOnly = c.readOnly;
    EXPECT_EQ(f.list->CanActivate(), c.can);
    EXPECT_EQ(f.list->IsActive(), c.can);
  }
  CKwListBox alone(ctx);
  EXPECT_FALSE(alone.CanActivate());  // on no form, nothing to focus
}

TEST_F(FormsTest, TheListViewsKeysFocusAndPlace) {
  ListForm f(ctx);
  f.Show();
  f.list->AddData(Value("A"), "Alfa");
  EXPECT_TRUE(f.list->SetFocus());
  EXPECT_EQ(f.nextToValidate, 1);  // its object order less one
  EXPECT_TRUE(f.programSetFocus);
  EXPECT_EQ(f.tabPosition, 2);  // the form remembers its place
  forms().press('x');
  EXPECT_EQ(f.lastKey, 'x');
  forms().press(ui::kKeyEnter);
  EXPECT_EQ(f.enters, 1);
  EXPECT_EQ(f.lastKey, ui::kKeyEnter);
  forms().press(ui::kKeyEsc);
  EXPECT_EQ(f.releases, 1);
  EXPECT_TRUE(f.released());
  EXPECT_FALSE(f.list->SetFocus());  // a released form takes no focus
}

TEST_F(FormsTest, AddDynDataFillsTheListFromATable) {
  clientes(ctx);
  tables::Engine& e = tableEngine(ctx);
  e.writeFile(3, dir / "clifile.dbf");
  struct Case {
    const char* table;
    const char* sort;
    bool nulls;
    std::vector<std::string> texts;
    std::vector<double> keys;
  } cases[] = {
      {"clientes", "", false, {"Beto", "Ana", "Carla"}, {2, 3, 1}},
      {"clientes", "SORT", false, {"Ana", "Beto", "Carla"}, {3, 2, 1}},
      {"clifile", "sort", true, {"", "Ana", "Beto", "Carla"}, {0, 3, 2, 1}},  // a table file, opened and closed
  };
  for (const auto& c : cases) {
    CKwListBox l(ctx);
    l.AddDynData("codigo", "nombre", c.table, c.sort, Value(c.nulls));
    std::vector<std::string> texts;
    std::vector<double> keys;
    for (int p = 1; p <= l.listcount; ++p) {
      texts.push_back(l.GetText(p));
      keys.push_back(l.GetNValue(p).number());
    }
    EXPECT_EQ(texts, c.texts) << c.table << c.sort;
    EXPECT_EQ(keys, c.keys) << c.table << c.sort;
  }
  EXPECT_EQ(e.areaOf("clifile"), 0);
  EXPECT_NE(e.areaOf("clientes"), 0);
  CKwListBox l(ctx);
  EXPECT_THROW(l.AddDynData("nada", "nombre", "clientes"), RuntimeError);
  EXPECT_THROW(l.AddDynData("codigo", "nombre", "noexiste"), RuntimeError);
}

TEST_F(FormsTest, TheListViewsProtocolHooksDoNothing) {
  CKwListBox l(ctx);
  l.AddData(Value("A"), "Alfa");
  l.ColorForSelected(1);
  l.ClearLevel();
  l.GetSelected();
  l.CutSelected();
  l.PutSelected();
  l.SelectAll();
  l.DelSelected();
  EXPECT_EQ(l.listcount, 1);
  EXPECT_TRUE(l.InitLevel(2));
  EXPECT_TRUE(l.CheckTables());
}

// ---------------------------------------------------------------- tree view node

TEST_F(FormsTest, TreeNodesAsObjects) {
  treeview t(ctx);
  const int root = t.add(0, Value(), "raíz", "", Value("R"), Value(true));
  const int a = t.add(root, Value(), "a", "", Value(1));
  const int b = t.add(root, Value(), "b", "", Value(2));
  treeview::Node n = t.node(root);
  EXPECT_FALSE(n.isNull());
  EXPECT_EQ(n.text(), "raíz");
  EXPECT_EQ(n.tag().text(), "R");
  EXPECT_TRUE(n.bold());
  EXPECT_EQ(n.children(), 2);
  EXPECT_EQ(n.firstChild().index(), a);
  EXPECT_EQ(n.firstChild().next().index(), b);
  EXPECT_TRUE(n.firstChild().next().next().isNull());
  EXPECT_EQ(t.node(b).parent().index(), root);
  EXPECT_TRUE(t.node(root).parent().isNull());
  t.node(a).setText("uno");
  EXPECT_EQ(t.getnodetext(a), "uno");
  EXPECT_TRUE(t.node(0).isNull());
  EXPECT_TRUE(screen.texts("box").empty());
  EXPECT_TRUE(t.node(9).isNull());
  EXPECT_EQ(screen.texts("box"), std::vector<std::string>{"qox.treeview.node -> Index out of bounds"});
}

// A node taken from the tree, and lastclick, stay the node they were taken
// for while a removal before them moves the indexes; once their own node
// is removed they say so instead of standing for whichever node took its
// index.
TEST_F(FormsTest, TreeNodesFollowTheirNodeAcrossRemovals) {
  treeview t(ctx);
  const int a = t.add(0, Value(), "A", "", Value("ta"));
  const int b = t.add(0, Value(), "B", "", Value("tb"));
  t.add(0, Value(), "C", "", Value("tc"));
  treeview::Node held = t.node(b);
  t.tree().onNodeCheck(b);  // the user's check sets lastclick
  t.remove(a);
  EXPECT_EQ(held.index(), 1) << "the node's index not followed";
  EXPECT_EQ(held.text(), "B") << "the held node reads another node";
  EXPECT_EQ(held.tag().text(), "tb");
  held.setText("B2");
  held.setTag(Value("tb2"));
  EXPECT_EQ(t.getnodetext(1), "B2");
  EXPECT_EQ(t.getnodetext(2), "C") << "the held node wrote another node";
  EXPECT_EQ(t.extra(2).text(), "tc");
  EXPECT_EQ(t.lastclicked(), 1);
  EXPECT_EQ(t.tree().onDragStart(), "tb2");
  EXPECT_TRUE(screen.texts("box").empty());

  t.remove(held.index());
  EXPECT_TRUE(held.isGone());
  EXPECT_FALSE(held.isNull());
  struct Case {
    const char* what;
    std::function<void()> use;
  } uses[] = {
      {"text", [&] { (void)held.text(); }},     // reads the node that took its index
      {"setText", [&] { held.setText("x"); }},  // writes it
      {"tag", [&] { (void)held.tag(); }},       // its tag
      {"index", [&] { (void)held.index(); }},   // an index that is another node's
      {"parent", [&] { (void)held.parent(); }},
  };
  for (const auto& u : uses) {
    try {
      u.use();
      ADD_FAILURE() << u.what << " of a removed node passed";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), kErrOle) << u.what;
      EXPECT_STREQ(e.what(), "Control has been deleted") << u.what;
    }
  }
  EXPECT_EQ(t.getnodetext(1), "C") << "a removed node's write reached another node";
  // The container's own reads of lastclick go on after the class's message.
  EXPECT_EQ(t.lastclicked(), 0);
  EXPECT_EQ(t.tree().onDragStart(), "");
  EXPECT_EQ(screen.texts("box"),
            (std::vector<std::string>{"qox.treeview.lastclicked_access -> Control has been deleted",
                                      "qox.treeview.dragstart -> Control has been deleted"}));
  // Identities are never given again: a node added now is not the held one.
  t.add(0, Value(), "D", "", Value());
  EXPECT_TRUE(held.isGone());
  t.clear();
  EXPECT_TRUE(t.node(0).isNull());
}

// ---------------------------------------------------------------- key timer on the terminal face

TEST(KeyTimerOnTheTerminal, TypesItsSequenceOnceWhileTheProgramWaits) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  {
    ui::TerminalScreen screen(in[0], out[1]);
    ui::TerminalControls faces(screen);
    RunContext ctx(screen, Config(), fs::temp_directory_path());
    ctx.slot<controls::ControlsSlot>().factory = &faces;
    qoxtimer t(ctx);
    t.start("ab", 50);
    EXPECT_EQ(screen.waitKey(std::chrono::seconds(20)), 'a');
    EXPECT_EQ(screen.takeKey(), 'b');
    EXPECT_EQ(t.estado, 0);
    EXPECT_EQ(screen.waitKey(std::chrono::milliseconds(150)), std::nullopt);  // once only
    t.start("c", 50);
    t.stop();
    EXPECT_EQ(screen.waitKey(std::chrono::milliseconds(150)), std::nullopt);
  }
  for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
}

}  // namespace
}  // namespace quelvo
