// Sides whose file system changes under a run: a disk unmounted in the
// middle of a walk (its mount point shows what it held beneath), a mount
// point inside a tree that goes away, a root renamed away and made anew, a
// share whose server goes away. The task so hit stops as an error with a line
// that says what changed; from then on nothing is removed, replaced or
// copied on either side, and the next task runs.

#include "compare/folder_comparison.h"
#include "engine/filters.h"
#include "engine/folder_copy.h"
#include "engine/folder_sync.h"
#include "engine/message_pump.h"
#include "engine/mutual_memory_sync.h"
#include "engine/run_controller.h"
#include "engine/run_view.h"
#include "engine/side_watch.h"
#include "engine_harness.h"
#include "platform/directory.h"
#include "support/mounts.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <unistd.h>

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::EngineHarness;
using test::kWalks;
using test::TempDir;
using test::TreeListing;
using test::Walk;
using test::WalkCase;
using test::WriteFile;
using Lines = std::vector<std::string>;

constexpr long long kTime = 1700000000;

std::string Quoted(const std::string &path) {
    return "'" + path + "'"; // the test's own paths hold no quote
}

// Writes the files of a tree below root, each with the same write time, so
// that two trees written alike are alike for a synchronization.
void WriteTree(const std::string &root, std::initializer_list<const char *> files) {
    for (const char *file : files) {
        WriteFile(root + "/" + file, file);
        test::SetWriteTime(root + "/" + file, kTime);
    }
}

bool HasLineStarting(const Lines &lines, const std::string &start) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string &line) { return line.rfind(start, 0) == 0; });
}

std::string Joined(const Lines &lines) {
    std::string out;
    for (const std::string &line : lines)
        out += line + "\n";
    return out;
}

// Where the disk that goes away lies: it is the source, it is the target, or
// it is mounted on a folder inside the source, which it leaves after the
// walk listed that folder, or before (as the walk begins: its empty mount
// point must not read as a folder emptied).
enum class DiskAt { Source, Target, InsideSource, InsideSourceBeforeListed };

// The disk goes away as the walk comes to its folder d2. Beneath it lies a
// folder d2 of another file, so that each walk, going on, would find that
// folder in place of the one it met: a synchronization would remove what it
// lacks, a mutual one copy into it, a copy take its file.
TEST(SideChange, ADiskThatGoesAwayMidWalkStopsTheTask) {
    for (const DiskAt at :
         {DiskAt::Source, DiskAt::Target, DiskAt::InsideSource, DiskAt::InsideSourceBeforeListed}) {
        for (const WalkCase &walk : kWalks) {
            SCOPED_TRACE(std::string(walk.name) + " disk " +
                         (at == DiskAt::Source         ? "is the source"
                          : at == DiskAt::Target       ? "is the target"
                          : at == DiskAt::InsideSource ? "inside the source"
                                                       : "inside the source, gone before listed"));
            const bool inside =
                at == DiskAt::InsideSource || at == DiskAt::InsideSourceBeforeListed;
            test::Ext4Volume disk(16, "");
            TF_SKIP_UNLESS_MOUNTED(disk);
            TempDir dir;
            const std::string source = dir / "src", target = dir / "dst";
            const std::string memory = dir / "data/Sync memory/task.db";
            test::MakeFolders(dir / "data");
            // The folder the disk covers, its files as the tree has them, and
            // what it holds beneath.
            const std::string covered = at == DiskAt::Source   ? source
                                        : at == DiskAt::Target ? target
                                                               : source + "/disk";
            const std::string treeBelow = inside ? "/disk" : "";
            const bool sourceOnDisk = at != DiskAt::Target;
            WriteTree(covered, {"d2/beneath.txt"});
            const std::string beneath = TreeListing(covered);
            for (const std::string &side : {source, target}) {
                const std::string root = (side == source) == sourceOnDisk ? disk.path() : side;
                const std::string below = root == disk.path() ? "" : treeBelow;
                WriteTree(root + below,
                          {"d1/a.txt", "d1/b.txt", "d2/c.txt", "d2/d.txt", "d3/e.txt"});
                if (inside)
                    WriteTree(side, {"top.txt"});
            }
            test::BindMount cover(disk.path(), covered);
            ASSERT_TRUE(cover.ok());
            // A mount point inside a tree is part of it: a walk over it
            // changes nothing, and says nothing. (A move would empty it.)
            if (walk.mode < 30) {
                EngineHarness settle(walk.mode);
                Walk(settle, walk, source, target, memory);
                EXPECT_TRUE(settle.ctx.ErrorLines.empty()) << Joined(settle.lines());
            }
            const std::string targetD2 = TreeListing(target + treeBelow + "/d2");
            const std::string sourceD2 = TreeListing(source + treeBelow + "/d2");

            EngineHarness h(walk.mode);
            const std::string d2 = source + treeBelow + "/d2/";
            bool uncovered = false;
            const std::string goneAt =
                at == DiskAt::InsideSourceBeforeListed ? WithTrailingSlash(source) : d2;
            h.host.onStatusText = [&](const std::string &text) {
                if (!uncovered &&
                    (text == "Synchronizing " + goneAt || text == "Copying " + goneAt))
                    uncovered = cover.letGo();
            };
            Walk(h, walk, source, target, memory);
            ASSERT_TRUE(uncovered);
            EXPECT_EQ(h.state.WalkDepth, 0);
            EXPECT_EQ(TreeListing(covered), beneath) << "what lies beneath the disk changed";
            // Both sides' d2 as the walk met them, the one on the disk read there.
            const std::string otherD2 = (sourceOnDisk ? target : source) + treeBelow + "/d2";
            EXPECT_EQ(TreeListing(disk.path() + "/d2"), sourceOnDisk ? sourceD2 : targetD2);
            EXPECT_EQ(TreeListing(otherD2), sourceOnDisk ? targetD2 : sourceD2);
            const Lines lines = h.lines();
            EXPECT_TRUE(HasLineStarting(lines, std::string("Stopped because the ") +
                                                   (sourceOnDisk ? "source" : "target") +
                                                   " changed under the run: "))
                << Joined(lines);
            EXPECT_TRUE(h.state.StopTaskRequested);
            EXPECT_TRUE(h.state.ErrorOccurred);
            EXPECT_FALSE(h.state.StopAllRequested);
            for (const std::string &text : h.host.statusTexts)
                EXPECT_NE(text.rfind("Removing ", 0), 0u) << text;
        }
    }
}

