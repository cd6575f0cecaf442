#include "engine/run_log.h"

#include "platform/atomic_file.h"
#include "platform/line_splitter.h"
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

LogPruner::LogPruner(int logDays, std::chrono::sys_days today, std::uint64_t firstLineStart)
    : logDays_(logDays), today_(today), lineStart_(firstLineStart) {}

void LogPruner::text(std::string_view piece) {
    // Only a line after an empty one can be a time stamp, and only its start
    // is ever read.
    length_ += piece.size();
    if (previousEmpty_ && line_ >= 2 && length_ <= kMaxStampBytes)
        stamp_.append(piece);
}

void LogPruner::lineEnd(std::uint64_t nextLineStart) {
    if (previousEmpty_ && line_ >= 2 && length_ > 0) {
        const std::optional<std::chrono::sys_days> date =
            length_ <= kMaxStampBytes ? LogBlockDate(stamp_) : std::nullopt;
        if (!date) {
            keptEnd_.reset();
        } else if (!keptEnd_) {
            // Whole calendar days, so that a block written today is 0 days
            // old whatever its hour and across a change of daylight saving time.
            const long long age = std::llabs((today_ - *date).count());
            if (age > logDays_)
                keptEnd_ = previousStart_;
        }
    }
    previousEmpty_ = length_ == 0;
    previousStart_ = lineStart_;
    lineStart_ = nextLineStart;
    length_ = 0;
    stamp_.clear();
    ++line_;
}

LogWrite AddRunToLog(const std::string &path, const std::vector<std::string> &contents, int logDays,
                     std::time_t now, const std::function<void()> &letMessagesRun,
                     const std::function<void()> &waitingForOthers) {
    AtomicFileWriter out;
    LockWait wait;
    wait.betweenTries = letMessagesRun;
    wait.untilHeld = true;
    wait.stillBusy = waitingForOthers;
    out.lock(path, wait);
    TextFileReader log;
    const ReadResult opened = log.open(path, kMaxLogBytes, letMessagesRun);
    switch (opened) {
    case ReadResult::Ok:
    case ReadResult::Missing:
        break;
    case ReadResult::Unreadable:
        return LogWrite::Unreadable;
    case ReadResult::TooLarge:
        return LogWrite::Unwritable;
    }
    if (!out.open(path))
        return LogWrite::Unwritable;
    TextEncoder encoder(opened == ReadResult::Ok ? log.encoding() : TextEncoding::Utf8);
    std::string bytes = encoder.mark();
    std::vector<std::string> block{"", TimeStampText(now)};
    block.insert(block.end(), contents.begin(), contents.end());
    for (const std::string &line : block) {
        encoder.encode(line, bytes);
        encoder.encode("\r\n", bytes);
    }
    out.write(bytes);

    if (opened == ReadResult::Ok) {
        // The old lines are written behind the new block as they come; the
        // pruner notes where the part that leaves begins, and the written
        // file is cut there at the end.
        struct OldLines {
            TextEncoder &encoder;
            AtomicFileWriter &out;
            LogPruner pruner;
            std::string bytes;

            void text(std::string_view piece) {
                pruner.text(piece);
                bytes.clear();
                encoder.encode(piece, bytes);
                out.write(bytes);
            }
            void lineEnd() {
                bytes.clear();
                encoder.encode("\r\n", bytes);
                out.write(bytes);
                pruner.lineEnd(out.size());
            }
        } old{encoder, out, LogPruner(logDays, LocalDay(now), out.size()), {}};
        LineSplitter splitter;
        std::string text;
        while (log.read(text)) {
            splitter.feed(text, old);
            letMessagesRun();
        }
        if (log.status() == ReadResult::TooLarge)
            return LogWrite::Unwritable;
        if (log.status() != ReadResult::Ok)
            return LogWrite::Unreadable;
        splitter.finish(old);
        if (const std::optional<std::uint64_t> end = old.pruner.keptEnd())
            out.truncate(*end);
    }
    bytes.clear();
    encoder.finish(bytes);
    out.write(bytes);
    return out.commit() ? LogWrite::Written : LogWrite::Unwritable;
}

} // namespace tf
