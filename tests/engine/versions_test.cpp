// A task that keeps versions: every file, link, hard link and folder a run
// replaces or removes moves into the versions folder under its date, in
// every copy type and both namings; on the folder's own volume as a rename
// (the same file), on another as a copy and then the removal, which leaves
// a file that changed meanwhile, or that a full disk cannot take, where it
// was. Pruning keeps what the task says and never leaves the folder.

#include "engine/dry_run_tally.h"
#include "engine/file_ops.h"
#include "engine/filters.h"
#include "engine/folder_copy.h"
#include "engine/folder_sync.h"
#include "engine/mutual_memory_sync.h"
#include "engine/task_versions.h"
#include "engine/version_listing.h"
#include "engine/version_names.h"
#include "engine/version_pruning.h"
#include "engine_harness.h"
#include "platform/path_move.h"
#include "support/mounts.h"
#include "support/temp_dir.h"
#include "tasks/task_row.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::EngineHarness;
using test::ReadFile;
using test::SetWriteTime;
using test::TempDir;
using test::WriteFile;
using Lines = std::vector<std::string>;

// Write times for the replaced and the replacing file. kNew is 100 seconds after kOld, so the
// source file counts as the newer one however fast the test writes both.
constexpr long long kOld = 1700000000;
constexpr long long kNew = 1700000100;
// The hex escape takes in every hex digit that follows it and ends here at the dot. A letter from
// a to f straight after it would become part of the escape.
const std::string kOddName = "n\xff.txt"; // not UTF-8

// Looks at the path itself and does not follow a link. The result is 0 when the path can not be
// read.
ino_t InodeOf(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The error code overload keeps a path that is no link from throwing: the text is then empty and
// the comparison in the test fails with both values shown.
std::string LinkText(const std::string &path) {
    std::error_code error;
    return fs::read_symlink(path, error).string();
}

// rfind with position 0 can match only at the very start, so this tests the prefix without
// searching the rest of a line.
std::size_t CountStartingWith(const Lines &lines, const std::string &start) {
    return std::size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string &line) {
        return line.rfind(start, 0) == 0;
    }));
}

// One kind of run. The option codes and the mode are given separately and nothing here derives one
// from the other, so a new case has to name a pair that belongs together.
struct Case {
    const char *options;
    int mode;
};

// A run of the task as the run controller makes it: its versions folders
// while it walks, then the pruning.
Lines RunTask(EngineHarness &h, const Case &c, const std::string &versionCodes,
              const std::string &source, const std::string &target, const std::string &memory) {
    // The versions settings travel as codes in the option text, so each run also tests that what
    // VersionCodes writes is read back by TaskVersions.
    const std::string options = std::string(c.options) + "[FD][Ln]" + versionCodes;
    // Built before the walk and alive until the pruning. The copy and sync calls below are not
    // handed this object; they share only h.ctx with it. The last argument is true for a mutual
    // run, where files on both sides can be replaced.
    TaskVersions versions(h.ctx, options, source, target, c.mode == kModeMutualSynchronize);
    // A refused folder ends the run before anything is copied or pruned, so the lines hold no more
    // than what was logged up to here.
    if (versions.refused())
        return h.lines();
    const TaskFilters filters = TaskFiltersFromOptions(options);
    // The mode is tested first, so the memory file is used only by a synchronizing mode whose
    // options carry [Mem]. The other runs ignore that argument.
    if (c.mode >= 30)
        CopyFolder(h.ctx, source, target, filters);
    else if (HasOption(options, "[Mem]"))
        SyncRemembering(h.ctx, source, target, filters, memory);
    else
        SyncFolder(h.ctx, source, target, filters);
    versions.prune();
    return h.lines();
}

// The original paths the versions folder holds, sorted, with their content.
std::vector<std::string> KeptPaths(const std::string &folder, VersionNaming naming) {
    // Each entry reads "path=content", or "path=->text" for a link, which is tested first because
    // reading it would give the content of the file it leads to. A folder kept whole is spelled
    // out file by file: a version "gone" that holds in.txt gives "gone/in.txt=...". The tests can
    // so compare one flat list whichever way the folder was stored.
    std::vector<std::string> kept;
    for (const StoredVersion &version : ListVersions(folder, naming).versions) {
        if (!version.folder) {
            kept.push_back(version.original + "=" +
                           (fs::is_symlink(version.path) ? "->" + LinkText(version.path)
                                                         : ReadFile(version.path)));
            continue;
        }
        // A folder kept whole, with its tree.
        for (const auto &entry : fs::recursive_directory_iterator(version.path))
            if (entry.is_regular_file())
                kept.push_back(version.original + "/" +
                               entry.path().string().substr(version.path.size() + 1) + "=" +
                               ReadFile(entry.path()));
    }
    // Sorted by name, so a test does not depend on the order in which versions are listed;
    // expected lists must be in the same order.
    std::sort(kept.begin(), kept.end());
    return kept;
}

