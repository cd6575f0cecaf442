#include "engine/filters.h"
#include "engine/folder_sync.h"
#include "engine_harness.h"
#include "platform/directory.h"
#include "platform/termination_signal.h"
#include "support/mounts.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {
namespace {

using test::EngineHarness;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using Lines = std::vector<std::string>;

constexpr std::size_t KiB = 1024;
const std::string kPrompt =
    "No enough space|Can not continue copy to %s\nThe target disk has not enough space to "
    "copy, release space then retry?";

std::string PromptFor(const std::string &folder) {
    std::string p = kPrompt;
    return p.replace(p.find("%s"), 2, folder);
}

// A 1 MiB volume whose target holds an old 300 KiB version of big.bin and a
// filler that leaves too little room for the new 700 KiB version.
class DiskFull : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!volume_.ok())
            GTEST_SKIP() << "needs a mounted volume: " << volume_.whyNot();
        target_ = volume_.path() + "/dst";
        WriteFile(dir_ / "src/big.bin", std::string(700 * KiB, 'n'));
        WriteFile(dir_ / "src/small.txt", "s");
        WriteFile(target_ + "/big.bin", std::string(300 * KiB, 'o'));
        WriteFile(target_ + "/filler", std::string(500 * KiB, 'f'));
    }
    void TearDown() override {
        if (volume_.ok())
            std::system(("rm -rf '" + target_ + "'").c_str());
    }
    void Run() { SyncFolder(h_.ctx, dir_ / "src", target_, TaskFiltersFromOptions("[Syn]")); }
    bool OldVersionIntact() const {
        return ReadFile(target_ + "/big.bin") == std::string(300 * KiB, 'o');
    }
    // Nothing but the expected entries: no temporary file left behind.
    std::string TargetNames() const { return test::TreeListing(target_); }

    test::TmpfsVolume volume_{1024};
    TempDir dir_;
    std::string target_;
    EngineHarness h_{kModeSynchronize};
};

TEST_F(DiskFull, RetryAsksAgainUntilSpaceIsFreedThenCopiesTheSameEntry) {
    h_.prompter.answers = {AbortRetryIgnore::Retry, AbortRetryIgnore::Retry};
    h_.prompter.beforeAnswer = [&] {
        if (h_.prompter.asked.size() == 2)
            unlink((target_ + "/filler").c_str());
    };
    Run();
    EXPECT_EQ(h_.prompter.asked, (Lines(2, PromptFor(target_ + "/"))));
    EXPECT_EQ(ReadFile(target_ + "/big.bin"), std::string(700 * KiB, 'n'));
    EXPECT_EQ(TargetNames(), "f big.bin 716800\nf small.txt 1\n");
    EXPECT_TRUE(h_.host.items.empty());
}

TEST_F(DiskFull, IgnoreSkipsOnlyThatEntry) {
    h_.prompter.answers = {AbortRetryIgnore::Ignore};
    Run();
    EXPECT_EQ(h_.lines(), Lines{"Ignored by user when copy " + dir_ / "src/big.bin|2"});
    EXPECT_TRUE(h_.ctx.ErrorLines.empty());
    EXPECT_TRUE(OldVersionIntact());
    EXPECT_EQ(TargetNames(), "f big.bin 307200\nf filler 512000\nf small.txt 1\n");
}

TEST_F(DiskFull, AbortRaisesBothStopFlags) {
    h_.prompter.answers = {AbortRetryIgnore::Abort};
    Run();
    const Lines lines = h_.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Stopped because not enough space when copy " + dir_ / "src/big.bin|3");
    EXPECT_EQ(h_.ctx.ErrorLines.size(), 1u);
    EXPECT_TRUE(h_.state.StopTaskRequested);
    EXPECT_TRUE(h_.state.StopAllRequested);
    EXPECT_TRUE(OldVersionIntact());
    // small.txt is either copied before big.bin or met by the stop afterwards.
    const Lines stopLine{"Stopped by user when synchronize " + dir_ / "src/small.txt|2"};
    EXPECT_EQ(Lines(lines.begin() + 1, lines.end()),
              h_.state.CopiedCount == 1 ? Lines{} : stopLine);
    EXPECT_EQ(h_.state.FailedCount, 0);
}

