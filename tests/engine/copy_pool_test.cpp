// Copies in flight together: a run says, counts and leaves what it does
// without them, also when it is stopped, runs out of space or loses its
// share midway.
#include "engine/filters.h"
#include "engine/folder_copy.h"
#include "engine/folder_sync.h"
#include "engine_harness.h"
#include "platform/path_move.h"
#include "support/metadata_tree.h"
#include "support/mounts.h"
#include "support/temp_dir.h"
#include "support/tree_checker.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::EngineHarness;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using Lines = std::vector<std::string>;

constexpr std::size_t KiB = 1024;

// The walk of the harness's copy type, as the run controller makes it.
void Walk(EngineHarness &h, const std::string &source, const std::string &target) {
    test::MakeFolders(target);
    const TaskFilters filters = TaskFiltersFromOptions("");
    if (h.state.CopyMode >= 30)
        CopyFolder(h.ctx, source, target, filters);
    else
        SyncFolder(h.ctx, source, target, filters);
}

// Every file below root with its content, one sorted line each.
std::string Contents(const std::string &root) {
    std::vector<std::string> files = test::FilesBelow(root);
    std::sort(files.begin(), files.end());
    std::string out;
    for (const std::string &file : files)
        out += file + " " + ReadFile(root + file) + "\n";
    return out;
}

void MakeSource(const std::string &source, int folders, int files) {
    for (int folder = 1; folder <= folders; ++folder)
        for (int file = 0; file < files; ++file)
            WriteFile(source + "/d" + std::to_string(folder) + "/f" + std::to_string(file) + ".txt",
                      std::string(200 + 97 * file, char('a' + file % 26)));
}

// Where a target lies: a folder of this machine with a pool forced on its
// walks, or a share a network's round trip away, whose volume asks for one.
struct Place {
    const char *name;
    std::string root;       // as the walk sees it
    std::string serverRoot; // the same folder where the immutable flag is set
    int pooled;             // the harness's pool setting for a run with one
};

// One run of each copy type with something to say at every turn, with and
// without the pool: new files in three folders, an older version replaced,
// one the target holds immutable (its replacement fails, with why), a pipe
// passed over, a folder where the source has a file, an entry only the
// target holds.
void CompareWithAndWithoutPool(const Place &place, const TempDir &local) {
    const int modes[] = {kModeSynchronize, kModeSynchronizeRemove, kModeMutualSynchronize,
                         kModeCopy, kModeMove};
    int run = 0;
    for (const int mode : modes) {
        SCOPED_TRACE("copy type " + std::to_string(mode));
        struct Outcome {
            Lines lines;
            std::int32_t copied, failed;
            std::uint64_t bytes;
            bool error;
            std::string source, target;
        } outcomes[2];
        for (const bool pooled : {false, true}) {
            const std::string source =
                local / (place.name + std::string("-src") + std::to_string(run));
            const std::string name = "dst" + std::to_string(run++);
            const std::string target = place.root + "/" + name;
            MakeSource(source, 3, 6);
            WriteFile(source + "/d1/old.txt", "the new version");
            test::SetWriteTime(source + "/d1/old.txt", 1765790100);
            WriteFile(target + "/d1/old.txt", "old");
            test::SetWriteTime(target + "/d1/old.txt", 1765790000);
            WriteFile(source + "/d2/locked.txt", "the new locked one");
            test::SetWriteTime(source + "/d2/locked.txt", 1765790100);
            WriteFile(target + "/d2/locked.txt", "locked");
            test::SetWriteTime(target + "/d2/locked.txt", 1765790000);
            ASSERT_EQ(mkfifo((source + "/d3/pipe").c_str(), 0644), 0);
            WriteFile(source + "/d3/clash", "a file");
            test::MakeFolders(target + "/d3/clash/inner");
            WriteFile(target + "/d2/only-in-target.txt", "t");
            const std::string locked = place.serverRoot + "/" + name + "/d2/locked.txt";
            if (!test::SetImmutable(locked, true))
                GTEST_SKIP() << "needs a file system that keeps the immutable flag";

            EngineHarness h(mode);
            h.ctx.copyPoolWorkers = pooled ? place.pooled : -1;
            Walk(h, source, target);
            test::SetImmutable(locked, false);
            Outcome &outcome = outcomes[pooled];
            for (std::string line : h.lines()) {
                for (const auto &[path, mark] : {std::pair{target, "<dst>"}, {source, "<src>"}})
                    for (std::size_t at; (at = line.find(path)) != std::string::npos;)
                        line.replace(at, path.size(), mark);
                outcome.lines.push_back(line);
            }
            outcome.copied = h.state.CopiedCount;
            outcome.failed = h.state.FailedCount;
            outcome.bytes = h.state.copiedBytes;
            outcome.error = h.state.ErrorOccurred;
            outcome.source = Contents(source);
            outcome.target = Contents(target);
        }
        EXPECT_EQ(outcomes[1].lines, outcomes[0].lines);
        EXPECT_EQ(outcomes[1].copied, outcomes[0].copied);
        EXPECT_EQ(outcomes[1].failed, outcomes[0].failed);
        EXPECT_EQ(outcomes[1].bytes, outcomes[0].bytes);
        EXPECT_EQ(outcomes[1].error, outcomes[0].error);
        EXPECT_EQ(outcomes[1].source, outcomes[0].source);
        EXPECT_EQ(outcomes[1].target, outcomes[0].target);
        // The run met a failed copy among the others, so order was at stake.
        bool failedReplacement = false;
        for (const std::string &line : outcomes[1].lines)
            failedReplacement =
                failedReplacement || line.rfind("Failed copy <src>/d2/locked.txt (", 0) == 0;
        EXPECT_TRUE(failedReplacement);
    }
}

