// Symbolic links copied as links: for every copy type a link arrives as a
// link with its target text, its time and its owner, a link to a folder is
// never entered, a dangling link is copied too, and what a link leads to is
// never touched. Synchronizations compare links by their text; a target that
// holds no links gets one line per task.

#include "engine/filters.h"
#include "engine/folder_copy.h"
#include "engine/folder_sync.h"
#include "engine_harness.h"
#include "support/mounts.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tf {
namespace {

using test::EngineHarness;
using test::ReadFile;
using test::TempDir;
using test::TreeListing;
using test::WriteFile;
using Lines = std::vector<std::string>;

constexpr uid_t kNobody = 65534;
constexpr long long kOldTime = 946684800; // 2000-01-01

void MakeLink(const std::string &text, const std::string &path) {
    ASSERT_EQ(symlink(text.c_str(), path.c_str()), 0) << path;
}

void SetLinkTime(const std::string &path, long long seconds, long nanoseconds) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// What stands at path: "link <text> <time> <owner>", "folder", "file
// <content>" or "none".
std::string Entry(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return "none";
    if (S_ISDIR(st.st_mode))
        return "folder";
    if (!S_ISLNK(st.st_mode))
        return "file " + ReadFile(path);
    std::string text(std::size_t(st.st_size), '\0');
    text.resize(
        std::size_t(std::max<ssize_t>(0, readlink(path.c_str(), text.data(), text.size()))));
    return "link " + text + " " + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_uid);
}

std::string LinkEntry(const std::string &text, int second, uid_t owner) {
    return "link " + text + " " + std::to_string(kOldTime + second) + ".500 " +
           std::to_string(owner);
}

// The source tree: two files, a link to a file (owned by nobody where that
// can be had), a link to a folder, a dangling link, and a link to a folder
// beside the task's trees. The links carry old times of their own.
void BuildSource(const std::string &source, const std::string &outside) {
    WriteFile(source + "/file.txt", "data");
    WriteFile(source + "/sub/inner.txt", "inner");
    WriteFile(outside + "/kept.txt", "not the task's");
    MakeLink("file.txt", source + "/to_file");
    MakeLink("sub", source + "/to_sub");
    MakeLink("missing/nowhere", source + "/dangling");
    MakeLink(outside, source + "/outside");
    int second = 1;
    for (const char *link : {"/to_file", "/to_sub", "/dangling", "/outside"})
        SetLinkTime(source + link, kOldTime + second++, 500);
    if (geteuid() == 0) {
        ASSERT_EQ(lchown((source + "/to_file").c_str(), kNobody, kNobody), 0);
    }
}

uid_t LinkOwner() {
    return geteuid() == 0 ? kNobody : geteuid();
}

void Walk(EngineHarness &h, const std::string &source, const std::string &target,
          const std::string &options) {
    test::MakeFolders(target); // the run controller makes the task's target folder
    const TaskFilters filters = TaskFiltersFromOptions(options);
    if (h.state.CopyMode >= 30)
        CopyFolder(h.ctx, source, target, filters);
    else
        SyncFolder(h.ctx, source, target, filters);
    EXPECT_EQ(h.state.WalkDepth, 0);
}

