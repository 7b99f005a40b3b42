#include "platform/runtime/run_settings.h"

namespace quelvo {

RunSettings::Order RunSettings::dateOrder() const {
  switch (dateForm) {
    case DateForm::British:
    case DateForm::French:
    case DateForm::German:
    case DateForm::Italian:
    case DateForm::Dmy:
      return Order::Dmy;
    case DateForm::Ansi:
    case DateForm::Japan:
    case DateForm::Ymd:
      return Order::Ymd;
    default:
      return Order::Mdy;
  }
}

int RunSettings::fullYear(int yy) const {
  yy = ((yy % 100) + 100) % 100;
  return yy < rollover ? (century + 1) * 100 + yy : century * 100 + yy;
}

void applyRunSettings(RunSettings& s) {
  s.confirmOverwrite = false;
  s.bell = false;
  s.lockRetries = 1;
  if (s.dateForm != DateForm::British) s.dateForm = DateForm::British;
  s.leaveFieldByTyping = false;
  if (s.century != 19 || s.rollover != 40) {
    s.century = 19;
    s.rollover = 40;
  }
  if (!s.hours24) s.hours24 = true;
  s.fieldBorders = false;
  if (s.point != '.') {
    s.point = '.';
    s.separator = ',';
  }
  sessionSettings(s);
}

void sessionSettings(RunSettings&) {}

}  // namespace quelvo
