/*
 * Picks the closing texts of a task and a run by the dry-run flag; the task's line also depends on
 * whether errors occurred.
 */
#include "engine/closing_lines.h"

namespace tf {

std::string TaskDoneLine(bool dryRun, bool errors) {
    if (dryRun)
        return errors ? "Previewed, with errors." : "Previewed successfully.";
    return errors ? "Error occurd when copy." : "Copied successfully.";
}

std::string RunOverLine(bool dryRun) {
    return dryRun ? "Preview over: nothing was changed." : "Ran over!";
}

std::string RunOverStatusText(bool dryRun) {
    return dryRun ? "Preview over." : "Run over.";
}

} // namespace tf
