/*
 * Runs the folder reader and the path helpers against real entries in a temporary folder and
 * checks what they report. The listing tests build a small tree, read it through ListAll into a
 * map and look entries up by name. The other tests change the disk through one call and confirm
 * the effect through another, or through stat, so a wrong answer on either side shows. Where a
 * failure has to give its reason, errno is cleared before the call.
 */
#include "platform/directory.h"

#include "support/temp_dir.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace tf;
using tf::test::TempDir;

namespace {

// Keyed by name, so the checks do not depend on the order in which the folder yields its entries.
// A folder that cannot be opened gives an empty map.
std::map<std::string, DirEntry> ListAll(const std::string &folder, bool withDots) {
    std::map<std::string, DirEntry> all;
    FolderReader reader(folder, withDots);
    DirEntry e;
    while (reader.next(e))
        all[e.name] = e;
    return all;
}

} // namespace

TEST(FolderReader, ReportsNamesAttributesSizesAndTimes) {
    TempDir dir;
    test::WriteFile(dir / "plain.txt", "12345");
    test::WriteFile(dir / ".hidden", "x");
    test::WriteFile(dir / "locked", "y");
    chmod((dir / "locked").c_str(), 0444);
    test::MakeFolders(dir / "sub");
    test::MakeFolders(dir / "elsewhere");
    ASSERT_EQ(symlink("elsewhere", (dir / "link-to-folder").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (dir / "dangling").c_str()), 0);
    // 123456700 ns is 1234567 ticks of 100 ns, the fraction expected of lastWrite below.
    test::SetWriteTime(dir / "plain.txt", 1700000000, 123456700);
    // A sparse file beyond 4 GiB: sizes are 64-bit.
    test::WriteFile(dir / "sub/big", "");
    // 5 GiB is 5368709120 bytes; cut to 32 bits it would read as 1 GiB.
    ASSERT_EQ(truncate((dir / "sub/big").c_str(), 5LL << 30), 0);

    auto all = ListAll(dir.path(), false);
    // Three files, two folders and two links; "big" lies one level down and is not counted.
    EXPECT_EQ(all.size(), 7u);
    EXPECT_EQ(all.count("."), 0u);
    EXPECT_EQ(all["plain.txt"].size, 5u);
    EXPECT_EQ(all["plain.txt"].attributes & (kAttrDirectory | kAttrHidden | kAttrReadOnly), 0u);
    EXPECT_EQ(all["plain.txt"].lastWrite,
              kUnixEpochTicks + 1700000000LL * kTicksPerSecond + 1234567);
    EXPECT_TRUE(all[".hidden"].attributes & kAttrHidden);
    EXPECT_TRUE(all["locked"].attributes & kAttrReadOnly);
    EXPECT_TRUE(all["sub"].attributes & kAttrDirectory);
    // A link carries the reparse flag and also the directory flag of what it points to. A dangling
    // one has no target to ask, so it gets the reparse flag alone.
    EXPECT_EQ(all["link-to-folder"].attributes & (kAttrDirectory | kAttrReparsePoint),
              kAttrDirectory | kAttrReparsePoint);
    EXPECT_TRUE(all["dangling"].attributes & kAttrReparsePoint);
    EXPECT_FALSE(all["dangling"].attributes & kAttrDirectory);
    EXPECT_EQ(ListAll(dir / "sub", false)["big"].size, 5ULL << 30);

    auto withDots = ListAll(dir.path(), true);
    EXPECT_EQ(withDots.size(), 9u);
    EXPECT_TRUE(withDots["."].attributes & kAttrDirectory);
    EXPECT_TRUE(withDots[".."].attributes & kAttrDirectory);
    // The leading dot that hides ".hidden" does not hide the folder's own entry.
    EXPECT_FALSE(withDots["."].attributes & kAttrHidden);
}

TEST(FolderReader, MissingFolderListsNothing) {
    FolderReader reader("/no/such/folder", true);
    DirEntry e;
    EXPECT_FALSE(reader.isOpen());
    EXPECT_FALSE(reader.next(e));
}

