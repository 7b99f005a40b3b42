#include "kernel/text/datetext.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdio>
#include <ctime>

namespace quelvo {

std::string dtosx(const Date& d) {
  char buf[32];
  if (d.empty()) return "   0-00-00";
  std::snprintf(buf, sizeof buf, "%4d-%02d-%02d", d.year(), d.month(), d.day());
  return buf;
}

std::string ttocx(const DateTime& t, const RunSettings& s) {
  if (t.empty()) return "";
  std::tm tm{};
  tm.tm_year = t.date.year() - 1900;
  tm.tm_mon = t.date.month() - 1;
  tm.tm_mday = t.date.day();
  tm.tm_hour = t.seconds / 3600;
  tm.tm_min = t.seconds / 60 % 60;
  // The short date form of the environment's locale, not the run's.
  locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  if (!loc) loc = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  const char* fmt = loc ? nl_langinfo_l(D_FMT, loc) : "%m/%d/%y";
  char date[128] = {};
  std::strftime(date, sizeof date, fmt && *fmt ? fmt : "%m/%d/%y", &tm);
  if (loc) freelocale(loc);
  char clock[32];
  if (s.hours24) {
    std::snprintf(clock, sizeof clock, "%02d:%02d", tm.tm_hour, tm.tm_min);
  } else {
    const int h12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
    std::snprintf(clock, sizeof clock, "%02d:%02d %s", h12, tm.tm_min, tm.tm_hour < 12 ? "AM" : "PM");
  }
  return std::string(date) + " " + clock;
}

std::string xttoc(const DateTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d%02d%02d%02d%02d%02d", t.date.year() % 100, t.date.month(), t.date.day(),
                t.seconds / 3600, t.seconds / 60 % 60, t.seconds % 60);
  return buf;
}

std::string xdtoc(const Date& d, int flag, const RunSettings& s) {
  if (flag == 1) {
    if (d.empty()) return std::string(8, ' ');
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year(), d.month(), d.day());
    return buf;
  }
  return dateText(d, s);
}

}  // namespace quelvo
