#pragma once
// The controls for runs without a display: they hold what they are given
// and answer for it, and raise no events of their own (no user, no event
// loop). There is no headless image list.

#include "platform/controls/controls.h"

namespace quelvo::controls {

class HeadlessFactory : public Factory {
 public:
  std::unique_ptr<Timer> timer() override;
  std::unique_ptr<ProgressForm> progressForm() override;
  std::unique_ptr<Chart> chart() override;
  std::unique_ptr<ImageList> imageList() override { return nullptr; }
  std::unique_ptr<TreeControl> tree() override;
  std::unique_ptr<ListControl> list() override;
};

}  // namespace quelvo::controls
