// The headless forms as the tests' person at the keyboard: keys reach the
// bindings, the window and the focused widget in that order; Tab, Enter and
// Shift+Tab move the focus with their reasons; modal windows run the
// queued steps; activation follows showing and closing.
#include "platform/ui/headless_forms.h"

#include <gtest/gtest.h>

#include "platform/controls/headless.h"
#include "platform/runtime/config.h"
#include "platform/runtime/run_context.h"
#include "platform/runtime/run_ended.h"
#include "platform/runtime/runtime_error.h"
#include "platform/ui/scripted_screen.h"

namespace quelvo::ui {
namespace {

const char* reasonName(FocusReason r) {
  switch (r) {
    case FocusReason::Tab:
      return "tab";
    case FocusReason::Backtab:
      return "backtab";
    case FocusReason::Mouse:
      return "mouse";
    case FocusReason::Other:
      return "other";
  }
  return "?";
}

struct Fixture : ::testing::Test {
  ScriptedScreen screen;
  HeadlessForms forms{screen};
  std::vector<std::string> log;

  template <class W>
  W& logged(W& w, const std::string& name) {
    w.onFocusIn = [this, name](FocusReason r) {
      log.push_back("in " + name + " " + reasonName(r));
      return true;
    };
    w.onFocusOut = [this, name](FocusReason r) { log.push_back("out " + name + " " + reasonName(r)); };
    return w;
  }
};

using HeadlessFormsTest = Fixture;

TEST_F(HeadlessFormsTest, KeysGoToBindingsThenWindowThenWidget) {
  struct Case {
    const char* usedBy;  // the layer that uses the key up
    std::vector<std::string> seen;
  } cases[] = {
      {"bindings", {"bindings"}},
      {"window", {"bindings", "window"}},
      {"widget", {"bindings", "window", "widget"}},
      {"", {"bindings", "window", "widget"}},
  };
  for (const auto& c : cases) {
    auto w = forms.form();
    auto& t = w->addTextBox();
    std::vector<std::string> seen;
    auto layer = [&](const char* name) {
      return [&, name](Key) {
        seen.push_back(name);
        return std::string(c.usedBy) == name;
      };
    };
    forms.onKey = layer("bindings");
    w->onKey = layer("window");
    t.onKey = layer("widget");
    w->show();
    forms.press('x');
    EXPECT_EQ(seen, c.seen) << c.usedBy;
    EXPECT_EQ(t.text(), *c.usedBy ? "" : "x") << "a used key still typed: " << c.usedBy;
    w->close();
  }
  forms.onKey = nullptr;
}

TEST_F(HeadlessFormsTest, TabEnterAndShiftTabMoveTheFocusWithTheirReasons) {
  auto w = forms.form();
  auto& name = logged(w->addTextBox(), "name");
  w->addLabel();  // never takes the focus
  auto& list = logged(w->addComboBox(), "list");
  auto& off = logged(w->addTextBox(), "off");
  off.setEnabled(false);
  auto& hidden = logged(w->addTextBox(), "hidden");
  hidden.setVisible(false);
  auto& id = logged(w->addTextBox(), "id");
  id.setFocusable(false);
  auto& ok = logged(w->addButton(), "ok");
  int clicks = 0;
  ok.onClick = [&] { ++clicks; };
  w->show();
  forms.press(kKeyTab);
  forms.press(kKeyEnter);  // in a drop-down list Enter moves on as Tab does
  forms.press(kKeyEnter);  // on a button it presses it
  forms.press(kKeyTab, kShiftKey);
  forms.click(name);
  EXPECT_EQ(log, (std::vector<std::string>{"in name other", "out name tab", "in list tab", "out list tab", "in ok tab",
                                           "out ok backtab", "in list backtab", "out list mouse", "in name mouse"}));
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(name.hasFocus());
  EXPECT_FALSE(id.setFocus());
  EXPECT_TRUE(list.setFocus());
  EXPECT_EQ(w->focusWidget(), &list);
}

TEST_F(HeadlessFormsTest, APageFramesActivePageIsInTheTabChain) {
  auto w = forms.form();
  auto& first = logged(w->addTextBox(), "first");
  auto& frame = w->addPageFrame();
  auto& p1 = frame.addPage("Uno");
  auto& p2 = frame.addPage("Dos");
  logged(p1.addTextBox(), "p1");
  logged(p2.addTextBox(), "p2");
  logged(w->addTextBox(), "last");
  w->show();
  forms.press(kKeyTab);
  forms.press(kKeyTab);
  frame.setActivePage(2);
  forms.press(kKeyTab);
  forms.press(kKeyTab);
  EXPECT_EQ(log, (std::vector<std::string>{"in first other", "out first tab", "in p1 tab", "out p1 tab", "in last tab",
                                           "out last tab", "in first tab", "out first tab", "in p2 tab"}));
  (void)first;
}

TEST_F(HeadlessFormsTest, AltAndALetterPressesTheButtonOrOpensThePad) {
  auto w = forms.form();
  auto& b = w->addButton();
  b.setAccessKey('C');
  int clicks = 0;
  b.onClick = [&] { ++clicks; };
  forms.menuBar().setPads({{"Acciones", 'A', {{"Confirmar", [] {}}}}});
  w->show();
  forms.press('c', kAltKey);
  forms.press('a', kAltKey);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(forms.openedPad(), "Acciones");
  b.setEnabled(false);
  forms.press('c', kAltKey);
  EXPECT_EQ(clicks, 1);  // a disabled button is not pressed
}

TEST_F(HeadlessFormsTest, TypingReplacesTheSelectionAndKeepsTheLimit) {
  auto w = forms.form();
  auto& t = w->addTextBox();
  t.setText("ventas");
  t.setSelectOnEntry(true);
  t.setMaxLength(8);
  int changes = 0;
  t.onChange = [&] { ++changes; };
  w->show();
  EXPECT_EQ(t.selectedText(), "ventas");
  forms.type("añoXYZ1234");
  EXPECT_EQ(t.text(), "añoXYZ12");
  forms.press(kKeyBackspace);
  EXPECT_EQ(t.text(), "añoXYZ1");
  t.selectAll();
  t.cut();
  EXPECT_EQ(t.text(), "");
  t.paste();
  t.paste();
  EXPECT_EQ(t.text(), "añoXYZ1a");
  EXPECT_EQ(changes, 12);  // 8 characters that fit, a rub-out, cut, two pastes; setText none
  t.setReadOnly(true);
  forms.type("q");
  EXPECT_EQ(t.text(), "añoXYZ1a");
}

TEST_F(HeadlessFormsTest, ModalWindowsRunTheStepsThenTheCloseBox) {
  auto outer = forms.form();
  auto inner = forms.form();
  std::vector<std::string> ran;
  int asks = 0;
  outer->onCloseRequest = [&] { ++asks; };  // refuses: stays open
  forms.steps.push_back([&] {
    ran.push_back("outer 1");
    forms.steps.push_front([&] {
      ran.push_back("inner 1");
      inner->close();
    });
    inner->runModal();
    ran.push_back("inner done");
  });
  forms.steps.push_back([&] { ran.push_back("outer 2"); });
  outer->runModal();
  EXPECT_EQ(ran, (std::vector<std::string>{"outer 1", "inner 1", "inner done", "outer 2"}));
  EXPECT_EQ(asks, 1);             // no step left: the user used the close box
  EXPECT_FALSE(outer->isOpen());  // and a window that refused it closed all the same
}

TEST_F(HeadlessFormsTest, ActivationFollowsShowingAndClosing) {
  auto a = forms.form();
  auto b = forms.form();
  auto watch = [&](FormWindow& w, const std::string& n) {
    w.onActivate = [&, n] { log.push_back("activate " + n); };
    w.onDeactivate = [&, n] { log.push_back("deactivate " + n); };
  };
  watch(*a, "a");
  watch(*b, "b");
  a->show();
  b->show();
  b->close();
  forms.deactivate(*a);
  forms.activate(*a);
  a->close();
  EXPECT_EQ(log, (std::vector<std::string>{"activate a", "deactivate a", "activate b", "deactivate b", "activate a",
                                           "deactivate a", "activate a", "deactivate a"}));
  EXPECT_EQ(forms.activeWindow(), nullptr);
}

TEST_F(HeadlessFormsTest, TheFirstShowingFocusesWhatTheProgramChose) {
  auto w = forms.form();
  logged(w->addTextBox(), "a");
  auto& b = logged(w->addTextBox(), "b");
  EXPECT_TRUE(b.setFocus());  // before the window is open: noted, no event
  EXPECT_TRUE(log.empty());
  w->show();
  w->close();
  w->show();  // a later showing moves no focus
  EXPECT_EQ(log, (std::vector<std::string>{"in b other"}));
}

TEST_F(HeadlessFormsTest, FileChooserAndMenuEntriesAreTheUsersChoices) {
  forms.fileChoices = {"/tmp/x.xls", ""};
  EXPECT_EQ(forms.chooseFile({{"Texto", "TXT"}}, "Archivo", "Seleccionar", "Seleccionar archivo"), "/tmp/x.xls");
  EXPECT_EQ(forms.chooseFile({}, "", "", ""), "");
  EXPECT_EQ(forms.chooseFile({}, "", "", ""), "");  // none left: cancelled
  ASSERT_EQ(forms.fileRequests.size(), 3u);
  EXPECT_EQ(forms.fileRequests[0].types, (std::vector<FileType>{{"Texto", "TXT"}}));
  EXPECT_EQ(forms.fileRequests[0].title, "Seleccionar archivo");
  int ran = 0;
  forms.menuBar().setPads({{"Ayuda", 'Y', {{"Contenido", [&] { ++ran; }}}}});
  EXPECT_TRUE(forms.chooseMenu("ayuda", "CONTENIDO"));
  EXPECT_FALSE(forms.chooseMenu("Ayuda", "Indice"));
  EXPECT_EQ(ran, 1);
  forms.menuBar().save();
  forms.menuBar().setPads({});
  forms.menuBar().restore();
  EXPECT_EQ(forms.menuBar().pads().size(), 1u);
}

// An error raised inside an event's handler is shown in the runtime's box
// when the user's action returns, in a modeless window as in a modal one;
// the run's end goes on up.
TEST_F(HeadlessFormsTest, AnErrorInAnEventIsShownInTheBoxWhenTheActionReturns) {
  struct Case {
    const char* name;
    bool modal;
  } cases[] = {{"modeless", false}, {"modal", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    screen.shown.clear();
    auto w = forms.form();
    w->setCaption("Falla");
    auto& b = w->addButton();
    int after = 0;
    b.onClick = [] { throw RuntimeError(kErrWrite, "Error writing to file."); };
    auto clickAndGoOn = [&] {
      forms.click(b);
      ++after;
    };
    if (c.modal) {
      forms.steps.push_back(clickAndGoOn);
      forms.steps.push_back([&] { after += w->isOpen() ? 10 : 0; });
      EXPECT_NO_THROW(w->runModal());
    } else {
      w->show();
      EXPECT_NO_THROW(clickAndGoOn());
    }
    EXPECT_EQ(after, c.modal ? 11 : 1);
    EXPECT_EQ(screen.texts("box"), std::vector<std::string>{"Error writing to file."});
  }
  auto w = forms.form();
  auto& b = w->addButton();
  b.onClick = [] { throw RunEnded("the program was quit", 0); };
  w->show();
  EXPECT_THROW(forms.click(b), RunEnded);
}

// The error handler in force takes such an error first; one it deals with
// shows no box.
TEST_F(HeadlessFormsTest, TheErrorHandlerInForceTakesAnEventsErrorFirst) {
  std::vector<int> seen;
  screen.eventErrorHandler = [&](const RuntimeError& e) {
    seen.push_back(e.number());
    return e.number() == kErrFileInUse;
  };
  auto w = forms.form();
  auto& b = w->addButton();
  int number = kErrFileInUse;
  b.onClick = [&] { throw RuntimeError(number, "busy"); };
  w->show();
  forms.click(b);
  number = kErrWrite;
  forms.press(' ');  // the focused button
  EXPECT_EQ(seen, (std::vector<int>{kErrFileInUse, kErrWrite}));
  EXPECT_EQ(screen.texts("box"), std::vector<std::string>{"busy"});
}

// The user at the controls' face: a runtime error that a control's hook
// raises on a click reaches the error handler in force (else the box) when
// the click returns, and the user goes on with the next one, which reaches
// its hook again.
TEST_F(HeadlessFormsTest, AControlHooksErrorReachesTheErrorHandlerAndTheUserGoesOn) {
  controls::HeadlessFactory face;
  auto tree = face.tree();
  auto list = face.list();
  auto chart = face.chart();
  tree->add(0, "Uno", "");
  tree->add(0, "Dos", "");
  tree->setCheckBoxes(true);
  list->insert(1, "Ana", "");
  list->insert(2, "Beto", "");
  chart->model().resize(1, 1, 2, 1);
  std::vector<std::string> seen;
  screen.eventErrorHandler = [&](const RuntimeError& e) {
    seen.push_back(e.what());
    return true;
  };
  std::vector<std::string> raised;  // what the hooks were given
  auto fail = [&](const std::string& what) {
    raised.push_back(what);
    throw RuntimeError(kErrWrite, what);
  };
  tree->onMouseDown = [&](int button, int, int) { raised.push_back("down " + std::to_string(button)); };
  tree->onNodeClick = [&](int n) { fail("node " + std::to_string(n)); };
  tree->onNodeCheck = [&](int n) { fail("check " + std::to_string(n) + (tree->checked(n) ? " on" : " off")); };
  list->onSelectionChange = [&] { fail("item " + std::to_string(list->current())); };
  list->onColumnClick = [&](int c) { fail("column " + std::to_string(c)); };
  chart->onPointSelected = [&](int s, int p) { fail("point " + std::to_string(s) + "," + std::to_string(p)); };
  chart->onPointActivated = [&](int s, int p) { fail("open " + std::to_string(s) + "," + std::to_string(p)); };

  struct Case {
    std::function<void()> user;
    std::vector<std::string> raised;  // empty: no event at all
  };
  const Case cases[] = {
      {[&] { forms.clickNode(*tree, 2); }, {"down 1", "node 2"}},
      {[&] { forms.clickNode(*tree, 1, 2); }, {"down 2", "node 1"}},
      {[&] { forms.clickNode(*tree, 3); }, {}},
      {[&] { forms.checkNode(*tree, 1); }, {"check 1 on"}},
      {[&] { forms.checkNode(*tree, 1); }, {"check 1 off"}},
      {[&] { forms.clickItem(*list, 2); }, {"item 2"}},
      {[&] { forms.clickItem(*list, 2); }, {}},  // no change of the selection
      {[&] { forms.clickItem(*list, 1); }, {"item 1"}},
      {[&] { forms.clickColumn(*list, 1); }, {"column 1"}},
      {[&] { forms.clickPoint(*chart, 1, 2); }, {"point 1,2"}},
      {[&] { forms.clickPoint(*chart, 2, 1); }, {}},
      {[&] { forms.doubleClickPoint(*chart, 1, 1); }, {"open 1,1"}},
  };
  for (const Case& c : cases) {
    raised.clear();
    seen.clear();
    EXPECT_NO_THROW(c.user());
    EXPECT_EQ(raised, c.raised);
    EXPECT_EQ(seen, c.raised.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.raised.back()});
  }
  EXPECT_TRUE(screen.texts("box").empty());
  EXPECT_TRUE(list->selected(1));
  EXPECT_FALSE(list->selected(2));

  // Without a handler that takes it, the box shows it.
  screen.eventErrorHandler = nullptr;
  forms.clickPoint(*chart, 1, 1);
  EXPECT_EQ(screen.texts("box"), std::vector<std::string>{"point 1,1"});
  tree->onNodeClick = [](int) { throw RunEnded("the program was quit", 0); };
  EXPECT_THROW(forms.clickNode(*tree, 1), RunEnded);
}

TEST(FormsSlotTest, HandsTheFacesKeysToTheRunsBindings) {
  ScriptedScreen screen;
  RunContext ctx(screen, Config(), std::filesystem::temp_directory_path());
  auto& face = static_cast<HeadlessForms&>(ctx.slot<FormsSlot>().get());
  int f4 = 0;
  ctx.slot<KeyBindings>().bind("F4", [&] { ++f4; });
  auto w = face.form();
  w->show();
  face.press(functionKey(4));
  EXPECT_EQ(f4, 1);
}

}  // namespace
}  // namespace quelvo::ui
