/*
 * Runs the copy walk over small real trees and compares whole listings of source and target, so
 * that an entry too many shows up as well as one missing. The helper Copy makes the target folder,
 * turns an option string into filters and starts the walk; the copy mode comes from the harness
 * instead. The cases go from plain copies and filters over name clashes and moves to folders that
 * can not be made and a stop in mid-walk. Some steer the run from inside, through the status text
 * callback or a hook in the move.
 */
#include "engine/filters.h"
#include "engine/folder_copy.h"
#include "engine_harness.h"
#include "platform/directory.h"
#include "platform/file_attributes.h"
#include "platform/path_move.h"
#include "support/mounts.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace tf {
namespace {

using test::EngineHarness;
using test::ReadFile;
using test::TempDir;
using test::TreeListing;
using test::WriteFile;
using Lines = std::vector<std::string>;

// a.txt, b.jpg, sub/c.txt, an empty folder, and hidden (dot-named) entries.
void MakeSource(const std::string &source) {
    // The tree has five files and five top-level entries (a.txt, b.jpg, .hidden, sub, empty), and
    // the tests count on both numbers. A new entry here also changes kWholeSource.
    WriteFile(source + "/a.txt", "a");
    WriteFile(source + "/b.jpg", "bb");
    WriteFile(source + "/sub/c.txt", "ccc");
    WriteFile(source + "/.hidden", "h");
    WriteFile(source + "/sub/.dotdir/x", "x");
    test::MakeFolders(source + "/empty");
}

void Copy(EngineHarness &h, const std::string &source, const std::string &target,
          const std::string &options) {
    test::MakeFolders(target); // the run controller makes the task's target folder
    // Option codes such as "[Cop]" or "[Mov]" do not set the mode here; a test that wants a move
    // must make its harness with kModeMove.
    CopyFolder(h.ctx, source, target, TaskFiltersFromOptions(options));
    // Each level entered must have been left again, also after a stop or an error.
    EXPECT_EQ(h.state.WalkDepth, 0);
}

// Folders come first and then files, each group in order of path, and a file's size in bytes
// stands last: c.txt holds "ccc", hence 3.
const std::string kWholeSource =
    "d empty\nd sub\nd sub/.dotdir\nf .hidden 1\nf a.txt 1\nf b.jpg 2\n"
    "f sub/.dotdir/x 1\nf sub/c.txt 3\n";

// Hidden (dot-named) entries are the user's data like any other.
TEST(CopyFolder, CopiesEverythingEveryRun) {
    TempDir dir;
    MakeSource(dir / "src");
    EngineHarness h(kModeCopy);
    Copy(h, dir / "src", dir / "dst", "[Cop]");
    EXPECT_EQ(TreeListing(dir / "dst"), kWholeSource);
    EXPECT_EQ(h.state.CopiedCount, 5);
    EXPECT_TRUE(h.host.items.empty());
    EXPECT_EQ(h.host.progressSteps, 5); // the five top-level entries
    EXPECT_TRUE(h.statusShowed("Copying " + dir / "src/"));
    EXPECT_TRUE(h.statusShowed("Copying " + dir / "src/sub/"));

    WriteFile(dir / "dst/a.txt", "changed in the target");
    Copy(h, dir / "src", dir / "dst", "[Cop]");
    // The same harness is used again, so the count goes from 5 to 10: a plain copy takes all five
    // files anew and overwrites what was changed in the target.
    EXPECT_EQ(h.state.CopiedCount, 10);
    EXPECT_EQ(ReadFile(dir / "dst/a.txt"), "a");
}

TEST(CopyFolder, HiddenExclusionLeavesOutDotNames) {
    TempDir dir;
    MakeSource(dir / "src");
    EngineHarness h(kModeCopy);
    Copy(h, dir / "src", dir / "dst", "[Cop][Eh]");
    // .hidden is left out as a file and sub/.dotdir as a folder, so x inside it is not reached
    // although its own name has no dot.
    EXPECT_EQ(TreeListing(dir / "dst"), "d empty\nd sub\nf a.txt 1\nf b.jpg 2\nf sub/c.txt 3\n");
}

TEST(CopyFolder, EmptySourceChangesNothing) {
    TempDir dir;
    test::MakeFolders(dir / "src");
    WriteFile(dir / "dst/keep.txt", "k");
    EngineHarness h(kModeCopy);
    Copy(h, dir / "src", dir / "dst", "[Cop]");
    // The walk only adds to the target: a file the source does not have stays.
    EXPECT_EQ(TreeListing(dir / "dst"), "f keep.txt 1\n");
    EXPECT_TRUE(h.host.items.empty());
}

TEST(CopyFolder, AppliesNameTypeAndSubfolderFilters) {
    TempDir dir;
    MakeSource(dir / "src");
    WriteFile(dir / "src/skip/d.jpg", "d");
    WriteFile(dir / "src/ro.jpg", "r");
    ASSERT_TRUE(SetAttributes(dir / "src/ro.jpg", kAttrReadOnly));
    EngineHarness h(kModeCopy);
    Copy(h, dir / "src", dir / "dst", "[Cop][Ti]jpg[De]skip[Er]");
    // The type filter drops a.txt, .hidden, c.txt and x; d.jpg would pass it but lies in the
    // excluded folder skip; ro.jpg falls to the read-only exclusion. Folders are made even when no
    // file in them passes, so empty, sub and sub/.dotdir are there.
    EXPECT_EQ(TreeListing(dir / "dst"), "d empty\nd sub\nd sub/.dotdir\nf b.jpg 2\n");
}

TEST(CopyFolder, RenameOnClashKeepsTheOldFile) {
    for (int mode : {kModeCopyRename, kModeMoveRename}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        WriteFile(dir / "src/a.txt", "new");
        WriteFile(dir / "dst/a.txt", "old");
        EngineHarness h(mode);
        Copy(h, dir / "src", dir / "dst", "[Ren]");
        EXPECT_EQ(ReadFile(dir / "dst/a.txt"), "old");
        EXPECT_EQ(ReadFile(dir / "dst/a (2).txt"), "new");
        EXPECT_EQ(FileExists(dir / "src/a.txt"), mode == kModeCopyRename);
    }
}

TEST(CopyFolder, MoveLeavesTheEmptiedFolders) {
    TempDir dir;
    MakeSource(dir / "src");
    EngineHarness h(kModeMove);
    Copy(h, dir / "src", dir / "dst", "[Mov]");
    EXPECT_EQ(TreeListing(dir / "dst"), kWholeSource);
    // Only files are moved out. The folders remain in the source, ready for the next run.
    EXPECT_EQ(TreeListing(dir / "src"), "d empty\nd sub\nd sub/.dotdir\n");
    EXPECT_EQ(h.state.CopiedCount, 5);
}

// A file saved anew between its copy to another disk and its removal stays
// in the source, and the run says so with an error line.
TEST(CopyFolder, MoveLeavesASourceThatChangedAfterItsCopy) {
    // A rename can not cross file systems, so with the target on its own volume a move has to copy
    // and then remove the source. That gap is what the test needs.
    test::TmpfsVolume other(512);
    TF_SKIP_UNLESS_MOUNTED(other);
    TempDir dir;
    WriteFile(dir / "src/a.txt", "a");
    WriteFile(dir / "src/sub/doc.txt", "old");
    const std::string doc = dir / "src/sub/doc.txt";
    SetBeforeMovedSourceRemovedForTest([&](const std::string &source) {
        // The hook gets each source about to be removed; for a.txt it does nothing, and that file
        // moves as usual.
        if (source == doc) {
            WriteFile(doc + ".new", "new version");
            // The rename puts a different file in place in one step, the way many editors save.
            rename((doc + ".new").c_str(), doc.c_str());
        }
    });
    EngineHarness h(kModeMove);
    Copy(h, dir / "src", other.path() + "/dst", "[Mov]");
    // The hook refers to doc, a local of this test, so it must be taken out before the test ends.
    SetBeforeMovedSourceRemovedForTest({});
    EXPECT_EQ(h.lines(), Lines{"Source changed while it was moved, left in place: " + doc + "|3"});
    EXPECT_TRUE(h.state.ErrorOccurred);
    EXPECT_EQ(ReadFile(doc), "new version");
    EXPECT_EQ(ReadFile(other.path() + "/dst/sub/doc.txt"), "old");
    // "new version" is 11 bytes long, a.txt has left, and the ".new" name is gone through the
    // rename.
    EXPECT_EQ(TreeListing(dir / "src"), "d sub\nf sub/doc.txt 11\n");
}

TEST(CopyFolder, SubfolderNameTakenByAFile) {
    TempDir dir;
    MakeSource(dir / "src");
    WriteFile(dir / "dst/sub", "a file");
    EngineHarness h(kModeCopy);
    Copy(h, dir / "src", dir / "dst", "[Cop]");
    // One line stands for the whole subfolder: c.txt and .dotdir below it are not reported on
    // their own, and a.txt beside it is still copied.
    EXPECT_EQ(h.lines(), Lines{"Can not create folder " + dir / "dst/" + "sub (File exists)|3"});
    EXPECT_EQ(ReadFile(dir / "dst/sub"), "a file");
    EXPECT_EQ(ReadFile(dir / "dst/a.txt"), "a");
    EXPECT_TRUE(h.state.ErrorOccurred);
}

TEST(CopyFolder, ExistingSubfolderTakesTheSourceAttributesAfterItsContents) {
    TempDir dir;
    WriteFile(dir / "src/locked/f.txt", "f");
    ASSERT_TRUE(SetAttributes(dir / "src/locked", kAttrReadOnly));
    test::MakeFolders(dir / "dst/locked");
    EngineHarness h(kModeCopy);
    Copy(h, dir / "src", dir / "dst", "[Cop]");
    // The file can only arrive if the target folder is still writable at that time; the read-only
    // bit checked next has to be set afterwards.
    EXPECT_EQ(ReadFile(dir / "dst/locked/f.txt"), "f");
    EXPECT_NE(GetAttributes(dir / "dst/locked") & kAttrReadOnly, 0u);
    // Read-only is taken off both folders again, because an ordinary user can not delete the
    // contents of a folder without write permission.
    SetAttributes(dir / "src/locked", kAttrNormal);
    SetAttributes(dir / "dst/locked", kAttrNormal);
}

// A stop met at a subfolder's first entry ends that level and, at the next
// entry, the level above: one line for each.
TEST(CopyFolder, StopEndsEveryLevelAtItsNextEntry) {
    TempDir dir;
    WriteFile(dir / "src/d1/f.txt", "1");
    WriteFile(dir / "src/d2/f.txt", "2");
    EngineHarness h(kModeCopy);
    std::string stoppedIn;
    // The order in which a folder lists its entries is up to the file system, so the test notes
    // which subfolder is announced first and builds its expectations from that.
    h.host.onStatusText = [&](const std::string &text) {
        for (const char *d : {"d1/", "d2/"})
            if (text == "Copying " + dir / "src/" + d && stoppedIn.empty()) {
                stoppedIn = d;
                // Set when the folder is announced, before its first entry is handled, so no file
                // is copied.
                h.state.StopTaskRequested = true;
            }
    };
    Copy(h, dir / "src", dir / "dst", "[Cop]");
    ASSERT_FALSE(stoppedIn.empty());
    const std::string other = stoppedIn == "d1/" ? "d2" : "d1";
    // If d1 came first, the lines name src/d1/f.txt and then src/d2. Both carry image 2,
    // information, and so do not enter ErrorLines.
    EXPECT_EQ(h.lines(), (Lines{"Stopped by user when copy " + dir / "src/" + stoppedIn + "f.txt|2",
                                "Stopped by user when copy " + dir / "src/" + other + "|2"}));
    EXPECT_EQ(h.state.CopiedCount, 0);
    EXPECT_TRUE(h.ctx.ErrorLines.empty());
}

} // namespace
} // namespace tf
