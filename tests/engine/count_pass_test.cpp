// The count pass against the walk it forecasts: for each copy type and with
// filters, what it counts is what the walk then copies and removes.
#include "engine/count_ahead.h"
#include "engine/count_pass.h"
#include "engine/folder_copy.h"
#include "engine/folder_sync.h"
#include "engine/removal_guard.h"
#include "engine/run_amount.h"
#include "engine/run_pace.h"
#include "engine_harness.h"
#include "support/mounts.h"
#include "support/temp_dir.h"

#include <cctype>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>

namespace tf {
namespace {

using test::TempDir;
using test::WriteFile;

// The files (and links) below root, as paths relative to it.
std::set<std::string> FilesOf(const std::string &root) {
    std::set<std::string> files;
    namespace fs = std::filesystem;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (!it->is_directory() || it->is_symlink())
            files.insert(it->path().lexically_relative(root).string());
    return files;
}

// Source and target as a backup meets them: new, changed, unchanged and
// removed files, hidden ones, a subfolder the target lacks, a folder where
// the source has a file, and folders only the target holds.
void MakeTrees(const std::string &source, const std::string &target) {
    WriteFile(source + "/new.txt", "new file");
    WriteFile(source + "/same.txt", "same");
    WriteFile(target + "/same.txt", "same");
    test::SetWriteTime(source + "/same.txt", 1700000000);
    test::SetWriteTime(target + "/same.txt", 1700000000);
    WriteFile(source + "/changed.txt", "changed, longer");
    WriteFile(target + "/changed.txt", "old");
    WriteFile(source + "/.hidden", "hidden file");
    WriteFile(source + "/notes.log", "log text");
    WriteFile(source + "/sub/b.txt", "beta beta");
    WriteFile(source + "/sub/deep/c.log", "gamma gamma gamma");
    WriteFile(target + "/sub/stale.txt", "stale");
    WriteFile(source + "/was_folder", "a file now");
    WriteFile(target + "/was_folder/inside1", "1");
    WriteFile(target + "/was_folder/inside2", "2");
    WriteFile(target + "/only.txt", "only in target");
    WriteFile(target + "/onlydir/x", "x");
    WriteFile(target + "/onlydir/deeper/y", "yy");
    std::filesystem::create_symlink("only.txt", target + "/link");
}

void Walk(EngineContext &ctx, const CountedTask &task) {
    ctx.state.CopyMode = task.copyMode;
    if (task.copyMode >= 30)
        CopyFolder(ctx, task.source, task.target, task.filters);
    else
        SyncFolder(ctx, task.source, task.target, task.filters);
}

TEST(CountPass, CountsWhatTheWalkThenDoes) {
    const char *optionsOfTasks[] = {
        "[Syn]",
        "[Syn][Rem]",
        "[Mut]",
        "[Cop]",
        "[Cop][Ren]",
        "[Mov]",
        "[Mov][Ren]",
        "[Syn][Rem][Te]log",
        "[Syn][Rem][Eh]",
        "[Cop][De]deep",
        "[Mut][Le]only",
        "[Syn][Rem][Li]b;new",
        "[Syn][Rem][De]sub",
    };
    for (const char *options : optionsOfTasks) {
        SCOPED_TRACE(options);
        TempDir dir;
        MakeTrees(dir / "src", dir / "dst");
        TaskRow row;
        row.source = dir / "src";
        row.target = dir / "dst";
        row.options = options;
        const CountedTask task = CountedTaskOf(row, FatHourShift::SameTime);
        const std::set<std::string> before = FilesOf(row.target);

        LiveCount count;
        std::atomic<bool> stop{false};
        CountTask(task, count, stop);
        EXPECT_TRUE(count.complete);
        if (task.copyMode < 30) {
            EXPECT_EQ(count.targetFiles.load(), std::int64_t(before.size()));
        }
        // Counted by names, the removals and the target's files stay the same.
        LiveCount byNames;
        CountTask(task, byNames, stop, EntryDetail::FilesByName);
        EXPECT_EQ(byNames.removals.load(), count.removals.load());
        EXPECT_EQ(byNames.targetFiles.load(), count.targetFiles.load());
        EXPECT_EQ(FilesOf(row.target), before) << "the count changes nothing";

        test::EngineHarness h(task.copyMode);
        Walk(h.ctx, task);
        EXPECT_EQ(count.files.load(), h.state.CopiedCount);
        EXPECT_EQ(count.bytes.load(), h.state.copiedBytes);
        const std::set<std::string> after = FilesOf(row.target);
        std::int64_t removed = 0;
        for (const std::string &file : before)
            removed += after.count(file) == 0;
        EXPECT_EQ(count.removals.load(), removed);
        if (task.copyMode == kModeSynchronizeRemove) {
            EXPECT_GT(removed, 0);
        }
    }
}

// On a FAT target names differ only in case there, and times keep FAT's
// grid: the count folds names and compares times as the walk does, on the
// first run and on the second, when nothing is left to copy.
TEST(CountPass, CaseFoldingTargetWithItsTimeGrid) {
    test::UseUtcTimeZone utc; // fusefat reads times in its own zone
    test::FatVolume fat(16);
    TF_SKIP_UNLESS_MOUNTED(fat);
    TempDir dir;
    WriteFile(dir / "src/Photo.jpg", "upper");
    WriteFile(dir / "src/photo.jpg", "lowercase");
    WriteFile(dir / "src/Docs/a.txt", "a");
    WriteFile(dir / "src/docs/b.txt", "b");
    WriteFile(dir / "src/keep.txt", "kept, changed");
    const std::string target = fat.path() + "/dst";
    WriteFile(target + "/KEEP.TXT", "old");
    WriteFile(target + "/gone.txt", "gone");
    const CountedTask task{dir / "src", target, kModeSynchronizeRemove, {}};
    // As the volume tells names apart: a file replaced may change its case.
    const auto folded = [&] {
        std::set<std::string> names;
        for (std::string name : FilesOf(target)) {
            for (char &ch : name)
                ch = char(std::tolower(static_cast<unsigned char>(ch)));
            names.insert(name);
        }
        return names;
    };
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const std::set<std::string> before = folded();
        LiveCount count;
        std::atomic<bool> stop{false};
        CountTask(task, count, stop);
        LiveCount byNames;
        CountTask(task, byNames, stop, EntryDetail::FilesByName);
        EXPECT_EQ(byNames.removals.load(), count.removals.load());
        test::EngineHarness h(task.copyMode);
        Walk(h.ctx, task);
        EXPECT_EQ(count.files.load(), h.state.CopiedCount);
        EXPECT_EQ(count.bytes.load(), h.state.copiedBytes);
        std::int64_t removed = 0;
        const std::set<std::string> after = folded();
        for (const std::string &file : before)
            removed += after.count(file) == 0;
        EXPECT_EQ(count.removals.load(), removed);
        EXPECT_EQ(count.removals.load(), run == 1 ? 1 : 0);
        if (run == 2) {
            EXPECT_EQ(count.files.load(), 0);
        }
    }
}

// A single-file task copies only a changed file; a task that counts in a
// helper thread reaches the same figures, and stops when told.
TEST(CountPass, SingleFilesAndTheHelperThread) {
    TempDir dir;
    WriteFile(dir / "one.txt", "12345");
    test::MakeFolders(dir / "out");
    const CountedTask single{dir / "one.txt", dir / "out", kModeSynchronize, {}};
    {
        CountAhead ahead({single});
        test::EngineHarness h;
        ASSERT_TRUE(AwaitCount(h.ctx, ahead.count(0)));
        EXPECT_TRUE(ahead.complete());
        EXPECT_EQ(ahead.count(0).files.load(), 1);
        EXPECT_EQ(ahead.count(0).bytes.load(), 5u);
    }
    std::filesystem::copy_file(dir / "one.txt", dir / "out/one.txt");
    test::SetWriteTime(dir / "one.txt", 1700000000);
    test::SetWriteTime(dir / "out/one.txt", 1700000000);
    LiveCount unchanged;
    std::atomic<bool> stop{false};
    CountTask(single, unchanged, stop);
    EXPECT_EQ(unchanged.files.load(), 0);

    // Told to stop before it began: complete, with nothing counted.
    MakeTrees(dir / "src", dir / "dst");
    LiveCount stopped;
    stop = true;
    CountTask({dir / "src", dir / "dst", kModeSynchronizeRemove, {}}, stopped, stop);
    EXPECT_TRUE(stopped.complete);
    EXPECT_EQ(stopped.files.load(), 0);
}

TEST(CountPass, LargeRemovalShare) {
    const struct {
        std::int64_t removals, targetFiles;
        int share;
        bool large;
    } cases[] = {
        {10, 20, 50, false},                    // exactly the share is not more
        {11, 20, 50, true},  {9, 9, 50, false}, // fewer than ten never
        {10, 10, 0, false},  {100, 100, 100, false}, {30, 100, 25, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsLargeRemoval(c.removals, c.targetFiles, c.share), c.large)
            << c.removals << " of " << c.targetFiles << " at " << c.share << " %";
}

TEST(RunAmount, Texts) {
    EXPECT_EQ(AmountText(RunAmount{}), "") << "nothing done, nothing counted";
    RunAmount counting;
    counting.filesDone = 3;
    counting.bytesDone = 2048;
    EXPECT_EQ(AmountText(counting), "3 files, 2KB so far");

    RunAmount counted = counting;
    counted.counted = true;
    counted.files = 10;
    counted.bytes = 3 * 1024 * 1024;
    EXPECT_EQ(AmountText(counted), "3 of 10 files, 2KB of 3MB");
    counted.secondsLeft = 125;
    EXPECT_EQ(AmountText(counted), "3 of 10 files, 2KB of 3MB, about 2min 5s left");
}

// The time left comes from the run's pace, on what the count found left; a
// run that copied nothing yet has no guess.
TEST(RunAmount, TimeLeftFromWhatIsDone) {
    std::chrono::steady_clock::time_point now{};
    RunPace pace([&now] { return now; });
    pace.start();
    RunState state;
    CountAhead none({});
    now += std::chrono::seconds(10);
    pace.note(0, 0);
    RunAmount nothingDone = AmountOfRun(state, &none, pace);
    EXPECT_TRUE(nothingDone.counted);
    EXPECT_FALSE(nothingDone.secondsLeft);

    TempDir dir;
    for (int i = 0; i < 4; ++i)
        WriteFile(dir / ("src/f" + std::to_string(i)), std::string(1000, 'x'));
    CountAhead ahead({{dir / "src", dir / "dst", kModeCopy, {}}});
    test::EngineHarness h;
    ASSERT_TRUE(AwaitCount(h.ctx, ahead.count(0)));
    state.CopiedCount = 2;
    state.copiedBytes = 2000;
    now += std::chrono::seconds(20);
    pace.note(state.CopiedCount, state.copiedBytes);
    const RunAmount half = AmountOfRun(state, &ahead, pace);
    EXPECT_EQ(half.files, 4);
    EXPECT_EQ(half.bytes, 4000u);
    ASSERT_TRUE(half.secondsLeft);
    EXPECT_EQ(*half.secondsLeft, 30);
}

} // namespace
} // namespace tf
