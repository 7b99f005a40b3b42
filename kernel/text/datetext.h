#pragma once
// Dates and date-times as the kernel's fixed texts. None keeps state.

#include <string>

#include "core/value.h"

namespace quelvo {

// The year right-aligned in 4 characters, "-", month and day in 2 digits
// ("2025-07-01"; the empty date gives "   0-00-00").
std::string dtosx(const Date& d);

// The date in the system's short date form (the locale's), a blank, then
// hours and minutes on the run's clock; "" for an empty date and time.
std::string ttocx(const DateTime& t, const RunSettings& s);

// Twelve digits: two-digit year, month, day, hour (24-hour), minutes, seconds.
std::string xttoc(const DateTime& t);

// With flag 1 the date as eight digits, year, month and day (eight blanks for
// the empty date); otherwise the date in the run's date form.
std::string xdtoc(const Date& d, int flag, const RunSettings& s);

}  // namespace quelvo
