#pragma once

#include <string>

namespace tf {

struct EngineContext;

// A time-stamped line in the status list; an error line (kImageError) is also
// kept in ErrorLines for the results and the log.
void AddStatusLine(EngineContext &ctx, const std::string &text, int imageIndex);

// The same without the time stamp (the summary at the end of a run).
void AddStatusText(EngineContext &ctx, const std::string &text, int imageIndex);

} // namespace tf
