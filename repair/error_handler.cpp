#include "repair/error_handler.h"

#include "platform/ui/esc_check.h"

namespace quelvo {

void installErrorHandler(RunContext& ctx) {
  ctx.slot<ErrorHandlerState>().installed = true;
  ctx.screen().eventErrorHandler = [&ctx](const RuntimeError& e) { return handleEventError(ctx, e); };
}
bool errorHandlerInstalled(RunContext& ctx) { return ctx.slot<ErrorHandlerState>().installed; }

ErrorAction handleRuntimeError(RunContext& ctx, const RuntimeError& e) {
  auto& state = ctx.slot<ErrorHandlerState>();
  if (!state.installed) return ErrorAction::Propagate;
  // The text goes to the screen even while output goes to the printer.
  auto ask = [&]() {
    OutputDevice was = ctx.output;
    ctx.output = OutputDevice::Screen;
    auto key = ui::errorKeyWait(ctx.screen(), e.what());
    ctx.output = was;
    return key;
  };
  switch (e.number()) {
    case kErrFileInUse:
    case kErrRecordInUse: {
      auto key = ask();
      if (key && *key == ui::kKeyEsc) throw RunEnded(e.what(), kExitByErrorHandler);
      return ErrorAction::Retry;
    }
    case kErrPrinterNotReady: {
      auto key = ask();
      if (key && (*key == 'A' || *key == 'a')) throw RunEnded(e.what(), kExitByErrorHandler);
      return ErrorAction::Retry;
    }
    default:
      state.installed = false;
      return ErrorAction::Retry;
  }
}

bool handleEventError(RunContext& ctx, const RuntimeError& e) {
  if (!errorHandlerInstalled(ctx)) return false;
  handleRuntimeError(ctx, e);
  return e.number() == kErrFileInUse || e.number() == kErrRecordInUse || e.number() == kErrPrinterNotReady;
}

}  // namespace quelvo
