#include "engine/run_log.h"

#include "platform/text_file.h"
#include "platform/time_stamp.h"

#include <algorithm>
#include <cstdlib>

namespace tf {

namespace {

std::chrono::sys_days CalendarDay(int year, int month, int day) {
    return std::chrono::sys_days(std::chrono::year(year) / std::chrono::month(unsigned(month)) /
                                 std::chrono::day(unsigned(day)));
}

std::chrono::sys_days LocalDay(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    return CalendarDay(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// A log line is one line of the file: a file name can hold a line break, and
// a break inside a block would split it into a false block of its own.
std::string OnOneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

} // namespace

std::vector<std::string> LogBlockContents(bool onlyErrors,
                                          const std::vector<std::string> &statusCaptions,
                                          const std::vector<std::string> &errorLines) {
    std::vector<std::string> contents;
    if (onlyErrors) {
        contents.push_back("Error Report");
        contents.push_back("Errors: " + std::to_string(errorLines.size()));
        for (const std::string &line : errorLines)
            contents.push_back(OnOneLine(line));
    } else {
        for (const std::string &line : statusCaptions)
            contents.push_back(OnOneLine(line));
    }
    return contents;
}

std::optional<std::chrono::sys_days> LogBlockDate(const std::string &stampLine) {
    // The date ends where the time begins, at a blank; reading the date
    // format itself rather than cutting at the first blank also reads the
    // dates of locales whose short date holds blanks.
    std::tm fields{};
    const char *end = strptime(stampLine.c_str(), "%x", &fields);
    if (!end || (*end != '\0' && *end != ' '))
        return std::nullopt;
    const std::chrono::year_month_day date(std::chrono::year(fields.tm_year + 1900),
                                           std::chrono::month(unsigned(fields.tm_mon + 1)),
                                           std::chrono::day(unsigned(fields.tm_mday)));
    if (!date.ok())
        return std::nullopt;
    return std::chrono::sys_days(date);
}

void PruneLog(std::vector<std::string> &lines, int logDays, std::chrono::sys_days today,
              const std::function<void()> &letMessagesRun) {
    if (lines.size() < 2)
        return;
    for (std::size_t i = lines.size() - 2; i >= 1; --i) {
        letMessagesRun();
        // After a removal the lines from i + 1 on are gone.
        if (i + 1 >= lines.size() || !lines[i].empty() || lines[i + 1].empty())
            continue;
        const std::optional<std::chrono::sys_days> date = LogBlockDate(lines[i + 1]);
        if (!date)
            return;
        // Whole calendar days, so that a block written today is 0 days old
        // whatever its hour and across a change of daylight saving time.
        const long long age = std::llabs((today - *date).count());
        if (age > logDays)
            lines.resize(i);
    }
}

LogWrite AddRunToLog(const std::string &path, const std::vector<std::string> &contents, int logDays,
                     std::time_t now, const std::function<void()> &letMessagesRun) {
    TextFile log;
    switch (ReadTextFile(path, log)) {
    case ReadResult::Ok:
        PruneLog(log.lines, logDays, LocalDay(now), letMessagesRun);
        break;
    case ReadResult::Missing:
        break;
    case ReadResult::Unreadable:
    case ReadResult::TooLarge:
        return LogWrite::Unreadable;
    }
    std::vector<std::string> block{"", TimeStampText(now)};
    block.insert(block.end(), contents.begin(), contents.end());
    log.lines.insert(log.lines.begin(), block.begin(), block.end());
    return WriteTextFile(path, log.lines, log.encoding) ? LogWrite::Written : LogWrite::Unwritable;
}

} // namespace tf
