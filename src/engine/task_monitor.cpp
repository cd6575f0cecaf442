#include "engine/task_monitor.h"

#include "engine/mount_watcher.h"
#include "engine/tree_watcher.h"
#include "platform/directory.h"
#include "platform/side_file_system.h"
#include "platform/time_stamp.h"
#include "tasks/volume_prefix.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace tf {
namespace {

// The timer never sleeps longer: a clock set forward or a machine that slept
// is noticed within this time, and so is a waiting task's folder that appears
// without a mount.
constexpr WallMs kLongestSleep = 60 * kSecond;
// Changes seen during a run that are kept to compare with the other side
// afterwards; more are taken as a change the run may have missed.
constexpr std::size_t kChangesKeptDuringRun = 10000;
// The two sides of a mutual task were written by the run when they agree to
// within the coarsest time grid a side may have (FAT's two seconds).
constexpr std::int64_t kSameTimeNs = 2'000'000'000;
constexpr int kMountsSettleMs = 250;

bool RemovalsMatter(const std::string &options) {
    return HasOption(options, code::Mut) ||
           (HasOption(options, code::Syn) && HasOption(options, code::Rem));
}

// Gives up a watcher that may be reporting right now: it goes when the event
// loop is back, without another word.
void Discard(std::unique_ptr<TreeWatcher> &watcher) {
    if (!watcher)
        return;
    watcher->onChanges = nullptr;
    watcher->onOverflow = nullptr;
    watcher->onFailed = nullptr;
    watcher->onRootGone = nullptr;
    watcher.release()->deleteLater();
}

std::optional<WallMs> LastRunEnd(const TaskRow &row) {
    std::time_t t = 0;
    if (row.lastRan.empty() || !ParseTimeStamp(row.lastRan, t))
        return std::nullopt;
    return WallMs(t) * kSecond;
}

bool SameEntry(const std::string &a, const std::string &b) {
    DirEntry ea, eb;
    const bool hasA = SideAt(a).lookUp(a, ea, Links::NotFollowed) == 0;
    const bool hasB = SideAt(b).lookUp(b, eb, Links::NotFollowed) == 0;
    if (!hasA || !hasB)
        return !hasA && !hasB;
    if (ea.isFolder() || eb.isFolder())
        return ea.isFolder() && eb.isFolder();
    const std::int64_t apartNs = (ea.lastWrite - eb.lastWrite) * (1'000'000'000 / kTicksPerSecond);
    return ea.size == eb.size && std::abs(apartNs) < kSameTimeNs;
}

} // namespace

WallMs SystemMonitorClock::now() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::vector<MonitoredTask> MonitoredTasksOf(const RunView &view) {
    std::vector<MonitoredTask> tasks;
    for (int index = 0; index < view.taskCount(); ++index) {
        const TaskRow row = view.taskAt(index);
        if (row.checked && MonitorOptionsOf(row.options).monitored())
            tasks.push_back({view.taskIdAt(index), row});
    }
    return tasks;
}

bool TaskSidesThere(const TaskRow &row, bool ranIntoTarget) {
    const std::string target = StripVolumePrefix(row.target);
    return PathAvailable(row.source) && VolumeMatches(row.target) && !target.empty() &&
           (SideAt(target).folderExists(target) ||
            (!ranIntoTarget && SideAt(target).folderExists(ParentFolder(target))));
}

struct TaskMonitor::Watched {
    Watched(const MonitoredTask &task, QuietTimes quiet, WallMs now)
        : id(task.id), row(task.row),
          schedule(MonitorOptionsOf(task.row.options), quiet, now, LastRunEnd(task.row)),
          removalsMatter(RemovalsMatter(task.row.options)),
          mutual(HasOption(task.row.options, code::Mut)) {
        sides[0] = StripVolumePrefix(row.source);
        sides[1] = StripVolumePrefix(row.target);
    }
    bool sidesThere() const { return TaskSidesThere(row, ranIntoTarget); }
    bool sameTask(const TaskRow &other) const {
        return other.source == row.source && other.target == row.target &&
               other.options == row.options;
    }

    TaskId id;
    TaskRow row;
    TriggerSchedule schedule;
    bool removalsMatter;
    bool mutual;
    std::string sides[2];
    bool ready = false;
    // Its target folder was made by a run: a disk unplugged from a fixed
    // mount point leaves the folder that holds the target, not the target.
    bool ranIntoTarget = !row.lastRan.empty();
    std::unique_ptr<TreeWatcher> watchers[2];
    // Why the task is checked at intervals has been told.
    bool fallbackTold = false;
    // What changed while the task ran, side and path.
    std::vector<std::pair<int, std::string>> duringRun;
    bool duringRunUnknown = false;
};

TaskMonitor::TaskMonitor(const MonitorClock &clock, QuietTimes quiet, QObject *parent)
    : QObject(parent), clock_(clock), quiet_(quiet), mounts_(std::make_unique<MountWatcher>()) {
    // A disk plugged in mounts its partitions one after another, and other
    // programs mount and unmount all the time: one look after they settle.
    mountsSettle_.setSingleShot(true);
    mountsSettle_.setInterval(kMountsSettleMs);
    connect(&mountsSettle_, &QTimer::timeout, this, &TaskMonitor::mountsChanged);
    mounts_->onMountsChanged = [this] {
        if (!tasks_.empty() && !mountsSettle_.isActive())
            mountsSettle_.start();
    };
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &TaskMonitor::recheck);
}