// Points the user's data folder at a temporary one for the length of each test, so what the engine
// stores there stays apart from the real user's data. A fixture that derives from this one and
// overrides SetUp or TearDown has to call these itself.
class Versions : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("XDG_DATA_HOME", (home_ / "share").c_str(), 1);
        test::MakeFolders(home_ / "data");
    }
    void TearDown() override { unsetenv("XDG_DATA_HOME"); }

    TempDir home_;
};

// Runs six copy types in two namings, twelve passes in all. Each pass starts from two equal sides,
// changes the source (and for some types the target), runs the task once and compares the versions
// folder with the full list of what must have been replaced or removed. Comparing whole lists also
// shows a version that should not have been kept.
TEST_F(Versions, EveryCopyTypeKeepsWhatItReplacesAndRemoves) {
    const Case cases[] = {{"[Syn]", kModeSynchronize},
                          {"[Syn][Rem]", kModeSynchronizeRemove},
                          {"[Mut]", kModeMutualSynchronize},
                          {"[Mut][Mem]", kModeMutualSynchronize},
                          {"[Cop]", kModeCopy},
                          {"[Mov]", kModeMove}};
    for (const VersionNaming naming : {VersionNaming::FolderPerRun, VersionNaming::StampPerFile})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.options) +
                         (naming == VersionNaming::FolderPerRun ? " per run" : " per file"));
            // A new folder for each pass, so versions and memory from the pass before can not show
            // up in this one.
            TempDir dir;
            const std::string source = dir / "src", target = dir / "dst";
            const std::string versionsFolder = dir / "dst versions";
            const std::string memory = dir / "memory.db";
            VersionKeeping keeping;
            keeping.folder = versionsFolder;
            keeping.naming = naming;
            const std::string codes = VersionCodes(keeping);
            const bool remembers = std::string(c.options) == "[Mut][Mem]";
            std::vector<std::string> names = {"f.txt", "sub/deep.txt", "h1", kOddName};
            // Only a mutual run that remembers copies a newer target file
            // back, and carries a deletion in the source over.
            if (remembers)
                names.insert(names.end(), {"back.txt", "deleted.txt"});
            // Both sides start with the same content and the same time, so whatever the later run
            // replaces comes from the changes made below.
            for (const std::string &side : {source, target})
                for (const std::string &name : names) {
                    WriteFile(side + "/" + name, "old " + name);
                    SetWriteTime(side + "/" + name, kOld);
                }
            fs::create_symlink("f.txt", target + "/l");
            fs::create_symlink("f.txt", source + "/l");
            if (remembers) {
                EngineHarness first(c.mode);
                // The remembering run needs a first pass over equal sides. It copies nothing and
                // so logs no line, but afterwards the memory knows deleted.txt on both sides;
                // without that, the file missing in the source would look like a new one in the
                // target.
                ASSERT_EQ(RunTask(first, c, codes, source, target, memory), Lines{});
            }
            // Taken before the run that replaces f.txt, to tell later whether the kept version is
            // this very file.
            const ino_t oldInode = InodeOf(target + "/f.txt");
            // Newer versions in the source; a mutual run also copies one back.
            for (const std::string &name :
                 {std::string("f.txt"), std::string("sub/deep.txt"), std::string("h1"), kOddName}) {
                // Removed first, so the new content is a new file and not a rewrite of the old
                // one.
                fs::remove(source + "/" + name);
                WriteFile(source + "/" + name, "new " + name);
                SetWriteTime(source + "/" + name, kNew);
            }
            // h2 is new in the source and the target has nothing under that name, so h1 appears in
            // the expected versions and h2 does not.
            fs::create_hard_link(source + "/h1", source + "/h2");
            fs::remove(source + "/l");
            // The link changes only in its text, from "f.txt" to "sub". The target's link still
            // says "f.txt", which is the version to keep.
            fs::create_symlink("sub", source + "/l");
            if (remembers) {
                fs::remove(target + "/back.txt");
                WriteFile(target + "/back.txt", "new back.txt");
                SetWriteTime(target + "/back.txt", kNew);
                fs::remove(source + "/deleted.txt");
            }
            // Only the mode that removes what the source lacks gets extra target files: a file, a
            // folder and a link. The link leads to a real system folder, so a removal that
            // followed it would do visible harm.
            const bool removes = c.mode == kModeSynchronizeRemove;
            if (removes) {
                WriteFile(target + "/gone.txt", "only in the target");
                WriteFile(target + "/gone/in.txt", "a folder only in the target");
                fs::create_symlink("/etc", target + "/gonelink");
            }

            EngineHarness h(c.mode);
            const Lines lines = RunTask(h, c, codes, source, target, memory);
            EXPECT_EQ(h.ctx.ErrorLines, Lines{}) << ::testing::PrintToString(lines);
            EXPECT_EQ(ReadFile(target + "/f.txt"), "new f.txt");
            EXPECT_EQ(ReadFile(target + "/" + kOddName), "new " + kOddName);
            // What each copy type must keep: the four replaced files and the replaced link. The
            // names are those below the target folder, without the date.
            std::vector<std::string> expected = {"f.txt=old f.txt", "h1=old h1", "l=->f.txt",
                                                 kOddName + "=old " + kOddName,
                                                 "sub/deep.txt=old sub/deep.txt"};
            if (remembers)
                expected.push_back("deleted.txt=old deleted.txt");
            if (removes) {
                expected.insert(expected.end(),
                                {"gone.txt=only in the target",
                                 "gone/in.txt=a folder only in the target", "gonelink=->/etc"});
                EXPECT_TRUE(fs::exists("/etc/passwd")); // what a kept link leads to stays
            }
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(KeptPaths(versionsFolder, naming), expected);
            // A rename on the same volume: the very file, not a copy.
            const auto kept = VersionsOf(ListVersions(versionsFolder, naming), "f.txt");
            // Fatal, because the lines after it use the first element.
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(InodeOf(kept[0].path), oldInode);
            // The stamp is a date, a space and a time: "2027-01-03 061500" has 10 + 1 + 6 = 17
            // characters. A number that sets two versions of one second apart is held separately.
            EXPECT_EQ(kept[0].time.stamp.size(), 17u);
            if (remembers) {
                EXPECT_EQ(ReadFile(source + "/back.txt"), "new back.txt");
                // The old back.txt was replaced in the source, so it is kept beside the source in
                // "src versions" and not in the folder given for the target.
                EXPECT_EQ(KeptPaths(source + " versions", naming),
                          std::vector<std::string>{"back.txt=old back.txt"});
            }
            // Adds up over both sides. A plain run keeps 5; the removing one 5 + 3 = 8, with the
            // folder "gone" as one because it holds one file; the remembering one 6 in the
            // target's folder and back.txt in the source's, which makes 7.
            EXPECT_EQ(h.state.KeptVersions, std::int32_t(expected.size()) + (remembers ? 1 : 0));
            EXPECT_EQ(CountStartingWith(lines, "Kept the old version of " + target + "/f.txt as " +
                                                   versionsFolder + "/"),
                      1u)
                << ::testing::PrintToString(lines);
            if (removes) {
                // The folder is reported in one line with its file count. Only the start is
                // compared, since the rest of the kept path holds the time of the run.
                EXPECT_EQ(CountStartingWith(lines, "Removed (not in source) " + target +
                                                       "/gone (a folder of 1 file, kept as " +
                                                       versionsFolder + "/"),
                          1u)
                    << ::testing::PrintToString(lines);
            }
        }
}

