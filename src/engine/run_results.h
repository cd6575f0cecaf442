#pragma once
// How a run reports what it did once its task loop is done: the summary lines
// at the end of the status list, the block in the log file, and the results
// box.

#include <string>

namespace tf {

struct EngineContext;

// Adds the four summary lines, the count of metadata updates and the count
// of removed files and, with the log setting on, puts the run's block into
// the log file at logPath. A log that cannot be read or written becomes an
// error line naming it; the run closes as usual. A dry run's figures say
// what a run would do ("Would copy: 3").
void WriteRunSummary(EngineContext &ctx, const std::string &elapsedText,
                     const std::string &logPath);

// How the queued tasks of a run ended.
struct TaskOutcomes {
    int queued = 0;
    int stopped = 0; // ended "stopped": paused, or refused by a check
};

// The results box, when the setting asks for it. Its first line says how
// many tasks were stopped, unless all ran over or Stop All stopped the run.
void ShowRunResults(EngineContext &ctx, const std::string &elapsedText, const TaskOutcomes &tasks);

} // namespace tf