// A share whose server goes away in the middle of a synchronization with
// removal, with copies in flight on the share's pool: sshfs lets go of the
// mount, and its path shows the folder beneath, which held one file.
TEST(SideChange, AShareWhoseServerGoesAwayEmptiesNothing) {
    test::SshfsVolume share(2);
    TF_SKIP_UNLESS_MOUNTED(share);
    TempDir dir;
    const std::string source = dir / "src", target = dir / "dst";
    WriteTree(source, {"d2/beneath.txt"});
    const std::string beneath = TreeListing(source);
    WriteTree(share.path(),
              {"d1/a.txt", "d1/b.txt", "d1/c.txt", "d2/d.txt", "d2/e.txt", "d3/f.txt", "d3/g.txt"});
    WriteTree(target, {"d2/d.txt", "d2/e.txt", "d3/f.txt", "d3/g.txt"});
    const std::string targetD2 = TreeListing(target + "/d2");
    test::BindMount cover(share.path(), source);
    ASSERT_TRUE(cover.ok());
    EngineHarness h(kModeSynchronizeRemove);
    bool gone = false;
    h.host.onStatusText = [&](const std::string &text) {
        if (!gone && text == "Synchronizing " + source + "/d2/")
            gone = share.cutConnection() && cover.letGo();
    };
    SyncFolder(h.ctx, source, target, TaskFiltersFromOptions("[Rem]"));
    ASSERT_TRUE(gone);
    EXPECT_EQ(TreeListing(source), beneath);
    EXPECT_EQ(TreeListing(target + "/d2"), targetD2);
    EXPECT_TRUE(HasLineStarting(h.lines(), "Stopped because the source changed under the run: "))
        << Joined(h.lines());
    EXPECT_TRUE(h.state.ErrorOccurred);
    for (const std::string &text : h.host.statusTexts)
        EXPECT_NE(text.rfind("Removing ", 0), 0u) << text;
}

// The rows of a task list, as the main window's list would hold them.
class ListView : public RunView {
  public:
    void addStatusItem(const std::string &caption, int imageIndex) override {
        const std::string text = test::WithoutTimeStamp(caption);
        lines.push_back(text + "|" + std::to_string(imageIndex));
        if (onLine)
            onLine(text);
    }
    void setStatusText(const std::string &) override {}
    void stepProgress() override {}
    void processEvents() override {}
    int taskCount() const override { return int(rows.size()); }
    TaskId taskIdAt(int index) const override { return TaskId(index) + 1; }
    int taskIndexOf(TaskId id) const override {
        return id >= 1 && id <= rows.size() ? int(id - 1) : -1;
    }
    TaskRow taskAt(int index) const override {
        return index >= 0 && index < taskCount() ? rows[std::size_t(index)] : TaskRow{};
    }
    bool taskSelected(int) const override { return false; }
    void setTaskChecked(int index) override { rows[std::size_t(index)].checked = true; }
    void setTaskState(int index, int state) override { rows[std::size_t(index)].state = state; }
    void setTaskLastRan(int index, const std::string &stamp) override {
        rows[std::size_t(index)].lastRan = stamp;
    }
    bool clockRunning() const override { return running_; }
    void startClock() override { running_ = true; }
    void stopClock() override { running_ = false; }
    std::string elapsedText() const override { return ""; }
    void setProgressMaximum(int) override {}
    void setProgressPosition(int) override {}
    void setProgressVisible(bool) override {}
    void showStatusList() override {}
    void clearStatusList() override { lines.clear(); }
    void setRunEnabled(bool) override {}
    void setRunAllEnabled(bool) override {}
    void setPauseEnabled(bool) override {}
    void setStopAllEnabled(bool) override {}
    void setDeleteEnabled(bool) override {}

