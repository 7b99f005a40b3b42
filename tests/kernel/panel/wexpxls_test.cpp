// The export-to-file panel on the headless face, driven as a user drives it:
// keys, clicks, menu entries and answers, and what the caller gets back.
#include "kernel/panel/wexpxls.h"

#include "kernel/forms/screenforms.h"

#include <gtest/gtest.h>

#include "platform/ui/headless_forms.h"
#include "platform/ui/help.h"
#include "platform/ui/key_bindings.h"
#include "platform/ui/scripted_screen.h"
#include "tests/support/temp_dir.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;
using Step = std::function<void()>;
// What the caller's file variable holds after a run that was not confirmed, which tells it apart
// from an empty string.
const std::string kBlanks(40, ' ');

// GoogleTest builds a new fixture for each test, so folder, screen and run context are not shared.
// press, type, click and the like only return a Step, carried out later while the panel is open,
// so they capture their arguments by value and look the panel up when they run.
struct PanelTest : ::testing::Test {
  ui::HeadlessForms& forms() { return static_cast<ui::HeadlessForms&>(ctx.slot<ui::FormsSlot>().get()); }
  // The slot points to the panel only while it is open; a step run at another time gets an
  // exception here instead of a null pointer to follow.
  CW549& panel() {
    CW549* p = ctx.slot<WExpXlsSlot>().ocw549;
    if (!p) throw std::logic_error("no panel");
    return *p;
  }
  // Runs the panel with the user's steps; what the caller's variables hold
  // afterwards.
  std::pair<std::string, std::string> run(std::vector<Step> steps, std::string file = "", std::string format = "") {
    // Queued before the call, because wexpxls comes back only when the panel is gone. If the steps
    // run out with the panel still open, the tests expect the result of a panel that was not
    // confirmed.
    for (auto& s : steps) forms().steps.push_back(s);
    wexpxls(ctx, file, format);
    // Steps left over because the panel closed early would otherwise be played against the next
    // panel of the same test.
    forms().steps.clear();
    return {file, format};
  }
  Step press(int code, int shift = 0) {
    return [this, code, shift] { forms().press(code, shift); };
  }
  Step type(std::string t) {
    return [this, t] { forms().type(t); };
  }
  Step chooseFormat(std::string code) {
    return [this, code] {
      auto& l = panel().formatList();
      // choose() counts from 1, so the entry at index 2 is chosen as 3. A code that is not in the
      // list chooses nothing.
      for (size_t i = 0; i < l.entries().size(); ++i)
        if (l.entries()[i].code == code) forms().choose(l.combo(), static_cast<int>(i) + 1);
    };
  }
  // Takes a function rather than a widget, since the panel does not exist yet when a test writes
  // its list of steps.
  Step click(std::function<ui::Widget&(CW549&)> w) {
    return [this, w] { forms().click(w(panel())); };
  }
  // A menu entry, chosen once the menu is there (the user waits for it).
  Step menu(std::string pad, std::string entry) {
    return [this, pad, entry] {
      // True from an activation until the timer has fired. Until then the bar is empty and
      // chooseMenu would find no entry, so the timer is fired by hand unless an earlier step did
      // it.
      if (panel().menuFirstTime()) panel().menuTimer().onTimer();
      EXPECT_TRUE(forms().chooseMenu(pad, entry)) << pad << " " << entry;
    };
  }
  // The menu timer's firing, which the headless face has no event loop for.
  Step menuTimer() {
    return [this] { panel().menuTimer().onTimer(); };
  }
  Step check(std::function<void(CW549&)> f) {
    return [this, f] { f(panel()); };
  }

  // Named after the running test, so that a file one test puts there does not raise the overwrite
  // question in another. ctx is built from screen and dir and has to stay declared after both, as
  // members are initialised in that order.
  fs::path dir = testing::freshDir("panel", ::testing::UnitTest::GetInstance()->current_test_info()->name());
  ui::ScriptedScreen screen;
  RunContext ctx{screen, Config(), dir};
};

