/*
 * Takes due tasks from the monitor one by one, runs each through the controller and reports its
 * end back with runEnded before the next is taken.
 */
#include "engine/monitored_runs.h"

namespace tf {

MonitoredRuns::MonitoredRuns(RunView &view, RunController &controller, TaskMonitor &monitor)
    : view_(view), controller_(controller), monitor_(monitor) {
    monitor_.onDue = [this] { runDue(); };
}

void MonitoredRuns::listChanged() {
    monitor_.setTasks(MonitoredTasksOf(view_));
}

void MonitoredRuns::runDue() {
    // A run lets the event loop turn: the monitor may call again from inside it.
    if (inRunDue_)
        return;
    inRunDue_ = true;
    // Asked again before each task, and before takeDueTask, so that a refusal leaves the task with
    // the monitor instead of losing it.
    while (!controller_.runInProgress() && (!mayRunNow || mayRunNow())) {
        const std::optional<TaskId> task = monitor_.takeDueTask();
        if (!task)
            break;
        if (beforeRun)
            beforeRun(*task);
        const RunController::MonitoredRun result = controller_.RunMonitored(*task);
        if (result == RunController::MonitoredRun::Ran)
            ++runsMade_;
        monitor_.runEnded(*task, result != RunController::MonitoredRun::Ran);
        if (afterRun)
            afterRun(*task, result);
    }
    inRunDue_ = false;
}

} // namespace tf