    TaskList rows;
    Lines lines;
    std::function<void(const std::string &)> onLine;

  private:
    bool running_ = false;
};

// The source changes after the task has begun and before its walk lists
// it, as a share that drops while the task is counted: the walk would take
// the folder beneath (one file) for the source, and remove, copy back or move
// everything else. The task stops as an error, and the next task runs.
TEST(SideChange, ARootThatChangesAfterTheTaskBeganStopsItAndTheNextTaskRuns) {
    const struct {
        const char *options;
        const char *typeWord;
    } types[] = {{"[Syn]", "Synchronize "},
                 {"[Syn][Rem]", "Synchronize "},
                 {"[Mut]", "Mutual Synchronize "},
                 {"[Mut][Mem]", "Mutual Synchronize "},
                 {"[Cop]", "Copy "},
                 {"[Mov]", "Move "}};
    const struct {
        const char *name;
        bool unmounted; // else renamed away and made anew
        const char *why;
    } changes[] = {
        {"replaced", false, "it is now another folder than as the task began"},
        {"unmounted", true, "it now lies on another file system than as the task began"},
    };
    for (const auto &change : changes) {
        for (const auto &type : types) {
            SCOPED_TRACE(std::string(type.options) + " " + change.name);
            std::optional<test::Ext4Volume> disk;
            if (change.unmounted) {
                disk.emplace(16, "");
                TF_SKIP_UNLESS_MOUNTED(*disk);
            }
            TempDir dir;
            const std::string source = dir / "src", target = dir / "dst";
            test::MakeFolders(dir / "data");
            WriteTree(dir / "other", {"next.txt"});
            std::optional<test::BindMount> cover;
            if (change.unmounted) {
                WriteTree(source, {"beneath.txt"});
                WriteTree(disk->path(), {"a.txt", "sub/b.txt", "sub/c.txt"});
                cover.emplace(disk->path(), source);
                ASSERT_TRUE(cover->ok());
            } else {
                WriteTree(source, {"a.txt", "sub/b.txt", "sub/c.txt"});
            }
            WriteTree(target, {"a.txt", "sub/b.txt", "sub/c.txt"});

            ListView view;
            view.rows = {TaskRow{"changing", source, target, "", type.options},
                         TaskRow{"next", dir / "other", dir / "dst2", "", "[Syn]"}};
            test::ScriptedPrompter prompter;
            test::TestOptions options;
            RunController controller(view, prompter, options, dir / "data/logs.log");
            controller.setCountAhead(false);
            // The first run makes the memory of a [Mem] task.
            if (std::string(type.options) != "[Mov]")
                controller.Run();
            const std::string before = TreeListing(target);
            std::string beneath;
            bool changed = false;
            view.onLine = [&](const std::string &text) {
                if (changed ||
                    text != "Begin " + std::string(type.typeWord) + source + " To " + target)
                    return;
                if (change.unmounted) {
                    changed = cover->letGo();
                } else {
                    fs::rename(source, dir / "src-away");
                    WriteTree(source, {"beneath.txt"});
                    changed = true;
                }
                beneath = TreeListing(source);
            };
            controller.Run();
            ASSERT_TRUE(changed);
            EXPECT_EQ(TreeListing(target), before) << Joined(view.lines);
            EXPECT_EQ(TreeListing(source), beneath);
            const Lines &lines = view.lines;
            const std::string line = "Stopped because the source changed under the run: " + source +
                                     " (" + change.why + ")|3";
            EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << Joined(lines);
            EXPECT_TRUE(HasLineStarting(lines, " changing was stopped: its source changed under "
                                               "the run|2"))
                << Joined(lines);
            EXPECT_EQ(view.rows[0].state, kTaskStopped);
            EXPECT_EQ(view.rows[1].state, kTaskRanOver);
            EXPECT_EQ(test::ReadFile(dir / "dst2/next.txt"), "next.txt");
            EXPECT_TRUE(HasLineStarting(lines, "<no time stamp> Errors: 1|")) << Joined(lines);
        }
    }
}

