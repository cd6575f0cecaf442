/*
 * Reads the quiet time from the settings and derives the wait for removals from it.
 */
#include "app/monitor_settings.h"

#include "app/integer_text.h"
#include "app/settings_file.h"

#include <algorithm>

namespace tf {

int StoredQuietSeconds(const SettingsFile &settings) {
    const std::optional<int> stored = ParseInteger(settings.ReadSetting(kQuietSecondsKey));
    if (!stored || *stored < 1)
        return kDefaultQuietSeconds;
    return std::min(*stored, kLongestQuietSeconds);
}

QuietTimes QuietTimesFor(int quietSeconds) {
    // 5 gives 60, since 30 is too short; 20 gives 120.
    return {quietSeconds, std::max(60, 6 * quietSeconds)};
}

} // namespace tf
