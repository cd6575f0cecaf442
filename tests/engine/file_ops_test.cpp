/*
 * Checks the engine's operations on single entries against real files: copying, replacing,
 * removing, comparing before a copy, and the status lines and counters these leave behind. The
 * tests build a small tree in a temporary folder, call the operation with a harness's context, and
 * then look at the disk, the recorded window texts and the run state. Expected texts are compared
 * exactly, including the system's reason in brackets and the image number after the bar. Counters
 * add up over the life of a harness, so the order of calls within a test matters.
 */
#include "engine/copy_pool.h"
#include "engine/file_ops.h"
#include "engine/status_lines.h"
#include "engine_harness.h"
#include "platform/directory.h"
#include "platform/file_attributes.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace tf {
namespace {

using test::EngineHarness;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using Lines = std::vector<std::string>;

// Points the trash at a folder of the test for the life of the object.
class TrashInside {
  public:
    explicit TrashInside(const std::string &dataHome) {
        // The old value is copied into a string at once, since the pointer from getenv may not
        // outlive the setenv below. had_ keeps a variable that was unset apart from one set to an
        // empty text.
        if (const char *old = std::getenv("XDG_DATA_HOME"))
            old_ = old, had_ = true;
        setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    }
    // Being a destructor, this also restores the variable when a failed ASSERT leaves the test
    // early.
    ~TrashInside() { had_ ? setenv("XDG_DATA_HOME", old_.c_str(), 1) : unsetenv("XDG_DATA_HOME"); }