// A synchronization with removal counts its task before its walk, to ask
// before a large removal. A count across a source that changed since the task
// began counts another tree: the task stops as its walk would, asking nothing.
TEST(SideChange, TheCountBeforeALargeRemovalStopsWhereASideChanged) {
    TempDir dir;
    const std::string source = dir / "src", target = dir / "dst";
    test::MakeFolders(dir / "data");
    for (int i = 0; i < 12; ++i)
        for (const std::string &side : {source, target})
            WriteTree(side, {("f" + std::to_string(i) + ".txt").c_str()});
    ListView view;
    view.rows = {TaskRow{"changing", source, target, "", "[Syn][Rem]"}};
    test::ScriptedPrompter prompter;
    test::TestOptions options;
    options.removalShare = 50;
    RunController controller(view, prompter, options, dir / "data/logs.log");
    controller.setCountAhead(false);
    view.onLine = [&](const std::string &text) {
        if (text.rfind("Begin ", 0) == 0) {
            fs::rename(source, dir / "src-away");
            WriteTree(source, {"beneath.txt"});
        }
    };
    controller.Run();
    EXPECT_TRUE(prompter.asked.empty()) << prompter.asked.front();
    EXPECT_EQ(TreeListing(target), TreeListing(dir / "src-away"));
    EXPECT_TRUE(
        HasLineStarting(view.lines, "Stopped because the source changed under the run: " + source +
                                        " (it is now another folder than as the task "
                                        "began)|3"))
        << Joined(view.lines);
    EXPECT_EQ(view.rows[0].state, kTaskStopped);
}

// The comparison only reads, but what it reads once the source's disk went
// away is the folder beneath: it would count that as the source, and list
// the whole target as different. It stops there, and says why.
TEST(SideChange, TheComparisonStopsWhereASideChanged) {
    test::Ext4Volume disk(16, "");
    TF_SKIP_UNLESS_MOUNTED(disk);
    TempDir dir;
    const std::string source = dir / "src";
    WriteTree(source, {"d2/beneath.txt"});
    for (const std::string &root : {disk.path(), dir / "dst"})
        WriteTree(root, {"a.txt", "d1/b.txt", "d2/c.txt", "d3/d.txt"});
    test::BindMount cover(disk.path(), source);
    ASSERT_TRUE(cover.ok());

    struct Host : CompareHost {
        std::function<void()> onStep;
        void stepProgress() override { onStep(); }
        void processEvents() override {}
        void sourceSideReady(const SideSummary &) override {}
    } host;
    bool uncovered = false;
    host.onStep = [&] {
        if (!uncovered)
            uncovered = cover.letGo();
    };
    FolderComparison comparison(host);
    comparison.RunComparison(source, dir / "dst");
    ASSERT_TRUE(uncovered);
    ASSERT_TRUE(comparison.ChangedSide.has_value());
    EXPECT_EQ(comparison.ChangedSide->side, TreeSide::Source);
    // Seen at the root, or at the first folder read beneath it.
    EXPECT_EQ(comparison.ChangedSide->folder.rfind(source, 0), 0u);
    EXPECT_NE(comparison.ChangedSide->why.find("another file system"), std::string::npos);
    EXPECT_TRUE(comparison.TargetDifferences.empty());
    for (const DifferentFile &file : comparison.SourceDifferences)
        EXPECT_EQ(file.path.find("beneath"), std::string::npos) << file.path;

    // With nothing changing, a mount point inside the tree is part of it.
    WriteTree(dir / "outer", {"top.txt"});
    WriteTree(dir / "outer-copy", {"top.txt"});
    WriteTree(dir / "outer-copy/disk", {"a.txt", "d1/b.txt", "d2/c.txt", "d3/d.txt"});
    test::BindMount inner(disk.path(), dir / "outer/disk");
    ASSERT_TRUE(inner.ok());
    const ComparisonResult result = comparison.RunComparison(dir / "outer", dir / "outer-copy");
    EXPECT_FALSE(comparison.ChangedSide.has_value());
    EXPECT_EQ(result.source.texts[3], "5");
    EXPECT_EQ(result.source.texts[4], "5");
    EXPECT_EQ(result.target.texts[5], "0");
}

