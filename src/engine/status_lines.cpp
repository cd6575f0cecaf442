/*
 * Every line ends up in AddStatusText, which shows it and keeps it for the log and the results.
 */
#include "engine/status_lines.h"

#include "engine/copy_pool.h"
#include "engine/engine_context.h"
#include "platform/time_stamp.h"

#include <cstring>

namespace tf {

void AddStatusLine(EngineContext &ctx, const std::string &text, int imageIndex) {
    // The stamp is taken before AddStatusText drains the pending copies, so it tells when the line
    // was requested, not when it appeared.
    AddStatusText(ctx, TimeStampNow() + " " + text, imageIndex);
}

void AddStatusText(EngineContext &ctx, const std::string &text, int imageIndex) {
    // The lines of the copies handed out before come first.
    DrainCopies(ctx);
    ctx.host.addStatusItem(text, imageIndex);
    ctx.StatusCaptions.push_back(text);
    if (imageIndex == kImageError)
        ctx.ErrorLines.push_back(text);
}

void AddErrorLine(EngineContext &ctx, const std::string &text, const std::string &reason) {
    ctx.state.ErrorOccurred = true;
    AddStatusLine(ctx, text + " (" + reason + ")", kImageError);
}

std::string ErrorReason(int error) {
    return std::strerror(error);
}

} // namespace tf
