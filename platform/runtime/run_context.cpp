#include "platform/runtime/run_context.h"

#include <stdexcept>

namespace quelvo {

RunContext::RunContext(ui::Screen& screen, Config config, std::filesystem::path workdir)
    : screen_(&screen), config_(std::move(config)), paths_(std::move(workdir), config_) {}

RunContext::~RunContext() = default;

odbc::StatementLayer& RunContext::db() {
  if (!db_) throw std::logic_error("no statement layer set on the run context");
  return *db_;
}

}  // namespace quelvo