TaskMonitor::~TaskMonitor() {
    for (auto &task : tasks_)
        stopWatching(*task);
}

void TaskMonitor::setQuietTimes(QuietTimes quiet) {
    quiet_ = quiet;
}

void TaskMonitor::setOwnFiles(std::vector<std::string> paths) {
    ownFiles_ = std::move(paths);
    for (auto &task : tasks_)
        for (int side = 0; side < 2; ++side)
            if (task->watchers[side])
                task->watchers[side]->setOwnFiles(ownFilesFor(*task, side));
}

// A mutual run copies the program's files on one side to the other, and
// writes them again after: the copies change with every run too.
std::vector<std::string> TaskMonitor::ownFilesFor(const Watched &task, int side) const {
    std::vector<std::string> own = ownFiles_;
    if (task.mutual)
        for (const std::string &file : ownFiles_)
            if (const std::optional<std::string> below = PlaceBelowRoot(task.sides[1 - side], file))
                own.push_back(task.sides[side] + "/" + *below);
    return own;
}

void TaskMonitor::setTasks(const std::vector<MonitoredTask> &tasks) {
    const WallMs now = clock_.now();
    std::vector<std::unique_ptr<Watched>> kept(tasks.size());
    const auto keep = [&](const std::function<bool(const Watched &, const MonitoredTask &)> &same) {
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            if (kept[i])
                continue;
            const auto old = std::find_if(tasks_.begin(), tasks_.end(), [&](const auto &watched) {
                return watched && watched->sameTask(tasks[i].row) && same(*watched, tasks[i]);
            });
            if (old == tasks_.end())
                continue;
            (*old)->id = tasks[i].id;
            (*old)->row = tasks[i].row;
            (*old)->ranIntoTarget = (*old)->ranIntoTarget || !tasks[i].row.lastRan.empty();
            kept[i] = std::move(*old);
        }
    };
    // A window's rows keep their ids when they move or are renamed; a list
    // read again from its file numbers its rows anew, so a task whose row
    // moved there is known by its name. Ids first: a task being run must
    // stay the one its run ends.
    keep([](const Watched &old, const MonitoredTask &task) { return old.id == task.id; });
    keep([](const Watched &old, const MonitoredTask &task) {
        return old.row.name == task.row.name;
    });
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        if (kept[i])
            continue;
        kept[i] = std::make_unique<Watched>(tasks[i], quiet_, now);
        kept[i]->ready = kept[i]->sidesThere();
        if (kept[i]->ready)
            startWatching(*kept[i]);
    }
    for (auto &gone : tasks_)
        if (gone)
            stopWatching(*gone);
    tasks_ = std::move(kept);
    plan();
}

void TaskMonitor::startWatching(Watched &task) {
    if (!task.schedule.monitor().onChange)
        return;
    for (int side = 0; side < (task.mutual ? 2 : 1); ++side) {
        const std::string &root = task.sides[side];
        const std::string type = SideAt(root).fileSystemType(root);
        if (SideAt(root).isNetworkOrFuse(root)) {
            // Changes made on the server or by another client never reach
            // this machine's watcher.
            watchFailed(task, std::string(side == 0 ? "The source " : "The target ") + root +
                                  " of the task " + task.row.name + " is on a " + type +
                                  " volume, whose changes made elsewhere are not told to "
                                  "this machine: the task is checked every 5 minutes.");
            return;
        }
        auto watcher = std::make_unique<TreeWatcher>();
        watcher->setOwnFiles(ownFilesFor(task, side));
        std::string problem;
        if (watcher->watch(root, problem) != TreeWatcher::Start::Watching) {
            watchFailed(task, problem);
            return;
        }
        Watched *t = &task;
        watcher->onChanges = [this, t, side](const std::vector<TreeChange> &changes) {
            seen(*t, side, changes);
        };
        watcher->onOverflow = [this, t] { assumeChanged(*t); };
        watcher->onFailed = [this, t](const std::string &why) { watchFailed(*t, why); };
        watcher->onRootGone = [this, t] { sideGone(*t); };
        task.watchers[side] = std::move(watcher);
    }
    task.schedule.setFallbackChecks(false);
}

void TaskMonitor::stopWatching(Watched &task) {
    Discard(task.watchers[0]);
    Discard(task.watchers[1]);
}

void TaskMonitor::watchFailed(Watched &task, const std::string &problem) {
    stopWatching(task);
    task.schedule.setFallbackChecks(true);
    // Whatever happened before the watch went is not known.
    assumeChanged(task);
    if (!task.fallbackTold && onLine)
        onLine(problem);
    task.fallbackTold = true;
}