TEST(CopyPool, LinesCountersAndTreesAsWithoutIt) {
    TempDir local;
    {
        SCOPED_TRACE("local folder, pool forced");
        test::MakeFolders(local / "here");
        CompareWithAndWithoutPool({"local", local / "here", local / "here", 4}, local);
    }
    test::SshfsVolume share(10);
    TF_SKIP_UNLESS_MOUNTED(share);
    SCOPED_TRACE("share at a 10 ms round trip");
    CompareWithAndWithoutPool({"share", share.path(), share.remote(), 0}, local);
}

// Several copies in flight on a volume that fills up: one question, asked
// once none is in flight, and no copy fails for want of space meanwhile.
TEST(CopyPool, OneFreeSpaceQuestionWhileCopiesAreInFlight) {
    for (const bool freeSpace : {false, true}) {
        SCOPED_TRACE(freeSpace ? "space freed, then Retry" : "Abort");
        test::TmpfsVolume volume(1024);
        TF_SKIP_UNLESS_MOUNTED(volume);
        TempDir dir;
        const std::string target = volume.path() + "/dst";
        for (int file = 0; file < 8; ++file)
            WriteFile(dir / "src/f" + std::to_string(file) + ".bin",
                      std::string(100 * KiB, char('a' + file)));
        WriteFile(target + "/filler", std::string(600 * KiB, 'f'));
        EngineHarness h(kModeSynchronize);
        h.ctx.copyPoolWorkers = 4;
        h.prompter.answers = {freeSpace ? AbortRetryIgnore::Retry : AbortRetryIgnore::Abort};
        if (freeSpace)
            h.prompter.beforeAnswer = [&] { fs::remove(target + "/filler"); };
        SyncFolder(h.ctx, dir / "src", target, TaskFiltersFromOptions("[Syn]"));

        EXPECT_EQ(h.prompter.asked.size(), 1u);
        for (const std::string &line : h.lines())
            EXPECT_EQ(line.find("Failed copy"), std::string::npos) << line;
        EXPECT_EQ(h.state.StopTaskRequested, !freeSpace);
        fs::remove(target + "/filler");
        EXPECT_EQ(test::PartialCopies(dir / "src", target), "");
        EXPECT_EQ(test::FilesBelow(target).size(),
                  freeSpace ? 8u : std::size_t(h.state.CopiedCount));
    }
}

// Without a pool, a large file is still copied beside the walk: the window
// keeps its turns while the copy is made (here while a move to another
// volume holds between its copy and the removal of its source), and the run
// says and leaves what it would have.
TEST(CopyPool, TheWindowAnswersWhileALargeFileIsCopied) {
    test::TmpfsVolume volume(64 * 1024);
    TF_SKIP_UNLESS_MOUNTED(volume);
    // A move, and a move to a free name, which goes its own way.
    for (const int mode : {kModeMove, kModeMoveRename}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        const std::string source = volume.path() + "/src";
        WriteFile(source + "/big.bin", std::string(20 << 20, 'b'));
        WriteFile(source + "/small.txt", "s");
        EngineHarness h(mode);
        h.ctx.copyPoolWorkers = -1;
        std::atomic<bool> copying{false};
        std::atomic<int> turnsWhileCopying{0};
        h.host.onProcessEvents = [&] { turnsWhileCopying += copying ? 1 : 0; };
        SetBeforeMovedSourceRemovedForTest([&](const std::string &) {
            copying = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            copying = false;
        });
        Walk(h, source, dir / "dst");
        SetBeforeMovedSourceRemovedForTest({});

        EXPECT_GE(turnsWhileCopying, 2);
        EXPECT_EQ(test::TreeListing(dir / "dst"), "f big.bin 20971520\nf small.txt 1\n");
        EXPECT_EQ(test::TreeListing(source), "");
        EXPECT_EQ(h.state.CopiedCount, 2);
        EXPECT_TRUE(h.lines().empty()) << h.lines()[0];
    }
}

