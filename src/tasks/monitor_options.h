#pragma once
// When a task runs by itself: the codes that the wizard's "Realtime" group
// writes after every other code of the option string. A task without them
// runs only when someone runs it.

#include <string>
#include <vector>

namespace tf {

namespace code {
inline constexpr const char *Rt = "[Rt]"; // runs when its source changes
inline constexpr const char *Ri = "[Ri]"; // runs every N seconds: "[Ri]5400"
inline constexpr const char *Ra = "[Ra]"; // runs at times of day: "[Ra]9:00;16:00"
} // namespace code

struct MonitorOptions {
    bool onChange = false;
    // 0: no interval.
    int intervalSeconds = 0;
    // Minutes after midnight, in the order the user set them.
    std::vector<int> timesOfDay;

    bool monitored() const { return onChange || intervalSeconds > 0 || !timesOfDay.empty(); }
    bool operator==(const MonitorOptions &) const = default;
};

// What the codes in options say; values that cannot be read are left out.
MonitorOptions MonitorOptionsOf(const std::string &options);

// The codes for monitor, "" for a task that is not monitored.
std::string MonitorCodes(const MonitorOptions &monitor);

// options without the monitor codes and their values.
std::string WithoutMonitorCodes(const std::string &options);

// "9:00", "16:05".
std::string TimeOfDayText(int minutes);

// "1 hr 30 Min", "45 Sec", "2 hr 5 Sec".
std::string IntervalText(int seconds);

// The task settings panel's words: "when the source changes, every 1 hr 30
// Min, at 9:00 and 16:00"; "" for a task that is not monitored. mutual says
// that both sides are watched.
std::string MonitorDescription(const MonitorOptions &monitor, bool mutual);

} // namespace tf
