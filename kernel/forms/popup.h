#pragma once
// The kernel's pass to the runtime's pop-up menus (platform/ui/popup_menus.h).

#include <string_view>

namespace quelvo {

class RunContext;

// Trims the blanks around the name and runs the pop-up defined under it:
// shown at the mouse until a bar is chosen, whose routine then runs, or it
// is dismissed. A name under which no pop-up is defined shows nothing and
// raises the runtime's "File ... does not exist." error (1), as running a
// missing menu does.
void xPopUp(RunContext& ctx, std::string_view name);

}  // namespace quelvo