// Each copy type, onto a target that holds a file where the source has its
// link to a file: the ones that rename on a clash keep that file and give the
// link a free name, the others replace it. A move moves the links
// themselves, on one file system and onto another.
TEST(LinkCopy, EveryCopyTypeCopiesLinksAsLinks) {
    test::TmpfsVolume otherFileSystem(4096);
    struct Case {
        int mode;
        bool acrossFileSystems;
    };
    const Case cases[] = {{kModeSynchronize, false},       {kModeSynchronizeRemove, false},
                          {kModeMutualSynchronize, false}, {kModeCopy, false},
                          {kModeCopyRename, false},        {kModeMove, false},
                          {kModeMoveRename, false},        {kModeMove, true},
                          {kModeMoveRename, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.acrossFileSystems ? " across" : ""));
        // The rows across file systems come last.
        if (c.acrossFileSystems && !otherFileSystem.ok())
            GTEST_SKIP() << "needs a second file system: " << otherFileSystem.whyNot();
        TempDir dir;
        BuildSource(dir / "src", dir / "outside");
        const std::string target = c.acrossFileSystems
                                       ? otherFileSystem.path() + "/dst" + std::to_string(c.mode)
                                       : dir / "dst";
        WriteFile(target + "/to_file", "taken");
        const std::string outsideBefore = TreeListing(dir / "outside");

        EngineHarness h(c.mode);
        Walk(h, dir / "src", target, "[Syn][FD][Ln]");
        EXPECT_TRUE(h.ctx.ErrorLines.empty()) << ::testing::PrintToString(h.lines());
        EXPECT_EQ(h.state.FailedCount, 0);
        EXPECT_EQ(h.state.CopiedCount, 6) << ::testing::PrintToString(h.lines());

        const bool renames = c.mode == kModeCopyRename || c.mode == kModeMoveRename;
        EXPECT_EQ(Entry(target + "/to_file"),
                  renames ? "file taken" : LinkEntry("file.txt", 1, LinkOwner()));
        if (renames) {
            EXPECT_EQ(Entry(target + "/to_file (2)"), LinkEntry("file.txt", 1, LinkOwner()));
        }
        EXPECT_EQ(Entry(target + "/to_sub"), LinkEntry("sub", 2, geteuid()));
        EXPECT_EQ(Entry(target + "/dangling"), LinkEntry("missing/nowhere", 3, geteuid()));
        EXPECT_EQ(Entry(target + "/outside"), LinkEntry(dir / "outside", 4, geteuid()));
        EXPECT_EQ(Entry(target + "/file.txt"), "file data");
        EXPECT_EQ(Entry(target + "/sub/inner.txt"), "file inner");
        EXPECT_EQ(TreeListing(dir / "outside"), outsideBefore);
        const bool moves = c.mode >= kModeMove;
        for (const char *link : {"/to_file", "/to_sub", "/dangling", "/outside"})
            EXPECT_EQ(Entry(dir / "src" + link) == "none", moves) << link;
    }
}

// A user who may not give links away gets links of their own, quietly.
TEST(LinkCopy, OrdinaryUserCopiesLinksQuietlyAndOwnsThem) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to prepare links of another user";
    TempDir dir;
    BuildSource(dir / "src", dir / "outside");
    chmod(dir.path().c_str(), 0755);
    test::MakeFolders(dir / "dst");
    ASSERT_EQ(chown((dir / "dst").c_str(), kNobody, kNobody), 0);
    const std::string report = test::InChild([&]() -> std::string {
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0)
            return "could not become nobody";
        EngineHarness h(kModeCopy);
        Walk(h, dir / "src", dir / "dst", "[Ln]");
        std::string problems;
        for (const std::string &line : h.lines())
            problems += "line: " + line + "\n";
        if (h.state.CopiedCount != 6)
            problems += "copied " + std::to_string(h.state.CopiedCount) + "\n";
        return problems;
    });
    EXPECT_EQ(report, "");
    EXPECT_EQ(Entry(dir / "dst/to_file"), LinkEntry("file.txt", 1, kNobody));
    EXPECT_EQ(Entry(dir / "dst/to_sub"), LinkEntry("sub", 2, kNobody));
}

// Without the option a link is copied as what it leads to, as always.
TEST(LinkCopy, WithoutTheOptionLinksAreFollowed) {
    TempDir dir;
    BuildSource(dir / "src", dir / "outside");
    EngineHarness h(kModeCopy);
    Walk(h, dir / "src", dir / "dst", "[Cop][FD]");
    EXPECT_EQ(Entry(dir / "dst/to_file"), "file data");
    EXPECT_EQ(Entry(dir / "dst/to_sub"), "folder");
    EXPECT_EQ(Entry(dir / "dst/to_sub/inner.txt"), "file inner");
    EXPECT_EQ(Entry(dir / "dst/outside/kept.txt"), "file not the task's");
}

