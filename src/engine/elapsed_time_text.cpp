#include "engine/elapsed_time_text.h"

namespace tf {

std::string ElapsedTimeText(std::int32_t seconds) {
    if (seconds >= 3600)
        return "Past: " + std::to_string(seconds / 3600) + "hr " +
               std::to_string(seconds % 3600 / 60) + "min";
    if (seconds >= 60)
        return "Past: " + std::to_string(seconds / 60) + "min " + std::to_string(seconds % 60) +
               "s";
    return "Past: " + std::to_string(seconds) + "s";
}

} // namespace tf
