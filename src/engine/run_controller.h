#pragma once
// The run controller: runs the checked tasks of the list one after another,
// in list order, and lets the user pause a task or stop the whole run while a
// walk lets messages run. The main window's Run, Run All, Pause and Stop All
// commands call it; the headless runner runs a list file with it.

#include "engine/count_ahead.h"
#include "engine/engine_context.h"
#include "engine/run_amount.h"
#include "engine/run_pace.h"
#include "engine/run_results.h"
#include "engine/run_state.h"
#include "engine/run_view.h"
#include "tasks/task_row.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tf {

class Options;
class Prompter;

class RunController {
  public:
    // logPath is where the log file lies (the data folder's "logs.log").
    RunController(RunView &view, Prompter &prompter, const Options &options, std::string logPath);
    RunController(const RunController &) = delete;
    RunController &operator=(const RunController &) = delete;

    // Runs the checked tasks; nothing while a run is in progress.
    void Run();
    // Asks, then checks every task and runs them all.
    void RunAll();
    // Runs one task by itself, as Run runs the checked ones, when it is due
    // to run by itself. Busy: another program runs it now; it is left alone
    // with one line. NotStarted: a run is in progress, or the task is gone
    // or unchecked.
    enum class MonitoredRun { Ran, Busy, NotStarted };
    MonitoredRun RunMonitored(TaskId task);
    // Stops the selected tasks: a running one at its walk's next entry, a
    // queued one before it starts.
    void Pause();
    // Asks, then stops the task in progress and every queued one.
    void StopAll();

    bool runInProgress() const;
    // A dry run walks and reports but changes nothing on disk.
    void setDryRun(bool dryRun) { ctx_.dryRun = dryRun; }
    // What the last dry run found to do.
    const DryRunTally &dryRunTally() const { return ctx_.dryRunTally; }
    void setEmptySourceAnswer(EmptySourceAnswer answer) { ctx_.emptySource = answer; }
    void setLargeRemovalAnswer(LargeRemovalAnswer answer) { ctx_.largeRemoval = answer; }
    // Count ahead of the walks what the run will copy, for amount() (on by
    // default; a run nobody watches needs no figures).
    void setCountAhead(bool countAhead) { countAhead_ = countAhead; }
    // How much of the run in progress is done and left; what is done by now
    // goes into the measure of the run's pace.
    RunAmount amount() const;
    // Nobody answers the prompts: stops they answer are worded by their cause.
    void setUnattended(bool unattended) { ctx_.unattended = unattended; }
    RunState &state() { return state_; }
    const RunState &state() const { return state_; }

  private:
    void resetRun();
    std::vector<TaskId> queueTasks();
    void prepareRun(const std::vector<TaskId> &queued);
    void startCount(const std::vector<TaskId> &queued);
    void runTask(TaskId task);
    bool passesChecks(TaskId task, const std::string &storedSource,
                      const std::string &storedTarget);
    void runSingleFile(TaskId task, const std::string &name, const std::string &source,
                       const std::string &target);
    void runFolder(TaskId task, const TaskRow &row, const std::string &source,
                   const std::string &target, const std::string &typeWord);
    // The guard on large removals, from a count of the task made in its turn.
    bool largeRemovalConfirmed(const TaskRow &row, const std::string &target);
    // Write to the task's row wherever it stands now; nothing when it is gone.
    void setTaskState(TaskId task, int state);
    void setTaskLastRan(TaskId task);
    void stepPerTaskProgress();
    void finishRun(const std::vector<TaskId> &queued);
    TaskOutcomes outcomesOf(const std::vector<TaskId> &queued) const;
    bool anyTaskQueued() const;
    // The data folder, where the log lies.
    std::string dataFolder() const;
    void infoLine(const std::string &text);
    void errorLine(const std::string &text);

    RunView &view_;
    RunState state_;
    // Measured as the window asks for the figures; questions do not count.
    mutable RunPace pace_;
    WaitTimingPrompter prompter_;
    EngineContext ctx_;
    std::string logPath_;
    // The bar's maximum, to set it one short of full before the closing step.
    int progressMaximum_ = 0;
    // Leaves the task loop: Stop All met at the next checked task.
    bool leaveLoop_ = false;
    bool countAhead_ = true;
    // The one task of a monitored run, which holds the task's run lock itself.
    std::optional<TaskId> onlyTask_;
    // The count of the run in progress, task by task in queue order.
    std::unique_ptr<CountAhead> count_;
};

} // namespace tf