// Ten panels run in turn on one context. The first seven cases confirm; the last three only move
// between the fields and get blanks and an empty format. Blanks around the name are cut, and the
// extension is added only when the name does not end in it already: " ventas " with TXT gives
// "ventas.TXT", while "Libro.xls" keeps its own letter case.
TEST_F(PanelTest, ConfirmingHandsBackTheCompletedNameAndTheFormat) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string file, format;
  };
  std::vector<Case> cases = {
      {"XL5 gives the XLS extension",
       {type("ventas"), chooseFormat("XL5"), press('c', ui::kAltKey)},
       "ventas.XLS",
       "XL5"},
      {"DAT", {type("ventas"), chooseFormat("DAT"), press('c', ui::kAltKey)}, "ventas.DAT", "DAT"},
      {"TXT by the Confirm button",
       {type(" ventas "), chooseFormat("TXT"),
        click([](CW549& p) -> ui::Widget& { return p.confirmButton().button(); })},
       "ventas.TXT",
       "TXT"},
      {"an extension already there, whatever its case",
       {type("Libro.xls"), menu("Acciones", "Confirmar")},
       "Libro.xls",
       "XLS"},
      {"a longer extension is recognised too",
       {type("a.dbf"), chooseFormat("DBF"), press('c', ui::kAltKey)},
       "a.dbf",
       "DBF"},
      {"Tab out of the format list confirms",
       {type("t"), press(ui::kKeyTab), chooseFormat("WK1"), press(ui::kKeyTab)},
       "t.WK1",
       "WK1"},
      {"Enter out of the format list confirms",
       {type("e"), press(ui::kKeyEnter), press(ui::kKeyEnter)},
       "e.XLS",
       "XLS"},
      {"Enter in the file field only moves on",
       {type("m"), press(ui::kKeyEnter), press(ui::kKeyTab, ui::kShiftKey)},
       kBlanks,
       ""},
      {"Shift+Tab out of the format list does not confirm",
       {type("s"), press(ui::kKeyTab), press(ui::kKeyTab, ui::kShiftKey)},
       kBlanks,
       ""},
      {"a click out of the format list does not confirm",
       {type("c"), press(ui::kKeyTab), click([](CW549& p) -> ui::Widget& { return p.fileName().box(); })},
       kBlanks,
       ""},
  };
  for (auto& c : cases) {
    auto [file, format] = run(c.steps);
    EXPECT_EQ(file, c.file) << c.name;
    EXPECT_EQ(format, c.format) << c.name;
    EXPECT_EQ(ctx.slot<WExpXlsSlot>().ocw549, nullptr) << c.name;
  }
  EXPECT_TRUE(screen.texts("yesno").empty());
}

// Eight runs: four ways of closing, each with and without a format from the caller. Neither the
// typed "ventas" nor the caller's "previo" survives, while the format comes back exactly as given,
// without the panel's default.
TEST_F(PanelTest, TheFourWaysOfClosingHandBackNoFile) {
  struct Case {
    const char* name;
    Step close;
    bool cancelMark;
  } cases[] = {
      {"the Close button", click([](CW549& p) -> ui::Widget& { return p.closeButton().button(); }), false},
      {"Esc", press(ui::kKeyEsc), true},
      {"the menu entry Cerrar", menu("Acciones", "Cerrar"), false},
      {"the close box", [this] { forms().closeBox(panel().window()); }, false},
  };
  for (const char* given : {"", "DBF"}) {
    for (auto& c : cases) {
      auto [file, format] = run({type("ventas"), c.close}, "previo", given);
      EXPECT_EQ(file, kBlanks) << c.name;
      EXPECT_EQ(format, given) << c.name;
      // The mark lives in the slot and outlasts the panel. Only Esc sets it, and the menu case
      // right after Esc shows that a new run clears it.
      EXPECT_EQ(ctx.slot<WExpXlsSlot>().usercancel, c.cancelMark) << c.name;
    }
  }
}

// A refused Confirm leaves the panel open with the focus in the file field, so the three blanks
// typed next land there. They count as an empty name too, hence the second message.
TEST_F(PanelTest, AnEmptyNameIsRefusedWithAMessage) {
  auto [file, format] = run({press('c', ui::kAltKey), check([](CW549& p) {
                               EXPECT_TRUE(p.fileName().box().hasFocus());
                               EXPECT_FALSE(p.released());
                             }),
                             type("   "), press('c', ui::kAltKey), press(ui::kKeyEsc)});
  EXPECT_EQ(file, kBlanks);
  EXPECT_EQ(screen.texts("box"), (std::vector<std::string>(2, "Ingrese el nombre del archivo")));
}

