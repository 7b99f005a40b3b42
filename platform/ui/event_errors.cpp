#include "platform/ui/event_errors.h"

namespace quelvo::ui {

void reportEventError(Screen& screen, const RuntimeError& e) {
  if (screen.eventErrorHandler && screen.eventErrorHandler(e)) return;
  screen.messageBox(e.what(), screen.activeTitle(), Icon::Exclamation);
}

bool runEvent(Screen& screen, const std::function<void()>& handler) {
  try {
    handler();
    return true;
  } catch (const RuntimeError& e) {
    reportEventError(screen, e);
    return false;
  }
}

}  // namespace quelvo::ui
