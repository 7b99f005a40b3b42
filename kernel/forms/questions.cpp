/*
 * Turns the screen's answers into integer codes that keep cancelling distinct from a plain No.
 */
#include "kernel/forms/questions.h"

#include "platform/runtime/run_context.h"
#include "platform/ui/screen.h"

namespace quelvo {

int msgnw(RunContext& ctx, std::string_view text) {
  ctx.screen().messageLine(text);
  return 0;
}

int askYN(RunContext& ctx, std::string_view text) {
  return ctx.screen().askYesNo(text, "Confirmación de usuario", false) ? 6 : 7;
}

int askYNC(RunContext& ctx, std::string_view text) {
  switch (ctx.screen().askYesNoCancel(text, "Confirmación de usuario", ui::Answer::No)) {
    case ui::Answer::Yes:
      return 6;
    case ui::Answer::No:
      return 7;
    case ui::Answer::Cancel:
      break;
  }
  // Cancel leaves the switch to reach this return, which also covers an answer without a case.
  return 2;
}

}  // namespace quelvo
