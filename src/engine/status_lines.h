#pragma once

#include <string>

namespace tf {

struct EngineContext;

// A time-stamped line in the status list; an error line (kImageError) is also
// kept in ErrorLines for the results and the log.
void AddStatusLine(EngineContext &ctx, const std::string &text, int imageIndex);

// The same without the time stamp (the summary at the end of a run).
void AddStatusText(EngineContext &ctx, const std::string &text, int imageIndex);

// An error line of the task in progress, which then no longer ends "Copied
// successfully.": sets ErrorOccurred and adds text + " (" + reason + ")".
void AddErrorLine(EngineContext &ctx, const std::string &text, const std::string &reason);

// The system's words for an errno ("Permission denied").
std::string ErrorReason(int error);

} // namespace tf