// A disk mounted inside a tree goes away while the walk is two levels below
// its mount point, which holds nothing beneath: the folder the walk enters
// next is simply not there. That is no folder the walk removed: the task
// stops, and nothing is written beneath the mount point, where the next run
// would take it for the tree. Inside the source, a mutual synchronization
// would copy the target's new file there (and a remembering one, the disk
// back, then remove the target's only copy); inside the target, a
// synchronization would copy the source's folder there.
TEST(SideChange, ADiskInsideATreeThatGoesAwayBelowItsMountPointStopsTheTask) {
    const struct {
        TreeSide side;
        WalkCase walk;
    } cases[] = {
        {TreeSide::Source, kWalks[2]}, {TreeSide::Source, kWalks[3]}, {TreeSide::Target, kWalks[0]},
        {TreeSide::Target, kWalks[1]}, {TreeSide::Target, kWalks[2]}, {TreeSide::Target, kWalks[4]},
    };
    for (const auto &[side, walk] : cases) {
        const bool inSource = side == TreeSide::Source;
        SCOPED_TRACE(std::string(walk.name) + (inSource ? " disk in source" : " disk in target"));
        test::Ext4Volume disk(16, "");
        TF_SKIP_UNLESS_MOUNTED(disk);
        TempDir dir;
        const std::string source = dir / "src", target = dir / "dst";
        const std::string memory = dir / "data/Sync memory/task.db";
        test::MakeFolders(dir / "data");
        const std::string covered = (inSource ? source : target) + "/disk";
        WriteTree(disk.path(), {"d2/a_sub/s.txt", "d2/c.txt"});
        WriteTree((inSource ? target : source) + "/disk", {"d2/a_sub/s.txt", "d2/c.txt"});
        WriteTree(source, {"top.txt"});
        WriteTree(target, {"top.txt"});
        test::MakeFolders(covered);
        test::BindMount cover(disk.path(), covered);
        ASSERT_TRUE(cover.ok());
        {
            EngineHarness settle(walk.mode);
            Walk(settle, walk, source, target, memory);
            EXPECT_TRUE(settle.ctx.ErrorLines.empty()) << Joined(settle.lines());
        }
        // New on the side without the disk since the last run.
        WriteTree((inSource ? target : source) + "/disk", {"d2/new.txt", "d2/a_sub/t.txt"});
        EngineHarness h(walk.mode);
        bool uncovered = false;
        const std::string goneAt = source + "/disk/d2/a_sub/";
        h.host.onStatusText = [&](const std::string &text) {
            if (!uncovered && (text == "Synchronizing " + goneAt || text == "Copying " + goneAt))
                uncovered = cover.letGo();
        };
        Walk(h, walk, source, target, memory);
        ASSERT_TRUE(uncovered);
        EXPECT_EQ(TreeListing(covered), "") << "written beneath the mount point";
        EXPECT_TRUE(HasLineStarting(h.lines(), std::string("Stopped because the ") +
                                                   (inSource ? "source" : "target") +
                                                   " changed under the run: "))
            << Joined(h.lines());
        EXPECT_TRUE(h.state.StopTaskRequested);
        EXPECT_TRUE(h.state.ErrorOccurred);
        // With the disk back, the next run brings the new file to both sides.
        test::BindMount again(disk.path(), covered);
        ASSERT_TRUE(again.ok());
        EngineHarness next(walk.mode);
        Walk(next, walk, source, target, memory);
        EXPECT_TRUE(next.ctx.ErrorLines.empty()) << Joined(next.lines());
        for (const std::string &side : {source, target})
            EXPECT_EQ(test::ReadFile(side + "/disk/d2/new.txt"), "d2/new.txt") << side;
    }
}