// A task whose source is one file replaces it in the target folder.
TEST_F(Versions, ASingleFileTaskKeepsTheVersionItReplaces) {
    TempDir dir;
    const std::string source = dir / "report.txt", target = dir / "dst";
    // The source keeps the time of writing, which is long after kOld, so it is the newer file.
    WriteFile(source, "new");
    WriteFile(target + "/report.txt", "old");
    SetWriteTime(target + "/report.txt", kOld);
    VersionKeeping keeping;
    keeping.folder = dir / "versions";
    EngineHarness h(kModeSynchronize);
    // RunTask only walks folders, so this test sets up the versions and copies the one file
    // itself. The copy call gets just the context, so the versions object has to exist before it
    // and stay alive through it.
    TaskVersions versions(h.ctx, "[Syn][FL]" + VersionCodes(keeping), source, target, false);
    CopyFileIfChanged(h.ctx, source, target + "/report.txt");
    EXPECT_EQ(h.ctx.ErrorLines, Lines{});
    EXPECT_EQ(ReadFile(target + "/report.txt"), "new");
    EXPECT_EQ(KeptPaths(keeping.folder, keeping.naming),
              std::vector<std::string>{"report.txt=old"});
}

// A dry run keeps nothing and tells what it would keep.
TEST_F(Versions, ADryRunTellsWhatItWouldKeep) {
    TempDir dir;
    const std::string source = dir / "src", target = dir / "dst";
    WriteFile(source + "/f.txt", "new");
    SetWriteTime(source + "/f.txt", kNew);
    WriteFile(target + "/f.txt", "old");
    SetWriteTime(target + "/f.txt", kOld);
    WriteFile(target + "/gone.txt", "only in the target");
    VersionKeeping keeping;
    keeping.folder = dir / "versions";
    EngineHarness h(kModeSynchronizeRemove);
    // Set before RunTask, since the versions object and the walk both work from this context.
    h.ctx.dryRun = true;
    const Lines lines = RunTask(h, {"[Syn][Rem]", kModeSynchronizeRemove}, VersionCodes(keeping),
                                source, target, "");
    // Not even the empty folder may be made by a dry run.
    EXPECT_FALSE(fs::exists(keeping.folder));
    EXPECT_EQ(ReadFile(target + "/f.txt"), "old");
    // One file that would be replaced and one that would be removed. The bar at the end of the
    // prefix closes the message text, so the line must name the folder and nothing after it.
    for (const std::string &path : {target + "/f.txt", target + "/gone.txt"})
        EXPECT_EQ(CountStartingWith(lines, "Would keep the old version of " + path + " in " +
                                               keeping.folder + "|"),
                  1u)
            << ::testing::PrintToString(lines);
    // Two versions, f.txt and gone.txt, while the summary below counts only gone.txt as a removal.
    EXPECT_EQ(h.ctx.dryRunTally.versionsKept, 2);
    EXPECT_NE(PreviewSummaryText(h.ctx.dryRunTally, false)
                  .find("1 to remove (to the versions folder), 2 old versions to keep"),
              std::string::npos)
        << PreviewSummaryText(h.ctx.dryRunTally, false);
}