TEST_F(PanelTest, NoToTheOverwriteQuestionKeepsThePanelThenConfirmAsksAgain) {
  testing::put(dir / "ventas.XLS", "old");
  // No to the first question, Yes to the second. The later run finds no answer left and so tests
  // the default.
  screen.answers = {false, true};
  auto [file, format] = run({type("ventas"), press('c', ui::kAltKey), check([](CW549& p) {
                               EXPECT_FALSE(p.released());
                               EXPECT_EQ(p.fileName().box().text(), "ventas.XLS");  // the completed name shows
                             }),
                             press('c', ui::kAltKey)});
  EXPECT_EQ(file, "ventas.XLS");
  EXPECT_EQ(format, "XLS");
  const std::string q = "El archivo ventas.XLS ya existe, ¿ desea sobreescribirlo ?";
  EXPECT_EQ(screen.texts("yesno"), (std::vector<std::string>{q, q}));  // no second extension
  for (const auto& s : screen.shown) {
    if (s.kind == "yesno") {
      EXPECT_EQ(s.title, "QOX");
    }
  }
  // Yes is the default: without an answer the file is written over.
  auto again = run({type("ventas"), press('c', ui::kAltKey)});
  EXPECT_EQ(again.first, "ventas.XLS");
}

// F4, the button and the menu entry all lead to the chooser, but only while the file field is
// current. The path chosen replaces the field's text.
TEST_F(PanelTest, SelectOpensTheChooserOnlyFromTheFileField) {
  // An empty string stands for a cancelled chooser. Three attempts share these two answers,
  // because F4 in the format list must not use one up.
  forms().fileChoices = {dir.string() + "/elegido.txt", ""};
  auto [file, format] = run({
      press(ui::kKeyTab),         // the format list is the current field now
      press(ui::functionKey(4)),  // Select: nothing
      check([this](CW549& p) { EXPECT_TRUE(forms().fileRequests.empty()); }),
      click([](CW549& p) -> ui::Widget& { return p.fileName().box(); }),
      click([](CW549& p) -> ui::Widget& { return p.selectButton().button(); }),  // the button keeps the field current
      check([this](CW549& p) { EXPECT_EQ(p.fileName().box().text(), dir.string() + "/elegido.txt"); }),
      menu("Acciones", "Seleccionar"),  // cancelled: the field empties
      check([](CW549& p) { EXPECT_EQ(p.fileName().box().text(), ""); }),
      press(ui::kKeyEsc),
  });
  ASSERT_EQ(forms().fileRequests.size(), 2u);
  const auto& r = forms().fileRequests[0];
  EXPECT_EQ(r.fileCaption, "Archivo");
  EXPECT_EQ(r.buttonCaption, "Seleccionar");
  EXPECT_EQ(r.title, "Seleccionar archivo");
  ASSERT_EQ(r.types.size(), 5u);  // the default list
  EXPECT_EQ(r.types[0], (ui::FileType{"Microsoft Excel worksheet", "XLS"}));
  EXPECT_EQ(r.types[4], (ui::FileType{"DBF (dBASE)", "DBF"}));
}

// A format given by the caller is selected and the list disabled, so the user only supplies the
// name. RTF adds an eighth entry and narrows the chooser to its own type; DBF is already among the
// seven and leaves the chooser's five types alone.
TEST_F(PanelTest, ACallersFormatLocksTheList) {
  // F4 is pressed once in each run and cancelled, which leaves the field empty for the name typed
  // after it.
  forms().fileChoices = {"", ""};
  auto rtf = run({check([](CW549& p) {
                    EXPECT_EQ(p.formatList().entries().size(), 8u);
                    EXPECT_EQ(p.formatList().entries().back().text, "Riched Text Format (RTF)");
                    EXPECT_EQ(p.formatList().value(), "RTF");
                    EXPECT_FALSE(p.formatList().combo().enabled());
                  }),
                  press(ui::functionKey(4)), type("informe"), press('c', ui::kAltKey)},
                 "", "RTF");
  EXPECT_EQ(rtf, (std::pair<std::string, std::string>{"informe.RTF", "RTF"}));
  auto dbf = run({check([](CW549& p) {
                    EXPECT_EQ(p.formatList().entries().size(), 7u);
                    EXPECT_EQ(p.formatList().value(), "DBF");
                    EXPECT_FALSE(p.formatList().combo().enabled());
                  }),
                  press(ui::functionKey(4)), type("tabla"), press('c', ui::kAltKey)},
                 "", "DBF");
  EXPECT_EQ(dbf, (std::pair<std::string, std::string>{"tabla.DBF", "DBF"}));
  ASSERT_EQ(forms().fileRequests.size(), 2u);
  EXPECT_EQ(forms().fileRequests[0].types, (std::vector<ui::FileType>{{"Riched Text Format", "RTF"}}));
  EXPECT_EQ(forms().fileRequests[1].types.size(), 5u);
}