TEST(Directory, ExistenceCreationRemovalAndAttributes) {
    TempDir dir;
    test::WriteFile(dir / "f", "data");
    EXPECT_TRUE(FileExists(dir / "f"));
    EXPECT_FALSE(DirectoryExists(dir / "f"));
    EXPECT_TRUE(DirectoryExists(dir.path()));
    EXPECT_FALSE(FileExists(dir.path()));
    EXPECT_FALSE(FileExists(""));

    EXPECT_TRUE(CreateFolder(dir / "one"));
    EXPECT_FALSE(CreateFolder(dir / "two/three")) << "one level only";
    EXPECT_TRUE(RemoveEmptyFolder(dir / "one"));

    EXPECT_TRUE(SetAttributes(dir / "f", kAttrReadOnly));
    struct stat st;
    stat((dir / "f").c_str(), &st);
    // 0222 covers the write bits of owner, group and others: read-only means that none of them is
    // left.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    EXPECT_TRUE(GetAttributes(dir / "f") & kAttrReadOnly);
    EXPECT_TRUE(SetAttributes(dir / "f", kAttrNormal));
    EXPECT_FALSE(GetAttributes(dir / "f") & kAttrReadOnly);
    EXPECT_EQ(GetAttributes(dir / "missing"), kInvalidAttributes);

    EXPECT_TRUE(RemoveFile(dir / "f"));
    EXPECT_FALSE(FileExists(dir / "f"));
}

// A folder path is made with its missing parents, one that is there already
// counts as made, and a failure tells its own reason.
TEST(Directory, CreateFolderPathMakesWhatIsMissing) {
    TempDir dir;
    test::WriteFile(dir / "file", "data");
    test::MakeFolders(dir / "there");
    EXPECT_TRUE(CreateFolderPath(dir / "a/b/c", 0700));
    EXPECT_TRUE(DirectoryExists(dir / "a/b/c"));
    struct stat st;
    // Looks at a parent made on the way, not at the last folder: the mode applies to those too.
    ASSERT_EQ(stat((dir / "a/b").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(CreateFolderPath(dir / "there"));
    EXPECT_TRUE(CreateFolderPath(dir / "a/b/c"));

    // Cleared first, so that a value left by an earlier call cannot pass for the reason of this
    // failure.
    errno = 0;
    EXPECT_FALSE(CreateFolderPath(dir / "file"));
    EXPECT_EQ(errno, EEXIST) << "a file in the way";
    errno = 0;
    EXPECT_FALSE(CreateFolderPath(dir / "file/below"));
    EXPECT_EQ(errno, ENOTDIR);
}

TEST(Directory, PathHelpers) {
    // A trailing slash does not count as an empty last name: "/a/b/" splits into "/a" and "b". The
    // root is its own parent and has no base name.
    struct Case {
        std::string path, parent, base;
    } cases[] = {
        {"/a/b/c.txt", "/a/b", "c.txt"}, {"/a/b/", "/a", "b"}, {"/x", "/", "x"},
        {"name", "", "name"},           {"/", "/", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ParentFolder(c.path), c.parent) << c.path;
        EXPECT_EQ(BaseName(c.path), c.base) << c.path;
    }
    EXPECT_EQ(JoinPath("/a", "b"), "/a/b");
    EXPECT_EQ(JoinPath("/a/", "b"), "/a/b");
    EXPECT_EQ(WithTrailingSlash("/a"), "/a/");
    EXPECT_EQ(NearestExistingAncestor("/tmp/no/such/thing"), "/tmp");
}

TEST(Directory, SameOrInsideFollowsIdentityNotSpelling) {
    TempDir dir;
    test::MakeFolders(dir / "a/b");
    ASSERT_EQ(symlink((dir / "a").c_str(), (dir / "alias").c_str()), 0);
    EXPECT_TRUE(IsSameOrInside(dir / "a/b", dir / "a"));
    EXPECT_TRUE(IsSameOrInside(dir / "alias/b", dir / "a"));
    // A path that does not exist yet is judged by the part of it that does, here a/b.
    EXPECT_TRUE(IsSameOrInside(dir / "a/b/not-yet", dir / "a"));
    EXPECT_FALSE(IsSameOrInside(dir / "other", dir / "a"));
}
