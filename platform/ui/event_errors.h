#pragma once
// Errors raised inside the program's event handlers (a form's events, its
// controls', a menu entry, a key binding), where no caller of the program's
// waits to take them. The face that runs a handler hands a runtime error to
// reportEventError before the event returns; the user then goes on with the
// next event, in a modal window as in a modeless one. Whatever else a
// handler throws (the run's end, a fault of the program) the face passes on.

#include <functional>

#include "platform/runtime/runtime_error.h"
#include "platform/ui/screen.h"

namespace quelvo::ui {

// The runtime's handling of one such error: the error handler in force
// (screen.eventErrorHandler) takes it first; when there is none, or it gives
// false, the runtime's box shows the error's text (exclamation icon, titled
// with the active window's title). What the handler throws (RunEnded) goes
// on to the caller.
void reportEventError(Screen& screen, const RuntimeError& e);

// Runs an event's handler: a RuntimeError it throws is reported as above and
// runEvent gives false; anything else it throws goes on to the caller. True
// when the handler returned.
bool runEvent(Screen& screen, const std::function<void()>& handler);

}  // namespace quelvo::ui
