/*
 * Decides whether a task may go on when it would remove a large share of a side's files.
 * AwaitCount has to return true first, as LargeRemovalConfirmed reads the finished count. That one
 * hands the figures to RemovalsConfirmed, which a caller with figures of its own can use directly.
 */
#include "engine/removal_guard.h"

#include "engine/count_pass.h"
#include "engine/engine_context.h"
#include "engine/side_watch.h"
#include "engine/status_lines.h"
#include "engine/stop_cause.h"

#include <chrono>
#include <thread>

namespace tf {

bool IsLargeRemoval(std::int64_t removals, std::int64_t targetFiles, int sharePercent) {
    // Multiplied out, not divided, so nothing is rounded and zero files need no special case.
    // Exactly the share still passes: at 50 % of 20 files, 10 removals give 1000 against 1000 and
    // do not ask, while 11 do.
    return sharePercent > 0 && removals >= kRemovalsWorthAsking &&
           removals * 100 > std::int64_t(sharePercent) * targetFiles;
}

bool AwaitCount(EngineContext &ctx, const LiveCount &count) {
    while (!count.complete.load(std::memory_order_acquire)) {
        ctx.pump.letMessagesRun();
        TerminationSignalNoticed(ctx);
        // Read after the messages have run, since one of them may have set it.
        if (ctx.state.StopTaskRequested)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool LargeRemovalConfirmed(EngineContext &ctx, const std::string &target, const LiveCount &count) {
    // What a count across a changed side found says nothing of the task.
    if (count.changed && ctx.sides) {
        ctx.sides->adopt(*count.changed);
        TellSideChange(ctx);
        return false;
    }
    // An empty source has a question of its own, which the walk asks.
    if (count.sourceTakesNothing.load())
        return true;
    return RemovalsConfirmed(ctx, target, count.removals.load(), count.targetFiles.load());
}

bool RemovalsConfirmed(EngineContext &ctx, const std::string &target, std::int64_t removals,
                       std::int64_t targetFiles) {
    if (!IsLargeRemoval(removals, targetFiles, ctx.options.removalShareToAsk()))
        return true;
    const std::string share =
        std::to_string(removals) + " of the " + std::to_string(targetFiles) + " files in " + target;
    // Yes passes without a question, Ask puts it to the user, and any other answer refuses at
    // once.
    bool yes = ctx.largeRemoval == LargeRemovalAnswer::Yes;
    if (ctx.largeRemoval == LargeRemovalAnswer::Ask)
        yes = ctx.prompter.confirm("This task would remove " + share + ". Go on?", "Confirmation");
    if (yes)
        return true;
    const std::string limit =
        "more than " + std::to_string(ctx.options.removalShareToAsk()) + " % of them, and ";
    AddErrorLine(ctx, "Stopped before removing " + share,
                 limit + (ctx.largeRemoval == LargeRemovalAnswer::Ask
                              ? "the removal was not confirmed"
                              : "a run that cannot ask does not remove that many"));
    return false;
}

} // namespace tf
