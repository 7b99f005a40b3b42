#include "kernel/forms/questions.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/runtime/run_context.h"
#include "platform/ui/scripted_screen.h"
#include "platform/ui/terminal_screen.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;

TEST(AskYNC, AnswersAsButtonNumbers) {
  struct Case {
    const char* name;
    std::optional<ui::Answer> answer;  // nullopt: the user takes the default
    int result;
  } cases[] = {
      {"Yes", ui::Answer::Yes, 6},
      {"No", ui::Answer::No, 7},
      {"Cancel", ui::Answer::Cancel, 2},
      // Fault caught: a default other than No.
      {"default", std::nullopt, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui::ScriptedScreen screen;
    RunContext ctx(screen, Config(), fs::temp_directory_path());
    if (c.answer) screen.yesNoCancelAnswers = {*c.answer};
    EXPECT_EQ(askYNC(ctx, "¿Graba los cambios?"), c.result);
    ASSERT_EQ(screen.shown.size(), 1u);
    EXPECT_EQ(screen.shown[0].kind, "yesnocancel");
    EXPECT_EQ(screen.shown[0].title, "Confirmación de usuario");
    EXPECT_EQ(screen.shown[0].text, "¿Graba los cambios?");
  }
}

// The same on the terminal face, its keys fed through a pipe: Enter takes
// No and Esc gives Cancel, as in the runtime's box.
TEST(AskYNC, OnTheTerminal) {
  struct Case {
    const char* keys;
    int result;
  } cases[] = {{"s", 6}, {"N", 7}, {"\n", 7}, {"\033", 2}, {"c", 2}, {"", 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(write(in[1], c.keys, std::string(c.keys).size()), static_cast<ssize_t>(std::string(c.keys).size()));
    int out = open("/dev/null", O_WRONLY);
    {
      ui::TerminalScreen screen(in[0], out);
      RunContext ctx(screen, Config(), fs::temp_directory_path());
      EXPECT_EQ(askYNC(ctx, "¿Graba los cambios?"), c.result);
    }
    close(out);
    close(in[0]);
    close(in[1]);
  }
}

}  // namespace
}  // namespace quelvo
