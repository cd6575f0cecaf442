#pragma once
// The words that close a task and a run. A dry run (a preview) has words of
// its own: nothing was copied, and its end must never read as a backup done.

#include <string>

namespace tf {

// "Copied successfully." or "Error occurd when copy."; for a dry run
// "Previewed successfully." or "Previewed, with errors.".
std::string TaskDoneLine(bool dryRun, bool errors);

// The last line of a run's task loop that was not stopped: "Ran over!"; a dry
// run ends with "Preview over: nothing was changed.", stopped or not.
std::string RunOverLine(bool dryRun);

// Panel 0 of the status bar once a run is over: "Run over." or "Preview over.".
std::string RunOverStatusText(bool dryRun);

} // namespace tf
