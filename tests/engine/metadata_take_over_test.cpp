// A synchronization whose source files changed only their owner, permission
// bits or extended attributes brings those over in place, without copying
// data; every copy type leaves a target that equals what `cp -a` makes.

#include "engine/filters.h"
#include "engine/folder_copy.h"
#include "engine/folder_sync.h"
#include "engine_harness.h"
#include "support/metadata_tree.h"
#include "support/mounts.h"
#include "support/temp_dir.h"
#include "support/tree_checker.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace tf {
namespace {

using test::BuildMetadataTree;
using test::EngineHarness;
using test::kNobody;
using test::SetAttribute;
using test::TempDir;
using test::TreeDifferences;
using test::WriteFile;

using Lines = std::vector<std::string>;

void Walk(EngineHarness &h, const std::string &source, const std::string &target,
          const TaskFilters &filters = {}) {
    if (h.state.CopyMode >= 30)
        CopyFolder(h.ctx, source, target, filters);
    else
        SyncFolder(h.ctx, source, target, filters);
}

// The lines of a run that tell of metadata updates, sorted.
Lines UpdateLines(const EngineHarness &h) {
    Lines found;
    for (const std::string &line : h.lines())
        if (line.find("pdate attributes ") != std::string::npos ||
            line.find("Updated attributes ") == 0)
            found.push_back(line);
    std::sort(found.begin(), found.end());
    return found;
}

// Inode numbers of the files below root, by path.
std::map<std::string, ino_t> Inodes(const std::string &root, const Lines &files) {
    std::map<std::string, ino_t> inodes;
    for (const std::string &file : files) {
        struct stat st;
        if (lstat((root + file).c_str(), &st) == 0)
            inodes[file] = st.st_ino;
    }
    return inodes;
}

const Lines kTreeFiles = {"/tagged.txt", "/shared/inner.txt", "/owned.txt", "/prog",
                          "/old/deep/note.txt"};

TEST(MetadataTakeOver, EveryCopyTypeMakesWhatCpAMakes) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give files away and set capabilities";
    for (const int mode :
         {kModeSynchronize, kModeSynchronizeRemove, kModeMutualSynchronize, kModeCopy, kModeMove}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        const std::string why = BuildMetadataTree(dir / "src");
        if (!why.empty())
            GTEST_SKIP() << why;
        // Made before the run: a move empties the source.
        ASSERT_EQ(std::system(("cp -a '" + dir / "src" + "' '" + dir / "cp" + "'").c_str()), 0);
        test::MakeFolders(dir / "dst");
        EngineHarness h(mode);
        Walk(h, dir / "src", dir / "dst");
        EXPECT_TRUE(h.ctx.ErrorLines.empty()) << ::testing::PrintToString(h.lines());
        EXPECT_EQ(TreeDifferences(dir / "dst", dir / "cp"), Lines{});
        EXPECT_EQ(h.state.UpdatedCount, 0);
    }
}

// Links as cp -a keeps them, beside the metadata tree: a hard-link group of
// three names, one of them in another folder, and symbolic links to a file,
// to a folder and to nothing. Returns "" or what failed.
std::string AddLinks(const std::string &root) {
    WriteFile(root + "/group/one.txt", "one file, three names");
    test::MakeFolders(root + "/links");
    const std::string one = root + "/group/one.txt";
    if (link(one.c_str(), (root + "/group/two.txt").c_str()) != 0 ||
        link(one.c_str(), (root + "/links/three.txt").c_str()) != 0)
        return "no hard links here";
    if (symlink("../tagged.txt", (root + "/links/to-file").c_str()) != 0 ||
        symlink("../shared", (root + "/links/to-folder").c_str()) != 0 ||
        symlink("nowhere", (root + "/links/dangling").c_str()) != 0)
        return "no symbolic links here";
    return "";
}