// Stop while a mutual run copies a folder back whole: that copy ends
// midway with the files already complete, and nothing else the target alone
// holds is copied back.
TEST(CopyPool, StopDuringAFolderCopiedBackEndsThePass) {
    TempDir dir;
    for (const char *folder : {"a", "b"})
        for (int file = 0; file < 3000; ++file)
            WriteFile(dir / "dst/" + folder + "/p" + std::to_string(file) + ".jpg", "picture");
    WriteFile(dir / "dst/c.txt", "c");
    WriteFile(dir / "src/s.txt", "s");
    EngineHarness h(kModeMutualSynchronize);
    h.ctx.copyPoolWorkers = -1;
    h.host.onProcessEvents = [&] {
        for (const char *folder : {"a", "b"})
            if (!test::FilesBelow(dir / "src/" + folder).empty())
                h.state.StopTaskRequested = true;
    };
    // The walk takes the target's entries in the order the folder gives them.
    std::vector<std::string> order;
    for (const auto &entry : fs::directory_iterator(dir / "dst"))
        order.push_back(entry.path().filename().string());
    const std::string stoppedIn = *std::find_if(order.begin(), order.end(),
                                                [](const std::string &n) { return n != "c.txt"; });
    const bool cBefore = std::find(order.begin(), order.end(), "c.txt") <
                         std::find(order.begin(), order.end(), stoppedIn);
    Walk(h, dir / "src", dir / "dst");

    const std::string other = stoppedIn == "a" ? "b" : "a";
    const std::size_t copied = test::FilesBelow(dir / "src/" + stoppedIn).size();
    EXPECT_GT(copied, 0u);
    EXPECT_LT(copied, 3000u);
    EXPECT_FALSE(fs::exists(dir / "src/" + other));
    EXPECT_EQ(fs::exists(dir / "src/c.txt"), cBefore);
    EXPECT_EQ(h.lines(),
              Lines{"Stopped by user when synchronize " + dir / "dst/" + stoppedIn + "|2"});
    EXPECT_EQ(h.state.CopiedCount, cBefore ? 1 : 0);
    EXPECT_FALSE(fs::exists(dir / "dst/s.txt")); // the source pass comes after
    EXPECT_EQ(h.state.FailedCount, 0);
}

// A large file that replaces an older version, the old one going to the
// trash: its copy runs beside the walk, and what the walk says of the
// removal still comes from the walk's own thread (the harness fails a call
// to the window from another).
TEST(CopyPool, ALargeReplacementTellsItsRemovalFromTheWalk) {
    TempDir dir;
    WriteFile(dir / "src/big.bin", std::string(20 << 20, 'n'));
    test::SetWriteTime(dir / "src/big.bin", 1765790100);
    WriteFile(dir / "dst/big.bin", "old");
    test::SetWriteTime(dir / "dst/big.bin", 1765790000);
    test::MakeFolders(dir / "data");
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    EngineHarness h(kModeSynchronize);
    h.ctx.copyPoolWorkers = -1;
    h.options.toTrash = true;
    Walk(h, dir / "src", dir / "dst");
    unsetenv("XDG_DATA_HOME");
    EXPECT_TRUE(h.lines().empty()) << h.lines()[0];
    EXPECT_EQ(h.state.CopiedCount, 1);
    EXPECT_EQ(test::TreeListing(dir / "dst"), "f big.bin 20971520\n");
    EXPECT_EQ(ReadFile(dir / "data/Trash/files/big.bin"), "old");
}

// A folder only the target holds is copied back whole by a mutual run: the
// window has its turns while the copy is under way.
TEST(CopyPool, TheWindowAnswersWhileAFolderIsCopiedBackWhole) {
    TempDir dir;
    const int files = 3000;
    for (int file = 0; file < files; ++file)
        WriteFile(dir / "dst/photos/p" + std::to_string(file) + ".jpg", "picture");
    WriteFile(dir / "src/a.txt", "a");
    EngineHarness h(kModeMutualSynchronize);
    h.ctx.copyPoolWorkers = -1;
    int turnsWhileCopying = 0;
    h.host.onProcessEvents = [&] {
        const std::size_t arrived = test::FilesBelow(dir / "src/photos").size();
        turnsWhileCopying += arrived > 0 && arrived < std::size_t(files);
    };
    Walk(h, dir / "src", dir / "dst");

    EXPECT_GE(turnsWhileCopying, 1);
    EXPECT_EQ(test::FilesBelow(dir / "src/photos").size(), std::size_t(files));
    EXPECT_EQ(ReadFile(dir / "dst/a.txt"), "a");
    EXPECT_TRUE(h.lines().empty()) << h.lines()[0];
}

