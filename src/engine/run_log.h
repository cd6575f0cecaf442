#pragma once
// The log file "logs.log": one block per run, newest first. A block is an
// empty line, the time stamp of its writing, and the run's lines (none of them
// empty). Runs older than the kept number of days leave the file as new ones
// are added; the newest block already in the file always stays.

#include <chrono>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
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

// Removes, oldest first, the blocks whose dates lie more than logDays whole
// days from today, each with everything older. A date that cannot be read
// ends the pruning there: nothing older than it is removed. Line 0 is never
// looked at. letMessagesRun is called once per line.
void PruneLog(std::vector<std::string> &lines, int logDays, std::chrono::sys_days today,
              const std::function<void()> &letMessagesRun);

enum class LogWrite { Written, Unreadable, Unwritable };

// Puts a new block stamped `now` in front of the log at path, after pruning
// it, and replaces the file, keeping the encoding it was read in. A log that
// exists but cannot be read is left as it is (Unreadable).
LogWrite AddRunToLog(const std::string &path, const std::vector<std::string> &contents, int logDays,
                     std::time_t now, const std::function<void()> &letMessagesRun);

} // namespace tf
