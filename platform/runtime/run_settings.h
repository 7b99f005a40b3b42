#pragma once
// The runtime's environment settings that start-up applies, and that every
// posting procedure and the export dialog apply again. Text-to-date and
// number formatting throughout the kernel read them from here.

namespace quelvo {

enum class DateForm { American, British, Ansi, German, Italian, French, Japan, Ymd, Dmy, Mdy };

struct RunSettings {
  bool confirmOverwrite = true;  // SET SAFETY
  bool bell = true;
  int lockRetries = 0;  // retries of a failed lock before the error handler
  DateForm dateForm = DateForm::American;
  bool leaveFieldByTyping = true;  // SET CONFIRM OFF: an entry field is left by typing past its end
  int century = 19;                // two-digit years: century and rollover
  int rollover = 0;
  bool hours24 = false;
  bool fieldBorders = true;
  char point = '.';
  char separator = ',';
  int decimals = 2;  // SET DECIMALS: decimals shown for computed values

  // Day, month, year order of the date form in force.
  enum class Order { Dmy, Mdy, Ymd };
  Order dateOrder() const;

  // Full year of a two-digit year under the century rule: with century 19 and
  // rollover 40, 00..39 fall in the 2000s and 40..99 in the 1900s.
  int fullYear(int twoDigitYear) const;
};

// Applies the ten run settings in their order and conditions, the last
// the data-store settings step.
void applyRunSettings(RunSettings& s);

// The runtime's data-store settings step `sessionSettings`: it sets
// nothing in this program.
void sessionSettings(RunSettings& s);

}  // namespace quelvo
