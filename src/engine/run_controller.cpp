#include "engine/run_controller.h"

#include "engine/closing_lines.h"
#include "engine/copy_pool.h"
#include "engine/copy_type.h"
#include "engine/count_pass.h"
#include "engine/file_ops.h"
#include "engine/filters.h"
#include "engine/folder_copy.h"
#include "engine/folder_sync.h"
#include "engine/mutual_memory_sync.h"
#include "engine/removal_guard.h"
#include "engine/run_progress.h"
#include "engine/run_results.h"
#include "engine/run_view.h"
#include "engine/side_watch.h"
#include "engine/status_lines.h"
#include "engine/stop_cause.h"
#include "engine/sync_memory.h"
#include "engine/task_run_lock.h"
#include "engine/task_versions.h"
#include "platform/directory.h"
#include "platform/prompter.h"
#include "platform/side_file_system.h"
#include "platform/time_stamp.h"
#include "remote/remote_sides.h"
#include "tasks/volume_prefix.h"

#include <cstdint>
#include <optional>

namespace tf {

RunController::RunController(RunView &view, Prompter &prompter, const Options &options,
                             std::string logPath)
    : view_(view), prompter_(prompter, pace_), ctx_(view, prompter_, options, state_),
      logPath_(std::move(logPath)) {}

bool RunController::runInProgress() const {
    return view_.clockRunning();
}

void RunController::Run() {
    if (view_.clockRunning())
        return;
    resetRun();
    const std::vector<TaskId> queued = queueTasks();
    state_.RunAllRequested = false;
    if (queued.empty()) {
        view_.stopClock();
        view_.setProgressVisible(false);
        view_.setRunEnabled(true);
    } else {
        prepareRun(queued);
        startCount(queued);
        // The tasks queued now, in the order they stand now: rows that the
        // user moves, adds or deletes while a walk lets messages run change
        // neither which tasks run nor where their results land.
        leaveLoop_ = false;
        for (const TaskId task : queued) {
            if (leaveLoop_)
                break;
            runTask(task);
        }
        finishRun(queued);
        count_.reset();
    }
    ctx_.ErrorLines.clear();
    ctx_.StatusCaptions.clear();
    view_.setRunAllEnabled(true);
    view_.setStatusText(RunOverStatusText(ctx_.dryRun));
}

void RunController::RunAll() {
    if (view_.clockRunning())
        return;
    if (!ctx_.prompter.question("Do you want to run All tasks(also include unchecked)?",
                                "Confirmation"))
        return;
    state_.RunAllRequested = true;
    Run();
}

RunController::MonitoredRun RunController::RunMonitored(TaskId task) {
    const int index = view_.taskIndexOf(task);
    if (view_.clockRunning() || index < 0 || !view_.taskAt(index).checked)
        return MonitoredRun::NotStarted;
    const TaskRow row = view_.taskAt(index);
    TaskRunLock lock;
    if (!lock.take(dataFolder(), StripVolumePrefix(row.source), StripVolumePrefix(row.target))) {
        infoLine("Another program runs the task now; it is tried again at its next turn: " +
                 row.name);
        return MonitoredRun::Busy;
    }
    onlyTask_ = task;
    Run();
    onlyTask_.reset();
    return MonitoredRun::Ran;
}

std::string RunController::dataFolder() const {
    return WithTrailingSlash(ParentFolder(logPath_));
}

void RunController::Pause() {
    for (int index = 0; index < view_.taskCount(); ++index) {
        if (!view_.taskSelected(index))
            continue;
        const int taskState = view_.taskAt(index).state;
        if (taskState == kTaskRunning) {
            state_.StopTaskRequested = true;
            view_.setTaskState(index, kTaskStopped);
        } else if (taskState == kTaskNew) {
            view_.setTaskState(index, kTaskStopped);
        }
        view_.processEvents();
    }
    view_.setDeleteEnabled(true);
    view_.setRunEnabled(true);
    view_.setRunAllEnabled(true);
    view_.setPauseEnabled(false);
}

void RunController::StopAll() {
    if (!ctx_.prompter.question("Do you want to Stop All running tasks?", "Confirmation"))
        return;
    state_.StopAllRequested = true;
    state_.StopTaskRequested = true;
    view_.processEvents();
    for (int index = 0; index < view_.taskCount(); ++index) {
        const int taskState = view_.taskAt(index).state;
        if (taskState == kTaskRunning || taskState == kTaskNew)
            view_.setTaskState(index, kTaskStopped);
    }
    view_.setPauseEnabled(false);
    view_.setStopAllEnabled(false);
    view_.setRunEnabled(true);
    view_.setRunAllEnabled(true);
}

void RunController::resetRun() {
    state_.ErrorOccurred = false;
    state_.StopAllRequested = false;
    state_.stopCause = StopCause::User;
    state_.WalkDepth = 0;
    state_.ElapsedSeconds = 0;
    state_.CopiedCount = 0;
    state_.FailedCount = 0;
    state_.UpdatedCount = 0;
    state_.RemovedCount = 0;
    state_.KeptVersions = 0;
    state_.tasksKeepingVersions = 0;
    ctx_.dryRunTally = {};
    state_.copiedBytes = 0;
}

std::vector<TaskId> RunController::queueTasks() {
    std::vector<TaskId> queued;
    if (onlyTask_) {
        if (const int index = view_.taskIndexOf(*onlyTask_); index >= 0) {
            view_.setTaskState(index, kTaskNew);
            queued.push_back(*onlyTask_);
        }
        return queued;
    }
    for (int index = 0; index < view_.taskCount(); ++index) {
        if (state_.RunAllRequested)
            view_.setTaskChecked(index);
        else if (!view_.taskAt(index).checked)
            continue;
        view_.setTaskState(index, kTaskNew);
        queued.push_back(view_.taskIdAt(index));
    }
    return queued;
}

void RunController::setTaskState(TaskId task, int state) {
    const int index = view_.taskIndexOf(task);
    if (index < 0)
        return;
    view_.setTaskState(index, state);
    // Told apart from a clean run at a glance, in the list itself.
    if (state == kTaskRanOver && state_.ErrorOccurred)
        view_.markTaskErrors(index);
}

void RunController::setTaskLastRan(TaskId task) {
    const int index = view_.taskIndexOf(task);
    if (index >= 0)
        view_.setTaskLastRan(index, TimeStampNow());
}

void RunController::prepareRun(const std::vector<TaskId> &queued) {
    view_.setProgressPosition(0);
    std::int64_t entrySum = 0;
    if (int(queued.size()) >= kTasksForPerTaskProgress) {
        state_.WalkDepth = kWalkDepthPerTaskProgress;
    } else {
        // The queued tasks only: a task that runs by itself runs alone.
        for (const TaskId task : queued)
            entrySum +=
                CountEntries(StripVolumePrefix(view_.taskAt(view_.taskIndexOf(task)).source));
    }
    progressMaximum_ = ProgressMaximum(entrySum);
    view_.setProgressMaximum(progressMaximum_);
    view_.stepProgress();
    view_.setProgressVisible(true);
    view_.startClock();
    view_.setStopAllEnabled(true);
    view_.showStatusList();
    view_.clearStatusList();
    ctx_.ErrorLines.clear();
    ctx_.StatusCaptions.clear();
}

void RunController::startCount(const std::vector<TaskId> &queued) {
    pace_.start();
    // A dry run is itself the quick look at what a run would do: a second
    // walk beside it would only slow it down.
    if (!countAhead_ || ctx_.dryRun)
        return;
    std::vector<CountedTask> tasks;
    for (const TaskId task : queued)
        tasks.push_back(
            CountedTaskOf(view_.taskAt(view_.taskIndexOf(task)), FatHourShiftOf(ctx_.options)));
    count_ = std::make_unique<CountAhead>(std::move(tasks));
}

RunAmount RunController::amount() const {
    pace_.note(state_.CopiedCount, state_.copiedBytes);
    return AmountOfRun(state_, count_.get(), pace_);
}

void RunController::runTask(TaskId task) {
    const int index = view_.taskIndexOf(task);
    // Deleted before its turn.
    if (index < 0)
        return;
    const TaskRow row = view_.taskAt(index);
    const std::string source = StripVolumePrefix(row.source);
    const std::string target = StripVolumePrefix(row.target);
    if (!row.checked)
        return;
    TerminationSignalNoticed(ctx_);
    // An empty or changed side stops its own task only.
    if (StopsOneTaskOnly(state_.stopCause))
        state_.stopCause = StopCause::User;
    if (state_.StopAllRequested) {
        state_.StopTaskRequested = true;
        infoLine(StopLine(state_, "Stopped by user when copy ") + source);
        leaveLoop_ = true;
        return;
    }
    if (row.state == kTaskStopped) {
        // Pause reached this task before it started: the user wants it left out.
        infoLine(" " + row.name + " was stopped by user before it started!");
        return;
    }
    // Without a copy type there is no walk to choose; running the type of the
    // task before could move or remove what this one never asked for. Told
    // before the checks, so that such a task does not even create its target.
    const std::optional<CopyType> type = CopyTypeOf(row.options);
    if (!type) {
        errorLine("Stopped for unknown copy type of task: " + row.name);
        setTaskState(task, kTaskStopped);
        return;
    }
    if (!passesChecks(task, row.source, row.target))
        return;
    // Two runs of one task at once would walk the same trees against each
    // other. A task that runs by itself holds its lock already; a dry run
    // changes nothing, the data folder included, and so takes none.
    TaskRunLock lock;
    if (!onlyTask_ && !ctx_.dryRun && !lock.take(dataFolder(), source, target)) {
        errorLine("Stopped for another program runs the task now: " + row.name);
        setTaskState(task, kTaskStopped);
        stepPerTaskProgress();
        return;
    }
    if (state_.StopAllRequested) {
        setTaskState(task, kTaskStopped);
        stepPerTaskProgress();
        return;
    }
    state_.CopyMode = type->mode;
    state_.StopTaskRequested = false;
    state_.ErrorOccurred = false;
    state_.attributesNotKeptTold = false;
    state_.linksNotKeptTold = false;
    state_.hardLinksNotKeptTold = false;
    state_.firstNotDone.clear();
    TaskVersions versions(ctx_, row.options, source, target,
                          state_.CopyMode == kModeMutualSynchronize);
    if (versions.refused()) {
        setTaskState(task, kTaskStopped);
        stepPerTaskProgress();
        return;
    }
    setTaskState(task, kTaskRunning);
    if (SideAt(source).fileExists(source))
        runSingleFile(task, row.name, source, target);
    else
        runFolder(task, row, source, target, type->word);
    // Only once the task's copies are done: what they kept counts.
    versions.prune();
    stepPerTaskProgress();
}

bool RunController::passesChecks(TaskId task, const std::string &storedSource,
                                 const std::string &storedTarget) {
    const std::string source = StripVolumePrefix(storedSource);
    const std::string target = StripVolumePrefix(storedTarget);
    std::string failure;
    if (!VolumeMatches(storedSource))
        failure = "Stopped for error disk volume name of source: " + storedSource;
    else if (const std::string why = SideAt(source).unreachable(source); !why.empty())
        failure = "Stopped for can NOT reach source: " + source + " (" + why + ")";
    else if (const std::string why = SideAt(target).unreachable(target); !why.empty())
        failure = "Stopped for can NOT reach target: " + target + " (" + why + ")";
    else if (!PathAvailable(source))
        failure = "Stopped for NOT found source file or folder: " + source;
    else if (!VolumeMatches(storedTarget))
        failure = "Stopped for error disk volume name of Target folder: " + storedTarget;
    else if (!PathAvailable(target) && !CreateTargetFolder(ctx_, target))
        failure = "Stopped for can NOT create target folder: " + target;
    if (failure.empty()) {
        // A side without a trash of the system's keeps its trash there.
        SideAt(source).noteTaskRoot(source);
        SideAt(target).noteTaskRoot(target);
        return true;
    }
    errorLine(failure);
    setTaskState(task, kTaskStopped);
    return false;
}

// A single file is copied whatever the copy type, and only when it changed.
void RunController::runSingleFile(TaskId task, const std::string &name, const std::string &source,
                                  const std::string &target) {
    const std::int32_t copiedBefore = state_.CopiedCount;
    CopyFileIfChanged(ctx_, source, WithTrailingSlash(target) + BaseName(source));
    // A stop abandoned the copy midway: the task did not do what it is for.
    if (const std::string notDone = TakeNotDone(ctx_); !notDone.empty()) {
        infoLine(StopLine(state_, "Stopped by user when copy ") + notDone);
        setTaskState(task, kTaskStopped);
        setTaskLastRan(task);
        infoLine(TaskStoppedLine(state_, name));
        return;
    }
    DirEntry copied;
    if (state_.CopiedCount > copiedBefore && SideAt(source).lookUp(source, copied) == 0)
        state_.copiedBytes += copied.size;
    setTaskState(task, kTaskRanOver);
    setTaskLastRan(task);
    if (state_.ErrorOccurred)
        infoLine(TaskDoneLine(ctx_.dryRun, true));
}

bool RunController::largeRemovalConfirmed(const TaskRow &row, const std::string &target) {
    // A dry run removes nothing; it shows what the task would remove.
    if (ctx_.dryRun || ctx_.options.removalShareToAsk() <= 0)
        return true;
    // Counted now, in the task's own turn: a count made before an earlier
    // task ran may miss what that task changed. Only removals and the
    // target's files count here, which needs no look at each file.
    CountedTask counted = CountedTaskOf(row, FatHourShiftOf(ctx_.options));
    // Judged against where the trees lay as the task began, as its walk is.
    if (ctx_.sides)
        counted.sides = *ctx_.sides;
    CountAhead count({counted}, CountAhead::Pace::Urgent, EntryDetail::FilesByName);
    return AwaitCount(ctx_, count.count(0)) && LargeRemovalConfirmed(ctx_, target, count.count(0));
}

void RunController::runFolder(TaskId task, const TaskRow &row, const std::string &source,
                              const std::string &target, const std::string &typeWord) {
    // Where the trees lie now is where the walk must find them, whatever is
    // counted or asked before it begins.
    const SideWatchScope sides(ctx_, source, target);
    infoLine("Begin " + typeWord + source + " To " + target);
    // Asked before the walk: the walk removes as it goes.
    if (state_.CopyMode == kModeSynchronizeRemove && !largeRemovalConfirmed(row, target)) {
        setTaskState(task, kTaskStopped);
        if (state_.StopTaskRequested)
            infoLine(TaskStoppedLine(state_, row.name));
        return;
    }
    const TaskFilters filters = TaskFiltersFromOptions(row.options);
    if (state_.CopyMode >= 30)
        CopyFolder(ctx_, source, target, filters);
    else if (state_.CopyMode == kModeMutualSynchronize && HasOption(row.options, code::Mem))
        // The memory lives beside the log, in the data folder.
        SyncRemembering(ctx_, source, target, filters, MemoryFileFor(dataFolder(), source, target));
    else
        SyncFolder(ctx_, source, target, filters);
    if (state_.StopTaskRequested) {
        setTaskState(task, kTaskStopped);
        setTaskLastRan(task);
        infoLine(TaskStoppedLine(state_, row.name));
        return;
    }
    setTaskLastRan(task);
    setTaskState(task, kTaskRanOver);
    infoLine(TaskDoneLine(ctx_.dryRun, state_.ErrorOccurred));
}

void RunController::stepPerTaskProgress() {
    if (state_.WalkDepth == kWalkDepthPerTaskProgress)
        view_.stepProgress();
}

void RunController::finishRun(const std::vector<TaskId> &queued) {
    // The next run logs in to its servers anew.
    CloseRemoteSides();
    view_.setProgressPosition(progressMaximum_ - 1);
    if (state_.StopAllRequested)
        infoLine(RunStoppedLine(state_));
    // A preview always ends with its own line, stopped or not.
    if (!state_.StopAllRequested || ctx_.dryRun)
        infoLine(RunOverLine(ctx_.dryRun));
    // Read once, so that the summary and the results box give the same time
    // even when the clock ticks while the log is written.
    const std::string elapsed = view_.elapsedText();
    WriteRunSummary(ctx_, elapsed, logPath_);
    if (state_.StopTaskRequested || anyTaskQueued())
        view_.setRunEnabled(true);
    view_.stepProgress();
    view_.stopClock();
    view_.setProgressVisible(false);
    // A signal asks the program to end: a box waiting for a click would
    // hold it up until it is killed.
    if (state_.stopCause != StopCause::TerminationSignal)
        ShowRunResults(ctx_, elapsed, outcomesOf(queued));
}

TaskOutcomes RunController::outcomesOf(const std::vector<TaskId> &queued) const {
    TaskOutcomes outcomes;
    outcomes.queued = int(queued.size());
    for (const TaskId task : queued) {
        const int index = view_.taskIndexOf(task);
        if (index >= 0 && view_.taskAt(index).state == kTaskStopped)
            ++outcomes.stopped;
    }
    return outcomes;
}

bool RunController::anyTaskQueued() const {
    for (int index = 0; index < view_.taskCount(); ++index)
        if (view_.taskAt(index).state == kTaskNew)
            return true;
    return false;
}

void RunController::infoLine(const std::string &text) {
    AddStatusLine(ctx_, text, kImageInformation);
}

void RunController::errorLine(const std::string &text) {
    AddStatusLine(ctx_, text, kImageError);
}

} // namespace tf
