#pragma once
// Runs the tasks that a TaskMonitor finds due, one at a time and each alone,
// as the Run command runs checked tasks, and never while another run is in
// progress: a due task waits for that run to end. The window and the
// headless watcher both run their monitored tasks through it.

#include "engine/run_controller.h"
#include "engine/task_monitor.h"

#include <functional>

namespace tf {

class MonitoredRuns {
  public:
    MonitoredRuns(RunView &view, RunController &controller, TaskMonitor &monitor);
    MonitoredRuns(const MonitoredRuns &) = delete;
    MonitoredRuns &operator=(const MonitoredRuns &) = delete;

    // The list's rows changed: watches the checked monitored tasks from now on.
    void listChanged();
    // Runs what is due, if no run is in progress; called by the monitor and
    // whenever a run ends.
    void runDue();

    // Asked before each run: false leaves what is due for a later call (a
    // dialog that must be closed first, a program that is ending).
    std::function<bool()> mayRunNow;
    // Before and after each monitored run of a task.
    std::function<void(TaskId)> beforeRun;
    std::function<void(TaskId, RunController::MonitoredRun)> afterRun;
    // Monitored runs so far, for the status bar and tests.
    int runsMade() const { return runsMade_; }

  private:
    RunView &view_;
    RunController &controller_;
    TaskMonitor &monitor_;
    bool inRunDue_ = false;
    int runsMade_ = 0;
};

} // namespace tf
