#pragma once
// How a run reports what it did once its task loop is done: the summary lines
// at the end of the status list, the block in the log file, and the results
// box.

#include <string>

namespace tf {

struct EngineContext;

// Adds the four summary lines and the count of metadata updates and, with the log setting on, puts the run's
// block into the log file at logPath. A log that cannot be read or written
// becomes an error line naming it; the run closes as usual.
void WriteRunSummary(EngineContext &ctx, const std::string &elapsedText,
                     const std::string &logPath);

// The results box, when the setting asks for it.
void ShowRunResults(EngineContext &ctx, const std::string &elapsedText);

} // namespace tf