TEST_F(Versions, AFolderInsideTheTreesIsRefused) {
    TempDir dir;
    const std::string source = dir / "src", target = dir / "dst";
    test::MakeFolders(source);
    test::MakeFolders(target);
    // The first two folders lie inside the target and the source. The third holds both trees and
    // is refused as well, with a line that begins the same way.
    for (const std::string &folder : {target + "/versions", source + "/v", dir.path()}) {
        SCOPED_TRACE(folder);
        VersionKeeping keeping;
        keeping.folder = folder;
        EngineHarness h(kModeSynchronize);
        TaskVersions versions(h.ctx, "[Syn][FD]" + VersionCodes(keeping), source, target, false);
        EXPECT_TRUE(versions.refused());
        ASSERT_EQ(h.ctx.ErrorLines.size(), 1u);
        // The comparison stops before the words that name the tree, which differ from case to
        // case.
        EXPECT_EQ(h.lines()[0].rfind(
                      "Stopped: The versions folder " + folder + " must not lie inside the ", 0),
                  0u)
            << h.lines()[0];
    }
}

// Two runs in one second, and one file kept twice in a run: distinct names.
TEST_F(Versions, TwoRunsOfOneSecondGetDistinctNames) {
    for (const VersionNaming naming : {VersionNaming::FolderPerRun, VersionNaming::StampPerFile}) {
        TempDir dir;
        for (int run = 0; run < 2; ++run) {
            // Each VersionFolder stands for one run. The fixed stamp puts both runs in the same
            // second without waiting on the clock.
            VersionFolder folder(dir / "side", dir / "versions", naming, "2027-01-03 061500");
            for (int again = 0; again < 2; ++again) {
                // Written anew each time, because keep moves the file away. The number counts on
                // over both runs: run 1, again 0 gives 1 * 2 + 0 = v2.
                WriteFile(dir / "side/a/f.txt", "v" + std::to_string(run * 2 + again));
                const KeptVersion kept = folder.keep(dir / "side/a/f.txt");
                ASSERT_TRUE(kept.ok) << kept.why;
            }
        }
        const auto versions = VersionsOf(ListVersions(dir / "versions", naming), "a/f.txt");
        // Four versions, v0 to v3, must all survive under their own names; a clash would overwrite
        // one and leave fewer.
        ASSERT_EQ(versions.size(), 4u);
        // Newest first, the later run's before the earlier one's.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(ReadFile(versions[std::size_t(i)].path), "v" + std::to_string(3 - i));
    }
}

// A versions folder on another volume than the target: each version is a
// complete copy there before it leaves the target.
class VersionsOnAnotherVolume : public Versions {
  protected:
    void SetUp() override {
        // Skipping returns from SetUp at once, so no test body runs without the second volume.
        if (!disk_.ok())
            GTEST_SKIP() << "needs a mounted volume: " << disk_.whyNot();
        Versions::SetUp();
        keeping_.folder = disk_.path() + "/versions";
        WriteFile(source + "/f.txt", "new f.txt");
        SetWriteTime(source + "/f.txt", kNew);
        WriteFile(target + "/f.txt", "old f.txt");
        SetWriteTime(target + "/f.txt", kOld);
    }
    void TearDown() override {
        // The hook is set for the whole process and one test stores a lambda that holds this
        // fixture, so it has to be cleared before the fixture is gone. TearDown also runs after a
        // skipped SetUp, where clearing an unset hook changes nothing.
        SetBeforeMovedSourceRemovedForTest({});
        Versions::TearDown();
    }
    Lines run(EngineHarness &h) {
        return RunTask(h, {"[Syn][Rem]", kModeSynchronizeRemove}, VersionCodes(keeping_), source,
                       target, "");
    }

    test::Ext4Volume disk_{32, ""};
    TempDir sides_;
    // Members are initialized in the order they are declared, so sides_ has to stay above the two
    // paths built from it.
    const std::string source = sides_ / "src";
    const std::string target = sides_ / "dst";
    VersionKeeping keeping_;
};