// The old version stays until the new one is complete, so the check asks for
// room for the whole new version, even where the difference would fit.
TEST_F(DiskFull, ReplacingAsksForRoomForBothVersions) {
    unlink((target_ + "/filler").c_str());
    WriteFile(target_ + "/filler", std::string(200 * KiB, 'f'));
    h_.prompter.answers = {AbortRetryIgnore::Ignore};
    Run();
    EXPECT_EQ(h_.prompter.asked, Lines{PromptFor(target_ + "/")});
    EXPECT_EQ(h_.lines(), Lines{"Ignored by user when copy " + dir_ / "src/big.bin|2"});
    EXPECT_TRUE(OldVersionIntact());
}

// When the disk fills up during the copy, the copy fails with the reason and
// the old version stays, with no temporary file left behind.
TEST_F(DiskFull, CopyThatRunsOutOfSpaceKeepsTheOldVersion) {
    unlink((target_ + "/filler").c_str());
    h_.host.onStatusText = [&](const std::string &text) {
        if (text == "Copying " + dir_ / "src/big.bin")
            WriteFile(target_ + "/filler", std::string(500 * KiB, 'f'));
    };
    Run();
    EXPECT_TRUE(h_.prompter.asked.empty());
    EXPECT_EQ(h_.lines(), Lines{"Failed copy " + dir_ / "src/big.bin (No space left on device)|3"});
    EXPECT_EQ(h_.state.FailedCount, 1);
    EXPECT_TRUE(OldVersionIntact());
    EXPECT_EQ(TargetNames(), "f big.bin 307200\nf filler 512000\nf small.txt 1\n");
}

