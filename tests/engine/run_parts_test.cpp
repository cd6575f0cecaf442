// The small pieces a run is built from: the clock's text, the progress bar's
// size and the copy type of a task.

#include "engine/copy_type.h"
#include "engine/elapsed_time_text.h"
#include "engine/run_progress.h"
#include "engine/run_state.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace tf {
namespace {

using test::TempDir;
using test::WriteFile;

TEST(ElapsedTimeText, ClockTexts) {
    const struct {
        std::int32_t ticks;
        const char *text;
    } cases[] = {
        {1, "Past: 1s"},          {59, "Past: 59s"},          {60, "Past: 1min 0s"},
        {125, "Past: 2min 5s"},   {3599, "Past: 59min 59s"},  {3600, "Past: 1hr 0min"},
        {3725, "Past: 1hr 2min"}, {90061, "Past: 25hr 1min"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ElapsedTimeText(c.ticks), c.text) << c.ticks;
}

// Hidden entries are counted like the walks take them; only the system's
// own entries at a volume root are not (see the walk tests).
TEST(RunProgress, CountEntriesCountsOneLevel) {
    TempDir dir;
    WriteFile(dir / "folder/a.txt", "a");
    WriteFile(dir / "folder/sub/deep1", "1");
    WriteFile(dir / "folder/sub/deep2", "2");
    WriteFile(dir / "folder/.hidden", "h");
    WriteFile(dir / "empty/.only-hidden", "");
    WriteFile(dir / "file.bin", "x");

    EXPECT_EQ(CountEntries(dir / "folder"), 3);
    EXPECT_EQ(CountEntries(dir / "folder/"), 3);
    EXPECT_EQ(CountEntries(dir / "empty"), 1);
    EXPECT_EQ(CountEntries(dir / "file.bin"), 1);
    EXPECT_EQ(CountEntries(dir / "missing"), 0);
    EXPECT_EQ(CountEntries(""), 0);
}

TEST(RunProgress, MaximumLeavesRoomAroundTheEntries) {
    const struct {
        std::int64_t sum;
        int maximum;
    } cases[] = {{0, 6}, {3, 6}, {4, 6}, {5, 9}, {10, 14}, {std::int64_t(1) << 40, INT32_MAX}};
    for (const auto &c : cases)
        EXPECT_EQ(ProgressMaximum(c.sum), c.maximum) << c.sum;
}

TEST(CopyType, FirstTypeCodeWinsAndItsRefinement) {
    const struct {
        const char *options;
        std::int32_t mode;
        const char *word;
    } cases[] = {
        {"[Syn][FD]", kModeSynchronize, "Synchronize "},
        {"[Syn][Rem][FD]", kModeSynchronizeRemove, "Synchronize "},
        {"[Mut]", kModeMutualSynchronize, "Mutual Synchronize "},
        {"[Cop]", kModeCopy, "Copy "},
        {"[Cop][Ren]", kModeCopyRename, "Copy "},
        {"[Mov]", kModeMove, "Move "},
        {"[Ren][Mov]", kModeMoveRename, "Move "},
        // [Rem] only refines a synchronization, [Ren] only a copy or move.
        {"[Cop][Rem]", kModeCopy, "Copy "},
        {"[Syn][Ren]", kModeSynchronize, "Synchronize "},
        {"[Mov][Syn]", kModeSynchronize, "Synchronize "},
    };
    for (const auto &c : cases) {
        const std::optional<CopyType> type = CopyTypeOf(c.options);
        ASSERT_TRUE(type) << c.options;
        EXPECT_EQ(type->mode, c.mode) << c.options;
        EXPECT_EQ(type->word, c.word) << c.options;
    }
    for (const char *none : {"", "[FD]", "[syn]", "[Li]*.txt"})
        EXPECT_FALSE(CopyTypeOf(none)) << none;
}

} // namespace
} // namespace tf
