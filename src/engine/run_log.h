#pragma once
// The log file "logs.log": one block per run, newest first. A block is an
// empty line, the time stamp of its writing, and the run's lines (none of them
// empty). Runs older than the kept number of days leave the file as new ones
// are added; the newest block already in the file always stays.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tf {

// What a run's block holds: all lines of the run's status list, or only its
// error lines under a small header.
std::vector<std::string> LogBlockContents(bool onlyErrors,
                                          const std::vector<std::string> &statusCaptions,
                                          const std::vector<std::string> &errorLines);

// The date of a block's time stamp line, in the short date format the
// program writes; nullopt when the line does not start with such a date
// followed by a blank or the end.
std::optional<std::chrono::sys_days> LogBlockDate(const std::string &stampLine);

// Follows an existing log line by line, from its first line on, and finds
// where the part that stays ends. Oldest first, each block whose date lies
// more than logDays whole days from today leaves with everything older; a
// date that cannot be read ends the pruning there, so nothing older than it
// leaves. Line 0 is never looked at, so the newest block always stays. A
// line after an empty one that is longer than any time stamp is no date.
//
// Positions are the caller's own count (bytes written, say): the pruner
// hands back the one that starts the first line to leave.
class LogPruner {
  public:
    static constexpr std::size_t kMaxStampBytes = 1024;

    LogPruner(int logDays, std::chrono::sys_days today, std::uint64_t firstLineStart);

    // The next part of the current line.
    void text(std::string_view piece);
    // The current line is complete; the next one starts at nextLineStart.
    void lineEnd(std::uint64_t nextLineStart);

    // The start of the first line that leaves; nullopt when all stay.
    std::optional<std::uint64_t> keptEnd() const { return keptEnd_; }

  private:
    int logDays_;
    std::chrono::sys_days today_;
    std::size_t line_ = 0; // index of the current line
    std::uint64_t lineStart_;
    std::uint64_t previousStart_ = 0;
    bool previousEmpty_ = false;
    std::size_t length_ = 0; // of the current line so far
    std::string stamp_;      // the current line, while it may be a time stamp
    std::optional<std::uint64_t> keptEnd_;
};

enum class LogWrite { Written, Unreadable, Unwritable };

// Puts a new block stamped `now` in front of the log at path, prunes the
// blocks behind it, and replaces the file, keeping the encoding and mark it
// was read in. The log passes through in pieces, so its size does not matter
// to memory. A log that exists but cannot be read is left as it is
// (Unreadable); so is one larger than kMaxLogBytes, which no run rewrites
// (Unwritable). letMessagesRun is called between the pieces.
//
// Runs that end at the same time add their blocks one after the other: each
// waits for the log's lock before it reads the log, for as long as another
// run rewrites it, since writing without the lock would lose that run's
// block or its own. When the wait lasts longer than kLockPatience,
// waitingForOthers is called once; letMessagesRun is called while it waits.
inline constexpr std::uint64_t kMaxLogBytes = std::uint64_t(1) << 30;
LogWrite AddRunToLog(const std::string &path, const std::vector<std::string> &contents, int logDays,
                     std::time_t now, const std::function<void()> &letMessagesRun,
                     const std::function<void()> &waitingForOthers);

} // namespace tf
