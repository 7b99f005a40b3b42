#pragma once
// The runtime's error handler, installed at start-up: it receives the error
// number and message of each runtime error of a command run through
// underErrorHandler().
//   - a file or record in use: the text is shown, a key is waited for up to
//     2 seconds; Esc ends the program, anything else (or no key) retries;
//   - a printer that is not ready: the same, with A or a ending the program;
//   - any other error removes the handler for the rest of the run and the
//     command is tried once more, so that the program's own handling (the
//     error going up to the caller) follows for it and every later error.
// Without the handler installed, errors go straight up to the caller.
// Installing it also makes it the screen's handler of errors raised inside
// the forms' events (handleEventError), which have no caller to go up to.

#include <utility>

#include "platform/runtime/run_context.h"
#include "platform/runtime/run_ended.h"
#include "platform/runtime/runtime_error.h"

namespace quelvo {

// The exit status of a run the user ended through the handler (RunEnded).
inline constexpr int kExitByErrorHandler = 2;

struct ErrorHandlerState {
  bool installed = false;
};

void installErrorHandler(RunContext& ctx);
bool errorHandlerInstalled(RunContext& ctx);

enum class ErrorAction { Retry, Propagate };

// What the handler does with one error; throws RunEnded when the user ends
// the program. Propagate when no handler is installed.
ErrorAction handleRuntimeError(RunContext& ctx, const RuntimeError& e);

// An error raised inside a form's event: the handler does with it what it
// does above, but the event is not run again (the command that failed is
// inside it, and what ran before it is done). True for an error it has shown
// (a file, record or printer that is busy, when the user does not end the
// run); false, its box following, for any other or without the handler.
bool handleEventError(RunContext& ctx, const RuntimeError& e);

// Runs a command under the error handler: retried while the handler says so.
template <class Command>
decltype(auto) underErrorHandler(RunContext& ctx, Command&& cmd) {
  for (;;) {
    try {
      return cmd();
    } catch (const RuntimeError& e) {
      if (handleRuntimeError(ctx, e) == ErrorAction::Propagate) throw;
    }
  }
}

}  // namespace quelvo