// Another program fills the disk in the middle of a run of small files: the
// copy that meets the full disk fails with why, and the next file asks the
// question, instead of each file failing while the last measure of the free
// space is recent.
TEST(DiskFilledFromElsewhere, OneFailureThenTheQuestion) {
    test::TmpfsVolume volume(1024);
    if (!volume.ok())
        GTEST_SKIP() << "needs a mounted volume: " << volume.whyNot();
    TempDir dir;
    const std::string target = volume.path() + "/dst";
    for (int file = 0; file < 20; ++file)
        WriteFile(dir / "src/f" + std::to_string(100 + file) + ".bin",
                  std::string(20 * KiB, char('a' + file)));
    EngineHarness h(kModeSynchronize);
    h.ctx.copyPoolWorkers = -1;
    h.prompter.answers = {AbortRetryIgnore::Abort};
    int copies = 0;
    h.host.onStatusText = [&](const std::string &text) {
        if (text.rfind("Copying ", 0) != 0 || ++copies != 4)
            return;
        const int fd = open((volume.path() + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        for (const std::string block(4 * KiB, 'f'); write(fd, block.data(), block.size()) > 0;) {
        }
        close(fd);
    };
    test::MakeFolders(target);
    SyncFolder(h.ctx, dir / "src", target, TaskFiltersFromOptions("[Syn]"));

    EXPECT_EQ(h.state.FailedCount, 1);
    EXPECT_EQ(h.state.CopiedCount, 3);
    ASSERT_EQ(h.prompter.asked.size(), 1u);
    EXPECT_EQ(h.prompter.asked[0], PromptFor(target + "/"));
    EXPECT_TRUE(h.state.StopTaskRequested);
}

// SIGTERM while a file is being replaced on a nearly full disk: the copy is
// abandoned and takes its space with it, the old version stays, and the
// next run has the room to copy the file. (The signal comes in a child, as
// the copy starts: the flag it sets lasts for the life of the process.)
TEST_F(DiskFull, TerminationSignalAbandonsTheCopyAndLeavesNothingBehind) {
    unlink((target_ + "/filler").c_str());
    const std::string big = dir_ / "src/big.bin";
    const std::string report = test::InChild([&] {
        CatchTerminationSignals();
        h_.host.onStatusText = [&](const std::string &text) {
            if (text == "Copying " + big)
                raise(SIGTERM);
        };
        Run();
        std::string lines;
        for (const std::string &line : h_.lines())
            lines += line + "\n";
        return lines;
    });
    const std::string abandoned = "Failed copy " + big + " (the copy was stopped by SIGTERM)|3\n";
    const auto stoppedAt = [](const std::string &path) {
        return "Stopped by SIGTERM when synchronize " + path + "|2\n";
    };
    const std::string small = dir_ / "src/small.txt";
    // small.txt is either copied before big.bin or met by the stop afterwards.
    std::vector<std::string> outcomes = {abandoned, abandoned + stoppedAt(small)};
    // With copies in flight together (on a local disk too, unless a test
    // turns them off), a copy that had not begun is not made, and the stop
    // line names the first such copy; small.txt may be the copy in flight
    // that the signal abandons.
    if (test::CopyPoolWorkersForTests() >= 0)
        outcomes.insert(
            outcomes.end(),
            {stoppedAt(big), stoppedAt(small),
             "Failed copy " + small + " (the copy was stopped by SIGTERM)|3\n" + stoppedAt(big)});
    EXPECT_NE(std::find(outcomes.begin(), outcomes.end(), report), outcomes.end()) << report;
    EXPECT_TRUE(OldVersionIntact());
    EXPECT_FALSE(test::HasTemporaryIn(target_));

    EngineHarness next(kModeSynchronize);
    SyncFolder(next.ctx, dir_ / "src", target_, TaskFiltersFromOptions("[Syn]"));
    EXPECT_TRUE(next.prompter.asked.empty());
    EXPECT_TRUE(next.lines().empty()) << next.lines()[0];
    EXPECT_EQ(ReadFile(target_ + "/big.bin"), std::string(700 * KiB, 'n'));
    EXPECT_EQ(TargetNames(), "f big.bin 716800\nf small.txt 1\n");
}

// A disk image that is mostly holes needs the space of its data, not of its
// length: it fits on a volume far smaller than itself, without a prompt.
TEST(SparseFile, NeedsOnlyTheSpaceOfItsData) {
    test::TmpfsVolume volume(2048);
    TF_SKIP_UNLESS_MOUNTED(volume);
    TempDir dir;
    WriteFile(dir / "src/disk.img", "");
    int fd = open((dir / "src/disk.img").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::string data(300 * KiB, 'd');
    ASSERT_EQ(pwrite(fd, data.data(), data.size(), 40 << 20), ssize_t(data.size()));
    ASSERT_EQ(ftruncate(fd, 64 << 20), 0);
    close(fd);
    struct stat source {};
    ASSERT_EQ(stat((dir / "src/disk.img").c_str(), &source), 0);
    if (std::uint64_t(source.st_blocks) * 512 >= 1024 * KiB)
        GTEST_SKIP() << "the temporary folder's file system keeps no holes";

    EngineHarness h(kModeSynchronize);
    SyncFolder(h.ctx, dir / "src", volume.path() + "/dst", TaskFiltersFromOptions("[Syn]"));
    EXPECT_TRUE(h.prompter.asked.empty());
    EXPECT_EQ(h.state.CopiedCount, 1);
    EXPECT_TRUE(h.lines().empty()) << h.lines()[0];
    struct stat copy {};
    ASSERT_EQ(stat((volume.path() + "/dst/disk.img").c_str(), &copy), 0);
    EXPECT_EQ(copy.st_size, 64 << 20);
}

} // namespace
} // namespace tf