// Follows the bar through a whole run. Activation empties it and sets a short timer; the first
// firing puts in the panel's three pads and clears menuFirstTime; losing and regaining activation
// starts that over; closing puts the earlier pads back.
TEST_F(PanelTest, TheMenuBarIsEmptyUntilTheTimerAfterEachActivation) {
  auto& bar = forms().menuBar();
  bar.setPads({{"Archivo", 'A', {{"Salir", [] {}}}}});
  auto padNames = [&] {
    std::vector<std::string> r;
    for (const auto& p : bar.pads()) r.push_back(p.caption);
    return r;
  };
  const std::vector<std::string> panelPads{"Acciones", "Ver", "Ayuda"};
  run({check([&](CW549& p) {
         EXPECT_TRUE(bar.pads().empty());
         EXPECT_EQ(p.menuTimer().interval(), 50);
         EXPECT_TRUE(p.menuFirstTime());
       }),
       menuTimer(), check([&](CW549& p) {
         EXPECT_EQ(padNames(), panelPads);
         // Going from 50 to 1000000 puts the next firing far off. If one comes all the same, the
         // pads stay as they are.
         EXPECT_EQ(p.menuTimer().interval(), 1000000);
         EXPECT_FALSE(p.menuFirstTime());
         const auto pads = bar.pads();
         // ASSERT_ leaves only this lambda, before the indexing below can run past the end; the
         // remaining steps are still played.
         ASSERT_EQ(pads.size(), 3u);
         EXPECT_EQ(pads[0].accessKey, 'A');
         EXPECT_EQ(pads[1].accessKey, 'V');
         EXPECT_EQ(pads[2].accessKey, 'Y');
         std::vector<std::string> entries;
         for (const auto& e : pads[0].entries) entries.push_back(e.caption);
         EXPECT_EQ(entries,
                   (std::vector<std::string>{"Confirmar", "Cerrar", "Renovar", "Panel Id On/Off", "Seleccionar"}));
         EXPECT_EQ(pads[1].entries.size(), 4u);
         EXPECT_EQ(pads[2].entries.at(0).caption, "Contenido");
       }),
       menuTimer(),  // a later firing does nothing
       check([&](CW549&) { EXPECT_EQ(padNames(), panelPads); }),
       [&] {
         forms().deactivate(panel().window());  // a box over it, say
         forms().activate(panel().window());
       },
       check([&](CW549& p) {
         EXPECT_TRUE(bar.pads().empty());  // each activation empties it again
         EXPECT_TRUE(p.menuFirstTime());
       }),
       menuTimer(), check([&](CW549&) { EXPECT_EQ(padNames(), panelPads); }),
       menu("Ver", "Siguiente"),  // the form base's navigation: nothing to move
       press(ui::kKeyEsc)});
  // The main window gets its own menu back.
  EXPECT_EQ(padNames(), std::vector<std::string>{"Archivo"});
}