// With links copied as links, nothing tells the target from what cp -a makes:
// owners, modes, times, attributes, ACLs, hard-link groups and link texts.
TEST(MetadataTakeOver, WithLinksAsLinksEveryCopyTypeMakesWhatCpAMakes) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give files away and set capabilities";
    const TaskFilters linksAsLinks = TaskFiltersFromOptions("[Ln]");
    for (const int mode :
         {kModeSynchronize, kModeSynchronizeRemove, kModeMutualSynchronize, kModeCopy, kModeMove}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        std::string why = BuildMetadataTree(dir / "src");
        if (why.empty())
            why = AddLinks(dir / "src");
        if (!why.empty())
            GTEST_SKIP() << why;
        ASSERT_EQ(std::system(("cp -a '" + dir / "src" + "' '" + dir / "cp" + "'").c_str()), 0);
        test::MakeFolders(dir / "dst");
        EngineHarness h(mode);
        Walk(h, dir / "src", dir / "dst", linksAsLinks);
        EXPECT_TRUE(h.ctx.ErrorLines.empty()) << ::testing::PrintToString(h.lines());
        EXPECT_EQ(TreeDifferences(dir / "dst", dir / "cp"), Lines{});

        if (mode >= 30)
            continue;
        // A second synchronization finds everything alike.
        EngineHarness again(mode);
        Walk(again, dir / "src", dir / "dst", linksAsLinks);
        EXPECT_EQ(again.lines(), Lines{});
        EXPECT_EQ(again.state.CopiedCount, 0);
        EXPECT_EQ(again.state.UpdatedCount, 0);
    }
}

// A real tree, the machine's own documentation, with hard links and tags
// added: the synchronized target equals what cp -a makes of it, and a second
// run finds nothing to do.
TEST(MetadataTakeOver, DocumentationTreeWithLinksAndTagsAsCpAMakesIt) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to copy the tree with its owners";
    if (!std::filesystem::is_directory("/usr/share/doc"))
        GTEST_SKIP() << "this machine has no /usr/share/doc";
    TempDir dir;
    ASSERT_EQ(std::system(("cp -a /usr/share/doc '" + dir / "src" + "'").c_str()), 0);
    test::MakeFolders(dir / "src/more-names");
    int files = 0;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir / "src")) {
        if (!entry.is_regular_file() || entry.is_symlink())
            continue;
        const std::string path = entry.path().string();
        if (++files % 7 == 0) {
            ASSERT_TRUE(SetAttribute(path, "user.xdg.tags", "doc," + std::to_string(files)));
        }
        if (files % 10 == 0) {
            ASSERT_EQ(link(path.c_str(), (dir / "src/more-names/" + std::to_string(files)).c_str()),
                      0);
        }
    }
    ASSERT_GT(files, 0);
    ASSERT_EQ(std::system(("cp -a '" + dir / "src" + "' '" + dir / "cp" + "'").c_str()), 0);
    const TaskFilters filters = TaskFiltersFromOptions("[Syn][Rem][Ln]");
    test::MakeFolders(dir / "dst");

    EngineHarness h(kModeSynchronizeRemove);
    Walk(h, dir / "src", dir / "dst", filters);
    EXPECT_TRUE(h.ctx.ErrorLines.empty()) << ::testing::PrintToString(h.ctx.ErrorLines);
    EXPECT_EQ(TreeDifferences(dir / "dst", dir / "cp"), Lines{});

    EngineHarness again(kModeSynchronizeRemove);
    Walk(again, dir / "src", dir / "dst", filters);
    EXPECT_EQ(again.lines(), Lines{});
}

TEST(MetadataTakeOver, MetadataOnlyChangesAreUpdatedInPlace) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give files away and set capabilities";
    for (const int mode : {kModeSynchronize, kModeSynchronizeRemove, kModeMutualSynchronize}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        const std::string why = BuildMetadataTree(dir / "src");
        if (!why.empty())
            GTEST_SKIP() << why;
        test::MakeFolders(dir / "dst");
        EngineHarness first(mode);
        Walk(first, dir / "src", dir / "dst");
        ASSERT_TRUE(first.ctx.ErrorLines.empty()) << ::testing::PrintToString(first.lines());

        EngineHarness second(mode);
        Walk(second, dir / "src", dir / "dst");
        EXPECT_EQ(second.state.CopiedCount, 0);
        EXPECT_EQ(second.state.UpdatedCount, 0);
        EXPECT_EQ(UpdateLines(second), Lines{});

        const auto inodes = Inodes(dir / "dst", kTreeFiles);
        ASSERT_EQ(chmod((dir / "src/prog").c_str(), 0700), 0); // the set-user-ID bit goes
        ASSERT_EQ(chown((dir / "src/owned.txt").c_str(), 0, kNobody), 0);
        ASSERT_TRUE(SetAttribute(dir / "src/shared/inner.txt", "user.note", "changed"));
        ASSERT_EQ(removexattr((dir / "src/tagged.txt").c_str(), "system.posix_acl_access"), 0);
        EngineHarness third(mode);
        Walk(third, dir / "src", dir / "dst");
        EXPECT_TRUE(third.ctx.ErrorLines.empty()) << ::testing::PrintToString(third.lines());
        EXPECT_EQ(third.state.CopiedCount, 0);
        EXPECT_EQ(third.state.UpdatedCount, 4);
        Lines expected;
        for (const char *file : {"/owned.txt", "/prog", "/shared/inner.txt", "/tagged.txt"})
            expected.push_back("Updated attributes " + dir.path() + "/dst" + file + "|2");
        EXPECT_EQ(UpdateLines(third), expected);
        EXPECT_EQ(Inodes(dir / "dst", kTreeFiles), inodes) << "no data copied";
        EXPECT_EQ(TreeDifferences(dir / "src", dir / "dst"), Lines{});

        EngineHarness fourth(mode);
        Walk(fourth, dir / "src", dir / "dst");
        EXPECT_EQ(fourth.state.CopiedCount + fourth.state.UpdatedCount, 0)
            << ::testing::PrintToString(fourth.lines());
    }
}