TEST_F(VersionsOnAnotherVolume, FilesFoldersLinksAndHardLinksArriveWhole) {
    WriteFile(target + "/gone/in.txt", "in a removed folder");
    // Two names of one file, replaced by two names of a new one.
    WriteFile(target + "/h1", "old h");
    SetWriteTime(target + "/h1", kOld);
    // The second name is made after the write time is set; both names share one inode, so the time
    // holds for h2 too.
    fs::create_hard_link(target + "/h1", target + "/h2");
    WriteFile(source + "/h1", "new h");
    SetWriteTime(source + "/h1", kNew);
    fs::create_hard_link(source + "/h1", source + "/h2");
    // One link that leads to a file beside it and one that leads out of the tree. Both must arrive
    // as links with their text unchanged.
    fs::create_symlink("in.txt", target + "/gone/link");
    fs::create_symlink("/etc", target + "/gone/out");
    EngineHarness h(kModeSynchronizeRemove);
    const Lines lines = run(h);
    EXPECT_EQ(h.ctx.ErrorLines, Lines{}) << ::testing::PrintToString(lines);
    EXPECT_EQ(ReadFile(target + "/f.txt"), "new f.txt");
    // symlink_status does not follow a link, so a link left behind under this name would be
    // noticed even if it led nowhere.
    EXPECT_FALSE(fs::exists(fs::symlink_status(target + "/gone")));
    const VersionListing listing = ListVersions(keeping_.folder, keeping_.naming);
    const auto f = VersionsOf(listing, "f.txt");
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(ReadFile(f[0].path), "old f.txt");
    const auto link = VersionsOf(listing, "gone/link");
    ASSERT_EQ(link.size(), 1u);
    EXPECT_EQ(LinkText(link[0].path), "in.txt");
    const auto out = VersionsOf(listing, "gone/out");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(LinkText(out[0].path), "/etc"); // kept as a link, not what it leads to
    const auto h1 = VersionsOf(listing, "h1"), h2 = VersionsOf(listing, "h2");
    ASSERT_EQ(h1.size(), 1u);
    ASSERT_EQ(h2.size(), 1u);
    EXPECT_EQ(ReadFile(h2[0].path), "old h");
    // A plain copy of each name would give two separate files here, so the two names have to be
    // linked again on the other volume.
    EXPECT_EQ(InodeOf(h1[0].path), InodeOf(h2[0].path)) << "still one file of two names";
    // The new pair in the target must be one file as well, as it is in the source.
    EXPECT_EQ(InodeOf(target + "/h1"), InodeOf(target + "/h2"));
    // f.txt, h1, h2, gone/in.txt, gone/link and gone/out make six. The folder "gone" itself adds
    // none.
    EXPECT_EQ(h.state.KeptVersions, 6);
}

// The move's rule: a file that changed while it was copied stays where it
// was, with its change, and is not replaced.
TEST_F(VersionsOnAnotherVolume, AFileThatChangesWhileItIsCopiedStays) {
    // Called for each file about to be removed after its copy; the path check limits the edit to
    // f.txt. The edit changes the length from 9 to 26 bytes, so it shows even if the write times
    // were close.
    SetBeforeMovedSourceRemovedForTest([this](const std::string &path) {
        if (path == target + "/f.txt")
            WriteFile(path, "the user's edit, meanwhile");
    });
    EngineHarness h(kModeSynchronizeRemove);
    const Lines lines = run(h);
    EXPECT_EQ(ReadFile(target + "/f.txt"), "the user's edit, meanwhile");
    // The whole log is compared: one failure and no line that claims a version was kept.
    EXPECT_EQ(lines, Lines{"Failed copy " + source + "/f.txt (" + target +
                           "/f.txt could not be kept in the versions folder: it changed while "
                           "it was copied to the versions folder)|3"});
    // The replacement was given up, so no half-finished new file may stay in the target either.
    EXPECT_FALSE(test::HasTemporaryIn(target));
}