// A key can be assigned, and run something; swallowed, and have no effect; or free. The panel
// changes these states when it gains or loses the focus, and the test looks at each stage.
TEST_F(PanelTest, KeysAreBoundWhileThePanelHasTheFocus) {
  auto& keys = ctx.slot<ui::KeyBindings>();
  run({check([&](CW549& p) {
         for (const char* k : {"F1", "F2", "F4", "F5", "F7", "F8", "ALT+C"}) EXPECT_TRUE(keys.assigned(k)) << k;
         for (const char* k : {"F3", "F6", "F9", "F10", "F11", "F12"}) EXPECT_TRUE(keys.swallowed(k)) << k;
         EXPECT_FALSE(p.idField().box().visible());
       }),
       press(ui::functionKey(2)), check([&](CW549& p) {
         EXPECT_TRUE(p.idField().box().visible());
         EXPECT_EQ(p.idField().box().text(), "WExpXLS");
         EXPECT_FALSE(p.idField().box().focusable());
         EXPECT_TRUE(keys.assigned("F2"));  // bound again after its own run
       }),
       menu("Acciones", "Panel Id On/Off"), check([](CW549& p) { EXPECT_FALSE(p.idField().box().visible()); }),
       [&] { forms().deactivate(panel().window()); }, check([&](CW549&) {
         // Without the focus the two groups part: these function keys stay taken but do nothing,
         // while F1, Alt+C and Enter are given up. Closing the panel leaves them the same way.
         for (const char* k : {"F2", "F4", "F5", "F7", "F8"}) EXPECT_TRUE(keys.swallowed(k)) << k;
         for (const char* k : {"F1", "ALT+C", "ENTER"}) EXPECT_FALSE(keys.assigned(k)) << k;
       }),
       [&] { forms().activate(panel().window()); }, check([&](CW549&) { EXPECT_FALSE(keys.swallowed("F2")); }),
       type("x"), press(ui::functionKey(3)), press(ui::functionKey(9)),  // swallowed: nothing typed
       check([](CW549& p) { EXPECT_EQ(p.fileName().box().text(), "x"); }), press(ui::kKeyHome, ui::kCtrlKey),
       press(ui::kKeyEnd, ui::kCtrlKey),  // no effect, panel stays
       check([](CW549& p) { EXPECT_FALSE(p.released()); }), press(ui::kKeyEsc)});
  for (const char* k : {"F2", "F4", "F5", "F7", "F8"}) EXPECT_TRUE(keys.swallowed(k)) << k;
  for (const char* k : {"F1", "ALT+C", "ENTER"}) EXPECT_FALSE(keys.assigned(k)) << k;
}

// The panel's events go by the names the system gives them: Start
// U11xpXLS, the Id toggle U12xpXLS, Select U13xpXLS, Confirm U14xpXLS.
TEST_F(PanelTest, TheEventsGoByTheirNames) {
  forms().fileChoices = {dir.string() + "/libro.txt"};
  // Everything happens in one step, on the presenter itself and not through keys or clicks. No
  // closing step follows, because U14xpXLS confirms. "libro.txt" already ends in the extension for
  // TXT, so it is handed back unchanged.
  auto [file, format] = run({check([this](CW549& p) {
    WExpXlsPresenter& e = p.presenter();
    e.U12xpXLS();
    EXPECT_TRUE(p.idField().box().visible());
    // Any value other than blanks will do, so that U11xpXLS putting the blanks back can be seen.
    e.av22arc = "x";
    e.U11xpXLS();
    EXPECT_FALSE(p.idField().box().visible());
    EXPECT_EQ(e.av22arc, kBlanks);
    e.U13xpXLS();
    EXPECT_EQ(e.av23archiv, dir.string() + "/libro.txt");
    e.av26fmt = "TXT";
    e.U14xpXLS();
  })});
  EXPECT_EQ(file, dir.string() + "/libro.txt");
  EXPECT_EQ(format, "TXT");
}

TEST_F(PanelTest, RefreshShowsTheValuesAgain) {
  run({type("uno"), check([](CW549& p) {
         // Writing the variable does not touch the box, which goes on showing "uno" until F5 or
         // the menu entry Renovar brings the new value in.
         p.presenter().av23archiv = "dos";
         EXPECT_EQ(p.fileName().box().text(), "uno");
       }),
       press(ui::functionKey(5)), check([](CW549& p) { EXPECT_EQ(p.fileName().box().text(), "dos"); }),
       check([](CW549& p) { p.presenter().av23archiv = "tres"; }), menu("Acciones", "Renovar"),
       check([](CW549& p) { EXPECT_EQ(p.fileName().box().text(), "tres"); }), press(ui::kKeyEsc)});
}

