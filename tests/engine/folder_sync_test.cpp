/*
 * Runs folder synchronization on real temporary directories and checks the resulting trees, the
 * counters and the reported text. A test builds source and target, makes an EngineHarness for a
 * mode and calls Sync; the harness then holds the counts, status texts and lines to compare. The
 * mode decides what becomes of target-only entries, while the option string supplies the filters.
 * Tests that need something to happen in mid-walk hook the host's callbacks, which have to be set
 * before Sync. A second run gets a harness of its own, so its counts cover that run alone.
 */
#include "engine/filters.h"
#include "engine/folder_sync.h"
#include "engine_harness.h"
#include "platform/directory.h"
#include "platform/file_attributes.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tf {
namespace {

using test::EngineHarness;
using test::ReadFile;
using test::TempDir;
using test::TreeListing;
using test::WriteFile;
using Lines = std::vector<std::string>;

// Runs one walk to its end on the caller's harness. WalkDepth has to be back at 0 afterwards, also
// when the walk was stopped or refused a folder, so every test that syncs through here checks that
// entering and leaving folders stay balanced.
void Sync(EngineHarness &h, const std::string &source, const std::string &target,
          const std::string &options) {
    test::MakeFolders(target); // the run controller makes the task's target folder
    SyncFolder(h.ctx, source, target, TaskFiltersFromOptions(options));
    EXPECT_EQ(h.state.WalkDepth, 0);
}

// Three files, one of them in a subfolder and one dot-named. The half second in a.txt's time
// matters to the second-run test: if a copy lost it and the comparison noticed, the file would be
// copied again.
void MakeSource(const std::string &source) {
    WriteFile(source + "/a.txt", "a");
    WriteFile(source + "/sub/c.txt", "ccc");
    WriteFile(source + "/.dot", "hidden file");
    test::SetWriteTime(source + "/a.txt", 1700000001, 500000000);
}

TEST(SyncFolder, SecondRunCopiesNothing) {
    TempDir dir;
    MakeSource(dir / "src");
    WriteFile(dir / "dst/only-in-target.txt", "t");
    // The modes share one pair of folders, so their order counts. The first leaves
    // only-in-target.txt alone and the second removes it, which leaves the mutual mode nothing to
    // bring back. With the mutual mode before the removing one, the file would reach the source
    // and survive to the final listing.
    for (int mode : {kModeSynchronize, kModeSynchronizeRemove, kModeMutualSynchronize}) {
        SCOPED_TRACE(mode);
        EngineHarness first(mode);
        Sync(first, dir / "src", dir / "dst", "[Syn]");
        EngineHarness second(mode);
        Sync(second, dir / "src", dir / "dst", "[Syn]");
        EXPECT_EQ(second.state.CopiedCount, 0);
        EXPECT_TRUE(second.host.items.empty());
        // The first run of the removing mode has already taken the file away, so a second attempt
        // would mean the walk acts on entries that are gone.
        EXPECT_FALSE(second.statusShowed("Removing " + dir / "dst/only-in-target.txt"));
    }
    EXPECT_EQ(TreeListing(dir / "dst"), "d sub\nf .dot 11\nf a.txt 1\nf sub/c.txt 3\n");
}

TEST(SyncFolder, KeepsTargetOnlyEntriesWithoutRemoval) {
    TempDir dir;
    MakeSource(dir / "src");
    WriteFile(dir / "dst/extra.txt", "e");
    EngineHarness h(kModeSynchronize);
    Sync(h, dir / "src", dir / "dst", "[Syn]");
    EXPECT_EQ(TreeListing(dir / "dst"),
              "d sub\nf .dot 11\nf a.txt 1\nf extra.txt 1\nf sub/c.txt 3\n");
    // a.txt, sub/c.txt and .dot make 3; the folder sub is created but not counted.
    EXPECT_EQ(h.state.CopiedCount, 3);
}

// Size, write time alone, or a newer target: the source's version wins, and
// the old one goes to the trash when the setting asks for it.
TEST(SyncFolder, ReplacesChangedFilesWithTheSourceVersion) {
    TempDir dir;
    // Each name is one reason to replace or not. size.txt differs in length (8 bytes against 3);
    // time.txt has equal content and a target 2 seconds later; newer.txt has 6 bytes on both sides
    // and a target that is much newer; ro.txt matches in size and time.
    WriteFile(dir / "src/size.txt", "new size");
    WriteFile(dir / "src/time.txt", "same");
    WriteFile(dir / "src/newer.txt", "source");
    WriteFile(dir / "src/ro.txt", "r");
    WriteFile(dir / "dst/size.txt", "old");
    WriteFile(dir / "dst/time.txt", "same");
    WriteFile(dir / "dst/newer.txt", "target");
    test::SetWriteTime(dir / "src/time.txt", 1700000000);
    test::SetWriteTime(dir / "dst/time.txt", 1700000002);
    test::SetWriteTime(dir / "src/newer.txt", 1600000000);
    test::SetWriteTime(dir / "dst/newer.txt", 1700000000);
    // Unchanged but read-only in the target: only the attribute is taken over.
    test::SetWriteTime(dir / "src/ro.txt", 1700000000);
    WriteFile(dir / "dst/ro.txt", "r");
    test::SetWriteTime(dir / "dst/ro.txt", 1700000000);
    // Set last, since a read-only file may refuse the write that fills it.
    ASSERT_TRUE(SetAttributes(dir / "dst/ro.txt", kAttrReadOnly));

    test::MakeFolders(dir / "data");
    // Points the trash into the temporary folder, so that the test can read what landed there and
    // the user's own trash stays out of it.
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    for (int mode : {kModeSynchronize, kModeMutualSynchronize}) {
        SCOPED_TRACE(mode);
        // The first pass leaves newer.txt equal to the source, so it is written again to give the
        // second mode something to replace. Its write time is then the present, still later than
        // the source's 1600000000, and its size is still 6, so only the time tells the two apart.
        WriteFile(dir / "dst/newer.txt", "target");
        EngineHarness h(mode);
        h.options.toTrash = true;
        Sync(h, dir / "src", dir / "dst", "[Syn]");
        EXPECT_EQ(ReadFile(dir / "dst/size.txt"), "new size");
        EXPECT_EQ(ReadFile(dir / "dst/newer.txt"), "source");
        EXPECT_EQ(GetAttributes(dir / "dst/ro.txt") & kAttrReadOnly, 0u);
        // Replacing a file shows up as status text only; it adds no item to the host's list.
        EXPECT_TRUE(h.host.items.empty());
        EXPECT_TRUE(h.statusShowed("Removed " + dir / "dst/newer.txt"));
    }
    unsetenv("XDG_DATA_HOME");
    // Only the first pass finds the old size.txt. newer.txt is trashed in both passes, but with
    // the same content, so the check below holds whichever of the two has the plain name.
    EXPECT_EQ(ReadFile(dir / "data/Trash/files/size.txt"), "old");
    EXPECT_EQ(ReadFile(dir / "data/Trash/files/newer.txt"), "target");
    DirEntry copied;
    ASSERT_TRUE(FindEntry(dir / "dst/time.txt", copied));
    // The copy carries the source's time, 1700000000, and not the later 1700000002 the target had.
    // Entries store ticks, hence the epoch offset plus seconds times ticks per second.
    EXPECT_EQ(copied.lastWrite, kUnixEpochTicks + 1700000000 * kTicksPerSecond);
    EXPECT_EQ(TreeListing(dir / "dst"), "f newer.txt 6\nf ro.txt 1\nf size.txt 8\nf time.txt 4\n");
}

// "[Rem]" takes away what the source lacks, whatever the filters and the
// attribute exclusions say, hidden (dot-named) entries included, each with a
// line that says where it went (a folder whole, with the files it held). A
// subfolder that the filters refuse is neither walked nor cleaned.
TEST(SyncFolder, RemovalClearsTargetOnlyEntries) {
    TempDir dir;
    MakeSource(dir / "src");
    // This folder exists on both sides with different files. As the filter refuses it, kept.txt
    // must not arrive and the target's extra.txt must not go.
    WriteFile(dir / "src/skipped/kept.txt", "k");
    WriteFile(dir / "dst/old.txt", "o");
    WriteFile(dir / "dst/picture.jpg", "p");
    WriteFile(dir / "dst/ro.txt", "r");
    ASSERT_TRUE(SetAttributes(dir / "dst/ro.txt", kAttrReadOnly));
    WriteFile(dir / "dst/gone/deep/f.txt", "f");
    WriteFile(dir / "dst/.dot-in-target", "d");
    WriteFile(dir / "dst/skipped/extra.txt", "x");
    EngineHarness h(kModeSynchronizeRemove);
    Sync(h, dir / "src", dir / "dst", "[Syn][Rem][Ti]txt[Er][De]skipped");
    EXPECT_EQ(TreeListing(dir / "dst"),
              "d skipped\nd sub\nf a.txt 1\nf skipped/extra.txt 1\nf sub/c.txt 3\n");
    std::vector<std::string> lines = h.lines();
    // Directory order is up to the file system, so lines are sorted before they are compared.
    std::sort(lines.begin(), lines.end());
    const std::string removed = "Removed (not in source) " + dir / "dst/";
    EXPECT_EQ(lines, (std::vector<std::string>{
                         removed + ".dot-in-target (deleted for good)|2",
                         removed + "gone (a folder of 1 file, deleted for good)|2",
                         removed + "old.txt (deleted for good)|2",
                         removed + "picture.jpg (deleted for good)|2",
                         removed + "ro.txt (deleted for good)|2",
                     }));
    // Files are counted, not folders: four single files plus the one in gone/deep.
    EXPECT_EQ(h.state.RemovedCount, 5);
}

TEST(SyncFolder, MutualBringsBackTargetOnlyFilesAndFolders) {
    TempDir dir;
    WriteFile(dir / "src/A.txt", "a");
    WriteFile(dir / "dst/B.txt", "bb");
    WriteFile(dir / "dst/C/inner/c.txt", "ccc");
    EngineHarness h(kModeMutualSynchronize);
    Sync(h, dir / "src", dir / "dst", "[Mut]");
    const std::string both = "d C\nd C/inner\nf A.txt 1\nf B.txt 2\nf C/inner/c.txt 3\n";
    // Both sides must end up identical, so one string serves for both. B.txt and the nested folder
    // C/inner travel from target to source, A.txt the other way.
    EXPECT_EQ(TreeListing(dir / "src"), both);
    EXPECT_EQ(TreeListing(dir / "dst"), both);
    EXPECT_TRUE(h.host.items.empty());
}

TEST(SyncFolder, StopEndsEveryLevelAtItsNextEntry) {
    TempDir dir;
    WriteFile(dir / "src/d1/f.txt", "1");
    WriteFile(dir / "src/d2/f.txt", "2");
    EngineHarness h(kModeSynchronize);
    std::string stoppedIn;
    h.host.onStatusText = [&](const std::string &text) {
        // Either folder may be listed first, so the stop is tied to whichever is entered first,
        // and the empty check keeps a later match from overwriting it.
        for (const char *d : {"d1/", "d2/"})
            if (text == "Synchronizing " + dir / "src/" + d && stoppedIn.empty()) {
                stoppedIn = d;
                h.state.StopTaskRequested = true;
            }
    };
    Sync(h, dir / "src", dir / "dst", "[Syn]");
    ASSERT_FALSE(stoppedIn.empty());
    const std::string other = stoppedIn == "d1/" ? "d2" : "d1";
    // One line per level: the inner walk stops at f.txt in the folder just entered, then the outer
    // walk stops at the other folder. stoppedIn keeps its slash so that the file name can be
    // appended.
    EXPECT_EQ(h.lines(),
              (Lines{"Stopped by user when synchronize " + dir / "src/" + stoppedIn + "f.txt|2",
                     "Stopped by user when synchronize " + dir / "src/" + other + "|2"}));
}

// A stop ends a folder's removal for good between two entries, and the
// line tells what went: the files named are the files gone, the rest stays.
// Stopped as the removal begins, nothing goes; stopped at the first turn of
// the window, what has gone by then depends on the machine, and is told.
TEST(SyncFolder, AStopEndsARemovalForGoodAndTellsWhatWent) {
    constexpr int kFiles = 4000;
    for (const bool atFirstTurn : {false, true}) {
        SCOPED_TRACE(atFirstTurn ? "at the first turn" : "as it begins");
        TempDir dir;
        WriteFile(dir / "src/keep.txt", "k");
        // Spreads the files over 40 subfolders of 100, so the removal has many entries and nested
        // folders between which it can stop.
        for (int i = 0; i < kFiles; ++i)
            WriteFile(dir / "dst/old/d" + std::to_string(i % 40) + "/f" + std::to_string(i), "x");
        EngineHarness h(kModeSynchronizeRemove);
        const std::string old = dir / "dst/old";
        h.host.onStatusText = [&](const std::string &text) {
            if (!atFirstTurn && text == "Removing " + old)
                h.state.StopTaskRequested = true;
        };
        // This callback gets no text, so the latest status text tells whether the removal of the
        // old folder is what is under way.
        h.host.onProcessEvents = [&] {
            if (atFirstTurn && h.host.statusTexts.back() == "Removing " + old)
                h.state.StopTaskRequested = true;
        };
        Sync(h, dir / "src", dir / "dst", "[Syn][Rem]");
        std::int64_t filesLeft = 0;
        // The iterator throws on a missing folder, which is what a removal that ran to its end
        // leaves behind.
        if (DirectoryExists(old))
            for (const auto &entry : std::filesystem::recursive_directory_iterator(old))
                filesLeft += entry.is_regular_file();
        // Counted from the disk, independently of what the engine reports. With 1200 files left,
        // gone is 2800, and both RemovedCount and the line must say so.
        const std::int64_t gone = kFiles - filesLeft;
        EXPECT_EQ(h.state.RemovedCount, gone);
        const std::string told = "Stopped removing (not in source) " + old + " (" +
                                 std::to_string(gone) + (gone == 1 ? " file" : " files") +
                                 " of it deleted for good, the rest stays)|2";
        const Lines lines = h.lines();
        if (!atFirstTurn) {
            EXPECT_EQ(gone, 0);
        }
        // Else the removal may have ended before the window's first turn.
        if (DirectoryExists(old)) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), told), lines.end())
                << (lines.empty() ? "" : lines.front()) << " / " << told;
        }
    }
}

