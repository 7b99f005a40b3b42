/*
 * Runs the pop-up menu found under the trimmed name, which also appears in the error raised when
 * there is no such menu.
 */
#include "kernel/forms/popup.h"

#include <string>

#include "core/value.h"
#include "platform/base/text.h"
#include "platform/runtime/run_context.h"
#include "platform/ui/popup_menus.h"

namespace quelvo {

void xPopUp(RunContext& ctx, std::string_view name) {
  const std::string menu = text::trim(name, " ");
  if (!ctx.slot<ui::PopUpMenus>().activate(ctx, menu))
    throw RuntimeError(kErrFileMissing, "File '" + menu + "' does not exist.");
}

}  // namespace quelvo
