// The read-ahead beside the walks: the same trees give the same lines,
// counters and targets with it and without it, and its helpers neither hang
// nor outlive the walk on trees with link cycles, unreadable folders and pipes.

#include "engine/filters.h"
#include "engine/folder_copy.h"
#include "engine/folder_sync.h"
#include "engine/metadata_read_ahead.h"
#include "engine_harness.h"
#include "support/temp_dir.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {
namespace {

using test::EngineHarness;
using test::TempDir;
using test::WriteFile;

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

void MakeTree(const std::string &root) {
    for (int d = 0; d < 12; ++d)
        for (int f = 0; f < 5; ++f)
            WriteFile(root + "/src/d" + std::to_string(d) + "/e/f" + std::to_string(f), "x");
    WriteFile(root + "/dst/d3/only-in-target", "t");
    symlink("..", (root + "/src/d1/e/up").c_str());          // a cycle
    mkfifo((root + "/src/d2/pipe").c_str(), 0600);           // never opened
    WriteFile(root + "/src/locked/inner/f", "l");
    chmod((root + "/src/locked").c_str(), 0);                // unreadable as a user
}

struct Outcome {
    std::vector<std::string> lines;
    int copied, failed;
    std::string source, target;
};

Outcome WalkOnce(int mode, int threads) {
    TempDir dir;
    MakeTree(dir.path());
    EngineHarness h(mode);
    h.ctx.readAheadThreads = threads;
    h.ctx.readAheadAtOnce = true;
    test::MakeFolders(dir / "dst");
    const int before = ThreadCount();
    const TaskFilters filters = TaskFiltersFromOptions("[Rem]");
    if (mode >= 30)
        CopyFolder(h.ctx, dir / "src", dir / "dst", filters);
    else
        SyncFolder(h.ctx, dir / "src", dir / "dst", filters);
    EXPECT_EQ(SettledThreadCount(before), before) << "a helper outlived the walk";
    chmod((dir / "src/locked").c_str(), 0700);
    unlink((dir / "src/d2/pipe").c_str()); // the listing below reads sizes
    std::vector<std::string> lines = h.lines();
    for (std::string &l : lines) // the folders differ from run to run
        l.replace(l.find(dir.path()), dir.path().size(), "<dir>");
    return {lines, h.state.CopiedCount, h.state.FailedCount, test::TreeListing(dir / "src"),
            test::TreeListing(dir / "dst")};
}

TEST(ReadAhead, SameOutcomeWithAndWithoutIt) {
    for (int mode : {kModeSynchronize, kModeSynchronizeRemove, kModeMutualSynchronize,
                     kModeCopy, kModeMove}) {
        SCOPED_TRACE(mode);
        const Outcome without = WalkOnce(mode, 0);
        for (int threads : {1, 8}) {
            const Outcome with = WalkOnce(mode, threads);
            EXPECT_EQ(with.lines, without.lines);
            EXPECT_EQ(with.copied, without.copied);
            EXPECT_EQ(with.failed, without.failed);
            EXPECT_EQ(with.source, without.source);
            EXPECT_EQ(with.target, without.target);
        }
    }
}

// A stop at the first subfolder ends the walk; the helpers go with it, even
// with a large tree still ahead of them.
TEST(ReadAhead, StopLeavesNoHelperRunning) {
    TempDir dir;
    for (int d = 0; d < 400; ++d)
        test::MakeFolders(dir / "src/d" + std::to_string(d) + "/a/b");
    EngineHarness h(kModeSynchronize);
    h.ctx.readAheadAtOnce = true;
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
