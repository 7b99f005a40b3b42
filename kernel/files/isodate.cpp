#include "kernel/files/isodate.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace quelvo {

std::string Iso_DateString() { return Iso_DateString(std::time(nullptr)); }

std::string Iso_DateString(std::time_t when) {
  tzset();
  std::tm tm{};
  localtime_r(&when, &tm);
  // timezone: seconds west of UTC in standard time, the zone's base bias.
  const long biasMinutes = timezone / 60;
  const long hours = std::lround(std::fabs(static_cast<double>(biasMinutes)) / 60.0);
  // West of UTC (and UTC itself) always writes a minus; east of it, where the
  // minus would name the wrong instant, a plus.
  const char sign = biasMinutes < 0 ? '+' : '-';
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:00", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, sign, hours);
  return buf;
}

}  // namespace quelvo
