// The read-ahead beside the walks: the same trees give the same lines,
// counters and targets with its helpers, whose listings the walk takes, as
// without them; a listing is taken only while its folder is still the one
// listed; and the helpers neither hang nor outlive the walk on trees with
// link cycles, unreadable folders and pipes.

#include "compare/folder_comparison.h"
#include "compare/too_deep_folder.h"
#include "engine/filters.h"
#include "engine/folder_copy.h"
#include "engine/folder_sync.h"
#include "engine/kept_listing.h"
#include "engine/metadata_read_ahead.h"
#include "engine/mutual_memory_sync.h"
#include "engine_harness.h"
#include "platform/directory.h"
#include "support/mounts.h"
#include "support/temp_dir.h"

#include <dirent.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {
namespace {

using test::EngineHarness;
using test::kWalks;
using test::TempDir;
using test::TreeListing;
using test::Walk;
using test::WalkCase;
using test::WriteFile;
using Lines = std::vector<std::string>;

constexpr long long kTime = 1700000000;

// Threads of this process, as the kernel lists them.
int ThreadCount() {
    int count = 0;
    if (DIR *dir = opendir("/proc/self/task")) {
        while (dirent *d = readdir(dir))
            count += d->d_name[0] != '.';
        closedir(dir);
    }
    return count;
}

// The thread count once joined helpers have left the kernel's list too: a
// joined thread can still be listed for a moment after the join returns.
int SettledThreadCount(int expected) {
    int count = ThreadCount();
    for (int i = 0; i < 200 && count != expected; ++i) {
        usleep(10000);
        count = ThreadCount();
    }
    return count;
}

Lines Normalized(Lines lines, const std::string &dir) {
    for (std::string &line : lines) // the folders differ from run to run
        for (auto at = line.find(dir); at != std::string::npos; at = line.find(dir))
            line.replace(at, dir.size(), "<dir>");
    return lines;
}

// A source and a target that differ in every way a walk looks at: nested
// folders, folders and files only on one side, links (one of them a cycle,
// one to a folder elsewhere in the tree), a pipe, and a chain of folders
// that reaches deeper than a path may name, so that the source cannot be
// read at its bottom (the source's name is the longer: its chain fails to
// list before the target's fails to be made). The chmod makes a folder
// unreadable where the tests do not run as root.
struct Trees {
    std::string source, target, memory;
    std::unique_ptr<test::TooDeepFolder> chain;

