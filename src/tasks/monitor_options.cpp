/*
 * Translates between the bracketed monitor codes of a task's option string and a MonitorOptions,
 * and puts the latter into words. Reading drops a value that does not parse or is out of range and
 * keeps the rest, so one bad time does not cost the others. Writing and wording share
 * TimeOfDayText, and the interval and both kinds of list are put together through Joined. The
 * functions keep no state between calls.
 */
#include "tasks/monitor_options.h"

#include "tasks/task_row.h"

#include <charconv>

namespace tf {
namespace {

// The longest interval the wizard offers is 72 hr 55 Min 55 Sec; a hand-made
// list may ask for more, but not for more than a year.
constexpr int kLongestInterval = 366 * 24 * 3600;

// True only when the whole text is one number: "12x" stops early and an empty text is an error.
// std::from_chars takes a minus sign, so callers must check the range themselves, and value may
// have been written even when the result is false.
bool ReadNumber(const std::string &text, int &value) {
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end;
}

// "9:00" into 540; false for anything that is not a time of day.
bool ReadTimeOfDay(const std::string &text, int &minutes) {
    const std::size_t colon = text.find(':');
    int hour = 0, minute = 0;
    // The colon and exactly two characters must end the text: "9:00" has size 4 and its colon at
    // 1, which leaves 3, while "9:5" leaves 2 and is refused.
    if (colon == std::string::npos || colon == 0 || text.size() - colon != 3 ||
        !ReadNumber(text.substr(0, colon), hour) || !ReadNumber(text.substr(colon + 1), minute))
        return false;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return false;
    minutes = hour * 60 + minute;
    return true;
}

// last stands only before the final part, so three times with ", " and " and " give "9:00, 12:00
// and 16:00"; a single part gets no separator.
std::string Joined(const std::vector<std::string> &parts, const char *between, const char *last) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            text += i + 1 == parts.size() ? last : between;
        text += parts[i];
    }
    return text;
}

} // namespace

MonitorOptions MonitorOptionsOf(const std::string &options) {
    MonitorOptions monitor;
    monitor.onChange = HasOption(options, code::Rt);
    int seconds = 0;
    if (ReadNumber(OptionValue(options, code::Ri), seconds) && seconds > 0 &&
        seconds <= kLongestInterval)
        monitor.intervalSeconds = seconds;
    const std::string times = OptionValue(options, code::Ra);
    std::size_t start = 0;
    while (start < times.size()) {
        std::size_t end = times.find(';', start);
        if (end == std::string::npos)
            end = times.size();
        int minutes = 0;
        if (ReadTimeOfDay(times.substr(start, end - start), minutes))
            monitor.timesOfDay.push_back(minutes);
        // Steps over the ';'. After the last time end is times.size(), so start passes it and the
        // loop ends.
        start = end + 1;
    }
    return monitor;
}

std::string MonitorCodes(const MonitorOptions &monitor) {
    std::string codes;
    if (monitor.onChange)
        codes += code::Rt;
    if (monitor.intervalSeconds > 0)
        codes += code::Ri + std::to_string(monitor.intervalSeconds);
    if (!monitor.timesOfDay.empty()) {
        std::vector<std::string> times;
        for (int minutes : monitor.timesOfDay)
            times.push_back(TimeOfDayText(minutes));
        codes += code::Ra + Joined(times, ";", ";");
    }
    return codes;
}

std::string WithoutMonitorCodes(const std::string &options) {
    std::string rest = options;
    for (const char *monitorCode : {code::Rt, code::Ri, code::Ra}) {
        const std::size_t at = rest.find(monitorCode);
        if (at == std::string::npos)
            continue;
        // The value reaches to the next '[' or the end of the string; searching from at + 1 skips
        // the code's own bracket. "[Ri]5400[Ra]9:00" becomes "[Ra]9:00" once [Ri] is taken out.
        const std::size_t valueEnd = rest.find('[', at + 1);
        rest.erase(at, valueEnd == std::string::npos ? std::string::npos : valueEnd - at);
    }
    return rest;
}

std::string TimeOfDayText(int minutes) {
    const int minute = minutes % 60;
    return std::to_string(minutes / 60) + (minute < 10 ? ":0" : ":") + std::to_string(minute);
}

// Units that come to zero are left out, and hours are not turned into days: 90000 gives "25 hr", 0
// gives "".
std::string IntervalText(int seconds) {
    std::vector<std::string> parts;
    if (seconds >= 3600)
        parts.push_back(std::to_string(seconds / 3600) + " hr");
    if (seconds % 3600 >= 60)
        parts.push_back(std::to_string(seconds % 3600 / 60) + " Min");
    if (seconds % 60 > 0)
        parts.push_back(std::to_string(seconds % 60) + " Sec");
    return Joined(parts, " ", " ");
}

std::string MonitorDescription(const MonitorOptions &monitor, bool mutual) {
    std::vector<std::string> parts;
    if (monitor.onChange)
        parts.push_back(mutual ? "when the source or the target changes"
                               : "when the source changes");
    if (monitor.intervalSeconds > 0)
        parts.push_back("every " + IntervalText(monitor.intervalSeconds));
    if (!monitor.timesOfDay.empty()) {
        std::vector<std::string> times;
        for (int minutes : monitor.timesOfDay)
            times.push_back(TimeOfDayText(minutes));
        parts.push_back("at " + Joined(times, ", ", " and "));
    }
    return Joined(parts, ", ", ", ");
}

} // namespace tf
