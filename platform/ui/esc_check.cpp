#include "platform/ui/esc_check.h"

namespace quelvo::ui {

void escCheck(Screen& screen, std::string_view question, std::string_view, bool& cancel) {
  if (cancel) return;
  std::optional<int> key = screen.takeKey();
  if (!key || *key != kKeyEsc) return;
  cancel = false;
  cancel = screen.askYesNo(question, screen.activeTitle(), false);
}

std::optional<int> errorKeyWait(Screen& screen, std::string_view text, std::chrono::milliseconds timeout) {
  screen.waitWindow(text);
  std::optional<int> key = screen.waitKey(timeout);
  screen.waitWindow("");
  return key;
}

}  // namespace quelvo::ui
