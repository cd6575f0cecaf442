/*
 * Decides whether a task may empty one side because the other is empty, from the run's standing
 * answer or a prompt. A refusal is recorded in the shared run state and as a status line, and the
 * caller learns of it through the return value.
 */
#include "engine/emptied_side.h"

#include "engine/engine_context.h"
#include "engine/status_lines.h"

namespace tf {

bool EmptiedSideConfirmed(EngineContext &ctx, EmptiedSide side, const std::string &emptyFolder,
                          const std::string &otherFolder) {
    const bool source = side == EmptiedSide::Source;
    // Only Ask reaches the prompter; a standing No falls through to the refusal below.
    bool yes = ctx.emptySource == EmptySourceAnswer::Yes;
    if (ctx.emptySource == EmptySourceAnswer::Ask)
        yes = ctx.prompter.confirm(std::string("The ") + (source ? "source" : "target") +
                                       " folder " + emptyFolder + " is empty." + "\r\n" +
                                       "Remove everything in the " +
                                       (source ? "target " : "source ") + otherFolder + "?",
                                   "Confirm");
    if (yes)
        return true;
    // A stop cause other than User that is already set is kept.
    ctx.state.ErrorOccurred = true;
    ctx.state.StopTaskRequested = true;
    // Nobody was asked: the task's closing line must not blame the user.
    if (ctx.emptySource != EmptySourceAnswer::Ask && ctx.state.stopCause == StopCause::User)
        ctx.state.stopCause = source ? StopCause::EmptySource : StopCause::EmptyTarget;
    AddStatusLine(ctx,
                  std::string(source ? "Source" : "Target") +
                      " folder is empty, nothing removed: " + emptyFolder,
                  kImageError);
    return false;
}

} // namespace tf