// Stop while a large file is copied to a share, with and without copies in
// flight together: the copy is abandoned midway, nothing of it is left, and
// the stop line names it; the next run copies it.
TEST(CopyPool, StopAbandonsALargeCopyMidway) {
    test::SshfsVolume share(10);
    TF_SKIP_UNLESS_MOUNTED(share);
    TempDir dir;
    const std::string source = dir / "src";
    WriteFile(source + "/big.bin", std::string(64 << 20, 'b'));
    for (const int workers : {-1, 4}) {
        SCOPED_TRACE(workers);
        const std::string target = share.path() + "/dst" + std::to_string(workers);
        EngineHarness h(kModeSynchronize);
        h.ctx.copyPoolWorkers = workers;
        h.host.onStatusText = [&](const std::string &text) {
            if (text == "Copying " + source + "/big.bin")
                h.state.StopTaskRequested = true;
        };
        Walk(h, source, target);
        EXPECT_EQ(h.lines(), Lines{"Stopped by user when synchronize " + source + "/big.bin|2"});
        EXPECT_EQ(h.state.CopiedCount, 0);
        EXPECT_EQ(h.state.FailedCount, 0);
        EXPECT_EQ(test::TreeListing(target), "");

        EngineHarness next(kModeSynchronize);
        next.ctx.copyPoolWorkers = workers;
        Walk(next, source, target);
        EXPECT_TRUE(next.lines().empty()) << next.lines()[0];
        EXPECT_EQ(test::TreeListing(target), "f big.bin 67108864\n");
    }
}

// Stop while copies are in flight on a share: those begun end or are
// abandoned, no other starts, and nothing half-written is left; the next run
// completes the target.
TEST(CopyPool, StopDuringCopiesInFlight) {
    test::SshfsVolume share(10);
    TF_SKIP_UNLESS_MOUNTED(share);
    TempDir dir;
    const std::string source = dir / "src", target = share.path() + "/dst";
    MakeSource(source, 3, 12);
    EngineHarness h(kModeSynchronize);
    h.host.onStatusText = [&](const std::string &text) {
        if (text == "Copying " + source + "/d2/f3.txt")
            h.state.StopTaskRequested = h.state.StopAllRequested = true;
    };
    Walk(h, source, target);
    // The last line says where the run stopped: at a file it did not copy
    // (the first copy handed out and not begun, or the entry after f3).
    const std::string stopped = "Stopped by user when synchronize " + source;
    const Lines lines = h.lines();
    ASSERT_FALSE(lines.empty());
    ASSERT_EQ(lines.back().rfind(stopped, 0), 0u) << ::testing::PrintToString(lines);
    const std::string notCopied =
        lines.back().substr(stopped.size(), lines.back().size() - stopped.size() - 2);
    EXPECT_FALSE(fs::exists(target + notCopied)) << notCopied;
    EXPECT_EQ(test::PartialCopies(source, target), "");
    EXPECT_LT(test::FilesBelow(target).size(), 36u);
    EXPECT_EQ(test::FilesBelow(target).size(), std::size_t(h.state.CopiedCount));

    EngineHarness next(kModeSynchronize);
    Walk(next, source, target);
    EXPECT_FALSE(next.state.ErrorOccurred) << ::testing::PrintToString(next.lines());
    EXPECT_EQ(test::FilesBelow(target).size(), 36u);
    EXPECT_EQ(test::PartialCopies(source, target), "");
}

// A share whose server goes away midway: the run ends with error lines, and
// what the target held that the source does not is still there, as its
// folders could no longer be listed.
TEST(CopyPool, ShareThatDropsMidRunRemovesNothingItCannotList) {
    test::SshfsVolume share(10);
    TF_SKIP_UNLESS_MOUNTED(share);
    TempDir dir;
    const std::string source = dir / "src", target = share.path() + "/dst";
    MakeSource(source, 4, 8);
    for (const char *folder : {"d1", "d2", "d3", "d4"})
        WriteFile(target + "/" + folder + "/only-in-target.txt", "kept");
    EngineHarness h(kModeSynchronizeRemove);
    bool cut = false;
    h.host.onStatusText = [&](const std::string &text) {
        if (!cut && text == "Copying " + source + "/d2/f2.txt")
            cut = share.cutConnection();
    };
    Walk(h, source, target);
    ASSERT_TRUE(cut);
    EXPECT_TRUE(h.state.ErrorOccurred);
    EXPECT_FALSE(h.ctx.ErrorLines.empty());
    for (const char *folder : {"d3", "d4"})
        EXPECT_EQ(ReadFile(share.remote() + "/dst/" + folder + "/only-in-target.txt"), "kept")
            << folder;
}

} // namespace
} // namespace tf
