#include "platform/ui/popup_menus.h"

#include "platform/base/text.h"
#include "platform/runtime/run_context.h"
#include "platform/ui/screen.h"

namespace quelvo::ui {

std::string PopUpMenus::key(std::string_view name) { return text::lower(name); }

void PopUpMenus::define(std::string_view name, std::vector<PopUpBar> bars) { menus_[key(name)] = std::move(bars); }

bool PopUpMenus::defined(std::string_view name) const { return menus_.count(key(name)) > 0; }

std::optional<int> PopUpMenus::activate(RunContext& ctx, std::string_view name) {
  auto it = menus_.find(key(name));
  if (it == menus_.end()) return std::nullopt;
  // A copy: the chosen routine may redefine this very pop-up.
  const std::vector<PopUpBar> bars = it->second;
  std::vector<std::string> prompts;
  for (const auto& b : bars) prompts.push_back(b.prompt);
  std::optional<int> bar = ctx.screen().popUpMenu(prompts);
  if (!bar) return 0;
  const auto& routine = bars.at(static_cast<size_t>(*bar - 1)).routine;
  if (routine) routine(ctx);
  return *bar;
}

}  // namespace quelvo::ui