// A file that disappears just before its copy: its line, no partial file,
// the old target version (if any) intact, and the walk goes on.
TEST(SyncFolder, VanishingSourceFile) {
    TempDir dir;
    WriteFile(dir / "src/new.txt", "n");
    WriteFile(dir / "src/changed.txt", "new version");
    WriteFile(dir / "src/stays.txt", "s");
    WriteFile(dir / "dst/changed.txt", "old");
    EngineHarness h(kModeSynchronize);
    // The status text comes before the source is opened, so deleting the file here makes the copy
    // itself meet the missing file, after the walk has already listed it.
    h.host.onStatusText = [&](const std::string &text) {
        for (const char *name : {"new.txt", "changed.txt"})
            if (text == "Copying " + dir / "src/" + name)
                unlink((dir / "src/" + name).c_str());
    };
    Sync(h, dir / "src", dir / "dst", "[Syn]");
    EXPECT_EQ(TreeListing(dir / "dst"), "f changed.txt 3\nf stays.txt 1\n");
    EXPECT_EQ(ReadFile(dir / "dst/changed.txt"), "old");
    Lines lines = h.lines();
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (Lines{"Failed copy " + dir / "src/changed.txt (No such file or directory)|3",
                            "Failed copy " + dir / "src/new.txt (No such file or directory)|3"}));
    EXPECT_EQ(h.state.FailedCount, 2);
    EXPECT_EQ(h.state.CopiedCount, 1);
}

