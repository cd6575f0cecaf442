// Files that are one file under several names in a task's source arrive in
// the target as one file under the same names, for every copy type; a second
// synchronization leaves them as they are, a change in the source links them
// again, and a target that cannot hold hard links gets copies and one line.

#include "engine/filters.h"
#include "engine/folder_copy.h"
#include "engine/folder_sync.h"
#include "engine_harness.h"
#include "platform/path_move.h"
#include "support/metadata_tree.h"
#include "support/mounts.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::EngineHarness;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// "a.txt", "b.txt" and "sub/c.txt" are one file; "plain.txt" has one name.
void MakeSource(const std::string &root) {
    WriteFile(root + "/a.txt", "shared");
    WriteFile(root + "/plain.txt", "alone");
    test::MakeFolders(root + "/sub");
    ASSERT_EQ(link((root + "/a.txt").c_str(), (root + "/b.txt").c_str()), 0);
    ASSERT_EQ(link((root + "/a.txt").c_str(), (root + "/sub/c.txt").c_str()), 0);
    test::SetWriteTime(root + "/a.txt", 1600000000, 123456789);
}

// The files below root by the file they are: the names of one file joined
// by "=", one file a line, sorted.
std::string FilesByIdentity(const std::string &root) {
    std::map<std::pair<dev_t, ino_t>, std::set<std::string>> names;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        struct stat st;
        if (lstat(entry.path().c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            names[{st.st_dev, st.st_ino}].insert(fs::relative(entry.path(), root).string());
    }
    std::vector<std::string> lines;
    for (const auto &file : names) {
        std::string line;
        for (const std::string &name : file.second)
            line += (line.empty() ? "" : "=") + name;
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string &line : lines)
        out += line + "\n";
    return out;
}

ino_t Inode(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

void Walk(EngineHarness &h, const std::string &source, const std::string &target) {
    test::MakeFolders(target); // the run controller makes the task's target folder
    const TaskFilters filters;
    if (h.state.CopyMode >= 30)
        CopyFolder(h.ctx, source, target, filters);
    else
        SyncFolder(h.ctx, source, target, filters);
}

int CountStartingWith(const std::vector<std::string> &lines, const std::string &prefix) {
    return int(std::count_if(lines.begin(), lines.end(), [&](const std::string &line) {
        return line.compare(0, prefix.size(), prefix) == 0;
    }));
}

const std::string kGroupKept = "a.txt=b.txt=sub/c.txt\nplain.txt\n";

// Every copy type, on the source's file system and (a move) onto another
// one. A link made counts as a copied file. A copy that renames on a clash
// links the clashing name under its free name.
TEST(HardLinkGroups, EveryCopyTypeKeepsTheNamesOneFile) {
    struct Case {
        int mode;
        bool otherVolume;
        bool clash; // the target holds an older "b.txt"
        std::string expected;
    };
    const std::vector<Case> cases = {
        {kModeSynchronize, false, false, kGroupKept},
        {kModeSynchronizeRemove, false, false, kGroupKept},
        {kModeMutualSynchronize, false, false, kGroupKept},
        {kModeCopy, false, false, kGroupKept},
        {kModeCopyRename, false, true, "a.txt=b (2).txt=sub/c.txt\nb.txt\nplain.txt\n"},
        {kModeMove, false, false, kGroupKept},
        {kModeMove, true, false, kGroupKept},
        {kModeMoveRename, true, true, "a.txt=b (2).txt=sub/c.txt\nb.txt\nplain.txt\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.otherVolume ? " onto another volume" : "") +
                     (c.clash ? " with a clash" : ""));
        TempDir dir;
        std::unique_ptr<test::Ext4Volume> volume;
        std::string target = dir / "dst";
        if (c.otherVolume) {
            volume = std::make_unique<test::Ext4Volume>(16, "");
            TF_SKIP_UNLESS_MOUNTED(*volume);
            target = volume->path() + "/dst";
        }
        MakeSource(dir / "src");
        if (c.clash)
            WriteFile(target + "/b.txt", "older");

        EngineHarness h(c.mode);
        Walk(h, dir / "src", target);
        EXPECT_TRUE(h.ctx.ErrorLines.empty()) << ::testing::PrintToString(h.lines());
        EXPECT_EQ(CountStartingWith(h.lines(), "Hard links are not kept"), 0);
        EXPECT_EQ(h.state.CopiedCount, 4);
        EXPECT_EQ(FilesByIdentity(target), c.expected);
        EXPECT_EQ(ReadFile(target + "/sub/c.txt"), "shared");
        if (c.clash) {
            EXPECT_EQ(ReadFile(target + "/b.txt"), "older");
        }
        if (MovesEntries(c.mode)) {
            EXPECT_EQ(FilesByIdentity(dir / "src"), "");
        }
    }
}

// A second synchronization finds the names one file already and copies
// nothing; the target's files stay the very files they were. A dry run
// says nothing either.
TEST(HardLinkGroups, SecondSynchronizationLeavesTheNamesAlone) {
    for (const int mode : {kModeSynchronize, kModeMutualSynchronize}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        MakeSource(dir / "src");
        EngineHarness first(mode);
        Walk(first, dir / "src", dir / "dst");
        const ino_t shared = Inode(dir / "dst/a.txt");

        for (const bool dryRun : {true, false}) {
            EngineHarness again(mode);
            again.ctx.dryRun = dryRun;
            Walk(again, dir / "src", dir / "dst");
            EXPECT_EQ(again.state.CopiedCount, 0) << ::testing::PrintToString(again.lines());
            EXPECT_TRUE(again.lines().empty()) << ::testing::PrintToString(again.lines());
        }
        EXPECT_EQ(FilesByIdentity(dir / "dst"), kGroupKept);
        EXPECT_EQ(Inode(dir / "dst/sub/c.txt"), shared);
    }
}

// What changes in the source, or in how the target's names hang together,
// is mended by the next synchronization: with links again, copying only the
// file that changed.
TEST(HardLinkGroups, ChangesAreLinkedAgain) {
    struct Case {
        const char *what;
        void (*change)(const std::string &source, const std::string &target);
        int copied;
        std::string expected;
        std::string content; // of a.txt afterwards
    };
    const std::vector<Case> cases = {
        {"the file changed under all its names",
         [](const std::string &source, const std::string &) {
             WriteFile(source + "/b.txt", "shared, and changed");
             test::SetWriteTime(source + "/b.txt", 1700000000);
         },
         3, kGroupKept, "shared, and changed"},
        {"one name left the file",
         [](const std::string &source, const std::string &) {
             ASSERT_EQ(unlink((source + "/a.txt").c_str()), 0);
             WriteFile(source + "/a.txt", "on its own");
         },
         1, "a.txt\nb.txt=sub/c.txt\nplain.txt\n", "on its own"},
        {"a name joined the file",
         [](const std::string &source, const std::string &) {
             ASSERT_EQ(link((source + "/b.txt").c_str(), (source + "/sub/d.txt").c_str()), 0);
         },
         1, "a.txt=b.txt=sub/c.txt=sub/d.txt\nplain.txt\n", "shared"},
        {"the target's names came apart",
         [](const std::string &, const std::string &target) {
             ASSERT_EQ(unlink((target + "/sub/c.txt").c_str()), 0);
             WriteFile(target + "/sub/c.txt", "shared");
             test::SetWriteTime(target + "/sub/c.txt", 1600000000, 123456789);
         },
         1, kGroupKept, "shared"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        MakeSource(dir / "src");
        EngineHarness first(kModeSynchronize);
        Walk(first, dir / "src", dir / "dst");
        c.change(dir / "src", dir / "dst");

        EngineHarness again(kModeSynchronize);
        Walk(again, dir / "src", dir / "dst");
        EXPECT_TRUE(again.ctx.ErrorLines.empty()) << ::testing::PrintToString(again.lines());
        EXPECT_EQ(again.state.CopiedCount, c.copied);
        EXPECT_EQ(FilesByIdentity(dir / "dst"), c.expected);
        EXPECT_EQ(ReadFile(dir / "dst/a.txt"), c.content);
        EXPECT_EQ(ReadFile(dir / "dst/sub/c.txt"), ReadFile(dir / "src/sub/c.txt"));
    }
}

// A move onto another file system lets go of a later name only while it
// still holds what the first name's copy read: one written to after that
// copy (same size, new time) stays in the source, with its line, also where
// the target keeps only whole seconds.
TEST(HardLinkGroups, MovedNameThatChangedStaysInTheSource) {
    for (const int inodeSize : {0, 128}) {
        SCOPED_TRACE(inodeSize);
        test::Ext4Volume volume(16, "", inodeSize);
        TF_SKIP_UNLESS_MOUNTED(volume);
        TempDir dir;
        MakeSource(dir / "src");
        int moved = 0;
        std::string changed;
        SetBeforeMovedSourceRemovedForTest([&](const std::string &source) {
            // The first name was copied; the second is about to go as a link.
            if (source.find("plain.txt") == std::string::npos && ++moved == 2) {
                changed = source;
                WriteFile(source, "SHARED");
            }
        });
        EngineHarness h(kModeMove);
        Walk(h, dir / "src", volume.path() + "/dst");
        SetBeforeMovedSourceRemovedForTest({});
        ASSERT_FALSE(changed.empty());
        EXPECT_EQ(ReadFile(changed), "SHARED");
        const auto lines = h.lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(),
                             "Source changed while it was moved, left in place: " + changed + "|3"),
                  1)
            << ::testing::PrintToString(lines);
    }
}

// A move onto a volume that keeps coarser times than the source (ext4 with
// small inodes and an SFTP share: whole seconds; FAT: two seconds, without
// links) lets go of every name of an unchanged file.
TEST(HardLinkGroups, MoveOntoCoarserTimesLetsGoOfEveryName) {
    test::UseUtcTimeZone utc;
    std::vector<std::unique_ptr<test::MountedVolume>> volumes;
    volumes.push_back(std::make_unique<test::Ext4Volume>(16, "", 128));
    volumes.push_back(std::make_unique<test::FatVolume>(16));
    volumes.push_back(std::make_unique<test::SshfsVolume>());
    for (const auto &volume : volumes) {
        TF_SKIP_UNLESS_MOUNTED(*volume);
        SCOPED_TRACE(volume->path());
        TempDir dir;
        MakeSource(dir / "src");
        EngineHarness h(kModeMove);
        Walk(h, dir / "src", volume->path() + "/dst");
        EXPECT_TRUE(h.ctx.ErrorLines.empty()) << ::testing::PrintToString(h.lines());
        EXPECT_EQ(h.state.CopiedCount, 4);
        EXPECT_EQ(FilesByIdentity(dir / "src"), "");
        for (const char *name : {"/a.txt", "/b.txt", "/sub/c.txt"})
            EXPECT_EQ(ReadFile(volume->path() + "/dst" + name), "shared") << name;
    }
}

// A user who may not give files away links the copies they own, also ones
// they may not read themselves (a file others may only read becomes a copy
// only others may read).
TEST(HardLinkGroups, OrdinaryUserLinksCopiesTheyCannotRead) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to prepare files of another user";
    constexpr uid_t kNobody = 65534;
    TempDir dir;
    MakeSource(dir / "src");
    ASSERT_EQ(chmod((dir / "src/a.txt").c_str(), 0004), 0);
    chmod(dir.path().c_str(), 0755);
    test::MakeFolders(dir / "dst");
    ASSERT_EQ(chown((dir / "dst").c_str(), kNobody, kNobody), 0);
    const std::string report = test::InChild([&]() -> std::string {
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0)
            return "could not become nobody";
        EngineHarness h(kModeSynchronize);
        Walk(h, dir / "src", dir / "dst");
        if (!h.ctx.ErrorLines.empty())
            return ::testing::PrintToString(h.lines());
        return FilesByIdentity(dir / "dst") == kGroupKept ? "" : FilesByIdentity(dir / "dst");
    });
    EXPECT_EQ(report, "");
    struct stat st;
    ASSERT_EQ(lstat((dir / "dst/b.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_mode & 07777, 0004u);
}

// Older versions that the names replace go to the trash with the setting,
// the ones linked as well as the one copied.
TEST(HardLinkGroups, ReplacedVersionsGoToTheTrashWithTheSetting) {
    TempDir dir;
    MakeSource(dir / "src");
    for (const char *name : {"a.txt", "b.txt", "sub/c.txt"})
        WriteFile(dir / "dst/" + name, std::string("old ") + name);
    test::MakeFolders(dir / "data");
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    EngineHarness h(kModeSynchronize);
    h.options.toTrash = true;
    Walk(h, dir / "src", dir / "dst");
    unsetenv("XDG_DATA_HOME");
    EXPECT_TRUE(h.ctx.ErrorLines.empty()) << ::testing::PrintToString(h.lines());
    EXPECT_EQ(FilesByIdentity(dir / "dst"), kGroupKept);
    EXPECT_EQ(ReadFile(dir / "dst/b.txt"), "shared");
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        EXPECT_EQ(ReadFile(dir / "data/Trash/files/" + name).substr(0, 4), "old ") << name;
}

// A dry run tells which names it would copy and which it would link, and
// makes nothing.
TEST(HardLinkGroups, DryRunTellsAndChangesNothing) {
    for (const int mode : {kModeSynchronize, kModeCopy}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        MakeSource(dir / "src");
        EngineHarness h(mode);
        h.ctx.dryRun = true;
        Walk(h, dir / "src", dir / "dst");
        const auto lines = h.lines();
        EXPECT_EQ(CountStartingWith(lines, "Would copy "), 2) << ::testing::PrintToString(lines);
        EXPECT_EQ(CountStartingWith(lines, "Would link " + dir / "dst/"), 2);
        EXPECT_EQ(h.state.CopiedCount, 4);
        EXPECT_EQ(FilesByIdentity(dir / "dst"), "");
    }
}

// The first name's copy taken away and replaced with a symbolic link while
// the walk goes on: the later names are never linked through it, they are
// copied, and what the link leads to is left as it was.
TEST(HardLinkGroups, NeverLinksToWhatTookTheFirstNamesPlace) {
    TempDir dir;
    MakeSource(dir / "src");
    WriteFile(dir / "outside.txt", "not the task's");
    const std::set<std::string> group = {"a.txt", "b.txt", "sub/c.txt"};
    EngineHarness h(kModeSynchronize);
    std::string first;
    bool swapped = false;
    // Once the first name is copied, and as the next one comes up.
    h.host.onStatusText = [&](const std::string &text) {
        const std::string copied = "Copyied " + dir / "src/", copying = "Copying " + dir / "src/";
        if (first.empty() && text.compare(0, copied.size(), copied) == 0 &&
            group.count(text.substr(copied.size())))
            first = text.substr(copied.size());
        if (first.empty() || swapped || text.compare(0, copying.size(), copying) != 0 ||
            !group.count(text.substr(copying.size())))
            return;
        swapped = true;
        const std::string made = dir / "dst/" + first;
        ASSERT_EQ(unlink(made.c_str()), 0);
        ASSERT_EQ(symlink((dir / "outside.txt").c_str(), made.c_str()), 0);
    };
    Walk(h, dir / "src", dir / "dst");
    ASSERT_TRUE(swapped);
    EXPECT_TRUE(h.ctx.ErrorLines.empty()) << ::testing::PrintToString(h.lines());
    struct stat outside;
    ASSERT_EQ(lstat((dir / "outside.txt").c_str(), &outside), 0);
    EXPECT_EQ(outside.st_nlink, 1u);
    EXPECT_EQ(ReadFile(dir / "outside.txt"), "not the task's");
    // The other two are one file again: the copy of the second stands in.
    std::set<ino_t> others;
    for (const std::string &name : group) {
        if (name == first)
            continue; // the one that was swapped
        struct stat st;
        ASSERT_EQ(lstat((dir / "dst/" + name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
        EXPECT_EQ(ReadFile(dir / "dst/" + name), "shared") << name;
        others.insert(st.st_ino);
    }
    EXPECT_EQ(others.size(), 1u);
}

// A FAT target cannot hold hard links: each name gets a copy of its own,
// and the task says so once, in an ordinary line naming the volume.
TEST(HardLinkGroups, TargetWithoutHardLinksGetsCopiesAndOneLine) {
    test::UseUtcTimeZone utc;
    test::FatVolume fat(16);
    TF_SKIP_UNLESS_MOUNTED(fat);
    TempDir dir;
    MakeSource(dir / "src");
    for (const int mode : {kModeSynchronize, kModeCopy}) {
        SCOPED_TRACE(mode);
        const std::string target = fat.path() + "/task" + std::to_string(mode);
        EngineHarness h(mode);
        Walk(h, dir / "src", target);
        EXPECT_TRUE(h.ctx.ErrorLines.empty()) << ::testing::PrintToString(h.lines());
        EXPECT_EQ(h.state.FailedCount, 0);
        EXPECT_EQ(h.state.CopiedCount, 4);
        const auto lines = h.lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(),
                             "Hard links are not kept on " + fat.path() + "|2"),
                  1)
            << ::testing::PrintToString(lines);
        for (const char *name : {"/a.txt", "/b.txt", "/sub/c.txt"})
            EXPECT_EQ(ReadFile(target + name), "shared") << name;
    }
}

// A target folder that takes no new file (immutable) refuses a link with
// the same EPERM as a volume without hard links: it is told as the error it
// is, not as a volume that keeps no links.
TEST(HardLinkGroups, AFolderThatTakesNoNewFileIsAnError) {
    TempDir dir;
    MakeSource(dir / "src");
    test::MakeFolders(dir / "dst/sub");
    if (!test::SetImmutable(dir / "dst/sub", true))
        GTEST_SKIP() << "needs a file system that keeps the immutable flag";
    EngineHarness h(kModeSynchronize);
    Walk(h, dir / "src", dir / "dst");
    test::SetImmutable(dir / "dst/sub", false);
    EXPECT_EQ(h.lines(), std::vector<std::string>{"Failed copy " + dir / "src/sub/c.txt" +
                                                  " (Operation not permitted)|3"});
    EXPECT_EQ(FilesByIdentity(dir / "dst"), "a.txt=b.txt\nplain.txt\n");
}

} // namespace
} // namespace tf