// A copy handed to a worker of the pool while the walk goes on, and a disk
// inside the source or the target that goes away before the worker comes to
// it, or between the steps of a replacement: by the paths it was handed, the
// copy would read the stale file beneath the mount point, write a file copied
// back there, put the stale file away as the old version, or place the copy
// beneath. Nothing beneath changes, the old version stays where it was or
// went to the trash, and the task stops for that side's change.
TEST(SideChange, APooledCopyWhoseDiskGoesAwayBeforeAStepLeavesWhatLiesBeneath) {
    enum Step { Begin = 1, PutAway, Place }; // the looks of a replacement, in order
    const struct {
        const char *name;
        TreeSide side;
        Step step;
        bool copiesBack; // a mutual synchronization's file only in the target
    } cases[] = {
        {"disk in source, before the copy begins", TreeSide::Source, Begin, false},
        {"disk in source, before a copy back begins", TreeSide::Source, Begin, true},
        {"disk in target, before the copy begins", TreeSide::Target, Begin, false},
        {"disk in target, before the old version goes", TreeSide::Target, PutAway, false},
        {"disk in target, before the copy is placed", TreeSide::Target, Place, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const bool inSource = c.side == TreeSide::Source;
        test::Ext4Volume disk(16, "");
        TF_SKIP_UNLESS_MOUNTED(disk);
        TempDir dir;
        const std::string source = dir / "src", target = dir / "dst";
        const std::string covered = (inSource ? source : target) + "/disk";
        const std::string onDisk = disk.path() + "/d2/f.txt";
        const std::string other = (inSource ? target : source) + "/disk/d2/f.txt";
        WriteFile(covered + "/d2/f.txt", "the stale file beneath the disk");
        test::SetWriteTime(covered + "/d2/f.txt", kTime + 200);
        // The file the copy replaces, or, for a copy back, one alike on both.
        const bool newOnDisk = inSource && !c.copiesBack;
        WriteFile(onDisk, newOnDisk ? "the new version" : "the old version");
        WriteFile(other, newOnDisk || c.copiesBack ? "the old version" : "the new version");
        test::SetWriteTime(onDisk, newOnDisk ? kTime + 100 : kTime);
        test::SetWriteTime(other, newOnDisk || c.copiesBack ? kTime : kTime + 100);
        if (c.copiesBack)
            WriteTree(target + "/disk", {"d2/g.txt"});
        WriteTree(source, {"top.txt"});
        WriteTree(target, {"top.txt"});
        const std::string beneath = TreeListing(covered);
        test::BindMount cover(disk.path(), covered);
        ASSERT_TRUE(cover.ok());

        setenv("XDG_DATA_HOME", (dir / "home").c_str(), 1);
        EngineHarness h(c.copiesBack ? kModeMutualSynchronize : kModeSynchronize);
        h.ctx.copyPoolWorkers = 4;
        h.options.toTrash = true;
        int looks = 0;
        bool uncovered = false;
        SetBeforeCopyFoldersLookForTest([&] {
            if (++looks == c.step)
                uncovered = cover.letGo();
        });
        SyncFolder(h.ctx, source, target, TaskFiltersFromOptions(""));
        SetBeforeCopyFoldersLookForTest({});
        unsetenv("XDG_DATA_HOME");

        ASSERT_TRUE(uncovered);
        EXPECT_EQ(TreeListing(covered), beneath) << "what lies beneath the disk changed";
        const std::string oldVersion = newOnDisk ? other : onDisk;
        if (c.step == Place)
            EXPECT_EQ(TreeListing(disk.path() + "/d2"), "") << "the copy was placed";
        else
            EXPECT_EQ(test::ReadFile(oldVersion), "the old version");
        const Lines lines = h.lines();
        EXPECT_TRUE(HasLineStarting(lines, std::string("Stopped because the ") +
                                               (inSource ? "source" : "target") +
                                               " changed under the run: " + covered))
            << Joined(lines);
        EXPECT_FALSE(HasLineStarting(lines, "Failed copy ")) << Joined(lines);
        EXPECT_EQ(h.state.CopiedCount, 0);
        EXPECT_TRUE(h.state.StopTaskRequested);
        EXPECT_TRUE(h.state.ErrorOccurred);
    }
}

// A file system mounted by the test onto an entry that is there, unmounted
// when done, also when the test failed.
class Mount {
  public:
    Mount(const std::string &arguments, const std::string &onto) : onto_(onto) {
        mounted_ = std::system(("mount " + arguments + " " + Quoted(onto)).c_str()) == 0;
    }
    ~Mount() {
        if (mounted_)
            std::system(("umount -l " + Quoted(onto_)).c_str());
    }
    bool ok() const { return mounted_; }

  private:
    std::string onto_;
    bool mounted_ = false;
};

// Files that tell another device than their folder, and are no change: an
// overlay whose layers lie on other file systems gives its folders its own
// device and its files that of the layer they come from; a file bound onto a
// name in a folder tells the device it lies on.
TEST(SideChange, FilesOnAnotherDeviceThanTheirFolderAreNoChange) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to mount";
    TempDir dir;
    const std::string lower = dir / "lower", upper = dir / "upper", merged = dir / "merged";
    for (const std::string &folder : {lower, upper, merged})
        test::MakeFolders(folder);
    Mount lowerFs("-t tmpfs tf-lower", lower), upperFs("-t tmpfs tf-upper", upper);
    ASSERT_TRUE(lowerFs.ok() && upperFs.ok());
    test::MakeFolders(upper + "/u");
    test::MakeFolders(upper + "/w");
    WriteTree(lower, {"a.txt", "d1/b.txt", "d2/c.txt", "d2/d3/e.txt"});
    Mount overlay("-t overlay overlay -o lowerdir=" + lower + ",upperdir=" + upper +
                      "/u,workdir=" + upper + "/w",
                  merged);
    ASSERT_TRUE(overlay.ok());
    WriteTree(merged, {"d2/in-upper.txt"});
    // A tree on the test's file system, with a file from the lower layer's
    // bound onto a name in it, alone in its folder.
    const std::string plain = dir / "plain";
    WriteTree(plain, {"a.txt", "d1/x.txt"});
    WriteFile(plain + "/bound/f.txt", "");
    Mount bound("--bind " + Quoted(lower + "/a.txt"), plain + "/bound/f.txt");
    ASSERT_TRUE(bound.ok());
    for (const std::string &source : {plain, merged}) {
        for (const WalkCase &walk : kWalks) {
            SCOPED_TRACE(std::string(walk.name) + " " + source);
            // A file bound onto a name can not be moved away.
            if (walk.mode == kModeMove && source == plain)
                continue;
            const std::string name = BaseName(source) + std::to_string(walk.mode) + walk.options;
            const std::string target = dir / ("dst-" + name);
            const std::string memory = dir / ("data-" + name + "/Sync memory/task.db");
            test::MakeFolders(ParentFolder(memory));
            test::MakeFolders(target);
            // A move empties the overlay: it goes last.
            const std::string before = TreeListing(source);
            EngineHarness h(walk.mode);
            Walk(h, walk, source, target, memory);
            EXPECT_TRUE(h.ctx.ErrorLines.empty()) << Joined(h.lines());
            EXPECT_FALSE(h.state.StopTaskRequested);
            if (walk.mode != kModeMove) {
                EXPECT_EQ(TreeListing(target), before);
            }
        }
    }
}