// Links to folders are followed, but never back into the walk; removal takes
// a target link away and leaves what it pointed to alone.
TEST(SyncFolder, FolderLinks) {
    TempDir dir;
    WriteFile(dir / "src/real/f.txt", "f");
    // Leads from src/real back to src, a folder the walk is still inside.
    ASSERT_EQ(symlink("..", (dir / "src/real/up").c_str()), 0);
    // Builds a loop beyond the source: src/linked leads to outside/b, whose link back leads to
    // outside, which holds b again. Entering back is allowed, since outside is not yet in the
    // walk; b below it is refused. That is why the target gets an empty linked/back.
    WriteFile(dir / "outside/b/g.txt", "g");
    ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "outside/b/back").c_str()), 0);
    ASSERT_EQ(symlink((dir / "outside/b").c_str(), (dir / "src/linked").c_str()), 0);
    WriteFile(dir / "elsewhere/precious.txt", "p");
    test::MakeFolders(dir / "dst");
    ASSERT_EQ(symlink((dir / "elsewhere").c_str(), (dir / "dst/stale-link").c_str()), 0);

    EngineHarness h(kModeSynchronizeRemove);
    Sync(h, dir / "src", dir / "dst", "[Syn][Rem]");
    Lines lines = h.lines();
    std::sort(lines.begin(), lines.end());
    const std::string why = " (it leads back to a folder the walk is in)|3";
    EXPECT_EQ(lines, (Lines{"Can not enter looping folder link " + dir / "src/linked/back/b" + why,
                            "Can not enter looping folder link " + dir / "src/real/up" + why,
                            "Removed (not in source) " + dir / "dst/stale-link" +
                                " (deleted for good)|2"}));
    EXPECT_EQ(TreeListing(dir / "dst"),
              "d linked\nd linked/back\nd real\nf linked/g.txt 1\nf real/f.txt 1\n");
    EXPECT_EQ(ReadFile(dir / "elsewhere/precious.txt"), "p");
}

