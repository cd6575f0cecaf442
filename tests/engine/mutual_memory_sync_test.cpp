#include "engine/filters.h"
#include "engine/folder_sync.h"
#include "engine/mutual_memory_sync.h"
#include "engine/remembered_folder_bytes.h"
#include "engine/sync_memory.h"
#include "engine_harness.h"
#include "platform/file_lock.h"
#include "platform/volume.h"
#include "support/lock_holder.h"
#include "support/metadata_tree.h"
#include "support/mounts.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <sqlite3.h>
#include <sstream>
#include <unistd.h>

namespace tf {
namespace {

using test::EngineHarness;
using test::ReadFile;
using test::SetWriteTime;
using test::TempDir;
using test::TreeListing;
using test::WriteFile;
using Lines = std::vector<std::string>;

constexpr long long kBase = 1700000000; // 2023-11-14 22:13:20 UTC

// Two trees, a task between them and its memory, in one temporary folder.
struct Task {
    TempDir dir;
    std::string source = dir / "src";
    std::string target = dir / "dst";
    std::string memory = dir / "data/Sync memory/task.db";

    Task() {
        test::MakeFolders(dir / "data");
        setenv("TZ", "UTC", 1);
        tzset();
    }
    // The lines of the run, time stamps left out.
    Lines run(bool dryRun = false, EmptySourceAnswer empty = EmptySourceAnswer::No,
              const std::string &options = "[Mut][Mem][FD]") {
        EngineHarness h(kModeMutualSynchronize);
        h.ctx.dryRun = dryRun;
        h.ctx.emptySource = empty;
        SyncRemembering(h.ctx, source, target, TaskFiltersFromOptions(options), memory);
        EXPECT_EQ(h.state.WalkDepth, 0);
        return h.lines();
    }
    void write(const std::string &path, const std::string &text, long long seconds) {
        WriteFile(dir / path, text);
        SetWriteTime(dir / path, seconds);
    }
};

// Both sides alike and remembered: a.txt, b.txt, sub/c.txt, gone/d.txt.
void RememberedPair(Task &task) {
    for (const char *side : {"src/", "dst/"}) {
        task.write(std::string(side) + "a.txt", "a", kBase);
        task.write(std::string(side) + "b.txt", "bb", kBase);
        task.write(std::string(side) + "sub/c.txt", "ccc", kBase);
        task.write(std::string(side) + "gone/d.txt", "dddd", kBase);
    }
    ASSERT_EQ(task.run(), Lines{});
}

const char *const kPair = "d gone\nd sub\nf a.txt 1\nf b.txt 2\nf gone/d.txt 4\nf sub/c.txt 3\n";

TEST(SyncRemembering, DecidesEachPathByWhatChangedSinceTheLastRun) {
    namespace fs = std::filesystem;
    struct Case {
        const char *what;
        std::function<void(Task &)> change;
        const char *source, *target;
        // Lines with "{s}" and "{t}" for the two folders.
        Lines lines;
    };
    const Case cases[] = {
        {"unchanged", [](Task &) {}, kPair, kPair, {}},
        {"deleted in source",
         [](Task &t) { fs::remove(t.source + "/a.txt"); },
         "d gone\nd sub\nf b.txt 2\nf gone/d.txt 4\nf sub/c.txt 3\n",
         "d gone\nd sub\nf b.txt 2\nf gone/d.txt 4\nf sub/c.txt 3\n",
         {"Removed (deleted in source since the last run) {t}/a.txt (deleted for good)|2"}},
        {"deleted in target below a folder",
         [](Task &t) { fs::remove(t.target + "/sub/c.txt"); },
         "d gone\nd sub\nf a.txt 1\nf b.txt 2\nf gone/d.txt 4\n",
         "d gone\nd sub\nf a.txt 1\nf b.txt 2\nf gone/d.txt 4\n",
         {"Removed (deleted in target since the last run) {s}/sub/c.txt (deleted for good)|2"}},
        {"changed in source",
         [](Task &t) { t.write("src/a.txt", "AAAAA", kBase + 60); },
         "d gone\nd sub\nf a.txt 5\nf b.txt 2\nf gone/d.txt 4\nf sub/c.txt 3\n",
         "d gone\nd sub\nf a.txt 5\nf b.txt 2\nf gone/d.txt 4\nf sub/c.txt 3\n",
         {}},
        // An older time counts as a change too: the other side is unchanged.
        {"changed in target",
         [](Task &t) { t.write("dst/b.txt", "BBBBBB", kBase - 60); },
         "d gone\nd sub\nf a.txt 1\nf b.txt 6\nf gone/d.txt 4\nf sub/c.txt 3\n",
         "d gone\nd sub\nf a.txt 1\nf b.txt 6\nf gone/d.txt 4\nf sub/c.txt 3\n",
         {}},
        {"changed on both sides to other contents",
         [](Task &t) {
             t.write("src/a.txt", "source", kBase + 60);
             t.write("dst/a.txt", "target!", kBase + 120);
         },
         "d gone\nd sub\nf a (conflict 2023-11-14 221420).txt 6\nf a.txt 7\nf b.txt 2\n"
         "f gone/d.txt 4\nf sub/c.txt 3\n",
         "d gone\nd sub\nf a (conflict 2023-11-14 221420).txt 6\nf a.txt 7\nf b.txt 2\n"
         "f gone/d.txt 4\nf sub/c.txt 3\n",
         {"Conflict, both versions kept: {s}/a.txt; the target's version stays under the name, "
          "the source's is kept as a (conflict 2023-11-14 221420).txt|3"}},
        {"changed on both sides to the same contents",
         [](Task &t) {
             t.write("src/a.txt", "same", kBase + 60);
             t.write("dst/a.txt", "same", kBase + 120);
         },
         "d gone\nd sub\nf a.txt 4\nf b.txt 2\nf gone/d.txt 4\nf sub/c.txt 3\n",
         "d gone\nd sub\nf a.txt 4\nf b.txt 2\nf gone/d.txt 4\nf sub/c.txt 3\n",
         {}},
        {"deleted in source, changed in target",
         [](Task &t) {
             fs::remove(t.source + "/b.txt");
             t.write("dst/b.txt", "changed", kBase + 60);
         },
         "d gone\nd sub\nf a.txt 1\nf b.txt 7\nf gone/d.txt 4\nf sub/c.txt 3\n",
         "d gone\nd sub\nf a.txt 1\nf b.txt 7\nf gone/d.txt 4\nf sub/c.txt 3\n",
         {}},
        {"folder deleted in source",
         [](Task &t) { fs::remove_all(t.source + "/gone"); },
         "d sub\nf a.txt 1\nf b.txt 2\nf sub/c.txt 3\n",
         "d sub\nf a.txt 1\nf b.txt 2\nf sub/c.txt 3\n",
         {"Removed (deleted in source since the last run) {t}/gone (a folder of 1 file, deleted "
          "for good)|2"}},
        {"folder deleted in source, changed below in target",
         [](Task &t) {
             fs::remove_all(t.source + "/gone");
             t.write("dst/gone/d.txt", "changed", kBase + 60);
             t.write("dst/gone/new.txt", "n", kBase + 60);
         },
         "d gone\nd sub\nf a.txt 1\nf b.txt 2\nf gone/d.txt 7\nf gone/new.txt 1\nf sub/c.txt 3\n",
         "d gone\nd sub\nf a.txt 1\nf b.txt 2\nf gone/d.txt 7\nf gone/new.txt 1\nf sub/c.txt 3\n",
         {"Kept (changed in target since the last run, deleted in source) {t}/gone|2"}},
        {"new on each side",
         [](Task &t) {
             t.write("src/sub/new.txt", "n", kBase);
             t.write("dst/other/x.txt", "xx", kBase);
             // A folder made on the other side takes this one's permissions.
             fs::permissions(t.target + "/other", fs::perms(0750));
         },
         "d gone\nd other\nd sub\nf a.txt 1\nf b.txt 2\nf gone/d.txt 4\nf other/x.txt 2\n"
         "f sub/c.txt 3\nf sub/new.txt 1\n",
         "d gone\nd other\nd sub\nf a.txt 1\nf b.txt 2\nf gone/d.txt 4\nf other/x.txt 2\n"
         "f sub/c.txt 3\nf sub/new.txt 1\n",
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Task task;
        RememberedPair(task);
        c.change(task);
        Lines expected;
        for (std::string line : c.lines) {
            for (auto [mark, folder] : {std::pair{"{s}", &task.source}, {"{t}", &task.target}})
                if (const auto at = line.find(mark); at != std::string::npos)
                    line.replace(at, 3, *folder);
            expected.push_back(line);
        }
        const Lines lines = task.run();
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(TreeListing(task.source), c.source);
        EXPECT_EQ(TreeListing(task.target), c.target);
        if (std::filesystem::exists(task.target + "/other")) {
            EXPECT_EQ(fs::status(task.source + "/other").permissions(), fs::perms(0750));
        }
        // What the run did is remembered: the next run finds nothing to do.
        EXPECT_EQ(task.run(), Lines{});
        EXPECT_EQ(TreeListing(task.source), c.source);
        EXPECT_EQ(TreeListing(task.target), c.target);
    }
}

// Without a memory the run is the plain mutual synchronization: the
// source's version wins, what only the target holds comes back, nothing goes.
TEST(SyncRemembering, FirstRunIsTheMutualSynchronizationThenRemembers) {
    Task task;
    task.write("src/a.txt", "source", kBase);
    task.write("dst/a.txt", "newer target", kBase + 60);
    task.write("dst/only.txt", "o", kBase);
    EXPECT_EQ(task.run(), Lines{});
    const char *both = "f a.txt 6\nf only.txt 1\n";
    EXPECT_EQ(TreeListing(task.source), both);
    EXPECT_EQ(TreeListing(task.target), both);
    EXPECT_EQ(ReadFile(task.target + "/a.txt"), "source");

    std::filesystem::remove(task.target + "/only.txt");
    EXPECT_EQ(task.run(), Lines{"Removed (deleted in target since the last run) " + task.source +
                                "/only.txt (deleted for good)|2"});
    EXPECT_EQ(TreeListing(task.source), "f a.txt 6\n");
}

// The memory belongs to one source, target and target volume: another key
// finds it void, and the run removes nothing.
TEST(SyncRemembering, MemoryOfAnotherTargetIsVoid) {
    Task task;
    RememberedPair(task);
    std::filesystem::remove(task.source + "/a.txt");
    const std::string otherTarget = task.dir / "dst2";
    std::filesystem::copy(task.target, otherTarget, std::filesystem::copy_options::recursive);
    task.target = otherTarget;
    EXPECT_EQ(task.run(), Lines{});
    EXPECT_EQ(TreeListing(task.source), kPair);
    EXPECT_EQ(TreeListing(otherTarget), kPair);
}

TEST(SyncRemembering, EmptiedSideRemovesNothingUnlessConfirmed) {
    for (const bool emptySource : {true, false}) {
        SCOPED_TRACE(emptySource);
        Task task;
        RememberedPair(task);
        const std::string emptied = emptySource ? task.source : task.target;
        const std::string other = emptySource ? task.target : task.source;
        std::filesystem::remove_all(emptied);
        test::MakeFolders(emptied);
        // The command line refuses without asking.
        EXPECT_EQ(task.run(), Lines{std::string(emptySource ? "Source" : "Target") +
                                    " folder is empty, nothing removed: " + emptied + "|3"});
        EXPECT_EQ(TreeListing(other), kPair);

        EngineHarness h(kModeMutualSynchronize);
        h.prompter.confirmAnswers = {false};
        SyncRemembering(h.ctx, task.source, task.target, TaskFilters{}, task.memory);
        ASSERT_EQ(h.prompter.asked.size(), 1u);
        EXPECT_EQ(h.prompter.asked[0],
                  "Confirm|The " + std::string(emptySource ? "source" : "target") + " folder " +
                      emptied + " is empty.\r\nRemove everything in the " +
                      (emptySource ? "target " : "source ") + other + "?");
        EXPECT_TRUE(h.state.StopTaskRequested);
        EXPECT_EQ(TreeListing(other), kPair);

        // a.txt, b.txt and the two folders, each with one line.
        EXPECT_EQ(task.run(false, EmptySourceAnswer::Yes).size(), 4u);
        EXPECT_EQ(TreeListing(other), "");
    }
}

// Many deletions carried over at once are most often a disk that is only
// half there: the guard on large removals weighs each side's removals
// after the walk. A No removes nothing of that side and the memory keeps
// what it knew, so the next run asks again; a Yes removes, and the memory
// then forgets.
TEST(SyncRemembering, LargeRemovalAsksFirst) {
    namespace fs = std::filesystem;
    struct Case {
        const char *what;
        int deleted; // the 8 files of "sub" first, then top files
        bool inTarget;
        int share;
        std::deque<bool> answers; // empty: no question
    };
    const Case cases[] = {
        {"12 of 20 deleted in source, No", 12, false, 50, {false}},
        {"12 of 20 deleted in source, Yes", 12, false, 50, {true}},
        {"12 of 20 deleted in target, No", 12, true, 50, {false}},
        {"share 0 never asks", 12, false, 0, {}},
        {"9 removals never ask", 9, false, 50, {}},
        {"10 of 20 is not more than half", 10, false, 50, {}},
    };
    const auto name = [](int file) {
        return (file < 8 ? "sub/n" : "n") + std::to_string(file) + ".txt";
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Task task;
        for (const char *side : {"src/", "dst/"})
            for (int file = 0; file < 20; ++file)
                task.write(side + name(file), "x", kBase);
        ASSERT_EQ(task.run(), Lines{});
        const std::string &emptied = c.inTarget ? task.target : task.source;
        const std::string &other = c.inTarget ? task.source : task.target;
        fs::remove_all(emptied + "/sub");
        for (int file = 8; file < c.deleted; ++file)
            fs::remove(emptied + "/" + name(file));
        const std::string otherBefore = TreeListing(other);
        const std::string emptiedListing = TreeListing(emptied);

        const auto run = [&](std::deque<bool> answers) {
            EngineHarness h(kModeMutualSynchronize);
            h.options.removalShare = c.share;
            h.prompter.confirmAnswers = answers;
            SyncRemembering(h.ctx, task.source, task.target, TaskFilters{}, task.memory);
            EXPECT_TRUE(h.prompter.confirmAnswers.empty()) << "a question not asked";
            return std::pair{h.lines(), h.prompter.asked};
        };
        const auto [lines, asked] = run(c.answers);
        if (!c.answers.empty()) {
            EXPECT_EQ(asked,
                      (Lines{"Confirmation|This task would remove " + std::to_string(c.deleted) +
                             " of the 20 files in " + other + ". Go on?"}));
        }
        if (!c.answers.empty() && !c.answers.front()) {
            EXPECT_EQ(lines, (Lines{"Stopped before removing 12 of the 20 files in " + other +
                                    " (more than 50 % of them, and the removal was not "
                                    "confirmed)|3"}));
            EXPECT_EQ(TreeListing(other), otherBefore);
            // Nothing was forgotten: the next run asks again, and may remove.
            EXPECT_EQ(run({true}).second.size(), 1u);
        } else {
            // "sub" as one line, and one for each top file.
            EXPECT_EQ(lines.size(), std::size_t(c.deleted - 8 + 1));
        }
        EXPECT_EQ(TreeListing(other), emptiedListing);
        EXPECT_EQ(run({}).first, Lines{});
    }
}

// The removals wait for the question (12 of 20); a file the user changes
// meanwhile is no longer the one the memory knew, and stays. The next run finds it
// changed on its side and deleted on the other, and copies it back.
TEST(SyncRemembering, FileChangedBeforeItsHeldRemovalStays) {
    Task task;
    for (const char *side : {"src/", "dst/"})
        for (int file = 0; file < 20; ++file)
            task.write(side + std::string("n") + std::to_string(file) + ".txt", "x", kBase);
    ASSERT_EQ(task.run(), Lines{});
    for (int file = 0; file < 12; ++file)
        std::filesystem::remove(task.source + "/n" + std::to_string(file) + ".txt");
    const std::string edited = task.target + "/n5.txt";

    EngineHarness h(kModeMutualSynchronize);
    h.options.removalShare = 50;
    h.prompter.confirmAnswers = {true};
    h.prompter.beforeAnswer = [&] { task.write("dst/n5.txt", "edited meanwhile", kBase + 60); };
    SyncRemembering(h.ctx, task.source, task.target, TaskFilters{}, task.memory);

    EXPECT_EQ(h.prompter.asked.size(), 1u);
    const Lines lines = h.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Changed during the run, not removed: " + edited + "|2"),
              lines.end())
        << ::testing::PrintToString(lines);
    EXPECT_EQ(ReadFile(edited), "edited meanwhile");
    EXPECT_FALSE(std::filesystem::exists(task.target + "/n4.txt"));

    task.run();
    EXPECT_EQ(ReadFile(task.source + "/n5.txt"), "edited meanwhile");
}

// An empty folder deleted on one side takes no file, and goes from the other
// side too, without a question.
TEST(SyncRemembering, EmptyFolderDeletedOnOneSideGoesFromTheOther) {
    Task task;
    for (const char *side : {"src/", "dst/"}) {
        task.write(side + std::string("kept.txt"), "k", kBase);
        test::MakeFolders(task.dir / (side + std::string("empty")));
    }
    ASSERT_EQ(task.run(), Lines{});
    std::filesystem::remove(task.source + "/empty");

    EXPECT_EQ(task.run(), Lines{"Removed (deleted in source since the last run) " + task.target +
                                "/empty (an empty folder, deleted for good)|2"});
    EXPECT_FALSE(std::filesystem::exists(task.target + "/empty"));
    EXPECT_EQ(task.run(), Lines{});
}

// Another run of the task, here in another process, holds the task: this run
// leaves both trees and the memory alone and says why. The lock goes with
// its holder, and the next run carries the deletion over.
TEST(SyncRemembering, RunOfATaskAnotherRunHoldsLeavesItAlone) {
    Task task;
    RememberedPair(task);
    std::filesystem::remove(task.source + "/a.txt");
    task.write("dst/new.txt", "n", kBase);
    const std::string sourceBefore = TreeListing(task.source);
    const std::string targetBefore = TreeListing(task.target);
    {
        test::LockHolder otherRun(LockFilePath(task.memory));
        ASSERT_TRUE(otherRun.holds());
        for (const bool dryRun : {true, false}) {
            SCOPED_TRACE(dryRun);
            EXPECT_EQ(task.run(dryRun), Lines{"Can not synchronize " + task.source +
                                              " (it is being synchronized by another run)|3"});
            EXPECT_EQ(TreeListing(task.source), sourceBefore);
            EXPECT_EQ(TreeListing(task.target), targetBefore);
        }
    }
    EXPECT_EQ(task.run(), Lines{"Removed (deleted in source since the last run) " + task.target +
                                "/a.txt (deleted for good)|2"});
    EXPECT_EQ(ReadFile(task.source + "/new.txt"), "n");
}

// The version kept beside keeps the name's last extension at its end; a
// name whose only dot begins it has none.
TEST(SyncRemembering, ConflictNameKeepsTheExtension) {
    const std::pair<const char *, const char *> names[] = {
        {".bashrc", ".bashrc (conflict 2023-11-14 221420)"},
        {"archive.tar.gz", "archive.tar (conflict 2023-11-14 221420).gz"},
        {"README", "README (conflict 2023-11-14 221420)"},
    };
    for (const auto &[name, kept] : names) {
        SCOPED_TRACE(name);
        Task task;
        for (const char *side : {"src/", "dst/"})
            task.write(side + std::string(name), "old", kBase);
        ASSERT_EQ(task.run(), Lines{});
        task.write("src/" + std::string(name), "source", kBase + 60);
        task.write("dst/" + std::string(name), "target!", kBase + 120);
        EXPECT_EQ(task.run(), Lines{"Conflict, both versions kept: " + task.source + "/" + name +
                                    "; the target's version stays under the name, the source's "
                                    "is kept as " +
                                    kept + "|3"});
        const std::string both = "f " + std::string(kept) + " 6\nf " + std::string(name) + " 7\n";
        EXPECT_EQ(TreeListing(task.source), both);
        EXPECT_EQ(TreeListing(task.target), both);
    }
}

// An unchanged file takes the source's read-only bit across, as the mutual
// synchronization does, without a copy and without a change to remember.
TEST(SyncRemembering, UnchangedFileTakesTheSourcesReadOnlyBit) {
    namespace fs = std::filesystem;
    Task task;
    RememberedPair(task);
    for (const fs::perms mode : {fs::perms(0444), fs::perms(0644)}) {
        SCOPED_TRACE(int(mode));
        fs::permissions(task.source + "/sub/c.txt", mode);
        EXPECT_EQ(task.run(), Lines{"Updated attributes " + task.target + "/sub/c.txt|2"});
        EXPECT_EQ(fs::status(task.target + "/sub/c.txt").permissions(), mode);
        EXPECT_EQ(TreeListing(task.target), kPair);
        EXPECT_EQ(task.run(), Lines{});
    }
}

// A folder on both sides takes the source folder's read-only bit, as in the
// mutual synchronization, once the files of its run are in it.
TEST(SyncRemembering, FolderOnBothSidesTakesTheSourcesReadOnlyBit) {
    namespace fs = std::filesystem;
    Task task;
    RememberedPair(task);
    for (const fs::perms mode : {fs::perms(0555), fs::perms(0755)}) {
        SCOPED_TRACE(int(mode));
        task.write("src/sub/new" + std::to_string(int(mode)) + ".txt", "new", kBase + 200);
        fs::permissions(task.source + "/sub", mode);
        task.run();
        EXPECT_EQ(fs::status(task.target + "/sub").permissions(), mode);
        EXPECT_EQ(ReadFile(task.target + "/sub/new" + std::to_string(int(mode)) + ".txt"), "new");
        EXPECT_EQ(task.run(), Lines{});
    }
}

// The entries of folder, a link with its target text (TreeListing would
// name a link to a folder by where it leads).
std::string EntriesWithLinks(const std::string &folder) {
    std::vector<std::string> lines;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        lines.push_back(entry.is_symlink()
                            ? "l " + name + " -> " + std::filesystem::read_symlink(entry).string()
                            : "- " + name);
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string &line : lines)
        out += line + "\n";
    return out;
}

// Without links taken as links, a link to a file is read as that file, and
// is removed as a link; nothing is written through it, nor does a file take
// its place. A folder link is never entered, and a link that leads nowhere
// has nothing to copy: both are skipped with a line.
TEST(SyncRemembering, LinksFollowedOnlyToBeRead) {
    namespace fs = std::filesystem;
    Task task;
    task.write("outside/notes.txt", "notes", kBase);
    task.write("outside/folder/x.txt", "x", kBase);
    task.write("src/a.txt", "a", kBase);
    test::MakeFolders(task.target);
    fs::create_symlink(task.dir / "outside/notes.txt", task.source + "/notes.txt");
    fs::create_symlink(task.dir / "outside/folder", task.source + "/folder");
    fs::create_symlink(task.dir / "outside/none", task.target + "/none");
    const Lines skipped{"Skipped link " + task.source + "/folder|2",
                        "Skipped link " + task.target + "/none|2"};
    task.run(); // the first run is the mutual synchronization's own
    EXPECT_EQ(ReadFile(task.target + "/notes.txt"), "notes");
    EXPECT_FALSE(fs::is_symlink(task.target + "/notes.txt"));
    EXPECT_EQ(task.run(), skipped);

    // Changed where it leads: read through and copied across.
    task.write("outside/notes.txt", "notes, longer", kBase + 60);
    EXPECT_EQ(task.run(), skipped);
    EXPECT_EQ(ReadFile(task.target + "/notes.txt"), "notes, longer");

    // Changed on the other side: the link stays a link, and its end as it was.
    task.write("dst/notes.txt", "edited in the target", kBase + 120);
    Lines kept = skipped;
    kept.push_back("Skipped link " + task.source + "/notes.txt|2");
    EXPECT_EQ(task.run(), kept);
    EXPECT_TRUE(fs::is_symlink(task.source + "/notes.txt"));
    EXPECT_EQ(ReadFile(task.dir / "outside/notes.txt"), "notes, longer");

    // Deleted on the other side: the link goes, what it leads to stays.
    task.write("dst/notes.txt", "notes, longer", kBase + 60);
    ASSERT_EQ(task.run(), skipped);
    fs::remove(task.target + "/notes.txt");
    Lines removed = skipped;
    removed.push_back("Removed (deleted in target since the last run) " + task.source +
                      "/notes.txt (deleted for good)|2");
    EXPECT_EQ(task.run(), removed);
    EXPECT_FALSE(fs::exists(fs::symlink_status(task.source + "/notes.txt")));
    EXPECT_EQ(ReadFile(task.dir / "outside/notes.txt"), "notes, longer");
    EXPECT_EQ(TreeListing(task.dir / "outside"), "d folder\nf folder/x.txt 1\nf notes.txt 13\n");
    // The first run, the mutual synchronization's own, entered the folder
    // link; the runs after it never do.
    EXPECT_EQ(TreeListing(task.target), "d folder\nf a.txt 1\nf folder/x.txt 1\nl none\n");
}

// Links taken as links ("[Ln]") are entries of their own: copied as links,
// remembered by their text and time, removed as links, and a link changed
// on both sides keeps both versions.
TEST(SyncRemembering, LinksTakenAsLinksAreEntriesOfTheirOwn) {
    namespace fs = std::filesystem;
    const std::string options = "[Mut][Mem][FD][Ln]";
    Task task;
    task.write("outside/folder/x.txt", "x", kBase);
    test::MakeFolders(task.source);
    test::MakeFolders(task.target);
    fs::create_symlink(task.dir / "outside/folder", task.source + "/folder");
    fs::create_symlink("nowhere", task.target + "/dangling");
    fs::create_symlink("a", task.target + "/short");
    const auto run = [&] { return task.run(false, EmptySourceAnswer::No, options); };
    ASSERT_EQ(run(), Lines{});
    const std::string both =
        "l dangling -> nowhere\nl folder -> " + task.dir / "outside/folder" + "\nl short -> a\n";
    EXPECT_EQ(EntriesWithLinks(task.source), both);
    EXPECT_EQ(EntriesWithLinks(task.target), both);
    EXPECT_EQ(run(), Lines{});

    // Retargeted in the source: the target's link follows.
    fs::remove(task.source + "/short");
    fs::create_symlink("b", task.source + "/short");
    EXPECT_EQ(run(), Lines{});
    EXPECT_EQ(fs::read_symlink(task.target + "/short"), "b");

    // Deleted in the target: the source's link goes, and only the link.
    fs::remove(task.target + "/folder");
    EXPECT_EQ(run(), Lines{"Removed (deleted in target since the last run) " + task.source +
                           "/folder (deleted for good)|2"});
    EXPECT_FALSE(fs::exists(fs::symlink_status(task.source + "/folder")));
    EXPECT_EQ(ReadFile(task.dir / "outside/folder/x.txt"), "x");

    // Retargeted on both sides: both versions kept on both sides.
    fs::remove(task.source + "/short");
    fs::create_symlink("from source", task.source + "/short");
    fs::remove(task.target + "/short");
    fs::create_symlink("from target", task.target + "/short");
    const Lines lines = run();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Conflict, both versions kept: " + task.source + "/short; ", 0), 0u)
        << lines[0];
    EXPECT_EQ(EntriesWithLinks(task.source), EntriesWithLinks(task.target));
    int links = 0;
    for (const auto &entry : fs::directory_iterator(task.source))
        if (entry.path().filename().string().rfind("short", 0) == 0) {
            ++links;
            EXPECT_TRUE(entry.is_symlink());
        }
    EXPECT_EQ(links, 2);
    EXPECT_EQ(run(), Lines{});
}

// A link whose copy failed keeps what the memory knew of it: the next run
// copies it again, where a forgotten entry would make it a conflict.
TEST(SyncRemembering, FailedLinkCopyIsTriedAgain) {
    namespace fs = std::filesystem;
    const std::string options = "[Mut][Mem][FD][Ln]";
    Task task;
    test::MakeFolders(task.source);
    test::MakeFolders(task.target);
    fs::create_symlink("a", task.source + "/short");
    const auto run = [&] { return task.run(false, EmptySourceAnswer::No, options); };
    ASSERT_EQ(run(), Lines{});

    fs::remove(task.source + "/short");
    fs::create_symlink("b", task.source + "/short");
    if (!test::SetImmutable(task.target, true))
        GTEST_SKIP() << "needs a file system that keeps the immutable flag";
    // A folder that takes no new entry is not a volume without links.
    const Lines failed = run();
    test::SetImmutable(task.target, false);
    EXPECT_EQ(failed, Lines{"Failed copy " + task.source + "/short (Operation not permitted)|3"});
    EXPECT_EQ(fs::read_symlink(task.target + "/short"), "a");

    EXPECT_EQ(run(), Lines{});
    EXPECT_EQ(EntriesWithLinks(task.source), "l short -> b\n");
    EXPECT_EQ(EntriesWithLinks(task.target), "l short -> b\n");
}

// A removal that fails is said, and the memory keeps its entry: the next run
// tries it again instead of taking the file for a new one and copying it back.
TEST(SyncRemembering, FailedRemovalKeepsItsEntry) {
    Task task;
    RememberedPair(task);
    std::filesystem::remove(task.source + "/a.txt");
    std::filesystem::remove(task.source + "/b.txt");
    const std::string stuck = task.target + "/b.txt";
    if (!test::SetImmutable(stuck, true))
        GTEST_SKIP() << "cannot make a file immutable here (needs CAP_LINUX_IMMUTABLE)";
    // Whatever fails below, the temporary folder can still be removed.
    const std::unique_ptr<const std::string, void (*)(const std::string *)> release(
        &stuck, [](const std::string *path) { test::SetImmutable(*path, false); });
    for (int turn = 0; turn < 2; ++turn) {
        const Lines lines = task.run();
        if (turn == 0) {
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(lines[0], "Removed (deleted in source since the last run) " + task.target +
                                    "/a.txt (deleted for good)|2");
        } else {
            ASSERT_EQ(lines.size(), 1u);
        }
        EXPECT_EQ(lines.back().rfind("Can not remove " + stuck + " (", 0), 0u) << lines.back();
        EXPECT_EQ(TreeListing(task.source), "d gone\nd sub\nf gone/d.txt 4\nf sub/c.txt 3\n");
    }
    ASSERT_TRUE(test::SetImmutable(stuck, false));
    EXPECT_EQ(task.run(), Lines{"Removed (deleted in source since the last run) " + stuck +
                                " (deleted for good)|2"});
    EXPECT_EQ(TreeListing(task.target), TreeListing(task.source));
}

// A dry run tells what a run would remove and where both versions would be
// kept, and changes neither the trees nor the memory.
TEST(SyncRemembering, DryRunChangesNeitherFilesNorMemory) {
    Task task;
    RememberedPair(task);
    std::filesystem::remove(task.source + "/b.txt");
    task.write("src/a.txt", "source", kBase + 60);
    task.write("dst/a.txt", "target!", kBase + 120);
    task.write("dst/new/n.txt", "n", kBase);
    const std::string sourceBefore = TreeListing(task.source);
    const std::string targetBefore = TreeListing(task.target);
    const std::string storeBefore = ReadFile(task.memory) + ReadFile(task.memory + "-wal");
    const Lines dry = task.run(true);
    EXPECT_EQ(dry, (Lines{"Conflict, both versions kept: " + task.source +
                              "/a.txt; the target's version stays under the name, the source's "
                              "would be kept as a (conflict 2023-11-14 221420).txt|3",
                          "Would remove (deleted in source since the last run) " + task.target +
                              "/b.txt (deleted for good)|2",
                          "Would copy " + task.target + "/new/n.txt to " + task.source +
                              "/new/n.txt|2"}));
    EXPECT_EQ(TreeListing(task.source), sourceBefore);
    EXPECT_EQ(TreeListing(task.target), targetBefore);
    EXPECT_EQ(ReadFile(task.memory) + ReadFile(task.memory + "-wal"), storeBefore);
    // The memory still knows b.txt: the real run carries the deletion over.
    EXPECT_EQ(task.run().size(), 2u);
    EXPECT_EQ(ReadFile(task.source + "/new/n.txt"), "n");
    EXPECT_FALSE(std::filesystem::exists(task.target + "/b.txt"));
}

// A store no run can read is moved aside once, never removed, with one line;
// the run is then a first run, which removes nothing, and starts a new memory
// that the next run acts on. A dry run moves nothing.
// A store that an earlier build wrote (a row for each file, a task without
// the volumes) remembers nothing: the run is a first run, removing nothing,
// and from then on the memory works as any other.
TEST(SyncRemembering, StoreOfAnEarlierFormStartsANewMemory) {
    Task task;
    RememberedPair(task);
    for (const char *suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(task.memory + suffix);
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(task.memory.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE task(source BLOB, target BLOB, label BLOB);"
                           "CREATE TABLE entry(folder BLOB, name BLOB, folderflag INTEGER, size "
                           "INTEGER, stime INTEGER, ttime INTEGER);"
                           "INSERT INTO task VALUES ('/s', '/t', '');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    std::filesystem::remove(task.source + "/a.txt");
    EXPECT_EQ(task.run(), Lines{}) << "a first run: a.txt comes back";
    EXPECT_EQ(TreeListing(task.source), kPair);
    std::filesystem::remove(task.source + "/a.txt");
    EXPECT_EQ(task.run(), Lines{"Removed (deleted in source since the last run) " + task.target +
                                "/a.txt (deleted for good)|2"});
    EXPECT_FALSE(std::filesystem::exists(task.target + "/a.txt"));
}

TEST(SyncRemembering, DamagedStoreIsKeptAsideAndANewMemoryStarts) {
    namespace fs = std::filesystem;
    struct Case {
        const char *what;
        std::function<void(const std::string &store)> damage;
        const char *reason; // a pattern
    };
    const Case cases[] = {
        {"not a database",
         [](const std::string &store) { WriteFile(store, std::string(8192, 'x')); },
         "file is not a database"},
        {"pages overwritten",
         [](const std::string &store) {
             std::string bytes = ReadFile(store);
             ASSERT_GT(bytes.size(), 4096u);
             bytes.replace(4096, bytes.size() - 4096, bytes.size() - 4096, '\xa5');
             WriteFile(store, bytes);
         },
         "its check fails: Page \\d+: .*"},
        {"a folder's record of a kind that does not exist",
         [](const std::string &store) {
             // The top folder's record ends with its two folders, "gone" and
             // "sub", each a kind byte (1) and a length before the name.
             std::string bytes = ReadFile(store);
             const std::string folders("\x01\x04gone\x01\x03sub", 11);
             const auto at = bytes.find(folders);
             ASSERT_NE(at, std::string::npos);
             ASSERT_EQ(bytes.find(folders, at + 1), std::string::npos);
             bytes[at] = '\x07';
             WriteFile(store, bytes);
         },
         "the record of folder \"\" is malformed"},
        // Read alone, the store gives all it holds; its check finds it damaged.
        {"a page's free space told wrong",
         [](const std::string &store) {
             std::string bytes = ReadFile(store);
             ASSERT_EQ(bytes.size() % 4096, 0u);
             std::size_t page = 1;
             while (page * 4096 < bytes.size() && bytes[page * 4096] != '\x0a') // a leaf
                 ++page;
             ASSERT_LT(page * 4096, bytes.size());
             ASSERT_EQ(bytes[page * 4096 + 7], '\0');
             bytes[page * 4096 + 7] = '\x05';
             WriteFile(store, bytes);
         },
         "its check fails: Fragmentation of 0 bytes reported as 5 on page \\d+"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Task task;
        RememberedPair(task);
        fs::remove(task.source + "/a.txt");
        ASSERT_FALSE(fs::exists(task.memory + "-wal"));
        c.damage(task.memory);
        ASSERT_FALSE(fs::exists(task.memory + "-wal"));
        const std::string damaged = ReadFile(task.memory);

        const Lines dry = task.run(true);
        ASSERT_EQ(dry.size(), 2u) << ::testing::PrintToString(dry);
        EXPECT_TRUE(std::regex_match(dry[0], std::regex(".*, nothing removed: .*/task\\.db \\(" +
                                                        std::string(c.reason) + "\\)\\|3")))
            << dry[0];
        EXPECT_EQ(dry[0].rfind("Can not read the memory of the last synchronization, nothing "
                               "removed: " +
                                   task.memory + " (",
                               0),
                  0u);
        EXPECT_TRUE(ReadFile(task.memory) == damaged) << "a dry run moves nothing";

        const Lines lines = task.run();
        ASSERT_EQ(lines.size(), 1u);
        const std::regex said(
            "The memory of the last synchronization is damaged, nothing removed, a new one "
            "starts; the damaged one is kept as (.*/task\\.db \\(damaged "
            "\\d{4}-\\d\\d-\\d\\d \\d{6}\\)) \\(" +
            std::string(c.reason) + "\\)\\|3");
        std::smatch kept;
        ASSERT_TRUE(std::regex_match(lines[0], kept, said)) << lines[0];
        EXPECT_TRUE(ReadFile(kept[1]) == damaged) << "the damaged store as it was";
        EXPECT_EQ(TreeListing(task.source), kPair);
        EXPECT_EQ(TreeListing(task.target), kPair);

        // The new memory knows both trees: a deletion now comes across.
        fs::remove(task.target + "/b.txt");
        EXPECT_EQ(task.run(), Lines{"Removed (deleted in target since the last run) " +
                                    task.source + "/b.txt (deleted for good)|2"});
        EXPECT_TRUE(ReadFile(kept[1]) == damaged) << "the damaged store as it was";
    }
}

// A store of no bytes (cut short by a full disk, emptied by another program)
// has lost what it knew: the run says so in one line and is a first run,
// which removes nothing; the new memory then works as any other.
TEST(SyncRemembering, EmptyStoreSaysSoAndRemovesNothing) {
    Task task;
    RememberedPair(task);
    std::filesystem::remove(task.source + "/a.txt");
    std::filesystem::resize_file(task.memory, 0);
    ASSERT_FALSE(std::filesystem::exists(task.memory + "-wal"));
    const std::string said =
        "The memory of the last synchronization is empty, nothing removed%s: " + task.memory +
        " (it holds 0 bytes)|3";
    const auto line = [&](const char *more) {
        return std::regex_replace(said, std::regex("%s"), more);
    };
    EXPECT_EQ(task.run(true), (Lines{line(""), "Would copy " + task.target + "/a.txt to " +
                                                   task.source + "/a.txt|2"}));
    EXPECT_EQ(std::filesystem::file_size(task.memory), 0u) << "a dry run changes nothing";
    EXPECT_EQ(task.run(), Lines{line(", a new one starts")});
    EXPECT_EQ(TreeListing(task.source), kPair);
    EXPECT_EQ(TreeListing(task.target), kPair);

    std::filesystem::remove(task.target + "/b.txt");
    EXPECT_EQ(task.run(), Lines{"Removed (deleted in target since the last run) " + task.source +
                                "/b.txt (deleted for good)|2"});
}

// A store that cannot be opened (here a link in its place, which is never
// followed) is not a damaged one: it stays where it is, and every run says so
// and removes nothing.
TEST(SyncRemembering, UnopenableStoreRemovesNothingAndSaysSoInOneLine) {
    Task task;
    RememberedPair(task);
    std::filesystem::remove(task.source + "/a.txt");
    std::filesystem::rename(task.memory, task.dir / "elsewhere.db");
    std::filesystem::create_symlink(task.dir / "elsewhere.db", task.memory);
    const std::string folderBefore = TreeListing(task.dir / "data");
    for (int turn = 0; turn < 2; ++turn) {
        const Lines lines = task.run();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("Can not read the memory of the last synchronization, nothing "
                                 "removed: " +
                                     task.memory + " (",
                                 0),
                  0u)
            << lines[0];
        EXPECT_EQ(TreeListing(task.source), kPair);
        EXPECT_EQ(TreeListing(task.target), kPair);
        EXPECT_EQ(TreeListing(task.dir / "data"), folderBefore);
    }
}

// A FAT target keeps times on its own grid and ignores case: the memory
// compares each side on its own terms, so an unchanged tree stays unchanged
// and a deletion still comes across.
TEST(SyncRemembering, FatTargetTimeGridAndCase) {
    test::UseUtcTimeZone utc;
    test::FatVolume fat(16);
    TF_SKIP_UNLESS_MOUNTED(fat);
    Task task;
    task.target = fat.path() + "/dst";
    test::MakeFolders(task.target);
    // Odd seconds with a fraction: FAT can hold neither.
    task.write("src/Photo.JPG", "jpeg", kBase + 1);
    SetWriteTime(task.source + "/Photo.JPG", kBase + 1, 700000000);
    task.write("src/b.txt", "bb", kBase + 3);
    EXPECT_EQ(task.run(), Lines{});
    EXPECT_EQ(task.run(), Lines{});
    EXPECT_EQ(ReadFile(task.target + "/Photo.JPG"), "jpeg");

    std::filesystem::remove(task.source + "/b.txt");
    EXPECT_EQ(task.run(), (Lines{"Removed (deleted in source since the last run) " + task.target +
                                 "/b.txt (deleted for good)|2"}));
    EXPECT_FALSE(std::filesystem::exists(task.target + "/b.txt"));
    EXPECT_EQ(ReadFile(task.source + "/Photo.JPG"), "jpeg");

    // One file there under another case is the same file, not two.
    task.write("src/README.txt", "r", kBase + 6);
    WriteFile(task.target + "/readme.TXT", "r");
    SetWriteTime(task.target + "/readme.TXT", kBase + 6);
    EXPECT_EQ(task.run(), Lines{});
    EXPECT_EQ(TreeListing(task.source), "f Photo.JPG 4\nf README.txt 1\n");
}

// A new label on the target's disk voids the memory: the next run is a first
// run, which removes nothing.
TEST(SyncRemembering, AnotherTargetLabelVoidsTheMemory) {
    test::Ext4Volume disk(16, "ONE");
    TF_SKIP_UNLESS_MOUNTED(disk);
    Task task;
    task.target = disk.path() + "/dst";
    test::MakeFolders(task.target);
    RememberedPair(task);
    std::filesystem::remove(task.source + "/a.txt");
    ASSERT_TRUE(disk.relabel("TWO"));
    EXPECT_EQ(task.run(), Lines{});
    EXPECT_EQ(TreeListing(task.source), kPair);
    EXPECT_EQ(TreeListing(task.target), kPair);
}

// A FAT or exFAT disk that comes back as another device (a stick in another
// port) is the same disk: its memory holds, and a deletion comes across
// instead of coming back. Another disk formatted at the same place, with the
// same (no) label, is not: its memory is void, and nothing is removed.
TEST(SyncRemembering, AFatDiskIsRememberedByItsSerial) {
    for (const auto format :
         {test::RemovableDisk::Format::Fat, test::RemovableDisk::Format::Exfat}) {
        SCOPED_TRACE(format == test::RemovableDisk::Format::Fat ? "FAT" : "exFAT");
        test::RemovableDisk disk(format, 16);
        TF_SKIP_UNLESS_MOUNTED(disk);
        Task task;
        task.target = disk.path() + "/dst";
        test::MakeFolders(task.target);
        RememberedPair(task);
        ASSERT_EQ(TreeListing(task.target), kPair);
        ASSERT_TRUE(disk.comeBackOnAnotherDevice());
        std::filesystem::remove(task.source + "/a.txt");
        EXPECT_EQ(task.run(), Lines{"Removed (deleted in source since the last run) " +
                                    task.target + "/a.txt (deleted for good)|2"});
        EXPECT_FALSE(std::filesystem::exists(task.target + "/a.txt"));

        ASSERT_TRUE(disk.formatAnew());
        task.write("src/a.txt", "a", kBase);
        WriteFile(task.target + "/a.txt", "a");
        SetWriteTime(task.target + "/a.txt", kBase);
        EXPECT_EQ(task.run(), Lines{});
        EXPECT_EQ(TreeListing(task.source), kPair);
        EXPECT_EQ(TreeListing(task.target), kPair);
    }
}

// A store that an earlier build keyed by the device of a FAT side is taken
// once and keyed by the serial from then on; a dry run takes it as well but
// changes nothing.
TEST(SyncRemembering, AStoreKeyedByAFatDevicesNumberIsTakenOnce) {
    test::RemovableDisk disk(test::RemovableDisk::Format::Exfat, 16);
    TF_SKIP_UNLESS_MOUNTED(disk);
    Task task;
    task.target = disk.path() + "/dst";
    test::MakeFolders(task.target);
    RememberedPair(task);
    const auto volumes = [&] {
        sqlite3 *db = nullptr;
        EXPECT_EQ(sqlite3_open(task.memory.c_str(), &db), SQLITE_OK);
        sqlite3_stmt *statement = nullptr;
        std::string text;
        if (sqlite3_prepare_v2(db, "SELECT volumes FROM task", -1, &statement, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            text.assign(static_cast<const char *>(sqlite3_column_blob(statement, 0)),
                        std::size_t(sqlite3_column_bytes(statement, 0)));
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return text;
    };
    const std::string now = FileSystemId(task.source) + " " + FileSystemId(task.target);
    const std::string former =
        KernelFileSystemId(task.source) + " " + KernelFileSystemId(task.target);
    ASSERT_NE(now, former);
    ASSERT_EQ(volumes(), now);
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(task.memory.c_str(), &db), SQLITE_OK);
    sqlite3_stmt *statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE task SET volumes = ?", -1, &statement, nullptr),
              SQLITE_OK);
    sqlite3_bind_blob(statement, 1, former.data(), int(former.size()), SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
    sqlite3_close(db);

    std::filesystem::remove(task.source + "/a.txt");
    const Lines dry = task.run(true);
    EXPECT_NE(std::find(dry.begin(), dry.end(),
                        "Would remove (deleted in source since the last run) " + task.target +
                            "/a.txt (deleted for good)|2"),
              dry.end())
        << ::testing::PrintToString(dry);
    EXPECT_EQ(volumes(), former);
    EXPECT_EQ(task.run(), Lines{"Removed (deleted in source since the last run) " + task.target +
                                "/a.txt (deleted for good)|2"});
    EXPECT_EQ(volumes(), now);
    std::filesystem::remove(task.target + "/b.txt");
    EXPECT_EQ(task.run(), Lines{"Removed (deleted in target since the last run) " + task.source +
                                "/b.txt (deleted for good)|2"});
}

// A folder's record holds every kind of entry, names of any byte and
// length, and numbers of any sign; one cut short anywhere, or of a kind
// that does not exist, is not taken for a shorter one.
TEST(SyncMemory, FolderRecordBytes) {
    const RememberedFolder rows = {
        {"a.txt", {false, 3, -7, 1LL << 62}},
        {std::string(300, 'n'), {false, ~0ULL, 0, -1}},
        {std::string("\xff\0name", 7), {false, 5, 10, 11, true}},
        {"sub", {true}},
    };
    const std::string bytes = EncodeRememberedFolder(rows);
    const auto decode = [](const std::string &value, RememberedFolder &into) {
        return DecodeRememberedFolder(reinterpret_cast<const unsigned char *>(value.data()),
                                      value.size(), into);
    };
    RememberedFolder back;
    ASSERT_TRUE(decode(bytes, back));
    EXPECT_EQ(back, rows);
    for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
        RememberedFolder part;
        if (!decode(bytes.substr(0, cut), part))
            continue;
        // Only a cut between two entries is a whole record, of the first ones.
        EXPECT_LT(part.size(), rows.size()) << cut;
        for (const auto &[name, entry] : part)
            EXPECT_TRUE(rows.count(name) && rows.at(name) == entry) << cut;
    }
    RememberedFolder none;
    EXPECT_FALSE(decode(std::string("\x03\x01x", 3), none));
}

TEST(SyncMemory, WhatOneRunSavesTheNextReads) {
    TempDir dir;
    const std::string file = MemoryFileFor(dir.path() + "/", "/s", "/t");
    EXPECT_EQ(file.rfind(dir.path() + "/Sync memory/", 0), 0u);
    EXPECT_NE(file, MemoryFileFor(dir.path() + "/", "/s", "/t2"));
    const MemoryKey key{"/s", "/t", "BACKUP", "fs-a fs-b"};
    const RememberedFolder top = {{"a.txt", {false, 3, 10, 11}}, {"sub", {true}}};
    const RememberedFolder sub = {{std::string("\xff name"), {false, 5, -7, 1LL << 60}}};
    {
        std::string problem;
        auto memory = SyncMemory::Open(file, key, false, problem);
        ASSERT_TRUE(memory) << problem;
        EXPECT_FALSE(memory->remembers());
        ASSERT_TRUE(memory->saveFolder("", top, problem)) << problem;
        ASSERT_TRUE(memory->saveFolder("sub", sub, problem)) << problem;
        ASSERT_TRUE(memory->saveFolder("sub/deeper", sub, problem)) << problem;
        ASSERT_TRUE(memory->saveFolder("sub2", sub, problem)) << problem;
        ASSERT_TRUE(memory->markRecorded(problem)) << problem;
    }
    std::string problem;
    auto memory = SyncMemory::Open(file, key, true, problem);
    ASSERT_TRUE(memory) << problem;
    EXPECT_TRUE(memory->remembers());
    EXPECT_EQ(memory->folder(""), top);
    EXPECT_EQ(memory->folder("sub"), sub);
    EXPECT_TRUE(memory->folder("none").empty());
    memory.reset();

    // Another disk under the same mount point and label is not remembered.
    memory = SyncMemory::Open(file, {"/s", "/t", "BACKUP", "fs-a fs-c"}, true, problem);
    ASSERT_TRUE(memory) << problem;
    EXPECT_FALSE(memory->remembers());

    // A folder that is gone takes its whole tree along, and nothing beside it.
    memory = SyncMemory::Open(file, key, false, problem);
    ASSERT_TRUE(memory->saveFolder("", {{"a.txt", {false, 3, 10, 11}}}, problem)) << problem;
    memory = SyncMemory::Open(file, key, true, problem);
    EXPECT_TRUE(memory->folder("sub").empty());
    EXPECT_TRUE(memory->folder("sub/deeper").empty());
    EXPECT_EQ(memory->folder("sub2"), sub);

    // Another label voids it.
    memory = SyncMemory::Open(file, {"/s", "/t", "OTHER", "fs-a fs-b"}, false, problem);
    ASSERT_TRUE(memory) << problem;
    EXPECT_FALSE(memory->remembers());
    EXPECT_TRUE(memory->folder("").empty());
    memory = SyncMemory::Open(file, key, true, problem);
    EXPECT_FALSE(memory->remembers());

    // A first run cut short before its record was whole leaves a memory
    // that the next run does not trust.
    memory = SyncMemory::Open(file, key, false, problem);
    ASSERT_TRUE(memory->saveFolder("", top, problem)) << problem;
    memory = SyncMemory::Open(file, key, false, problem);
    EXPECT_FALSE(memory->remembers());
    EXPECT_TRUE(memory->folder("").empty());
}

} // namespace
} // namespace tf