// A disk mounted inside the target goes away once the walk has listed a
// folder of it, and before it does anything there. A link is made, and a
// later name of a file linked to the first name's copy, by path: with the
// disk gone, that path leads beneath the mount point, whose files are none
// of the task's. The task stops before it writes there.
TEST(SideChange, LinksAreMadeOnlyWhereTheTargetStillLies) {
    const struct {
        const char *name;
        int mode;
        const char *options;
        bool hardLinks; // else a symbolic link of other text
    } cases[] = {
        {"[Syn][Ln]", kModeSynchronize, "[Ln]", false},
        {"[Cop][Ln]", kModeCopy, "[Ln]", false},
        {"[Mut][Mem][Ln]", kModeMutualSynchronize, "[Mem][Ln]", false},
        {"[Syn] hard links", kModeSynchronize, "", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const WalkCase walk{c.name, c.mode, c.options};
        test::Ext4Volume disk(16, "");
        TF_SKIP_UNLESS_MOUNTED(disk);
        TempDir dir;
        const std::string source = dir / "src", target = dir / "dst";
        const std::string memory = dir / "data/Sync memory/task.db";
        test::MakeFolders(dir / "data");
        const std::string covered = target + "/disk";
        WriteTree(source, {"top.txt"});
        WriteTree(target, {"top.txt"});
        // Of the size of the tree's files, whose copy they would pass for.
        WriteFile(covered + "/d2/link", "beneath");
        WriteFile(covered + "/d2/h1", "h1 ab");
        WriteFile(covered + "/d2/h2", "h2 ab");
        const auto beneathNow = [&] {
            return TreeListing(covered) + test::ReadFile(covered + "/d2/h1") +
                   test::ReadFile(covered + "/d2/h2") +
                   std::to_string(fs::hard_link_count(covered + "/d2/h1"));
        };
        const std::string beneath = beneathNow();
        if (c.hardLinks) {
            WriteTree(source + "/disk", {"d2/h1"});
            fs::create_hard_link(source + "/disk/d2/h1", source + "/disk/d2/h2");
            WriteTree(disk.path(), {"d2/h1"});
            fs::copy_file(disk.path() + "/d2/h1", disk.path() + "/d2/h2");
            test::SetWriteTime(disk.path() + "/d2/h2", kTime);
        } else {
            test::MakeFolders(source + "/disk/d2");
            test::MakeFolders(disk.path() + "/d2");
            fs::create_symlink("old-text", source + "/disk/d2/link");
            fs::create_symlink("old-text", disk.path() + "/d2/link");
        }
        test::BindMount cover(disk.path(), covered);
        ASSERT_TRUE(cover.ok());
        if (std::string(c.options).find("[Mem]") != std::string::npos) {
            EngineHarness settle(walk.mode);
            Walk(settle, walk, source, target, memory);
            EXPECT_TRUE(settle.ctx.ErrorLines.empty()) << Joined(settle.lines());
        }
        if (!c.hardLinks) {
            fs::remove(source + "/disk/d2/link");
            fs::create_symlink("new-text", source + "/disk/d2/link");
        }
        EngineHarness h(walk.mode);
        // The window's next turn comes after both listings of d2, at its
        // first entry.
        bool armed = false, uncovered = false;
        const std::string d2 = source + "/disk/d2/";
        h.host.onStatusText = [&](const std::string &text) {
            if (!armed && (text == "Synchronizing " + d2 || text == "Copying " + d2)) {
                armed = true;
                std::this_thread::sleep_for(MessagePump::kInterval * 2);
            }
        };
        h.host.onProcessEvents = [&] {
            if (armed && !uncovered)
                uncovered = cover.letGo();
        };
        Walk(h, walk, source, target, memory);
        ASSERT_TRUE(uncovered);
        EXPECT_EQ(beneathNow(), beneath) << "written beneath the mount point";
        EXPECT_TRUE(
            HasLineStarting(h.lines(), "Stopped because the target changed under the run: "))
            << Joined(h.lines());
        EXPECT_TRUE(h.state.StopTaskRequested);
    }
}

// A disk mounted in the middle of the walk on a folder of the source: a
// folder the walk has listed but not entered yet lies in the tree as any
// mount point does, as an automounted folder that shows the device of the
// folder around it until it is entered; the walk copies what the disk holds.
// On a folder the walk is in, the disk takes the place of what the walk is
// working on, and the task stops.
TEST(SideChange, ADiskMountedMidWalkOnAFolderNotEnteredYetIsPartOfTheTree) {
    for (const bool entered : {false, true}) {
        SCOPED_TRACE(entered ? "on the folder the walk is in" : "on a folder not entered yet");
        test::Ext4Volume disk(16, "");
        TF_SKIP_UNLESS_MOUNTED(disk);
        TempDir dir;
        const std::string source = dir / "src", target = dir / "dst";
        WriteTree(source, {"a/sub1/s1.txt", "a/sub2/s2.txt", "b/under.txt", "top.txt"});
        WriteTree(disk.path(), {"on-disk.txt", "d/deeper.txt"});
        test::MakeFolders(target);
        // Mounted as the walk enters the first of a's subfolders, on a; or
        // as it enters the first of a and b, on the other one.
        std::optional<test::BindMount> cover;
        std::string mountedOn;
        EngineHarness h(kModeSynchronizeRemove);
        h.host.onStatusText = [&](const std::string &text) {
            const std::string a = "Synchronizing " + source + "/a/";
            const std::string b = "Synchronizing " + source + "/b/";
            if (!cover && (entered ? text.rfind(a + "sub", 0) == 0 : text == a || text == b)) {
                mountedOn = source + (entered || text == b ? "/a" : "/b");
                cover.emplace(disk.path(), mountedOn);
            }
        };
        SyncFolder(h.ctx, source, target, TaskFiltersFromOptions("[Rem]"));
        ASSERT_TRUE(cover && cover->ok());
        if (entered) {
            EXPECT_TRUE(
                HasLineStarting(h.lines(), "Stopped because the source changed under the run: "))
                << Joined(h.lines());
            EXPECT_TRUE(h.state.StopTaskRequested);
        } else {
            EXPECT_TRUE(h.ctx.ErrorLines.empty()) << Joined(h.lines());
            EXPECT_FALSE(h.state.StopTaskRequested);
            EXPECT_EQ(TreeListing(target + mountedOn.substr(source.size())),
                      "d d\nf d/deeper.txt 12\nf on-disk.txt 11\n");
        }
    }
}

// A task root on a FUSE file system that numbers its inodes as it looks
// them up (fusefat, and sshfs): once the kernel lets go of the root's inode,
// the next look finds the same folder under another number. That is no
// change; nor are the looks of the copies waiting in the pool.
TEST(SideChange, AShareThatNumbersTheRootAnewIsNoChange) {
    for (const bool fat : {true, false}) {
        SCOPED_TRACE(fat ? "fusefat" : "sshfs");
        std::unique_ptr<test::MountedVolume> volume;
        if (fat)
            volume = std::make_unique<test::FatVolume>(32);
        else
            volume = std::make_unique<test::SshfsVolume>();
        TF_SKIP_UNLESS_MOUNTED(*volume);
        for (const WalkCase &walk : {kWalks[1], kWalks[3]}) {
            SCOPED_TRACE(walk.name);
            TempDir dir;
            const std::string source =
                volume->path() + "/task" + std::to_string(walk.mode) + walk.options;
            const std::string target = dir / "dst";
            const std::string memory = dir / "data/Sync memory/task.db";
            test::MakeFolders(dir / "data");
            WriteTree(source, {"a.txt", "d1/b.txt", "d1/d2/c.txt", "e.txt"});
            test::MakeFolders(target);
            EngineHarness h(walk.mode);
            int drops = 0;
            // Each folder the walk enters is looked at with the kernel's
            // inodes let go of.
            h.host.onStatusText = [&](const std::string &text) {
                if (text.rfind("Synchronizing ", 0) == 0 &&
                    std::system("sync; echo 2 > /proc/sys/vm/drop_caches") == 0)
                    ++drops;
            };
            Walk(h, walk, source, target, memory);
            EXPECT_GE(drops, 3);
            EXPECT_TRUE(h.ctx.ErrorLines.empty()) << Joined(h.lines());
            EXPECT_FALSE(h.state.StopTaskRequested);
            EXPECT_EQ(TreeListing(target), TreeListing(source));
        }
    }
}

} // namespace
} // namespace tf