TEST(SyncFolder, TargetInsideTheSourceIsNotWalkedIntoItself) {
    TempDir dir;
    WriteFile(dir / "src/a.txt", "a");
    WriteFile(dir / "src/photos/p.jpg", "p");
    EngineHarness h(kModeSynchronize);
    // Sync creates backup before the walk starts, so the walk meets its own target as a source
    // entry. Entering it would copy the backup into itself over and over.
    Sync(h, dir / "src", dir / "src/backup", "[Syn]");
    EXPECT_EQ(h.lines(), Lines{"Can not copy folder into itself " + dir / "src/backup" +
                               " (it holds the target)|3"});
    EXPECT_EQ(TreeListing(dir / "src/backup"), "d photos\nf a.txt 1\nf photos/p.jpg 1\n");
}

TEST(SyncFolder, NamesThatAreNotUtf8) {
    TempDir dir;
    // A byte 0xE9 followed by a dot and a byte 0xFF are both invalid in UTF-8, yet legal in Linux
    // file names. Any conversion on the way would change the name and miss the file.
    const std::string file = "caf\xe9.txt", folder = "d\xff";
    WriteFile(dir / "src/" + file, "x");
    WriteFile(dir / "src/" + folder + "/in.txt", "y");
    EngineHarness h(kModeSynchronizeRemove);
    Sync(h, dir / "src", dir / "dst", "[Syn][Rem]");
    EXPECT_EQ(ReadFile(dir / "dst/" + file), "x");
    EXPECT_EQ(ReadFile(dir / "dst/" + folder + "/in.txt"), "y");

    unlink((dir / "src/" + file).c_str());
    test::WriteFile(dir / "src/keep", "k");
    EngineHarness again(kModeSynchronizeRemove);
    // The file goes first because rmdir takes only empty folders.
    unlink((dir / "src/" + folder + "/in.txt").c_str());
    rmdir((dir / "src/" + folder).c_str());
    Sync(again, dir / "src", dir / "dst", "[Syn][Rem]");
    EXPECT_EQ(TreeListing(dir / "dst"), "f keep 1\n");
    // The raw bytes must come through in the status text too, not just on disk.
    EXPECT_TRUE(again.statusShowed("Removed " + dir / "dst/" + file));
}

} // namespace
} // namespace tf
