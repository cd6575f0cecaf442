#pragma once
// The settings of tasks that run by themselves: how long a watched source
// must be quiet before its task runs. Settings files written before it lack
// the key and read as the default.

#include "engine/trigger_schedule.h"

#include <string>

namespace tf {

class SettingsFile;

inline constexpr const char *kQuietSecondsKey = "quietseconds";
inline constexpr int kDefaultQuietSeconds = 10;
inline constexpr int kLongestQuietSeconds = 3600;

// The quiet time in seconds as stored, 1..kLongestQuietSeconds; the default
// for a missing or unreadable value.
int StoredQuietSeconds(const SettingsFile &settings);
// Removals wait six times as long, and at least a minute.
QuietTimes QuietTimesFor(int quietSeconds);

} // namespace tf
