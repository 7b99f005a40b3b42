#include "kernel/forms/popup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/value.h"
#include "platform/runtime/run_context.h"
#include "platform/ui/popup_menus.h"
#include "platform/ui/scripted_screen.h"

namespace quelvo {
namespace {

struct Rig {
  ui::ScriptedScreen screen;
  RunContext ctx{screen, Config(), std::filesystem::temp_directory_path()};
  std::vector<std::string> ran;
  Rig() {
    auto bar = [this](const char* prompt, const char* code) {
      return ui::PopUpBar{prompt, [this, code](RunContext&) { ran.push_back(code); }};
    };
    ctx.slot<ui::PopUpMenus>().define("shortcut", {bar("Listar por impresora", "PRN"), bar("Exportar a un archivo", ""),
                                                   bar("Abrir en Microsoft Excel", "MSE")});
  }
};

TEST(XPopUp, RunsTheDefinitionStoredUnderTheTrimmedName) {
  struct Case {
    const char* name;
    std::optional<int> choice;
    std::vector<std::string> ran;
  } cases[] = {
      {"shortcut", 3, {"MSE"}},
      // Fault caught: the blanks of a name from a fixed-width field kept.
      {"  shortcut   ", 1, {"PRN"}},
      {"SHORTCUT", 2, {""}},
      {" shortcut", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.screen.menuChoices = {c.choice};
    xPopUp(r.ctx, c.name);
    EXPECT_EQ(r.ran, c.ran);
    EXPECT_EQ(r.screen.texts("popup").size(), 1u);
  }
}

TEST(XPopUp, UnknownNameShowsNothingAndRaisesTheRuntimeError) {
  struct Case {
    const char* name;
    const char* message;
  } cases[] = {
      {"menu", "File 'menu' does not exist."},
      {"  otro ", "File 'otro' does not exist."},
      {"   ", "File '' does not exist."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    try {
      xPopUp(r.ctx, c.name);
      ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), kErrFileMissing);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_TRUE(r.screen.shown.empty());
    EXPECT_TRUE(r.ran.empty());
  }
}

}  // namespace
}  // namespace quelvo
