#pragma once
// The work cursor's work area, for code that works on it by number.

namespace quelvo {

class RunContext;

// The work area of the work cursor `micursor`, 0 when it is not open; when
// it is open it also becomes the current work area.
int xSelect(RunContext& ctx);

}  // namespace quelvo
