/*
 * Converts between Unix timespecs and 100-nanosecond ticks; the split into calendar fields goes
 * through the timespec, so it shares its rounding for times before 1970.
 */
#include "platform/file_time.h"

namespace tf {

FileTime FileTimeFromTimespec(const timespec &ts) {
    return kUnixEpochTicks + FileTime(ts.tv_sec) * kTicksPerSecond + ts.tv_nsec / 100;
}

timespec TimespecFromFileTime(FileTime t) {
    FileTime sinceEpoch = t - kUnixEpochTicks;
    FileTime seconds = sinceEpoch / kTicksPerSecond;
    // Division truncates toward zero: one tick before 1970 gives seconds 0 and rest -1, corrected
    // below to second -1 and 999999900 ns.
    FileTime rest = sinceEpoch % kTicksPerSecond;
    if (rest < 0) { // floor toward the past for times before 1970
        rest += kTicksPerSecond;
        --seconds;
    }
    timespec ts{};
    ts.tv_sec = time_t(seconds);
    ts.tv_nsec = long(rest * 100);
    return ts;
}

CalendarFields LocalCalendarFields(FileTime t) {
    timespec ts = TimespecFromFileTime(t);
    std::tm local{};
    localtime_r(&ts.tv_sec, &local);
    CalendarFields f;
    f.year = local.tm_year + 1900;
    f.month = local.tm_mon + 1;
    f.day = local.tm_mday;
    f.hour = local.tm_hour;
    f.minute = local.tm_min;
    f.second = local.tm_sec;
    f.millisecond = int(ts.tv_nsec / 1000000);
    return f;
}

} // namespace tf
