#include "engine/run_results.h"

#include "engine/engine_context.h"
#include "engine/run_log.h"
#include "engine/status_lines.h"

#include <ctime>

namespace tf {

namespace {

// The figures of a run, in the order the summary and the results box give
// them. Those of a dry run are what a run would do: nothing was done.
std::vector<std::string> Figures(const EngineContext &ctx, const std::string &elapsedText) {
    const bool dry = ctx.dryRun;
    return {
        "Errors: " + std::to_string(ctx.ErrorLines.size()),
        "Use time: " + elapsedText,
        (dry ? "Would copy: " : "Copied file: ") + std::to_string(ctx.state.CopiedCount),
        (dry ? "Would fail to copy: " : "Failed copy: ") + std::to_string(ctx.state.FailedCount),
    };
}

} // namespace

void WriteRunSummary(EngineContext &ctx, const std::string &elapsedText,
                     const std::string &logPath) {
    for (const std::string &line : Figures(ctx, elapsedText))
        AddStatusText(ctx, line, kImageInformation);
    // Not among the figures: the results box keeps its four.
    const bool dry = ctx.dryRun;
    AddStatusText(ctx,
                  (dry ? "Would update attributes: " : "Updated attributes: ") +
                      std::to_string(ctx.state.UpdatedCount),
                  kImageInformation);
    AddStatusText(ctx,
                  (dry ? "Would remove: " : "Removed: ") + std::to_string(ctx.state.RemovedCount),
                  kImageInformation);
    // Only a run with a task that keeps versions tells of them.
    if (ctx.state.tasksKeepingVersions > 0)
        AddStatusText(ctx,
                      dry ? "Would keep versions: " + std::to_string(ctx.dryRunTally.versionsKept)
                          : "Kept versions: " + std::to_string(ctx.state.KeptVersions),
                      kImageInformation);
    if (!ctx.options.saveLog())
        return;
    const std::vector<std::string> contents =
        LogBlockContents(ctx.options.onlySaveErrors(), ctx.StatusCaptions, ctx.ErrorLines);
    const auto waitingForOthers = [&ctx, &logPath] {
        AddStatusLine(ctx, "Waiting for another run to finish writing the log file " + logPath,
                      kImageInformation);
    };
    const auto letMessagesRun = [&ctx] { ctx.pump.letMessagesRun(); };
    switch (AddRunToLog(logPath, contents, ctx.options.logDays(), std::time(nullptr),
                        letMessagesRun, waitingForOthers)) {
    case LogWrite::Written:
        break;
    case LogWrite::Unreadable:
        AddStatusLine(ctx, "Can not read log file " + logPath, kImageError);
        break;
    case LogWrite::Unwritable:
        AddStatusLine(ctx, "Can not write log file " + logPath, kImageError);
        break;
    }
}

void ShowRunResults(EngineContext &ctx, const std::string &elapsedText, const TaskOutcomes &tasks) {
    if (!ctx.options.showResults())
        return;
    std::string text;
    if (ctx.state.StopAllRequested)
        text = "User stopped all tasks\n";
    else if (tasks.stopped > 0)
        text = std::to_string(tasks.stopped) + " of " + std::to_string(tasks.queued) +
               " tasks stopped\n";
    else
        text = "All tasks ran over\n";
    text += "\n";
    for (const std::string &line : Figures(ctx, elapsedText))
        text += line + "\n";
    // A run with error lines must not look like a clean one at a glance.
    if (ctx.ErrorLines.empty())
        ctx.prompter.information(text, "Results");
    else
        ctx.prompter.warning(text, "Results");
}

} // namespace tf