  private:
    std::string old_;
    bool had_ = false;
};

TEST(StatusLines, ErrorLinesAreKeptOnceAndOrdinaryLinesNot) {
    EngineHarness h;
    AddStatusLine(h.ctx, "Failed copy /a", kImageError);
    AddStatusLine(h.ctx, "Copied successfully.", kImageInformation);
    AddStatusText(h.ctx, "Summary", kImageInformation);
    EXPECT_EQ(h.lines(),
              (Lines{"Failed copy /a|3", "Copied successfully.|2", "<no time stamp> Summary|2"}));
    // Of the three lines only the one with the error image is kept, and it is kept with its time
    // stamp, exactly as the window got it.
    ASSERT_EQ(h.ctx.ErrorLines.size(), 1u);
    EXPECT_EQ(h.ctx.ErrorLines[0], h.host.items[0].caption);
}

TEST(FileOps, AttributesAllowed) {
    const std::uint32_t hiddenSystem = kAttrHidden | kAttrSystem;
    // One excluded attribute is enough to refuse an entry, whatever other bits it has. The third
    // switch is the read-only one: hidden and system pass with it on, while a read-only folder
    // does not. The directory bit alone is never a reason to refuse.
    EXPECT_TRUE(AttributesAllowed(hiddenSystem | kAttrReadOnly, false, false, false));
    EXPECT_FALSE(AttributesAllowed(hiddenSystem, true, false, false));
    EXPECT_FALSE(AttributesAllowed(hiddenSystem, false, true, false));
    EXPECT_TRUE(AttributesAllowed(hiddenSystem, false, false, true));
    EXPECT_FALSE(AttributesAllowed(kAttrReadOnly | kAttrDirectory, false, false, true));
    EXPECT_TRUE(AttributesAllowed(kAttrDirectory, true, true, true));
}

// What each copy mode does to an existing destination.
TEST(FileOps, CopyEntryByMode) {
    struct Case {
        int mode;
        bool sourceStays;
        bool oldKept; // the old destination survives and the new one is "a (2).txt"
    };
    const Case cases[] = {
        {kModeSynchronize, true, false},       {kModeSynchronizeRemove, true, false},
        {kModeMutualSynchronize, true, false}, {kModeCopy, true, false},
        {kModeCopyRename, true, true},         {kModeMove, false, false},
        {kModeMoveRename, false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE("CopyMode " + std::to_string(c.mode));
        // Each mode gets new folders and a new harness, so neither files nor counts carry over
        // from the mode before.
        TempDir dir;
        WriteFile(dir / "src/a.txt", "new");
        WriteFile(dir / "dst/a.txt", "old");
        EngineHarness h(c.mode);
        EXPECT_TRUE(CopyEntry(h.ctx, dir / "src/a.txt", dir / "dst/a.txt"));
        EXPECT_EQ(FileExists(dir / "src/a.txt"), c.sourceStays);
        EXPECT_EQ(ReadFile(dir / "dst/a.txt"), c.oldKept ? "old" : "new");
        // With kModeCopyRename "a.txt" stays "old" and "a (2).txt" holds "new"; with kModeCopy
        // "a.txt" becomes "new" and the numbered name must read as empty.
        EXPECT_EQ(ReadFile(dir / "dst/a (2).txt"), c.oldKept ? "new" : "");
        EXPECT_EQ(h.state.CopiedCount, 1);
        // The slash binds tighter than the plus, so the path is joined first and the prefix is put
        // before it.
        EXPECT_TRUE(h.statusShowed("Copying " + dir / "src/a.txt"));
        // This has to be the last text set, while the one above may come anywhere. The spelling
        // must match the engine's letter for letter.
        EXPECT_EQ(h.host.statusTexts.back(), "Copyied " + dir / "src/a.txt");
        EXPECT_TRUE(h.host.items.empty());
    }
}

TEST(FileOps, FailedCopyIsReportedAndCounted) {
    TempDir dir;
    EngineHarness h(kModeCopy);
    EXPECT_FALSE(CopyEntry(h.ctx, dir / "missing.txt", dir / "dst/missing.txt"));
    // The reason is the system's text for a missing file, and the line names the source, not the
    // destination.
    EXPECT_EQ(h.lines(), Lines{"Failed copy " + dir / "missing.txt (No such file or directory)|3"});
    EXPECT_EQ(h.state.FailedCount, 1);
    EXPECT_EQ(h.state.CopiedCount, 0);
    EXPECT_TRUE(h.state.ErrorOccurred);
    EXPECT_EQ(h.ctx.ErrorLines.size(), 1u);
}

TEST(FileOps, RemoveEntry) {
    TempDir dir;
    WriteFile(dir / "ro.txt", "x");
    // A read-only file has to go like any other, without an error line.
    ASSERT_TRUE(SetAttributes(dir / "ro.txt", kAttrReadOnly));
    WriteFile(dir / "tree/sub/f.txt", "x");
    WriteFile(dir / "binned.txt", "old version");

    EngineHarness h;
    EXPECT_TRUE(RemoveEntry(h.ctx, dir / "ro.txt", false));
    EXPECT_TRUE(RemoveEntry(h.ctx, dir / "tree", false));
    EXPECT_FALSE(DirectoryExists(dir / "tree") || FileExists(dir / "ro.txt"));
    EXPECT_TRUE(h.statusShowed("Removing " + dir / "ro.txt"));
    EXPECT_TRUE(h.statusShowed("Removed " + dir / "tree"));
    {
        // The trash lies in the same temporary folder, so the test never touches the user's own.
        // By the desktop trash layout a removed file ends up in Trash/files below the data home.
        test::MakeFolders(dir / "data");
        TrashInside trash(dir / "data");
        EXPECT_TRUE(RemoveEntry(h.ctx, dir / "binned.txt", true));
    }
    EXPECT_FALSE(FileExists(dir / "binned.txt"));
    EXPECT_EQ(ReadFile(dir / "data/Trash/files/binned.txt"), "old version");
    EXPECT_TRUE(h.host.items.empty());
    EXPECT_FALSE(h.state.ErrorOccurred);

    // The missing entry comes last because it sets ErrorOccurred and adds a line, both of which
    // the checks above require to be absent.
    EXPECT_FALSE(RemoveEntry(h.ctx, dir / "missing", false));
    EXPECT_EQ(h.lines(), Lines{"Can not remove " + dir / "missing (No such file or directory)|3"});
    EXPECT_TRUE(h.state.ErrorOccurred);
}

// A large folder removed for good takes seconds: the window, and a screen
// reader asking it, keep their turns meanwhile, as during a long copy.
TEST(FileOps, TheWindowHasItsTurnsWhileALargeFolderIsRemoved) {
    TempDir dir;
    constexpr std::size_t kFiles = 20000;
    test::MakeFolders(dir / "old");
    for (std::size_t i = 0; i < kFiles; ++i)
        WriteFile(dir / "old/f" + std::to_string(i), "");
    EngineHarness h;
    int turnsWhileRemoving = 0;
    h.host.onProcessEvents = [&] {
        std::vector<std::string> names;
        ListNames(dir / "old", names);
        // Counts a turn only when the removal is under way: with 20000 names left it has not
        // begun, with none it is over, and with 1 to 19999 the turn adds one.
        turnsWhileRemoving += !names.empty() && names.size() < kFiles;
    };
    EXPECT_TRUE(RemoveEntry(h.ctx, dir / "old", false));
    EXPECT_FALSE(DirectoryExists(dir / "old"));
    EXPECT_GE(turnsWhileRemoving, 1);
    EXPECT_TRUE(h.host.items.empty());
}

// A replacement lets go of the old version only through the rename that
// puts the new one in its place: a folder that took the file's name
// meanwhile is nothing the walk saw, and stays, the copy failed with why.
// The new version is written and placed the same with and without a pool.
TEST(FileOps, ReplaceWithCopyLeavesAFolderThatTookTheName) {
    // -1 means no pool anywhere and 2 forces a pool of two workers, so both ways of copying must
    // give the same result.
    for (const int workers : {-1, 2}) {
        SCOPED_TRACE(workers);
        TempDir dir;
        WriteFile(dir / "src/doc.txt", "new");
        WriteFile(dir / "src/other.txt", "newer");
        // The destination name doc.txt is a folder here, with a file inside that would be lost if
        // the folder were removed to make room.
        WriteFile(dir / "dst/doc.txt/kept.txt", "only here");
        WriteFile(dir / "dst/other.txt", "old");
        EngineHarness h(kModeSynchronize);
        h.ctx.copyPoolWorkers = workers;
        {
            // The block closes the pool's scope before the results are read, since copies handed
            // to workers may still be in flight inside it.
            const CopyPoolScope pool(h.ctx, dir / "src", dir / "dst", "Stopped by user when copy ");
            ReplaceWithCopy(h.ctx, dir / "src/doc.txt", dir / "dst/doc.txt");
            ReplaceWithCopy(h.ctx, dir / "src/other.txt", dir / "dst/other.txt");
        }
        EXPECT_EQ(ReadFile(dir / "dst/doc.txt/kept.txt"), "only here");
        EXPECT_EQ(ReadFile(dir / "dst/other.txt"), "newer");
        EXPECT_EQ(h.lines(), Lines{"Failed copy " + dir / "src/doc.txt (Is a directory)|3"});
        // Two replacements were asked for and one failed, so just other.txt counts. The failed one
        // must not leave its half-way file behind either.
        EXPECT_EQ(h.state.CopiedCount, 1);
        EXPECT_TRUE(h.statusShowed("Removed " + dir / "dst/other.txt"));
        EXPECT_FALSE(test::HasTemporaryIn(dir / "dst"));
    }
}

TEST(FileOps, CopyFileIfChanged) {
    TempDir dir;
    WriteFile(dir / "src.txt", "same");
    test::SetWriteTime(dir / "src.txt", 1700000000, 123456789);
    // In a move a copied file leaves the source, so whether src.txt still exists tells, along with
    // the count, if a copy took place.
    EngineHarness h(kModeMove);

    // Missing destination: copied (moved, as the task's type says).
    CopyFileIfChanged(h.ctx, dir / "src.txt", dir / "dst/src.txt");
    EXPECT_EQ(ReadFile(dir / "dst/src.txt"), "same");
    EXPECT_FALSE(FileExists(dir / "src.txt"));
    EXPECT_EQ(h.state.CopiedCount, 1);

    // Identical destination: only a differing read-only bit is taken over.
    WriteFile(dir / "src.txt", "same");
    // The first call moved the source away. It is made again with the same content and time, so
    // that the read-only bit set on the destination is the sole difference.
    test::SetWriteTime(dir / "src.txt", 1700000000, 123456789);
    ASSERT_TRUE(SetAttributes(dir / "dst/src.txt", kAttrReadOnly));
    CopyFileIfChanged(h.ctx, dir / "src.txt", dir / "dst/src.txt");
    EXPECT_EQ(h.state.CopiedCount, 1);
    EXPECT_TRUE(FileExists(dir / "src.txt"));
    EXPECT_EQ(GetAttributes(dir / "dst/src.txt") & kAttrReadOnly, 0u);

    // Another write time alone is a change.
    test::SetWriteTime(dir / "src.txt", 1700000000, 123456689);
    // The times are 100 nanoseconds apart within the same second (123456789 against 123456689) and
    // the content is equal, yet the file is copied.
    CopyFileIfChanged(h.ctx, dir / "src.txt", dir / "dst/src.txt");
    EXPECT_EQ(h.state.CopiedCount, 2);
    EXPECT_FALSE(FileExists(dir / "src.txt"));
    EXPECT_TRUE(h.host.items.empty());
}

TEST(FileOps, EnoughSpaceAsksNothing) {
    TempDir dir;
    EngineHarness h;
    // No answer is scripted, so a prompt would be recorded as a failure by the prompter itself as
    // well.
    EXPECT_EQ(CheckFreeSpace(h.ctx, 1, dir / "a", dir.path()), SpaceVerdict::GoOn);
    EXPECT_TRUE(h.prompter.asked.empty());
}

} // namespace
} // namespace tf
