#include <chrono>

#include "posting/posting.h"
#include "repair/frame/frame.h"

namespace quelvo {

// clang-format off
static const StatementDef kP16912{
    "P16912", "PHAYCOLOR", 0, 0,
    "SELECT CarpNro, CarpTipo, CarpFch4 FROM FOLDER WHERE CarpTipo = 'DRV' AND CarpNro = 1 "
    "ORDER BY CarpTipo, CarpNro",
    {col::Long(), col::Text(4), col::Date()},
    {}};
// clang-format on

static Date today() {
  auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  localtime_r(&now, &tm);
  return *Date::fromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

void PhayColor(RunContext& ctx, double& es) {
  Frame f(ctx);
  const Date hoy = today();
  es = 0;
  Statement s(f, kP16912);
  if (s.fetchFirst() == kDbOk) {
    Date desde = s.date(3);
    if (!desde.empty() && hoy >= desde) es = 1;
  }
  s.markClosable();
  f.exitRoutine();
}

}  // namespace quelvo
