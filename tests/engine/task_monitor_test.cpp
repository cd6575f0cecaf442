// Tasks that run by themselves, on real folders with real inotify and the real
// mount table: each kind of change leads to one run, and the target follows.
#include "cli/terminal_run_view.h"
#include "engine/monitored_runs.h"
#include "engine/run_controller.h"
#include "engine/sync_memory.h"
#include "engine/task_monitor.h"
#include "engine/tree_watcher.h"
#include "engine_harness.h"
#include "platform/atomic_file.h"
#include "platform/directory.h"
#include "platform/time_stamp.h"
#include "support/lock_holder.h"
#include "support/mounts.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {
namespace {

using test::MakeFolders;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

QCoreApplication &App() {
    static int argc = 1;
    static char name[] = "task_monitor_test";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Turns the event loop until done() or the time is up.
bool RunEventsUntil(const std::function<bool()> &done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

void RunEventsFor(int ms) {
    RunEventsUntil([] { return false; }, ms);
}

// One list of tasks, watched as the headless watcher watches it.
struct Watcher {
    Watcher(TaskList &rows, const std::string &dataFolder, QuietTimes quiet)
        : out(std::tmpfile()), view(rows, out, out, false),
          controller(view, prompter, options, dataFolder + "logs.log"), monitor(clock, quiet),
          runs(view, controller, monitor) {
        controller.setUnattended(true);
        controller.setCountAhead(false);
        controller.setEmptySourceAnswer(EmptySourceAnswer::No);
        controller.setLargeRemovalAnswer(LargeRemovalAnswer::No);
        monitor.onLine = [this](const std::string &line) { lines.push_back(line); };
        runs.listChanged();
    }
    ~Watcher() { std::fclose(out); }
    std::string output() const {
        std::fflush(out);
        std::string text;
        std::rewind(out);
        char buffer[4096];
        while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, out))
            text.append(buffer, got);
        std::fseek(out, 0, SEEK_END);
        return text;
    }

    std::FILE *out;
    TerminalRunView view;
    test::ScriptedPrompter prompter;
    test::TestOptions options;
    RunController controller;
    SystemMonitorClock clock;
    TaskMonitor monitor;
    MonitoredRuns runs;
    std::vector<std::string> lines;
};

constexpr QuietTimes kQuick{1, 2};
// Long enough for a second run to start if one were coming.
constexpr int kSettleMs = 3500;

struct TaskMonitorTest : ::testing::Test {
    void SetUp() override {
        App();
        MakeFolders(dir / "data");
        MakeFolders(dir / "src");
        MakeFolders(dir / "dst");
    }
    TaskRow Task(const std::string &options) {
        return {"docs", dir / "src", dir / "dst", "", options, true, kTaskNew};
    }
    // Makes a change, then waits for runs to start and end; the count of
    // monitored runs that followed.
    int RunsAfter(Watcher &w, const std::function<void()> &change, int atLeast = 1) {
        const int before = w.runs.runsMade();
        change();
        EXPECT_TRUE(RunEventsUntil([&] { return w.runs.runsMade() >= before + atLeast; }, 30000));
        RunEventsFor(kSettleMs);
        return w.runs.runsMade() - before;
    }
    TempDir dir;
    std::string data = dir / "data/";
};

TEST_F(TaskMonitorTest, EachKindOfChangeIsOneRunAndTheTargetFollows) {
    TaskList rows = {Task("[Syn][Rem][FD][Rt]")};
    WriteFile(dir / "src/old.txt", "old");
    Watcher w(rows, data, kQuick);
    ASSERT_EQ(w.monitor.count(), 1);
    EXPECT_EQ(w.runs.runsMade(), 0) << "a task that never ran waits for a change";

    EXPECT_EQ(RunsAfter(w, [&] { WriteFile(dir / "src/a.txt", "saved"); }), 1);
    EXPECT_EQ(ReadFile(dir / "dst/a.txt"), "saved");

    // An editor's save: a new file, renamed over the old one.
    EXPECT_EQ(RunsAfter(w,
                        [&] {
                            WriteFile(dir / "src/.a.txt.swp", "second");
                            ASSERT_EQ(rename((dir / "src/.a.txt.swp").c_str(),
                                             (dir / "src/a.txt").c_str()),
                                      0);
                        }),
              1);
    EXPECT_EQ(ReadFile(dir / "dst/a.txt"), "second");

    EXPECT_EQ(RunsAfter(w,
                        [&] {
                            MakeFolders(dir / "src/new/deeper");
                            WriteFile(dir / "src/new/one.txt", "1");
                            WriteFile(dir / "src/new/deeper/two.txt", "2");
                        }),
              1);
    EXPECT_EQ(ReadFile(dir / "dst/new/deeper/two.txt"), "2");
    // The folder made later is watched too.
    EXPECT_EQ(RunsAfter(w, [&] { WriteFile(dir / "src/new/deeper/three.txt", "3"); }), 1);
    EXPECT_EQ(ReadFile(dir / "dst/new/deeper/three.txt"), "3");

    EXPECT_EQ(RunsAfter(w, [&] { ASSERT_EQ(unlink((dir / "src/old.txt").c_str()), 0); }), 1);
    EXPECT_EQ(access((dir / "dst/old.txt").c_str(), F_OK), -1);
    EXPECT_TRUE(w.lines.empty());
}

// A mutual run writes both watched sides itself: that is no reason to run again.
TEST_F(TaskMonitorTest, AMutualTaskRunsOnceForAChangeOnEitherSide) {
    TaskList rows = {Task("[Mut][FD][Rt]")};
    // An empty side is refused without a question, as in every run.
    WriteFile(dir / "src/seed.txt", "seed");
    Watcher w(rows, data, kQuick);
    EXPECT_EQ(RunsAfter(w, [&] { WriteFile(dir / "dst/from-target.txt", "t"); }), 1);
    EXPECT_EQ(ReadFile(dir / "src/from-target.txt"), "t") << w.output();
    EXPECT_EQ(RunsAfter(w, [&] { WriteFile(dir / "src/from-source.txt", "s"); }), 1);
    EXPECT_EQ(ReadFile(dir / "dst/from-source.txt"), "s");
}

TEST_F(TaskMonitorTest, TenThousandFilesAtOnceAreOneOrTwoRuns) {
    TaskList rows = {Task("[Syn][FD][Rt]")};
    Watcher w(rows, data, kQuick);
    const int runs = RunsAfter(w, [&] {
        for (int folder = 0; folder < 100; ++folder)
            for (int file = 0; file < 100; ++file)
                WriteFile(dir / ("src/f" + std::to_string(folder) + "/" + std::to_string(file)),
                          "x");
    });
    EXPECT_GE(runs, 1);
    EXPECT_LE(runs, 2);
    EXPECT_EQ(ReadFile(dir / "dst/f99/99"), "x");
}

// A folder this user may not read (a root-only lost+found) is left out, and
// the rest of the tree is watched. Root reads everything: the watch is then
// set up as another user would (the file-system user id is the thread's own).
TEST_F(TaskMonitorTest, AFolderThatCannotBeReadIsLeftOutAndTheRestWatched) {
    MakeFolders(dir / "src/open");
    MakeFolders(dir / "src/lost+found/inside");
    for (const std::string &folder : {dir.path(), dir / "src", dir / "src/open"})
        ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(chmod((dir / "src/lost+found").c_str(), 0), 0);
    constexpr uid_t kNobody = 65534;
    const bool root = geteuid() == 0;
    if (root)
        setfsuid(kNobody);
    TreeWatcher watcher;
    std::string problem;
    const TreeWatcher::Start start = watcher.watch(dir / "src", problem);
    if (root)
        setfsuid(0);
    ASSERT_EQ(chmod((dir / "src/lost+found").c_str(), 0700), 0);
    ASSERT_EQ(start, TreeWatcher::Start::Watching) << problem;
    EXPECT_EQ(watcher.watchCount(), 2) << "the tree and open";
    std::vector<std::string> changed;
    watcher.onChanges = [&](const std::vector<TreeChange> &changes) {
        for (const TreeChange &change : changes)
            changed.push_back(change.path);
    };
    WriteFile(dir / "src/open/a.txt", "a");
    watcher.readPending();
    EXPECT_NE(std::find(changed.begin(), changed.end(), "open/a.txt"), changed.end());
}

// A folder moved out of the tree is no longer watched: what changes there
// later is not the tree's. One renamed inside it is watched by its new name.
TEST_F(TaskMonitorTest, AFolderMovedOutOfTheTreeIsNoLongerWatched) {
    MakeFolders(dir / "src/away/below");
    MakeFolders(dir / "src/kept/below");
    TreeWatcher watcher;
    std::string problem;
    ASSERT_EQ(watcher.watch(dir / "src", problem), TreeWatcher::Start::Watching) << problem;
    ASSERT_EQ(watcher.watchCount(), 5);
    std::vector<TreeChange> changed;
    watcher.onChanges = [&](const std::vector<TreeChange> &changes) {
        changed.insert(changed.end(), changes.begin(), changes.end());
    };
    ASSERT_EQ(rename((dir / "src/away").c_str(), (dir / "outside").c_str()), 0);
    ASSERT_EQ(rename((dir / "src/kept").c_str(), (dir / "src/renamed").c_str()), 0);
    watcher.readPending();
    EXPECT_EQ(watcher.watchCount(), 3) << "the tree and renamed with its folder";
    const auto away = std::find_if(changed.begin(), changed.end(),
                                   [](const TreeChange &change) { return change.path == "away"; });
    ASSERT_NE(away, changed.end());
    EXPECT_TRUE(away->removal);
    changed.clear();
    WriteFile(dir / "outside/below/later.txt", "not the tree's");
    WriteFile(dir / "src/renamed/below/later.txt", "the tree's");
    watcher.readPending();
    ASSERT_FALSE(changed.empty());
    for (const TreeChange &change : changed)
        EXPECT_EQ(change.path, "renamed/below/later.txt");
}

TEST_F(TaskMonitorTest, AQueueThatOverflowsCountsAsAChangeAndTheTreeIsWalkedAgain) {
    MakeFolders(dir / "src/many");
    MakeFolders(dir / "src/away");
    TreeWatcher watcher;
    std::string problem;
    ASSERT_EQ(watcher.watch(dir / "src", problem), TreeWatcher::Start::Watching) << problem;
    bool overflow = false;
    watcher.onOverflow = [&] { overflow = true; };
    // More events than the kernel queues (fs.inotify.max_queued_events),
    // made while nothing reads them.
    std::ifstream limitFile("/proc/sys/fs/inotify/max_queued_events");
    int limit = 16384;
    limitFile >> limit;
    if (limit > 200000)
        GTEST_SKIP() << "the kernel queues too many events to overflow quickly: " << limit;
    for (int i = 0; i <= limit / 2 + 10; ++i)
        WriteFile(dir / ("src/many/" + std::to_string(i)), "");
    // Made and moved away while the queue is full: nothing tells of it but
    // the overflow.
    MakeFolders(dir / "src/late/deeper");
    ASSERT_EQ(rename((dir / "src/away").c_str(), (dir / "outside").c_str()), 0);
    watcher.readPending();
    EXPECT_TRUE(overflow);
    // The folders made meanwhile are watched after it, those gone are not.
    std::vector<std::string> changed;
    watcher.onChanges = [&](const std::vector<TreeChange> &changes) {
        for (const TreeChange &change : changes)
            changed.push_back(change.path);
    };
    WriteFile(dir / "src/late/deeper/a.txt", "a");
    WriteFile(dir / "outside/b.txt", "b");
    watcher.readPending();
    EXPECT_NE(std::find(changed.begin(), changed.end(), "late/deeper/a.txt"), changed.end());
    EXPECT_EQ(std::find(changed.begin(), changed.end(), "away/b.txt"), changed.end());
    EXPECT_EQ(watcher.watchCount(), 4) << "the tree, many, late and deeper";
}

// The data folder and the task list inside a watched tree change with every
// run: the watcher takes none of that for a change, also where the tree is
// named through a link.
TEST_F(TaskMonitorTest, TheProgramsOwnFilesInATreeAreNoChange) {
    ASSERT_EQ(symlink((dir / "src").c_str(), (dir / "link").c_str()), 0);
    const std::string own = dir / "src/home/data";
    MakeFolders(own + "/Sync memory");
    const std::string list = dir / "src/home/list.tsk";
    TreeWatcher watcher;
    watcher.setOwnFiles({own + "/logs.log", own + "/Sync memory", dir / "link/home/list.tsk"});
    std::string problem;
    ASSERT_EQ(watcher.watch(dir / "link", problem), TreeWatcher::Start::Watching) << problem;
    EXPECT_EQ(watcher.watchCount(), 3) << "the tree, home and data, not the store's folder";
    std::vector<std::string> changed;
    watcher.onChanges = [&](const std::vector<TreeChange> &changes) {
        for (const TreeChange &change : changes)
            changed.push_back(change.path);
    };
    // As the program writes them: beside a lock file, through a temporary.
    ASSERT_TRUE(WriteFileAtomically(own + "/logs.log", "a run"));
    ASSERT_TRUE(WriteFileAtomically(list, "rows"));
    MakeFolders(own + "/Sync memory/later");
    WriteFile(own + "/Sync memory/later/store.db", "rows");
    watcher.readPending();
    EXPECT_EQ(changed, std::vector<std::string>{});
    // What only looks like them is a change.
    WriteFile(own + "/logs.log.old", "mine");
    WriteFile(dir / "src/home/list.tsk.backup", "mine");
    watcher.readPending();
    std::sort(changed.begin(), changed.end());
    std::vector<std::string> distinct = changed;
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_EQ(distinct,
              (std::vector<std::string>{"home/data/logs.log.old", "home/list.tsk.backup"}));
}

TEST_F(TaskMonitorTest, AWatchThatCannotBeAddedIsToldAndTheTaskStillRuns) {
    MakeFolders(dir / "src/a/b");
    TaskList rows = {Task("[Syn][FD][Rt]")};
    WriteFile(dir / "src/a/b/file.txt", "x");
    TreeWatcher::setWatchLimitForTests(2);
    Watcher w(rows, data, kQuick);
    TreeWatcher::setWatchLimitForTests(-1);
    ASSERT_EQ(w.lines.size(), 1u);
    EXPECT_NE(w.lines[0].find("fs.inotify.max_user_watches"), std::string::npos) << w.lines[0];
    EXPECT_NE(w.lines[0].find("sysctl"), std::string::npos) << "says how to raise it";
    // What changed before the watch failed is not known: the task runs.
    EXPECT_TRUE(RunEventsUntil([&] { return w.runs.runsMade() == 1; }, 10000));
    EXPECT_EQ(ReadFile(dir / "dst/a/b/file.txt"), "x");
    const std::optional<TaskMonitor::Next> next = w.monitor.nextRun(w.view.taskIdAt(0));
    ASSERT_TRUE(next);
    EXPECT_LE(next->at - SystemMonitorClock().now(), kFallbackCheckSeconds * kSecond);
}

// Changes made on a FUSE or network volume's other side never reach inotify.
TEST_F(TaskMonitorTest, ASourceOnAFuseVolumeIsCheckedAtIntervalsWithALine) {
    test::SshfsVolume share;
    TF_SKIP_UNLESS_MOUNTED(share);
    MakeFolders(share.path() + "/docs");
    TaskRow row = Task("[Syn][FD][Rt]");
    row.source = share.path() + "/docs";
    TaskList rows = {row};
    Watcher w(rows, data, kQuick);
    ASSERT_EQ(w.lines.size(), 1u);
    EXPECT_NE(w.lines[0].find("FUSE.SSHFS volume"), std::string::npos) << w.lines[0];
    EXPECT_NE(w.lines[0].find("checked every 5 minutes"), std::string::npos) << w.lines[0];
    const std::optional<TaskMonitor::Next> next = w.monitor.nextRun(w.view.taskIdAt(0));
    ASSERT_TRUE(next);
    EXPECT_LE(next->at - SystemMonitorClock().now(), kFallbackCheckSeconds * kSecond);
}

// Two watchers of one list and one data folder: a task held by the one is
// left by the other with a line, and runs once.
TEST_F(TaskMonitorTest, TwoWatchersNeverRunATaskTwiceAtOnce) {
    TaskList rowsA = {Task("[Syn][FD][Rt]")}, rowsB = rowsA;
    Watcher a(rowsA, data, kQuick), b(rowsB, data, kQuick);
    // The first of them runs while the second tries.
    a.runs.beforeRun = [&](TaskId) {
        b.monitor.recheck();
        RunEventsFor(100);
    };
    bool triedWhileHeld = false;
    a.runs.afterRun = [&](TaskId, RunController::MonitoredRun) {};
    b.runs.afterRun = [&](TaskId, RunController::MonitoredRun result) {
        triedWhileHeld = triedWhileHeld || result == RunController::MonitoredRun::Busy;
    };
    WriteFile(dir / "src/a.txt", "x");
    ASSERT_TRUE(RunEventsUntil([&] { return a.runs.runsMade() + b.runs.runsMade() >= 1; }, 20000));
    RunEventsFor(kSettleMs);
    EXPECT_LE(a.runs.runsMade() + b.runs.runsMade(), 2);
    EXPECT_EQ(ReadFile(dir / "dst/a.txt"), "x");
    if (triedWhileHeld) {
        EXPECT_NE(b.output().find("Another program runs the task now"), std::string::npos);
    }
}

// A change that came while another program ran the task may be one that run
// never saw: it is run here once the other program lets the task go.
TEST_F(TaskMonitorTest, AChangeLeftToAnotherProgramRunsOnceItLetsTheTaskGo) {
    TaskList rows = {Task("[Syn][FD][Rt]")};
    Watcher w(rows, data, kQuick);
    MakeFolders(data + "Run locks");
    test::LockHolder other(data + "Run locks/" + TaskFileName(dir / "src", dir / "dst") + ".lock");
    ASSERT_TRUE(other.holds());
    int skipped = 0;
    w.runs.afterRun = [&](TaskId, RunController::MonitoredRun result) {
        skipped += result == RunController::MonitoredRun::Busy;
    };
    WriteFile(dir / "src/a.txt", "x");
    ASSERT_TRUE(RunEventsUntil([&] { return skipped >= 1; }, 20000));
    EXPECT_EQ(w.runs.runsMade(), 0);
    EXPECT_NE(w.output().find("Another program runs the task now"), std::string::npos);
    other.release();
    EXPECT_TRUE(RunEventsUntil([&] { return w.runs.runsMade() == 1; }, 20000))
        << "the change was dropped with the skipped run";
    EXPECT_EQ(ReadFile(dir / "dst/a.txt"), "x");
}

// A bind mount brings the labelled disk to where the task's target lies.
struct BindMount {
    BindMount(const std::string &from, const std::string &to) : at(to) {
        ok = mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    ~BindMount() {
        if (ok)
            umount2(at.c_str(), MNT_DETACH);
    }
    std::string at;
    bool ok = false;
};

TEST_F(TaskMonitorTest, ADiskThatAppearsWithItsLabelRunsTheTaskOnce) {
    test::Ext4Volume backup(16, "BACKUP"), other(16, "OTHER");
    TF_SKIP_UNLESS_MOUNTED(backup);
    TF_SKIP_UNLESS_MOUNTED(other);
    MakeFolders(dir / "plug");
    WriteFile(dir / "src/photo.jpg", "jpeg");
    TaskRow row = Task("[Syn][FD][Ri]3600");
    row.target = "[BACKUP]" + dir / "plug/dst";
    TaskList rows = {row};
    Watcher w(rows, data, kQuick);
    ASSERT_TRUE(w.monitor.nextRun(w.view.taskIdAt(0))->waitingForDisk);

    {
        BindMount wrong(other.path(), dir / "plug");
        ASSERT_TRUE(wrong.ok);
        RunEventsFor(1500);
        EXPECT_EQ(w.runs.runsMade(), 0) << "another disk's label";
        EXPECT_EQ(w.output(), "") << "waits without a line";
    }
    RunEventsFor(500);
    BindMount right(backup.path(), dir / "plug");
    ASSERT_TRUE(right.ok);
    EXPECT_TRUE(RunEventsUntil([&] { return w.runs.runsMade() == 1; }, 10000));
    RunEventsFor(1500);
    EXPECT_EQ(w.runs.runsMade(), 1);
    EXPECT_EQ(ReadFile(backup.path() + "/dst/photo.jpg"), "jpeg");
    EXPECT_EQ(ReadFile(other.path() + "/dst/photo.jpg"), "");
}

// A backup disk mounted at a fixed place: unplugged, it leaves the empty
// mount point. A task that has run into its target waits for the target
// itself, or it would fill the disk that holds the mount point; a task that
// never ran still has its target made.
TEST_F(TaskMonitorTest, ATargetThatRanBeforeMustBeThereItself) {
    MakeFolders(dir / "mnt/backup");
    MakeFolders(dir / "fresh-src");
    TaskRow plugged = Task("[Syn][FD][Rt]");
    plugged.target = dir / "mnt/backup/docs";
    plugged.lastRan = TimeStampNow();
    const TaskRow fresh{"fresh", dir / "fresh-src", dir / "mnt/fresh", "", "[Syn][FD][Rt]",
                        true,    kTaskNew};
    TaskList rows = {plugged, fresh};
    Watcher w(rows, data, kQuick);
    ASSERT_TRUE(w.monitor.nextRun(w.view.taskIdAt(0))->waitingForDisk);
    EXPECT_FALSE(w.monitor.nextRun(w.view.taskIdAt(1))->waitingForDisk);
    EXPECT_EQ(RunsAfter(w,
                        [&] {
                            WriteFile(dir / "src/a.txt", "a");
                            WriteFile(dir / "fresh-src/b.txt", "b");
                        }),
              1);
    EXPECT_EQ(ReadFile(dir / "mnt/fresh/b.txt"), "b");
    EXPECT_FALSE(DirectoryExists(dir / "mnt/backup/docs")) << "made on the wrong disk";
    EXPECT_EQ(w.output().find("mnt/backup"), std::string::npos) << "waits without a line";

    // Plugged in: the disk's folder is there again.
    EXPECT_EQ(RunsAfter(w,
                        [&] {
                            MakeFolders(dir / "mnt/backup/docs");
                            w.monitor.recheck();
                        }),
              1);
    EXPECT_EQ(ReadFile(dir / "mnt/backup/docs/a.txt"), "a");
}

// The guards of a run hold when nobody clicked Run: a source emptied all at
// once (a disk unmounted under it) removes nothing from the target.
TEST_F(TaskMonitorTest, AnEmptiedSourceEmptiesNoTarget) {
    WriteFile(dir / "src/a.txt", "a");
    WriteFile(dir / "dst/a.txt", "a");
    WriteFile(dir / "dst/only-in-target.txt", "t");
    TaskList rows = {Task("[Syn][Rem][FD][Rt]")};
    Watcher w(rows, data, kQuick);
    EXPECT_EQ(RunsAfter(w, [&] { ASSERT_EQ(unlink((dir / "src/a.txt").c_str()), 0); }), 1);
    EXPECT_EQ(ReadFile(dir / "dst/a.txt"), "a");
    EXPECT_EQ(ReadFile(dir / "dst/only-in-target.txt"), "t");
    EXPECT_NE(w.output().find("Source folder is empty, nothing removed"), std::string::npos)
        << w.output();
}

// A clock the test sets: a time of day that passed while nothing watched
// runs once, and the interval counts from the end of that run.
struct SetClock : MonitorClock {
    WallMs now() const override { return at; }
    WallMs at = 0;
};

TEST_F(TaskMonitorTest, AMissedTimeOfDayRunsOnceOnTheMonitorsClock) {
    SetClock clock;
    std::tm today{};
    const std::time_t real = std::time(nullptr);
    localtime_r(&real, &today);
    today.tm_hour = 12;
    today.tm_min = today.tm_sec = 0;
    today.tm_isdst = -1;
    const WallMs noon = WallMs(mktime(&today)) * kSecond;
    clock.at = noon;
    TaskRow row = Task("[Syn][FD][Ra]9:00");
    row.lastRan = TimeStampText(std::time_t(noon / kSecond - 24 * 3600)); // yesterday noon
    TaskMonitor monitor(clock, kQuick);
    monitor.setTasks({{7, row}});
    const std::optional<TaskId> due = monitor.takeDueTask();
    ASSERT_TRUE(due);
    EXPECT_EQ(*due, 7u);
    clock.at += 5 * kSecond;
    monitor.runEnded(7, false);
    EXPECT_FALSE(monitor.takeDueTask()) << "once, not once per missed day";
    EXPECT_EQ(monitor.nextRun(7)->at, noon + (24 - 3) * 3600 * kSecond) << "tomorrow at 9:00";
    clock.at = noon + (24 - 3) * 3600 * kSecond;
    EXPECT_TRUE(monitor.takeDueTask());

    TaskMonitor interval(clock, kQuick);
    TaskRow every = Task("[Syn][FD][Ri]90");
    interval.setTasks({{8, every}});
    EXPECT_FALSE(interval.takeDueTask());
    clock.at += 90 * kSecond;
    ASSERT_TRUE(interval.takeDueTask());
    clock.at += 100 * kSecond; // a long run
    interval.runEnded(8, false);
    clock.at += 89 * kSecond;
    EXPECT_FALSE(interval.takeDueTask()) << "counted from the end of the run";
    clock.at += kSecond;
    EXPECT_TRUE(interval.takeDueTask());
}

// The headless watcher reads its list again after another program saved it,
// and numbers the rows anew: a task that a new row pushed down keeps the
// change it was waiting to run for, as a task renamed in the window does.
TEST_F(TaskMonitorTest, ATaskWhoseRowMovesKeepsWhatWasDue) {
    SetClock clock;
    clock.at = SystemMonitorClock().now();
    TaskRow docs = Task("[Syn][FD][Rt]");
    docs.lastRan = TimeStampText(std::time_t(clock.at / kSecond - 60));
    MakeFolders(dir / "other");
    const TaskRow other{"other", dir / "other", dir / "other-dst", "", "[Syn][FD][Ri]3600",
                        true,    kTaskNew};
    TaskMonitor monitor(clock, kQuick);
    monitor.setTasks({{1, docs}});
    ASSERT_FALSE(monitor.takeDueTask());
    const WallMs hourly = monitor.nextRun(1)->at;
    WriteFile(dir / "src/a.txt", "x");
    ASSERT_TRUE(RunEventsUntil([&] { return monitor.nextRun(1)->at < hourly; }, 10000));

    monitor.setTasks({{1, other}, {2, docs}});
    ASSERT_TRUE(monitor.nextRun(2));
    EXPECT_LT(monitor.nextRun(2)->at, hourly) << "the change is still due";
    TaskRow renamed = docs;
    renamed.name = "papers";
    monitor.setTasks({{1, other}, {2, renamed}});
    EXPECT_LT(monitor.nextRun(2)->at, hourly);
    clock.at += 2 * kSecond; // past the quiet time
    EXPECT_EQ(monitor.takeDueTask(), std::optional<TaskId>(2));
}

TEST_F(TaskMonitorTest, AnUncheckedOrPlainTaskIsNotWatched) {
    TaskRow plain = Task("[Syn][FD]"), unchecked = Task("[Syn][FD][Rt]");
    unchecked.checked = false;
    TaskList rows = {plain, unchecked};
    Watcher w(rows, data, kQuick);
    EXPECT_EQ(w.monitor.count(), 0);
    rows[1].checked = true;
    w.runs.listChanged();
    EXPECT_EQ(w.monitor.count(), 1);
}

} // namespace
} // namespace tf
