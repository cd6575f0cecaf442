// What a dry run counts, against what the same walk then does for real, and
// the preview's summary line.

#include "engine/dry_run_tally.h"
#include "engine/filters.h"
#include "engine/folder_copy.h"
#include "engine/folder_sync.h"
#include "engine_harness.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

namespace tf {
namespace {

using test::EngineHarness;
using test::TempDir;
using test::TreeListing;
using test::WriteFile;

// New, changed and unchanged files, one below a folder, and entries that only
// the target holds (one of them a folder of three files).
void MakeTrees(const TempDir &dir) {
    // In src the sizes are 5, 7, 4 and 4 bytes, 20 in all; the files only dst holds are 1, 5, 1
    // and 1 bytes. The expected tallies below are sums of these lengths, so changing any text here
    // changes them too.
    WriteFile(dir / "src/new.txt", "new!!");
    WriteFile(dir / "src/changed.txt", "changed");
    WriteFile(dir / "src/same.txt", "same");
    WriteFile(dir / "src/sub/deep.txt", "deep");
    WriteFile(dir / "dst/changed.txt", "old");
    WriteFile(dir / "dst/same.txt", "same");
    WriteFile(dir / "dst/only-here.txt", "x");
    WriteFile(dir / "dst/gone/inner.txt", "inner");
    WriteFile(dir / "dst/gone/more/a", "a");
    WriteFile(dir / "dst/gone/more/b", "b");
    // The source version is newer as well as longer (7 bytes against 3), and the mutual row
    // expects those 7 bytes, so src must win there. same.txt gets equal size and equal time on
    // both sides, which is what lets the synchronize rows leave it out.
    test::SetWriteTime(dir / "src/changed.txt", 1700000000);
    test::SetWriteTime(dir / "dst/changed.txt", 1600000000);
    test::SetWriteTime(dir / "src/same.txt", 1650000000);
    test::SetWriteTime(dir / "dst/same.txt", 1650000000);
}

// The mode held in the harness picks the walk. Dry and real runs pass through here with the same
// filter options, so a difference between them comes from ctx.dryRun alone.
void Walk(EngineHarness &h, const std::string &source, const std::string &target) {
    if (h.state.CopyMode >= 30)
        CopyFolder(h.ctx, source, target, TaskFiltersFromOptions("[FD]"));
    else
        SyncFolder(h.ctx, source, target, TaskFiltersFromOptions("[FD]"));
}

// The bytes of every file and folder in both trees, before anything moves.
std::map<std::string, std::uint64_t> BytesByPath(const std::string &root) {
    namespace fs = std::filesystem;
    // Climbing from each file adds its size to every parent below root: gone/more/a counts for
    // itself, gone/more, gone and dst, which gives gone 5 + 1 + 1 = 7. The climb ends only on a
    // path equal to root, so root must be spelled without a trailing slash. A folder holding no
    // files gets no entry.
    std::map<std::string, std::uint64_t> bytes;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        // A file counts for itself and for every folder it lies in.
        for (fs::path at = entry.path(); at != fs::path(root); at = at.parent_path())
            bytes[at.string()] += entry.file_size();
    }
    return bytes;
}

TEST(DryRunTally, CountsWhatTheRealRunThenDoes) {
    const struct {
        std::int32_t mode;
        // Filled in member order: copies and their bytes, replacements and theirs, moves and
        // theirs, then removals to the trash and for good. Synchronize copies new.txt and deep.txt
        // (5 + 4 = 9) and replaces changed.txt (7). Mutual adds only-here.txt (1) and gone (7),
        // giving 4 entries and 17 bytes.
        DryRunTally expected;
    } cases[] = {
        {kModeSynchronize, {2, 9, 1, 7, 0, 0, 0, 0}},
        // A folder removed counts the files it held.
        {kModeSynchronizeRemove, {2, 9, 1, 7, 0, 0, 0, 4}},
        // What only the target holds comes back: a folder whole, as one entry.
        {kModeMutualSynchronize, {4, 17, 1, 7, 0, 0, 0, 0}},
        {kModeCopy, {4, 20, 0, 0, 0, 0, 0, 0}},
        {kModeCopyRename, {4, 20, 0, 0, 0, 0, 0, 0}},
        {kModeMove, {0, 0, 0, 0, 4, 20, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        TempDir dir;
        // Each mode needs fresh trees, because the real run at the end of the pass changes them.
        MakeTrees(dir);
        const std::string before = TreeListing(dir.path());
        // Taken over both trees, since a mutual run also copies from dst, and before the real run,
        // since a move takes the source files away.
        const std::map<std::string, std::uint64_t> bytes = BytesByPath(dir.path());

        EngineHarness dry(c.mode);
        dry.ctx.dryRun = true;
        Walk(dry, dir / "src", dir / "dst");
        EXPECT_EQ(TreeListing(dir.path()), before);
        const DryRunTally &t = dry.ctx.dryRunTally;
        EXPECT_EQ(std::vector<std::uint64_t>(
                      {std::uint64_t(t.copies), t.copyBytes, std::uint64_t(t.replacements),
                       t.replaceBytes, std::uint64_t(t.moves), t.moveBytes,
                       std::uint64_t(t.removalsToTrash), std::uint64_t(t.removalsForGood)}),
                  std::vector<std::uint64_t>(
                      {std::uint64_t(c.expected.copies), c.expected.copyBytes,
                       std::uint64_t(c.expected.replacements), c.expected.replaceBytes,
                       std::uint64_t(c.expected.moves), c.expected.moveBytes,
                       std::uint64_t(c.expected.removalsToTrash),
                       std::uint64_t(c.expected.removalsForGood)}));

        // A second harness starts its own counters and lines, while the trees are still as the dry
        // run found them.
        EngineHarness real(c.mode);
        Walk(real, dir / "src", dir / "dst");
        EXPECT_TRUE(real.ctx.ErrorLines.empty());
        std::uint64_t bytesWritten = 0;
        std::int64_t removed = 0;
        for (const std::string &text : real.host.statusTexts) {
            // The path after the 8-character prefix is looked up with at(), which throws if the
            // run names a path that was not there beforehand. For a folder copied whole it yields
            // the sum of its files.
            if (text.rfind("Copyied ", 0) == 0)
                bytesWritten += bytes.at(text.substr(8));
            removed += text.rfind("Removed ", 0) == 0;
        }
        EXPECT_EQ(real.state.CopiedCount, t.copies + t.replacements + t.moves);
        EXPECT_EQ(bytesWritten, t.copyBytes + t.replaceBytes + t.moveBytes);
        // Counted in files: 4 for the removing mode, though only two entries, only-here.txt and
        // gone, get a line.
        EXPECT_EQ(real.state.RemovedCount, t.removalsToTrash + t.removalsForGood);
        EXPECT_EQ(dry.state.RemovedCount, real.state.RemovedCount);
        // One line for each entry removed, a folder whole; a replacement
        // removes the old version once the new one is written.
        const auto linesStarting = [](const EngineHarness &h, const std::string &start) {
            std::int64_t count = 0;
            for (const std::string &line : h.lines())
                count += line.rfind(start, 0) == 0;
            return count;
        };
        const std::int64_t removalLines = linesStarting(real, "Removed (not in source) ");
        EXPECT_EQ(removalLines, linesStarting(dry, "Would remove (not in source) "));
        EXPECT_EQ(removalLines, c.mode == kModeSynchronizeRemove ? 2 : 0);
        // For the removing mode this is 2 + 1 = 3, the extra one being the old changed.txt.
        EXPECT_EQ(removed, removalLines + t.replacements);
    }
}

// The same removals, told by where the setting sends them; the dry run
// touches no trash.
TEST(DryRunTally, RemovalsFollowTheTrashSetting) {
    TempDir dir;
    MakeTrees(dir);
    EngineHarness dry(kModeSynchronizeRemove);
    dry.ctx.dryRun = true;
    dry.options.toTrash = true;
    Walk(dry, dir / "src", dir / "dst");
    // only-here.txt and the three files below gone.
    EXPECT_EQ(dry.ctx.dryRunTally.removalsToTrash, 4);
    EXPECT_EQ(dry.ctx.dryRunTally.removalsForGood, 0);
    const std::vector<std::string> lines = dry.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Would remove (not in source) " + dir / "dst/gone" +
                            " (a folder of 3 files, to the trash)|2"),
              lines.end());
    // changed.txt still has its old 3 bytes, so the replacement was not made either.
    EXPECT_EQ(TreeListing(dir / "dst"), "d gone\nd gone/more\nf changed.txt 3\nf gone/inner.txt "
                                        "5\nf gone/more/a 1\nf gone/more/b 1\nf only-here.txt 1\nf "
                                        "same.txt 4\n");
}

TEST(DryRunTally, PreviewSummaryText) {
    // Sizes step by 1024, so 1536 reads 1.5KB. Moves are named only when there are some, and
    // removals say where they go: nothing for none, one destination when all share it, and the
    // split when both occur (2 + 1 = 3).
    const struct {
        DryRunTally tally;
        bool stopped;
        const char *text;
    } cases[] = {
        {{}, false, "Preview: 0 files to copy (0Bytes), 0 to replace (0Bytes), 0 to remove"},
        {{1, 512, 0, 0, 0, 0, 0, 0},
         false,
         "Preview: 1 file to copy (512Bytes), 0 to replace (0Bytes), 0 to remove"},
        {{12, 3565158, 2, 1048576, 0, 0, 5, 0},
         false,
         "Preview: 12 files to copy (3.4MB), 2 to replace (1MB), 5 to remove (to the trash)"},
        {{0, 0, 0, 0, 0, 0, 0, 3},
         false,
         "Preview: 0 files to copy (0Bytes), 0 to replace (0Bytes), 3 to remove (deleted for "
         "good)"},
        {{0, 0, 0, 0, 3, 1536, 2, 1},
         true,
         "Preview (stopped): 0 files to copy (0Bytes), 0 to replace (0Bytes), 3 to move (1.5KB), "
         "3 to remove (2 to the trash, 1 deleted for good)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PreviewSummaryText(c.tally, c.stopped), c.text);
}

} // namespace
} // namespace tf