// A versions folder on a volume that fills: the file stays, with a line why.
TEST_F(Versions, AFullVersionsVolumeLeavesTheFileWhereItWas) {
    test::TmpfsVolume small(1024);
    if (!small.ok())
        GTEST_SKIP() << "needs a mounted volume: " << small.whyNot();
    TempDir dir;
    const std::string source = dir / "src", target = dir / "dst";
    // 2 << 20 is 2097152 bytes, more than the small volume can take. The old and the new content
    // differ only in their letter, so the comparison below tells which of them is in the target.
    const std::string big(2 << 20, 'o');
    WriteFile(source + "/big.bin", std::string(2 << 20, 'n'));
    SetWriteTime(source + "/big.bin", kNew);
    WriteFile(target + "/big.bin", big);
    SetWriteTime(target + "/big.bin", kOld);
    // Has no counterpart in the source, so the run tries to remove it. Removing and replacing are
    // so both tested against the full disk.
    WriteFile(target + "/gone.bin", big);
    VersionKeeping keeping;
    keeping.folder = small.path() + "/versions";
    EngineHarness h(kModeSynchronizeRemove);
    Lines lines = RunTask(h, {"[Syn][Rem]", kModeSynchronizeRemove}, VersionCodes(keeping), source,
                          target, "");
    std::sort(lines.begin(), lines.end()); // the folder's own order
    EXPECT_EQ(ReadFile(target + "/big.bin"), big);
    EXPECT_EQ(ReadFile(target + "/gone.bin"), big);
    // In sorted order, "Can not" before "Failed". Each line names the file and the reason the
    // system gave.
    const Lines expected = {
        "Can not remove " + target +
            "/gone.bin (it could not be kept in the versions folder: No space left on device)|3",
        "Failed copy " + source + "/big.bin (" + target +
            "/big.bin could not be kept in the versions folder: No space left on device)|3"};
    EXPECT_EQ(lines, expected);
    // The part that was written before the disk was full must not be listed as a version.
    EXPECT_EQ(ListVersions(keeping.folder, keeping.naming).versions.size(), 0u);
    EXPECT_EQ(h.state.KeptVersions, 0);
}

// Killed in the middle of a run that moves versions to another volume:
// every old version is where it was or whole in the versions folder.
TEST_F(VersionsOnAnotherVolume, AKilledRunLosesNoVersion) {
    constexpr int kFiles = 300;
    // 256 << 10 is 262144 bytes, enough to make each copy take time. The number added to each file
    // makes its content unique, so a version stored under another file's name would be found.
    const std::string old(256 << 10, 'o');
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "/k" + std::to_string(i);
        WriteFile(source + name, "new " + std::to_string(i));
        SetWriteTime(source + name, kNew);
        WriteFile(target + name, old + std::to_string(i));
        SetWriteTime(target + name, kOld);
    }
    // The child makes the run, so that it can be killed while the test goes on with the folders it
    // left.
    const pid_t child = fork();
    if (child == 0) {
        EngineHarness h(kModeSynchronizeRemove);
        run(h);
        // Leaves without destructors or exit handlers. The child holds copies of the temporary
        // folders and the mounted volume, and cleaning those up would take them from the parent.
        _exit(0);
    }
    // Killed once some versions have moved, long before all have.
    for (int wait = 0; wait < 20000; ++wait) {
        // The folder may not exist yet and entries can vanish during the walk. With an error code
        // the walk then just ends, and the next round counts again.
        std::error_code error;
        std::size_t moved = 0;
        for (auto it = fs::recursive_directory_iterator(keeping_.folder, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error))
            moved += it->is_regular_file();
        // 20 of more than 300 files. The loop gives up after 20000 waits of 500 microseconds,
        // about 10 seconds, and the checks at the end then decide.
        if (moved >= 20)
            break;
        usleep(500);
    }
    // SIGKILL can not be caught, so the child gets no chance to tidy up.
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is really gone, so nothing changes any more while the folders are
    // compared.
    waitpid(child, &status, 0);
    const VersionListing listing = ListVersions(keeping_.folder, keeping_.naming);
    int kept = 0;
    for (int i = 0; i < kFiles; ++i) {
        SCOPED_TRACE(i);
        const std::string name = "k" + std::to_string(i);
        const std::string oldVersion = old + std::to_string(i);
        const std::string now = ReadFile(target + "/" + name);
        const auto versions = VersionsOf(listing, name);
        // A version may exist while the target still holds the old file, when the kill fell
        // between the copy and the removal. More than one version of a name would mean it was kept
        // twice.
        ASSERT_LE(versions.size(), 1u);
        if (!versions.empty()) {
            EXPECT_EQ(ReadFile(versions[0].path), oldVersion);
            ++kept;
        }
        // The old file has left the target, so its version must be in the versions folder. The
        // name may be missing, when the kill came before the new file was in place, but a file
        // that is there must be the complete new one.
        if (now != oldVersion) {
            EXPECT_EQ(versions.size(), 1u) << "the old version is lost";
            if (fs::exists(target + "/" + name)) {
                EXPECT_EQ(now, "new " + std::to_string(i));
            }
        }
    }
    // These two bounds show that the kill fell inside the run: at least one version had moved and
    // not all of them.
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, kFiles) << "the run ended before the kill: nothing was tested";
}