// A second synchronization leaves an unchanged link alone and replaces a
// changed one; a link gone from the source goes from the target with
// "[Rem]" (the link, never what it led to), and stays without. A file or
// folder of the target where the source has a link follows the rules of a
// file against a folder; a link of the target where the source has a file
// gives way to the file.
TEST(LinkCopy, SynchronizationComparesLinksByTheirText) {
    for (const int mode : {kModeSynchronizeRemove, kModeSynchronize}) {
        SCOPED_TRACE(mode);
        const bool removes = mode == kModeSynchronizeRemove;
        TempDir dir;
        BuildSource(dir / "src", dir / "outside");
        EngineHarness first(mode);
        Walk(first, dir / "src", dir / "dst", "[Ln]");
        ASSERT_TRUE(first.ctx.ErrorLines.empty()) << ::testing::PrintToString(first.lines());
        struct stat unchanged;
        ASSERT_EQ(lstat((dir / "dst/to_file").c_str(), &unchanged), 0);

        ASSERT_EQ(unlink((dir / "src/dangling").c_str()), 0);
        MakeLink("elsewhere", dir / "src/dangling");
        ASSERT_EQ(unlink((dir / "src/outside").c_str()), 0);
        ASSERT_EQ(unlink((dir / "src/to_sub").c_str()), 0);
        MakeLink("file.txt", dir / "src/plain");
        WriteFile(dir / "dst/plain", "a file of the target");
        MakeLink("sub", dir / "src/folder");
        WriteFile(dir / "dst/folder/own.txt", "in a folder of the target");
        WriteFile(dir / "src/real.txt", "real");
        MakeLink("file.txt", dir / "dst/real.txt");

        EngineHarness second(mode);
        Walk(second, dir / "src", dir / "dst", "[Ln]");
        const Lines expectedErrors = removes ? Lines{}
                                             : Lines{"Failed copy " + dir / "src/folder" +
                                                     " (a folder of that name is in the target)"};
        EXPECT_EQ(second.ctx.ErrorLines.size(), expectedErrors.size())
            << ::testing::PrintToString(second.lines());
        const Lines lines = second.lines();
        for (const std::string &error : expectedErrors)
            EXPECT_EQ(std::count(lines.begin(), lines.end(), error + "|3"), 1)
                << ::testing::PrintToString(lines);
        EXPECT_EQ(second.state.CopiedCount, removes ? 4 : 3);

        struct stat now;
        ASSERT_EQ(lstat((dir / "dst/to_file").c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, unchanged.st_ino) << "an unchanged link is left alone";
        EXPECT_EQ(Entry(dir / "dst/dangling").rfind("link elsewhere ", 0), 0u);
        EXPECT_EQ(Entry(dir / "dst/plain").rfind("link file.txt ", 0), 0u);
        EXPECT_EQ(Entry(dir / "dst/real.txt"), "file real");
        EXPECT_EQ(Entry(dir / "dst/outside") == "none", removes);
        EXPECT_EQ(Entry(dir / "dst/to_sub") == "none", removes);
        EXPECT_EQ(Entry(dir / "dst/folder").rfind("link sub ", 0) == 0, removes);
        EXPECT_EQ(Entry(dir / "dst/folder/own.txt") == "none", removes);
        EXPECT_EQ(Entry(dir / "outside/kept.txt"), "file not the task's");
        EXPECT_EQ(Entry(dir / "dst/sub/inner.txt"), "file inner");

        if (!removes)
            continue;
        EngineHarness third(mode);
        Walk(third, dir / "src", dir / "dst", "[Ln]");
        EXPECT_EQ(third.state.CopiedCount, 0) << ::testing::PrintToString(third.lines());
        EXPECT_TRUE(third.host.items.empty()) << ::testing::PrintToString(third.lines());
    }
}

// Links that only the target holds arrive in the source as links, a link to
// a folder beside the trees too, without what it leads to.
TEST(LinkCopy, MutualSynchronizationCopiesLinksBackAsLinks) {
    TempDir dir;
    WriteFile(dir / "src/file.txt", "data");
    WriteFile(dir / "outside/kept.txt", "not the task's");
    test::MakeFolders(dir / "dst");
    MakeLink("file.txt", dir / "dst/back");
    MakeLink(dir / "outside", dir / "dst/backdir");
    SetLinkTime(dir / "dst/back", kOldTime + 7, 500);
    EngineHarness h(kModeMutualSynchronize);
    Walk(h, dir / "src", dir / "dst", "[Mut][FD][Ln]");
    EXPECT_TRUE(h.ctx.ErrorLines.empty()) << ::testing::PrintToString(h.lines());
    EXPECT_EQ(Entry(dir / "src/back"), LinkEntry("file.txt", 7, geteuid()));
    EXPECT_EQ(Entry(dir / "src/backdir").rfind("link " + dir / "outside ", 0), 0u);
    EXPECT_EQ(TreeListing(dir / "outside"), "f kept.txt 14\n");
    EXPECT_EQ(Entry(dir / "dst/file.txt"), "file data");
}

// A dry run tells what it would do with each link and changes nothing.
TEST(LinkCopy, DryRunOnlyTells) {
    for (const int mode : {kModeSynchronize, kModeCopy, kModeMove}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        BuildSource(dir / "src", dir / "outside");
        const std::string before = TreeListing(dir / "src");
        EngineHarness h(mode);
        h.ctx.dryRun = true;
        Walk(h, dir / "src", dir / "dst", "[Ln]");
        const std::string verb = mode == kModeMove ? "Would move " : "Would copy ";
        const Lines lines = h.lines();
        for (const char *link : {"/to_file", "/to_sub", "/dangling", "/outside"})
            EXPECT_EQ(std::count(lines.begin(), lines.end(),
                                 verb + dir / "src" + link + " to " + dir / "dst" + link + "|2"),
                      1)
                << link << ::testing::PrintToString(lines);
        EXPECT_EQ(TreeListing(dir / "dst"), "");
        EXPECT_EQ(TreeListing(dir / "src"), before);
    }
}

// A FAT target holds no links: each is skipped, the task says so once in an
// ordinary line naming the volume, and the files are copied. A move leaves
// the skipped links in the source.
TEST(LinkCopy, TargetWithoutLinksGivesOneLinePerTask) {
    test::UseUtcTimeZone utc;
    test::FatVolume fat(16);
    TF_SKIP_UNLESS_MOUNTED(fat);
    for (const int mode : {kModeSynchronize, kModeCopy, kModeMove}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        BuildSource(dir / "src", dir / "outside");
        const std::string target = fat.path() + "/task" + std::to_string(mode);
        EngineHarness h(mode);
        Walk(h, dir / "src", target, "[Ln]");
        EXPECT_TRUE(h.ctx.ErrorLines.empty()) << ::testing::PrintToString(h.lines());
        EXPECT_EQ(h.state.FailedCount, 0);
        EXPECT_EQ(h.state.CopiedCount, 2);
        const Lines lines = h.lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(),
                             "Symbolic links are not kept on " + fat.path() + "|2"),
                  1)
            << ::testing::PrintToString(lines);
        EXPECT_EQ(TreeListing(target), "d sub\nf file.txt 4\nf sub/inner.txt 5\n");
        for (const char *link : {"/to_file", "/to_sub", "/dangling", "/outside"})
            EXPECT_EQ(Entry(dir / "src" + link).rfind("link ", 0), 0u) << link;
    }
}

} // namespace
} // namespace tf
