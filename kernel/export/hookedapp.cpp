/*
 * Sends each forwarded call through underHook, unless a step already runs under it.
 */
#include "kernel/export/hookedapp.h"

#include "kernel/export/toexcel.h"

namespace quelvo {

HookedApplication::HookedApplication(RunContext& ctx, std::shared_ptr<workbook::Application> target)
    : ForwardingApplication(std::move(target)), ctx_(ctx) {}

bool HookedApplication::step(const std::function<void()>& calls) {
  bool ended = false;
  underHook(ctx_, [&] {
    // Counts the step out on an error too, or later calls would go on bypassing the hook.
    struct InStep {
      int& depth;
      ~InStep() { --depth; }
    } in{++inStep_};
    calls();
    ended = true;
  });
  return ended;
}

void HookedApplication::around(const std::function<void()>& call) {
  if (inStep_ > 0)
    call();
  else
    underHook(ctx_, call);
}

}  // namespace quelvo
