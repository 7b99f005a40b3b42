/*
 * Selects the work area only when it is open, since 0 means none.
 */
#include "kernel/cursor/workarea.h"

#include "kernel/cursor/micursor.h"

namespace quelvo {

int xSelect(RunContext& ctx) {
  const int area = workCursorArea(ctx);
  if (area != 0) tableEngine(ctx).select(area);
  return area;
}

}  // namespace quelvo