TEST(MetadataTakeOver, DryRunTellsAndChangesNothing) {
    TempDir dir;
    WriteFile(dir / "src/a.txt", "alpha");
    EngineHarness first;
    Walk(first, dir / "src", dir / "dst");
    ASSERT_EQ(chmod((dir / "src/a.txt").c_str(), 0600), 0);
    ASSERT_TRUE(SetAttribute(dir / "src/a.txt", "user.tag", "red"));
    const Lines before = TreeDifferences(dir / "src", dir / "dst");
    ASSERT_EQ(before.size(), 2u) << ::testing::PrintToString(before);

    EngineHarness dry;
    dry.ctx.dryRun = true;
    Walk(dry, dir / "src", dir / "dst");
    EXPECT_EQ(UpdateLines(dry), Lines{"Would update attributes " + dir / "dst/a.txt" + "|2"});
    EXPECT_EQ(dry.state.UpdatedCount, 1);
    EXPECT_EQ(TreeDifferences(dir / "src", dir / "dst"), before);
}

// A target entry that is a link leads outside the task's trees: what it
// leads to keeps its permission bits and attributes.
TEST(MetadataTakeOver, TargetLinkIsNeverChanged) {
    TempDir dir;
    WriteFile(dir / "src/a.txt", "alpha");
    WriteFile(dir / "outside.txt", "alpha");
    test::SetWriteTime(dir / "src/a.txt", test::kOldTime);
    test::SetWriteTime(dir / "outside.txt", test::kOldTime);
    chmod((dir / "outside.txt").c_str(), 0644);
    test::MakeFolders(dir / "dst");
    ASSERT_EQ(symlink((dir / "outside.txt").c_str(), (dir / "dst/a.txt").c_str()), 0);
    chmod((dir / "src/a.txt").c_str(), 0600);
    ASSERT_TRUE(SetAttribute(dir / "src/a.txt", "user.tag", "red"));

    EngineHarness h;
    Walk(h, dir / "src", dir / "dst");
    EXPECT_EQ(h.state.CopiedCount + h.state.UpdatedCount, 0);
    struct stat st;
    ASSERT_EQ(stat((dir / "outside.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_LT(getxattr((dir / "outside.txt").c_str(), "user.tag", nullptr, 0), 0);
}

// A FAT target keeps no owners, permission bits or extended attributes: a
// change of those in the source is no update there and no error, and the
// run says once that the attributes are not kept. A preview says the same.
TEST(MetadataTakeOver, TargetThatCannotHoldMetadataStaysQuiet) {
    test::UseUtcTimeZone utc;
    test::FatVolume fat(16);
    TF_SKIP_UNLESS_MOUNTED(fat);
    TempDir dir;
    WriteFile(dir / "src/a.txt", "alpha");
    const std::string target = fat.path() + "/task";
    test::MakeFolders(target);
    EngineHarness first;
    Walk(first, dir / "src", target);
    ASSERT_EQ(first.state.CopiedCount, 1);
    ASSERT_EQ(chmod((dir / "src/a.txt").c_str(), 0640), 0);
    ASSERT_TRUE(SetAttribute(dir / "src/a.txt", "user.tag", "red"));
    for (const bool dryRun : {true, false, true, false}) {
        SCOPED_TRACE(dryRun ? "preview" : "run");
        EngineHarness h;
        h.ctx.dryRun = dryRun;
        Walk(h, dir / "src", target);
        EXPECT_TRUE(h.ctx.ErrorLines.empty()) << ::testing::PrintToString(h.lines());
        EXPECT_EQ(h.state.CopiedCount + h.state.UpdatedCount, 0);
        EXPECT_EQ(h.lines(), Lines{"Extended attributes are not kept on " + fat.path() + "|2"});
    }
}

} // namespace
} // namespace tf
