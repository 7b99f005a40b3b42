#include "kernel/workarea.h"

#include "kernel/micursor.h"

namespace quelvo {

int xSelect(RunContext& ctx) {
  const int area = workCursorArea(ctx);
  if (area != 0) tableEngine(ctx).select(area);
  return area;
}

}  // namespace quelvo
