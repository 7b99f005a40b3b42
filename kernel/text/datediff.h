#pragma once
// The difference between two dates in whole years, months and days, as a
// person states an age or a length of service.

#include "platform/base/date.h"

namespace quelvo {

// years, months (0..11) and days from start to end. When the end's day of
// month is before the start's, a month is borrowed and the days run from the
// start's day of month in the month before the end's month (its last day
// when that month is shorter) up to the end. A start later than the end
// leaves the three variables as they were.
void xaammdd(const Date& start, const Date& end, int& years, int& months, int& days);

// One part of that difference each; 0 when the start is later than the end.
int xdifanios(const Date& start, const Date& end);
int xdifmeses(const Date& start, const Date& end);
int xdifdias(const Date& start, const Date& end);

}  // namespace quelvo
