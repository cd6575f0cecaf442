#pragma once
// The program's time stamp: the short date, one blank, the long time, in the
// C library's locale formats (%x and %X). The program calls
// setlocale(LC_ALL, "") at start so these follow the user's locale.

#include <ctime>
#include <string>

namespace tf {

std::string ShortDateText(std::time_t t);
std::string LongTimeText(std::time_t t);
std::string TimeStampText(std::time_t t); // date + " " + time
std::string TimeStampNow();

// "YYYY-MM-DD hhmmss" in local time, for a name given to a kept version of a
// file: the same in every locale, and without the ":" some file systems refuse.
std::string NameTimeStamp(std::time_t t);

// Reads a short date written by ShortDateText back into a local midnight;
// false when the text is not such a date.
bool ParseShortDate(const std::string &text, std::time_t &midnight);
// Reads a time stamp written by TimeStampText back; false when the text is not one.
bool ParseTimeStamp(const std::string &text, std::time_t &t);

} // namespace tf