// command() returns whether it knows the name. Letter case does not matter, but the whole name has
// to match: "panel id on/off" is handled, "Panel Id" is not.
TEST_F(PanelTest, NamedCommands) {
  struct Case {
    const char* command;
    bool handled;
  } cases[] = {{"panel id on/off", true}, {"SELECCIONAR", true}, {"First", true},
               {"Previous", true},        {"Next", true},        {"Last", true},
               {"DeleteRecord", true},    {"Select", true},      {"Toolbar", true},
               {"Refresh", true},         {"Copy", true},        {"SelectAll", true},
               {"StatusBar", true},       {"Imprimir", false},   {"Panel Id", false}};
  run({check([&](CW549& p) {
         for (const auto& c : cases) EXPECT_EQ(p.presenter().command(c.command), c.handled) << c.command;
         EXPECT_FALSE(screen.messageStripShown());  // the status bar command toggled it once
       }),
       type("abc"), check([](CW549& p) {
         // SelectAll comes first so that Cut takes the whole "abc". Cut and Paste change the
         // variable along with the box, and the second Paste goes in beside the first instead of
         // replacing it, which gives "abcabc".
         p.presenter().command("SelectAll");
         p.presenter().command("Cut");
         EXPECT_EQ(p.fileName().box().text(), "");
         EXPECT_EQ(p.presenter().av23archiv, "");
         p.presenter().command("Paste");
         p.presenter().command("Paste");
         EXPECT_EQ(p.presenter().av23archiv, "abcabc");
       }),
       check([](CW549& p) { EXPECT_TRUE(p.presenter().command("Confirm")); })});
  int quits = 0;
  // Counts the calls in place of ending anything. Exit closes the panel unconfirmed and also asks
  // to quit, once.
  ctx.slot<ScreenForms>().quit = [&] { ++quits; };
  auto [file, format] = run({type("x"), check([](CW549& p) { EXPECT_TRUE(p.presenter().command("Exit")); })});
  EXPECT_EQ(file, kBlanks);
  EXPECT_EQ(quits, 1);
  auto closed = run({check([](CW549& p) { EXPECT_TRUE(p.presenter().command("close")); })});
  EXPECT_EQ(closed.first, kBlanks);
}

TEST_F(PanelTest, TheWindowAndTheRunSettings) {
  // Plain settings to start from, so that the values read after the run show what loading the
  // panel made of them.
  ctx.settings = RunSettings();
  run({check([&](CW549& p) {
    EXPECT_EQ(p.caption(), "Exportación a un archivo");
    EXPECT_EQ(p.window().clientGeometry().width, 640);
    EXPECT_EQ(p.window().clientGeometry().height, 349);
    EXPECT_EQ(p.WindowType, 1);
    EXPECT_TRUE(p.KeyPreview);
    EXPECT_EQ(p.level, 2);
    EXPECT_TRUE(p.selectButton().button().enabled());
    EXPECT_EQ(p.confirmButton().button().toolTip(), "Confirmar");
    EXPECT_EQ(p.confirmButton().button().accessKey(), 'C');
    EXPECT_EQ(p.selectButton().button().toolTip(), "Seleccionar");
    EXPECT_EQ(p.closeButton().button().toolTip(), "Cerrar");
    EXPECT_EQ(p.helpButton().button().toolTip(), "Ayuda");
    EXPECT_FALSE(p.banner().picture().loaded());  // confgra.bmp is not shipped here
    EXPECT_EQ(p.fileName().helpTopic, "Archivo");
    EXPECT_EQ(p.formatList().helpTopic, "Fmt");
    EXPECT_EQ(p.formatList().entries().size(), 7u);
    EXPECT_EQ(p.formatList().entries()[1].text, "Microsoft Excel version 5.0 worksheet ");
  })});
  EXPECT_FALSE(ctx.settings.confirmOverwrite);  // the run settings again, at Load
  EXPECT_EQ(ctx.settings.dateForm, DateForm::British);
  EXPECT_EQ(ctx.settings.rollover, 40);
  EXPECT_EQ(screen.icon, (dir / "ulk.ico").string());
  EXPECT_TRUE(screen.messageStripShown());
}

TEST_F(PanelTest, TheFieldsSetTheHelpTopic) {
  // The first check comes before any key: the file field has the focus, and so sets its topic,
  // from the start. The Help button clears the topic.
  run({check([&](CW549&) { EXPECT_EQ(ctx.slot<ui::Help>().topic, "Archivo"); }), press(ui::kKeyTab),
       check([&](CW549&) { EXPECT_EQ(ctx.slot<ui::Help>().topic, "Fmt"); }),
       click([](CW549& p) -> ui::Widget& { return p.helpButton().button(); }),  // no help folder: said so
       check([&](CW549&) { EXPECT_EQ(ctx.slot<ui::Help>().topic, ""); }), press(ui::kKeyEsc)});
  EXPECT_EQ(screen.texts("box"), std::vector<std::string>{"No se encontró la ayuda"});
}

}  // namespace
}  // namespace quelvo
