#pragma once
// Last-write times as the rest of the program sees them: 100-nanosecond ticks
// since 1601-01-01 UTC, the unit the task list and the time rules were made for.

#include <cstdint>
#include <ctime>

namespace tf {

using FileTime = std::int64_t;

// Ticks between 1601-01-01 and the Unix epoch.
inline constexpr FileTime kUnixEpochTicks = 116444736000000000LL;
inline constexpr FileTime kTicksPerSecond = 10000000LL;

FileTime FileTimeFromTimespec(const timespec &ts);
timespec TimespecFromFileTime(FileTime t);

// Local calendar fields of a last-write time (what FileTimeToLocalFileTime
// followed by FileTimeToSystemTime gives): month 1-12, day 1-31.
struct CalendarFields {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};
CalendarFields LocalCalendarFields(FileTime t);

} // namespace tf
