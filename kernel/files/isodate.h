#pragma once
// The current local date-time as ISO 8601 text with the zone's standard
// offset, as certificate validity checks compare it: "2024-05-17T09:30:05-03:00"
// in Uruguay, 25 characters. Daylight saving is never applied to the offset.

#include <ctime>
#include <string>

namespace quelvo {

std::string Iso_DateString();
// The same for a given instant (the zone is the process's, TZ included).
std::string Iso_DateString(std::time_t when);

}  // namespace quelvo
