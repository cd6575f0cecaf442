#pragma once
// The tasks that run by themselves, while they are checked: it watches their
// trees and the mount table, keeps each task's TriggerSchedule, and tells its
// owner (the window, or the headless watcher) when a task is due. The owner
// runs the task alone when no other run is in progress and says when the run
// ended. Qt Core only: the event loop wakes it, never a poll.

#include "engine/run_view.h"
#include "engine/trigger_schedule.h"
#include "tasks/task_row.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tf {

class MountWatcher;
class TreeWatcher;
struct TreeChange;

class MonitorClock {
  public:
    virtual ~MonitorClock() = default;
    virtual WallMs now() const = 0;
};

// The system's clock.
class SystemMonitorClock : public MonitorClock {
  public:
    WallMs now() const override;
};

struct MonitoredTask {
    TaskId id = 0;
    TaskRow row;
};

// The checked rows whose options ask to run by themselves, in list order.
std::vector<MonitoredTask> MonitoredTasksOf(const RunView &view);

class TaskMonitor : public QObject {
    Q_OBJECT
  public:
    TaskMonitor(const MonitorClock &clock, QuietTimes quiet, QObject *parent = nullptr);
    ~TaskMonitor() override;

    // Tasks watched from now on, in list order. A task kept with the same
    // source, target and options, under its id or its name, keeps its
    // watches and what was due; one that is gone, unchecked or changed
    // stops being watched.
    void setTasks(const std::vector<MonitoredTask> &tasks);
    // Applies to the changes seen from now on.
    void setQuietTimes(QuietTimes quiet);
    // The program's own files and folders, which its runs write: no change
    // of theirs makes a task due (TreeWatcher::setOwnFiles).
    void setOwnFiles(std::vector<std::string> paths);
    int count() const { return int(tasks_.size()); }

    // The first task in list order that is due and whose sides are there,
    // taken as running; none when no task is due.
    std::optional<TaskId> takeDueTask();
    // The run taken by takeDueTask ended; skipped: another program ran the
    // task, which is tried again shortly.
    // Changes the task's run made itself count as made during the run, also
    // where the run let no events through.
    void runEnded(TaskId task, bool skipped);

    // When the task is due next (kNever: not planned); waiting: its source or
    // target is not there (a disk not plugged in, another disk's label).
    struct Next {
        WallMs at = kNever;
        bool waitingForDisk = false;
        bool running = false;
    };
    std::optional<Next> nextRun(TaskId task) const;

    // Looks at the clock and the disks again (the clock moved, the machine
    // woke up). The monitor's own timer does this on its own.
    void recheck();

    // A task became due.
    std::function<void()> onDue;
    // A line to show once for a task: why it is checked at intervals.
    std::function<void(const std::string &line)> onLine;
    // What nextRun() tells has changed.
    std::function<void()> onPlanChanged;

  private:
    struct Watched;
    std::vector<std::string> ownFilesFor(const Watched &task, int side) const;
    void startWatching(Watched &task);
    void stopWatching(Watched &task);
    void watchFailed(Watched &task, const std::string &problem);
    void seen(Watched &task, int side, const std::vector<TreeChange> &changes);
    void assumeChanged(Watched &task);
    void sideGone(Watched &task);
    void mountsChanged();
    bool changesDuringRunCarriedOver(const Watched &task) const;
    void plan();

    const MonitorClock &clock_;
    QuietTimes quiet_;
    std::vector<std::string> ownFiles_;
    std::vector<std::unique_ptr<Watched>> tasks_;
    std::unique_ptr<MountWatcher> mounts_;
    QTimer timer_;
    QTimer mountsSettle_;
    bool dueTold_ = false;
};

// True when the task's source and target are there as it recorded them: the
// volume labels match, the source exists, and the target exists, or the
// folder that holds it for a task that never ran into its target (a target on
// a disk that is not plugged in is not made).
bool TaskSidesThere(const TaskRow &row, bool ranIntoTarget);

} // namespace tf