    explicit Trees(const std::string &dir)
        : source(dir + "/src-" + std::string(210, 's')), target(dir + "/dst"),
          memory(dir + "/data/Sync memory/task.db") {
        test::MakeFolders(dir + "/data");
        for (int d = 0; d < 12; ++d)
            for (int f = 0; f < 5; ++f)
                WriteFile(source + "/d" + std::to_string(d) + "/e/f" + std::to_string(f), "x");
        WriteFile(source + "/a/b/c/d/e/deep", "deep");
        WriteFile(target + "/d3/only-in-target", "t");
        WriteFile(target + "/gone/deeper/still/f", "t");
        WriteFile(target + "/d4/e/f1", "changed in the target");
        symlink("..", (source + "/d1/e/up").c_str());          // a cycle
        symlink("../../a/b", (source + "/d5/e/to-b").c_str()); // entered by the walk alone
        mkfifo((source + "/d2/pipe").c_str(), 0600);           // never opened
        WriteFile(source + "/locked/inner/f", "l");
        chmod((source + "/locked").c_str(), 0);
        test::MakeFolders(source + "/chain");
        chain = std::make_unique<test::TooDeepFolder>(source + "/chain");
    }
    // Leaves the trees as a listing can read them.
    void open() {
        chain.reset();
        chmod((source + "/locked").c_str(), 0700);
        unlink((source + "/d2/pipe").c_str());
    }
};

struct Outcome {
    Lines lines;
    int copied, failed;
    std::string source, target;
};

Outcome WalkOnce(const WalkCase &walk, int threads) {
    TempDir dir;
    Trees trees(dir.path());
    EngineHarness h(walk.mode);
    h.ctx.readAheadThreads = threads;
    const int before = ThreadCount();
    Walk(h, walk, trees.source, trees.target, trees.memory);
    EXPECT_EQ(SettledThreadCount(before), before) << "a helper outlived the walk";
    trees.open();
    return {Normalized(h.lines(), dir.path()), h.state.CopiedCount, h.state.FailedCount,
            TreeListing(trees.source), TreeListing(trees.target)};
}

void ExpectSame(const Outcome &with, const Outcome &without) {
    EXPECT_EQ(with.lines, without.lines);
    EXPECT_EQ(with.copied, without.copied);
    EXPECT_EQ(with.failed, without.failed);
    EXPECT_EQ(with.source, without.source);
    EXPECT_EQ(with.target, without.target);
}

TEST(ReadAhead, SameOutcomeWithAndWithoutIt) {
    for (const WalkCase &walk : kWalks) {
        SCOPED_TRACE(walk.name);
        const Outcome without = WalkOnce(walk, 0);
        EXPECT_FALSE(without.lines.empty());
        for (int threads : {1, 8}) {
            SCOPED_TRACE(threads);
            ExpectSame(WalkOnce(walk, threads), without);
        }
    }
}

struct Compared {
    std::vector<std::string> source, target; // summary texts, then the lists
    std::size_t unreadable = 0;
};

Compared CompareOnce(const std::string &source, const std::string &target, int threads) {
    struct NoHost : CompareHost {
        void stepProgress() override {}
        void processEvents() override {}
        void sourceSideReady(const SideSummary &) override {}
    } host;
    FolderComparison comparison(host);
    comparison.ReadAheadThreads = threads;
    const ComparisonResult result = comparison.RunComparison(source, target);
    Compared compared;
    for (const auto &[texts, list, side] :
         {std::tuple{&result.source.texts, &comparison.SourceDifferences, &compared.source},
          {&result.target.texts, &comparison.TargetDifferences, &compared.target}}) {
        side->assign(texts->begin(), texts->end());
        for (const DifferentFile &file : *list)
            side->push_back(file.path + " " + std::to_string(file.size) + " " +
                            std::to_string(file.lastWrite) + " " +
                            DifferenceReasonText(file.reason));
    }
    compared.unreadable = comparison.UnreadableFolders.size();
    return compared;
}

TEST(ReadAhead, TheComparisonListsTheSameWithAndWithoutIt) {
    TempDir dir;
    Trees trees(dir.path());
    const Compared without = CompareOnce(trees.source, trees.target, 0);
    EXPECT_GT(without.unreadable, 0u);
    for (int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        const Compared with = CompareOnce(trees.source, trees.target, threads);
        EXPECT_EQ(with.source, without.source);
        EXPECT_EQ(with.target, without.target);
        EXPECT_EQ(with.unreadable, without.unreadable);
    }
}

// More listings than the helpers keep waiting at once, and one folder too
// large to be kept at all, against a target with folders of its own that
// the walk never enters: what the helpers keep is passed over, dropped or
// taken in turn. Previews, so that every run meets the same trees.
TEST(ReadAhead, ATreeLargerThanTheListingsKeptGivesTheSameOutcome) {
    TempDir dir;
    const std::string source = dir / "src", target = dir / "dst";
    for (int t = 0; t < 20; ++t)
        for (int s = 0; s < 20; ++s)
            for (int f = 0; f < 10; ++f) {
                const std::string file =
                    "/t" + std::to_string(t) + "/s" + std::to_string(s) + "/f" + std::to_string(f);
                WriteFile(source + file, "x");
                WriteFile(target + file, (t + s + f) % 7 == 0 ? "changed" : "x");
                test::SetWriteTime(source + file, kTime);
                test::SetWriteTime(target + file, kTime);
            }
    for (int f = 0; f < 12000; ++f)
        WriteFile(source + "/big/f" + std::to_string(f), "");
    for (int t = 0; t < 20; t += 3)
        WriteFile(target + "/t" + std::to_string(t) + "/only-target/x/f", "t");

    const auto preview = [&](int mode, int threads) {
        EngineHarness h(mode);
        h.ctx.dryRun = true;
        h.ctx.readAheadThreads = threads;
        SyncFolder(h.ctx, source, target, TaskFiltersFromOptions("[Rem]"));
        return Outcome{Normalized(h.lines(), dir.path()), h.state.CopiedCount, h.state.FailedCount,
                       "", ""};
    };
    for (int mode : {kModeSynchronizeRemove, kModeMutualSynchronize}) {
        SCOPED_TRACE(mode);
        const Outcome without = preview(mode, 0);
        EXPECT_GT(without.lines.size(), 12000u);
        ExpectSame(preview(mode, 8), without);
    }
    const Compared without = CompareOnce(source, target, 0);
    const Compared with = CompareOnce(source, target, 8);
    EXPECT_EQ(with.source, without.source);
    EXPECT_EQ(with.target, without.target);
}

// The disk that holds the source goes away as the walk comes to its folder
// d2, which the helpers have listed by then: beneath it lies another d2, with
// another file. The walk must not take the helpers' listing of the folder
// that was there; it stops where it would stop without them, with the same
// lines, and changes the same.
TEST(ReadAhead, ADiskThatGoesAwayMidWalkStopsTheWalkAsWithoutIt) {
    for (const WalkCase &walk : {kWalks[1], kWalks[3]}) {
        SCOPED_TRACE(walk.name);
        Outcome outcomes[2];
        for (int threads : {0, 8}) {
            // tmpfs lists a folder in the same order on every volume made
            // alike (ext4 in an order of each volume's own): both walks go
            // through the folders in the same order.
            test::TmpfsVolume disk(16 << 10);
            TF_SKIP_UNLESS_MOUNTED(disk);
            TempDir dir;
            const std::string source = dir / "src", target = dir / "dst";
            test::MakeFolders(dir / "data");
            WriteFile(source + "/d2/beneath.txt", "beneath");
            for (const std::string &root : {disk.path(), target})
                for (const char *file : {"d1/a.txt", "d2/c.txt", "d2/d.txt", "d3/e.txt"}) {
                    WriteFile(root + "/" + file, file);
                    test::SetWriteTime(root + "/" + file, kTime);
                }
            WriteFile(target + "/d3/only-in-target.txt", "t");
            test::BindMount cover(disk.path(), source);
            ASSERT_TRUE(cover.ok());
            EngineHarness h(walk.mode);
            h.ctx.readAheadThreads = threads;
            bool uncovered = false;
            h.host.onStatusText = [&](const std::string &text) {
                // A moment for the helpers to list the small tree.
                if (text == "Synchronizing " + source + "/")
                    usleep(50000);
                if (!uncovered && text == "Synchronizing " + source + "/d2/")
                    uncovered = cover.letGo();
            };
            Walk(h, walk, source, target, dir / "data/Sync memory/task.db");
            ASSERT_TRUE(uncovered);
            outcomes[threads != 0] = {Normalized(h.lines(), dir.path()), h.state.CopiedCount,
                                      h.state.FailedCount, TreeListing(source),
                                      TreeListing(target)};
            EXPECT_TRUE(h.state.StopTaskRequested);
        }
        ExpectSame(outcomes[1], outcomes[0]);
    }
}

// A listing made before is taken only while its folder's path still leads
// to the folder listed.
TEST(ReadAhead, AKeptListingIsOfTheFolderItsPathLeadsTo) {
    const struct {
        const char *name;
        void (*change)(const std::string &folder);
        bool stillThere;
    } cases[] = {
        {"unchanged", [](const std::string &) {}, true},
        {"a file added", [](const std::string &folder) { WriteFile(folder + "/new", "n"); }, true},
        {"another folder in its place",
         [](const std::string &folder) {
             std::filesystem::rename(folder, folder + "-old");
             WriteFile(folder + "/other", "o");
         },
         false},
        {"removed", [](const std::string &folder) { std::filesystem::remove_all(folder); }, false},
        {"a file in its place",
         [](const std::string &folder) {
             std::filesystem::remove_all(folder);
             WriteFile(folder, "f");
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string folder = dir / "folder";
        WriteFile(folder + "/a", "a");
        const std::unique_ptr<FolderReading> reading = SideAt(folder).listFolder(folder);
        std::vector<DirEntry> entries;
        for (DirEntry entry; reading->next(entry);)
            entries.push_back(entry);
        KeptListing kept(entries, *reading);
        c.change(folder);
        EXPECT_EQ(kept.stillAt(folder), c.stillThere);
        EXPECT_EQ(kept.stillAt(folder + "/"), c.stillThere);
        DirEntry entry;
        ASSERT_TRUE(kept.next(entry));
        EXPECT_EQ(entry.name, "a");
        EXPECT_FALSE(kept.next(entry));
    }
}

// A stop at the first subfolder ends the walk; the helpers go with it, even
// with a large tree still ahead of them.
TEST(ReadAhead, StopLeavesNoHelperRunning) {
    TempDir dir;
    for (int d = 0; d < 400; ++d)
        test::MakeFolders(dir / "src/d" + std::to_string(d) + "/a/b");
    EngineHarness h(kModeSynchronize);
    h.host.onStatusText = [&](const std::string &text) {
        if (text.rfind("Synchronizing " + dir / "src/d", 0) == 0)
            h.state.StopTaskRequested = true;
    };
    const int before = ThreadCount();
    test::MakeFolders(dir / "dst");
    SyncFolder(h.ctx, dir / "src", dir / "dst", TaskFiltersFromOptions(""));
    EXPECT_EQ(SettledThreadCount(before), before);
}

} // namespace
} // namespace tf
