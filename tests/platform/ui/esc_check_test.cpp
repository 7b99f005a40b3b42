#include "platform/ui/esc_check.h"

#include <gtest/gtest.h>

#include "platform/ui/scripted_screen.h"

namespace quelvo::ui {
namespace {

const char* const kQuestion = "¿Cancela el programa? (S/N)";
const char* const kReport = "Programa cancelado por el usuario";

struct EscCase {
  const char* name;
  bool cancelBefore;
  std::deque<int> keys;
  std::deque<bool> answers;
  bool cancelAfter;
  int questions;  // how many times the question was asked
  std::deque<int> keysLeft;
};

TEST(EscCheck, Cases) {
  const EscCase cases[] = {
      // Fault caught: a set flag must not eat the key meant for later.
      {"flag already set", true, {kKeyEsc}, {false}, true, 0, {kKeyEsc}},
      {"no key waiting", false, {}, {}, false, 0, {}},
      // Fault caught: a key other than Esc must be consumed, not left for ever.
      {"other key consumed", false, {'x', kKeyEsc}, {true}, false, 0, {kKeyEsc}},
      {"arrow is not Esc", false, {kKeyUp}, {true}, false, 0, {}},
      {"Esc then No", false, {kKeyEsc}, {false}, false, 1, {}},
      {"Esc then Yes", false, {kKeyEsc, 'a'}, {true}, true, 1, {'a'}},
      // Fault caught: the question's default must be No.
      {"Esc, box left to its default", false, {kKeyEsc}, {}, false, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedScreen s;
    s.setTitle("Torvik");
    s.keys = c.keys;
    s.answers = c.answers;
    bool cancel = c.cancelBefore;
    escCheck(s, kQuestion, kReport, cancel);
    EXPECT_EQ(cancel, c.cancelAfter);
    EXPECT_EQ(s.keys, c.keysLeft);
    auto asked = s.texts("yesno");
    ASSERT_EQ(static_cast<int>(asked.size()), c.questions);
    for (const auto& sh : s.shown) {
      if (sh.kind != "yesno") continue;
      EXPECT_EQ(sh.text, kQuestion);
      EXPECT_EQ(sh.title, "Torvik");
    }
    for (const auto& sh : s.shown) EXPECT_EQ(sh.text.find(kReport), std::string::npos);
  }
}

// As the repair loop calls it once per found line: a key typed before Esc
// takes one call, the Esc the next.
TEST(EscCheck, OneKeyPerCall) {
  ScriptedScreen s;
  s.keys = {'q', kKeyEsc};
  s.answers = {true};
  bool cancel = false;
  escCheck(s, kQuestion, kReport, cancel);
  EXPECT_FALSE(cancel);
  EXPECT_TRUE(s.texts("yesno").empty());
  escCheck(s, kQuestion, kReport, cancel);
  EXPECT_TRUE(cancel);
  EXPECT_EQ(s.texts("yesno").size(), 1u);
}

TEST(ErrorKeyWait, ShowsTextWaitsAndCloses) {
  ScriptedScreen s;
  s.keys = {kKeyEsc};
  EXPECT_EQ(errorKeyWait(s, "Archivo en uso"), kKeyEsc);
  EXPECT_EQ(s.texts("wait"), (std::vector<std::string>{"Archivo en uso", ""}));
  EXPECT_EQ(errorKeyWait(s, "Impresora no preparada"), std::nullopt);
  EXPECT_EQ(s.texts("wait").back(), "");
}

}  // namespace
}  // namespace quelvo::ui