// Pruned once the run's copies are done: the version this run kept counts
// among the most a file keeps, and the line says what went.
TEST_F(Versions, PrunedAfterTheRunsCopiesWithOneLine) {
    TempDir dir;
    const std::string source = dir / "src", target = dir / "dst";
    const std::string folder = dir / "versions";
    // Puts a run of 400 days ago in place by hand, as a folder named by its stamp.
    WriteFile(folder + "/" + VersionStamp(std::time(nullptr) - 400 * 86400) + "/f.txt", "oldest");
    WriteFile(source + "/f.txt", "new");
    SetWriteTime(source + "/f.txt", kNew);
    WriteFile(target + "/f.txt", "old");
    SetWriteTime(target + "/f.txt", kOld);
    EngineHarness h(kModeSynchronize);
    // The last three settings are days, the least and the most to keep. With 0 days nothing goes
    // by age; the limit of 1 removes "oldest", since the version kept by this very run is newer.
    const Lines lines = RunTask(h, {"[Syn]", kModeSynchronize},
                                VersionCodes({folder, "", VersionNaming::FolderPerRun, 0, 1, 1}),
                                source, target, "");
    EXPECT_EQ(h.ctx.ErrorLines, Lines{});
    // The size is that of the removed content: "oldest" has 6 bytes. It is the last line because
    // pruning follows the copies.
    EXPECT_EQ(lines.back(), "Removed 1 old version (6Bytes) from " + folder + "|2");
    EXPECT_EQ(KeptPaths(folder, VersionNaming::FolderPerRun),
              std::vector<std::string>{"f.txt=old"});
}

// The stamp goes before the last extension, and a dot at the start of a name begins no extension.
// The last case shows that a name which already ends in a stamp keeps it: reading back takes off
// only the one that was added.
TEST(VersionNames, StampedNamesReadBack) {
    const struct {
        const char *name;
        const char *stamped;
    } cases[] = {
        {"f.txt", "f 2027-01-03 061500.txt"},
        {"archive.tar.gz", "archive.tar 2027-01-03 061500.gz"},
        {".bashrc", ".bashrc 2027-01-03 061500"},
        {"notes", "notes 2027-01-03 061500"},
        {"old 2020-01-01 000000.txt", "old 2020-01-01 000000 2027-01-03 061500.txt"},
    };
    for (const auto &c : cases) {
        // Sequence 1 adds nothing to the name. Higher numbers follow the stamp after a hyphen, as
        // in the -3 read back below.
        EXPECT_EQ(StampedName(c.name, {"2027-01-03 061500", 1}), c.stamped);
        const auto parsed = ParseStampedName(c.stamped);
        ASSERT_TRUE(parsed) << c.stamped;
        EXPECT_EQ(parsed->name, c.name);
        EXPECT_EQ(parsed->time.stamp, "2027-01-03 061500");
    }
    const auto second = ParseStampedName("f 2027-01-03 061500-3.txt");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->name, "f.txt");
    EXPECT_EQ(second->time.sequence, 3);
    // No stamp, a time without its seconds, and two dots after the stamp, where a stamped name has
    // at most one extension.
    for (const char *notOurs : {"f.txt", "f 2027-01-03 0615.txt", "f 2027-01-03 061500.a.b"})
        EXPECT_FALSE(ParseStampedName(notOurs)) << notOurs;
    // A run folder may carry a number after its stamp but no other text, so a copy a user made is
    // not taken for a run.
    EXPECT_TRUE(RunFolderTime("2027-01-03 061500-2"));
    EXPECT_FALSE(RunFolderTime("2027-01-03 061500 copy"));
}

// Versions of one file from runs at these ages in days, newest first.
std::string MakeVersions(const std::string &folder, VersionNaming naming,
                         std::initializer_list<int> ages, std::time_t now) {
    for (const int age : ages) {
        // Each age gets its own VersionFolder and so counts as a run of its own. The extra 60
        // seconds make every version a little older than its full days: age 10 is 10 * 86400 + 60
        // = 864060 seconds.
        VersionFolder versions(folder + "/../side", folder, naming,
                               VersionStamp(now - std::time_t(age) * 86400 - 60));
        WriteFile(folder + "/../side/d/f.txt", "age " + std::to_string(age));
        // Not an ASSERT, which returns without a value and so can not be used in a function that
        // returns one.
        EXPECT_TRUE(versions.keep(folder + "/../side/d/f.txt").ok);
    }
    return folder;
}

// The content names the age, so the list tells which versions survived, newest first.
std::vector<std::string> AgesLeft(const std::string &folder, VersionNaming naming) {
    std::vector<std::string> left;
    for (const StoredVersion &version : VersionsOf(ListVersions(folder, naming), "d/f.txt"))
        left.push_back(ReadFile(version.path));
    return left;
}