void TaskMonitor::seen(Watched &task, int side, const std::vector<TreeChange> &changes) {
    bool changed = false, removal = false;
    for (const TreeChange &change : changes) {
        // Only a task that removes what the other side lacks has work to do
        // when something is removed; the run's own moves show as removals.
        if (change.removal && !task.removalsMatter)
            continue;
        changed = true;
        removal = removal || change.removal;
        if (!task.schedule.running())
            continue;
        if (task.duringRun.size() < kChangesKeptDuringRun)
            task.duringRun.emplace_back(side, change.path);
        else
            task.duringRunUnknown = true;
    }
    if (!changed)
        return;
    task.schedule.changed(clock_.now(), removal);
    plan();
}

void TaskMonitor::assumeChanged(Watched &task) {
    if (task.schedule.running())
        task.duringRunUnknown = true;
    task.schedule.changed(clock_.now(), false);
    plan();
}

// A watched side was removed, moved away or unmounted: a file source saved
// by writing a new file and renaming it over the old one is watched anew.
void TaskMonitor::sideGone(Watched &task) {
    stopWatching(task);
    task.ready = task.sidesThere();
    if (task.ready) {
        startWatching(task);
        assumeChanged(task);
    }
    plan();
}

void TaskMonitor::mountsChanged() {
    const WallMs now = clock_.now();
    for (auto &task : tasks_) {
        const bool there = task->sidesThere();
        if (there && !task->ready) {
            task->ready = true;
            startWatching(*task);
            // Plugged in: the disk gets what it missed.
            task->schedule.runSoon(now);
        } else if (!there && task->ready) {
            task->ready = false;
            stopWatching(*task);
        }
    }
    plan();
}

void TaskMonitor::recheck() {
    // Nothing tells when a waiting task's folder is made on a disk that was
    // there all along.
    if (std::any_of(tasks_.begin(), tasks_.end(), [](const auto &task) { return !task->ready; }))
        mountsChanged();
    else
        plan();
}

std::optional<TaskId> TaskMonitor::takeDueTask() {
    dueTold_ = false;
    const WallMs now = clock_.now();
    for (auto &task : tasks_) {
        if (!task->ready || !task->schedule.due(now))
            continue;
        // A disk swapped for another of the same mount point shows no mount change.
        if (!task->sidesThere()) {
            task->ready = false;
            stopWatching(*task);
            continue;
        }
        task->schedule.runStarted(now);
        task->duringRun.clear();
        task->duringRunUnknown = false;
        plan();
        return task->id;
    }
    plan();
    return std::nullopt;
}

bool TaskMonitor::changesDuringRunCarriedOver(const Watched &task) const {
    if (!task.mutual || task.duringRunUnknown)
        return false;
    for (const auto &[side, path] : task.duringRun) {
        (void)side;
        if (!SameEntry(task.sides[0] + "/" + path, task.sides[1] + "/" + path))
            return false;
    }
    return true;
}

void TaskMonitor::runEnded(TaskId id, bool skipped) {
    const auto task = std::find_if(tasks_.begin(), tasks_.end(),
                                   [&](const auto &watched) { return watched->id == id; });
    if (task == tasks_.end())
        return;
    Watched &t = **task;
    for (auto &watcher : t.watchers)
        if (watcher)
            watcher->readPending();
    const WallMs now = clock_.now();
    if (skipped) {
        t.schedule.runSkipped(now);
    } else {
        t.schedule.runEnded(now);
        t.ranIntoTarget = t.ranIntoTarget || SideAt(t.sides[1]).folderExists(t.sides[1]);
        // A mutual run writes both watched sides itself: what it wrote is no
        // reason to run again, what it did not carry over is.
        if (t.schedule.changesPending() && changesDuringRunCarriedOver(t))
            t.schedule.forgetChanges();
    }
    t.duringRun.clear();
    t.duringRun.shrink_to_fit();
    plan();
}

std::optional<TaskMonitor::Next> TaskMonitor::nextRun(TaskId id) const {
    for (const auto &task : tasks_)
        if (task->id == id)
            return Next{task->schedule.nextDue(), !task->ready, task->schedule.running()};
    return std::nullopt;
}

void TaskMonitor::plan() {
    const WallMs now = clock_.now();
    WallMs next = kNever;
    bool anyDue = false;
    for (const auto &task : tasks_) {
        if (task->schedule.running())
            continue;
        if (!task->ready) {
            next = std::min(next, now + kLongestSleep);
            continue;
        }
        const WallMs due = task->schedule.nextDue();
        if (due <= now)
            anyDue = true;
        else
            next = std::min(next, due);
    }
    if (tasks_.empty())
        timer_.stop();
    else
        timer_.start(std::chrono::milliseconds(std::clamp<WallMs>(next - now, 1, kLongestSleep)));
    if (anyDue && !dueTold_) {
        dueTold_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                dueTold_ = false;
                if (onDue)
                    onDue();
            },
            Qt::QueuedConnection);
    }
    if (onPlanChanged)
        onPlanChanged();
}

} // namespace tf
