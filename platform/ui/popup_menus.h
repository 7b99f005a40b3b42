#pragma once
// The runtime's pop-up menus: a pop-up is defined under a name with its
// bars, each a prompt and the routine that choosing it runs, and is then
// shown at the mouse position until a bar is chosen or it is dismissed. The
// definitions live for the whole run in the slot ctx.slot<PopUpMenus>().
// Names are compared without regard to case, as the runtime's names are.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvo {
class RunContext;
}

namespace quelvo::ui {

struct PopUpBar {
  std::string prompt;
  std::function<void(RunContext&)> routine;  // empty: choosing the bar runs nothing
};

class PopUpMenus {
 public:
  PopUpMenus() = default;
  PopUpMenus(const PopUpMenus&) = delete;
  PopUpMenus& operator=(const PopUpMenus&) = delete;

  // Defines the pop-up `name`, replacing a definition of that name.
  void define(std::string_view name, std::vector<PopUpBar> bars);
  bool defined(std::string_view name) const;

  // Shows the pop-up `name` at the mouse on the run's screen and waits until
  // a bar is chosen or it is dismissed. A chosen bar's routine then runs
  // (after the menu has gone, so it may define or show pop-ups itself; what
  // it throws goes to the caller) and its number, from 1, is the result; a
  // dismissed menu gives 0. nullopt when no pop-up of that name is defined:
  // nothing is shown.
  std::optional<int> activate(RunContext& ctx, std::string_view name);

 private:
  static std::string key(std::string_view name);
  std::map<std::string, std::vector<PopUpBar>> menus_;
};

}  // namespace quelvo::ui