// An age limit, a least and a most number act together. With 30 days and at least 1, ages 40 and
// 50 go; with at least 3, ages 40 and 50 stay to make up the number and only 60 goes. A most of 0
// sets no upper limit, while a most of 2 removes age 3 although nothing goes by age.
TEST(VersionPruning, ByDaysCountAndTheNewestKept) {
    const std::time_t now = std::time(nullptr);
    const struct {
        int days, atLeast, atMost;
        std::initializer_list<int> ages;
        std::vector<std::string> left;
    } cases[] = {
        {30, 1, 0, {1, 10, 40, 50}, {"age 1", "age 10"}},
        {30, 3, 0, {1, 40, 50, 60}, {"age 1", "age 40", "age 50"}},
        {30, 1, 0, {40, 50}, {"age 40"}}, // the newest always stays
        {0, 1, 2, {1, 2, 3, 400}, {"age 1", "age 2"}},
        {0, 1, 0, {1, 400}, {"age 1", "age 400"}}, // 0 days: never by age
    };
    for (const VersionNaming naming : {VersionNaming::FolderPerRun, VersionNaming::StampPerFile})
        for (const auto &c : cases) {
            TempDir dir;
            const std::string folder = MakeVersions(dir / "versions", naming, c.ages, now);
            VersionKeeping keeping{folder, "", naming, c.days, c.atLeast, c.atMost};
            const PruneOutcome outcome = PruneVersions(folder, keeping, now);
            EXPECT_EQ(outcome.errors, Lines{});
            EXPECT_EQ(AgesLeft(folder, naming), c.left);
            // For the first case 4 - 2 = 2 versions removed.
            EXPECT_EQ(outcome.removed, std::int64_t(c.ages.size() - c.left.size()));
            if (naming == VersionNaming::FolderPerRun) { // emptied run folders go too
                // Every age was a run of its own, so as many run folders must be left as versions.
                // With a stamp per file there are no run folders to count.
                EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()),
                          std::ptrdiff_t(c.left.size()));
            }
        }
}

TEST(VersionPruning, NeverFollowsALinkOutAndReportsWhatItCannotRead) {
    const std::time_t now = std::time(nullptr);
    TempDir dir, outside;
    WriteFile(outside / "precious.txt", "not a version");
    SetWriteTime(outside / "precious.txt", kOld);
    const std::string folder = dir / "versions";
    const std::string oldRun = folder + "/" + VersionStamp(now - 100 * 86400);
    WriteFile(oldRun + "/a.txt", "old");
    // A link to a folder, kept as a version. Removing it must take away the link and leave the
    // folder it leads to.
    fs::create_symlink(outside.path(), oldRun + "/link");
    WriteFile(folder + "/" + VersionStamp(now - 60) + "/a.txt", "new");
    // A newer version under the link's name. Without it the old link would be the newest of its
    // name and stay, and its removal would not be tested.
    WriteFile(folder + "/" + VersionStamp(now - 60) + "/link", "new link's file");
    VersionKeeping keeping{folder, "", VersionNaming::FolderPerRun, 30, 1, 0};
    const PruneOutcome outcome = PruneVersions(folder, keeping, now);
    EXPECT_EQ(outcome.errors, Lines{});
    // a.txt and the link, both 100 days old and both with a newer version. The run folder is then
    // empty and goes too.
    EXPECT_EQ(outcome.removed, 2);
    EXPECT_EQ(ReadFile(outside / "precious.txt"), "not a version");
    EXPECT_FALSE(fs::exists(oldRun));
}

TEST(VersionPruning, AnUnreadableFolderIsAnErrorNeverEmpty) {
    const std::time_t now = std::time(nullptr);
    TempDir dir;
    const std::string folder = dir / "versions";
    const std::string run = folder + "/" + VersionStamp(now - 60);
    WriteFile(run + "/locked/a.txt", "newest");
    const std::string oldRun = folder + "/" + VersionStamp(now - 100 * 86400);
    WriteFile(oldRun + "/locked/a.txt", "old");
    // Opens everything to every user, so the child can read and delete as nobody. If the old
    // version stays, that is the pruning's decision and not a missing permission.
    for (const auto &entry : fs::recursive_directory_iterator(dir.path()))
        fs::permissions(entry.path(), fs::perms::all);
    fs::permissions(dir.path(), fs::perms::all);
    // Comes after the loop, which would otherwise open this folder again.
    ASSERT_EQ(chmod((run + "/locked").c_str(), 0), 0);
    // Root reads any folder: the child reads as nobody instead.
    const std::string report = test::InChild([&]() -> std::string {
        // The group first: once the user id has changed, the process may no longer change its
        // group.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            return "can not become nobody";
        const PruneOutcome outcome =
            PruneVersions(folder, {folder, "", VersionNaming::FolderPerRun, 30, 1, 0}, now);
        if (outcome.errors.size() != 1 ||
            outcome.errors[0].rfind("Can not read versions folder " + run + "/locked: ", 0) != 0)
            return "errors: " + ::testing::PrintToString(outcome.errors);
        // The version it could see is the newest it knows of: it stays.
        if (outcome.removed != 0)
            return "removed " + std::to_string(outcome.removed);
        return "";
    });
    // Opened again, so that the temporary folder can be cleaned up also when the test does not run
    // as root.
    chmod((run + "/locked").c_str(), 0755);
    EXPECT_EQ(report, "");
    EXPECT_EQ(ReadFile(oldRun + "/locked/a.txt"), "old");
}

} // namespace
} // namespace tf
