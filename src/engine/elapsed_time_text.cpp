/*
 * Words a span of seconds in at most two units, with DurationText doing the arithmetic for both
 * functions.
 */
#include "engine/elapsed_time_text.h"

namespace tf {

std::string DurationText(std::int64_t seconds) {
    // 3725 gives 1hr and 125 / 60 = 2min; the last 5 seconds are dropped.
    if (seconds >= 3600)
        return std::to_string(seconds / 3600) + "hr " + std::to_string(seconds % 3600 / 60) + "min";
    if (seconds >= 60)
        return std::to_string(seconds / 60) + "min " + std::to_string(seconds % 60) + "s";
    return std::to_string(seconds) + "s";
}

std::string ElapsedTimeText(std::int32_t seconds) {
    return "Past: " + DurationText(seconds);
}

} // namespace tf
