#include "platform/directory.h"
#include "platform/file_time.h"
#include "platform/made_file.h"
#include "platform/name_collision.h"
#include "platform/op_result.h"
#include "platform/open_folder.h"
#include "platform/path_copy.h"
#include "platform/path_move.h"
#include "platform/path_removal.h"
#include "platform/pending_copy.h"
#include "support/mounts.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace tf;
using tf::test::HasTemporaryIn;
using tf::test::TempDir;

namespace {

// Uses lstat, so a symbolic link is described itself and not its target. The struct starts zeroed,
// so a path that cannot be read gives zeros rather than stray values.
struct stat StatOf(const std::string &path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st;
}

// The pattern repeats every 251 bytes, a prime, so it does not line up with blocks of a power of
// two: a block that is lost, doubled or swapped shows in a comparison. With seed 'a' it starts
// 'a', 'h', 'o', and byte 36 is 'b', because 36 * 7 % 251 is 1.
std::string Bytes(size_t n, char seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char(seed + i * 7 % 251);
    return s;
}

// Points the home trash at a folder of the test.
class TrashHome {
  public:
    explicit TrashHome(const std::string &dataHome) {
        // The old value is copied into a string before setenv, which may invalidate the pointer
        // that getenv returned. The comma keeps both assignments under the if.
        if (const char *old = getenv("XDG_DATA_HOME"))
            old_ = old, had_ = true;
        setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    }
    // A variable that was not set before is removed again, not left empty, so later tests in this
    // process see the environment they started with.
    ~TrashHome() { had_ ? setenv("XDG_DATA_HOME", old_.c_str(), 1) : unsetenv("XDG_DATA_HOME"); }

  private:
    std::string old_;
    bool had_ = false;
};

} // namespace

TEST(CopyPath, KeepsContentTimeAndPermissionsAndLeavesNoTemporary) {
    TempDir dir;
    // Nothing to copy, a single byte, 307217 bytes, which is no multiple of a block, and 3 MiB,
    // for copies that take more than one round.
    for (size_t size : {size_t(0), size_t(1), size_t(300 * 1024 + 17), size_t(3 << 20)}) {
        SCOPED_TRACE(size);
        std::string src = dir / ("src-" + std::to_string(size));
        test::WriteFile(src, Bytes(size, 'a'));
        chmod(src.c_str(), 0640);
        test::SetWriteTime(src, 1600000000, 987654321);
        // Neither out nor deeper exists on the first round, so the copy has to make the missing
        // parents itself.
        std::string dst = dir / ("out/deeper/copy-" + std::to_string(size));

        OpResult r = CopyPath(src, dst, OnCollision::Overwrite);
        ASSERT_TRUE(r) << r.errorText();
        EXPECT_EQ(r.finalPath, dst);
        EXPECT_EQ(test::ReadFile(dst), test::ReadFile(src));
        struct stat s = StatOf(src), d = StatOf(dst);
        EXPECT_EQ(d.st_mode & 07777, 0640u);
        // Compared with the time the source really got, not with the one asked for, since a file
        // system may store it more coarsely.
        EXPECT_EQ(d.st_mtim.tv_sec, s.st_mtim.tv_sec);
        EXPECT_EQ(d.st_mtim.tv_nsec, s.st_mtim.tv_nsec);
        EXPECT_FALSE(HasTemporaryIn(dir / "out/deeper"));
    }
}

TEST(CopyPath, OverwriteReplacesAndRenameNewKeepsTheExistingEntry) {
    TempDir dir;
    test::WriteFile(dir / "src/report.txt", "new");
    test::WriteFile(dir / "src/album/a.jpg", "pic");
    test::WriteFile(dir / "dst/report.txt", "old");
    test::WriteFile(dir / "dst/album/old.jpg", "kept");

    ASSERT_TRUE(CopyPath(dir / "src/report.txt", dir / "dst/report.txt", OnCollision::Overwrite));
    EXPECT_EQ(test::ReadFile(dir / "dst/report.txt"), "new");

    // Puts the old content back, so that the check after the two renaming copies can tell whether
    // either of them touched it.
    test::WriteFile(dir / "dst/report.txt", "old");
    OpResult second =
        CopyPath(dir / "src/report.txt", dir / "dst/report.txt", OnCollision::RenameNew);
    ASSERT_TRUE(second);
    // Numbering starts at 2, the existing entry counting as the first, and goes before the
    // extension. The next copy finds (2) taken and gets (3).
    EXPECT_EQ(second.finalPath, dir / "dst/report (2).txt");
    OpResult third =
        CopyPath(dir / "src/report.txt", dir / "dst/report.txt", OnCollision::RenameNew);
    EXPECT_EQ(third.finalPath, dir / "dst/report (3).txt");
    EXPECT_EQ(test::ReadFile(dir / "dst/report.txt"), "old");
    EXPECT_EQ(test::ReadFile(dir / "dst/report (3).txt"), "new");

    // Folders: overwrite merges, rename makes a second folder.
    ASSERT_TRUE(CopyPath(dir / "src/album", dir / "dst/album", OnCollision::Overwrite));
    EXPECT_EQ(test::ReadFile(dir / "dst/album/a.jpg"), "pic");
    // An entry that exists only in the target outlives the merge; overwriting a folder does not
    // mean replacing it.
    EXPECT_EQ(test::ReadFile(dir / "dst/album/old.jpg"), "kept");
    OpResult folder = CopyPath(dir / "src/album", dir / "dst/album", OnCollision::RenameNew);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder.finalPath, dir / "dst/album (2)");
    EXPECT_EQ(test::ReadFile(dir / "dst/album (2)/a.jpg"), "pic");
}

TEST(CopyPath, FailuresLeaveNothingHalfWritten) {
    TempDir dir;
    test::WriteFile(dir / "file", "data");
    test::MakeFolders(dir / "dst/file-as-folder");
    test::WriteFile(dir / "dst/folder-as-file", "x");
    test::MakeFolders(dir / "tree/inner");

    OpResult missing = CopyPath(dir / "gone", dir / "dst/gone", OnCollision::Overwrite);
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.error, ENOENT);
    // A file does not replace a folder, nor a folder a file, even with Overwrite: that setting
    // covers entries of the same kind.
    EXPECT_FALSE(CopyPath(dir / "file", dir / "dst/file-as-folder", OnCollision::Overwrite));
    EXPECT_FALSE(CopyPath(dir / "tree", dir / "dst/folder-as-file", OnCollision::Overwrite));
    EXPECT_EQ(test::ReadFile(dir / "dst/folder-as-file"), "x");
    // The target lies inside the source, so a copy that went ahead would keep finding its own
    // output to copy.
    EXPECT_FALSE(CopyPath(dir / "tree", dir / "tree/inner/again", OnCollision::Overwrite))
        << "a folder copied into itself";
    EXPECT_FALSE(HasTemporaryIn(dir / "dst"));
}

TEST(CopyPath, DiskFullKeepsTheOldDestination) {
    test::TmpfsVolume small(256);
    TF_SKIP_UNLESS_MOUNTED(small);
    TempDir dir;
    // The 614400 bytes have to exceed the room on the small volume, or the copy would succeed and
    // test nothing.
    test::WriteFile(dir / "big", Bytes(600 * 1024, 'b'));
    std::string target = small.path() + "/big";
    test::WriteFile(target, "old version");

    OpResult r = CopyPath(dir / "big", target, OnCollision::Overwrite);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error, ENOSPC) << r.errorText();
    // The old content can only survive if the new data is written elsewhere first and takes the
    // name once complete. Writing straight into the target would have truncated it before the disk
    // filled up.
    EXPECT_EQ(test::ReadFile(target), "old version");
    EXPECT_FALSE(HasTemporaryIn(small.path()));
    // The same failure with no old file to keep: the name must not appear at all, not even with
    // part of the data.
    EXPECT_FALSE(CopyPath(dir / "big", small.path() + "/fresh", OnCollision::Overwrite));
    EXPECT_FALSE(FileExists(small.path() + "/fresh"));
}

TEST(CopyPath, LinkCycleInsideATreeIsRefusedButTheRestIsCopied) {
    TempDir dir;
    test::WriteFile(dir / "tree/a.txt", "a");
    test::WriteFile(dir / "tree/sub/b.txt", "b");
    // The link in tree/sub points to "..", which is tree itself. A copy that follows links would
    // go round through sub/loop/sub/loop without end.
    ASSERT_EQ(symlink("..", (dir / "tree/sub/loop").c_str()), 0);
    OpResult r = CopyPath(dir / "tree", dir / "copy", OnCollision::Overwrite);
    // The refused link makes the whole result a failure, yet the copy goes on with the other
    // entries, so a caller can find a failed result and a nearly complete tree.
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error, ELOOP);
    EXPECT_EQ(test::ReadFile(dir / "copy/a.txt"), "a");
    EXPECT_EQ(test::ReadFile(dir / "copy/sub/b.txt"), "b");
}

TEST(MovePath, RenamesOnOneFileSystemAndMergesFolders) {
    TempDir dir;
    test::WriteFile(dir / "a.txt", "a");
    // The inode number tells a rename from a copy: a copy would get a new inode, a rename keeps
    // the old one.
    ino_t inode = StatOf(dir / "a.txt").st_ino;
    ASSERT_TRUE(MovePath(dir / "a.txt", dir / "dst/a.txt", OnCollision::Overwrite));
    EXPECT_EQ(StatOf(dir / "dst/a.txt").st_ino, inode) << "a move on one file system is a rename";
    EXPECT_FALSE(FileExists(dir / "a.txt"));

    test::WriteFile(dir / "src/x/1", "one");
    test::WriteFile(dir / "dst/x/2", "two");
    // dst/x exists and is not empty, so a plain rename of the folder is not possible. The entries
    // move one by one and the emptied source folder goes last.
    ASSERT_TRUE(MovePath(dir / "src/x", dir / "dst/x", OnCollision::Overwrite));
    EXPECT_EQ(test::ReadFile(dir / "dst/x/1"), "one");
    EXPECT_EQ(test::ReadFile(dir / "dst/x/2"), "two");
    EXPECT_FALSE(DirectoryExists(dir / "src/x"));

    test::WriteFile(dir / "b.txt", "new b");
    test::WriteFile(dir / "dst/b.txt", "old b");
    OpResult renamed = MovePath(dir / "b.txt", dir / "dst/b.txt", OnCollision::RenameNew);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed.finalPath, dir / "dst/b (2).txt");
    EXPECT_EQ(test::ReadFile(dir / "dst/b.txt"), "old b");
}

TEST(MovePath, AcrossFileSystemsCopiesThenRemovesAndKeepsSourceOnFailure) {
    test::TmpfsVolume other(512);
    TF_SKIP_UNLESS_MOUNTED(other);
    TempDir dir;
    test::WriteFile(dir / "tree/a", "a");
    test::WriteFile(dir / "tree/sub/b", "b");
    // A rename cannot cross file systems, so the tree has to be copied and its source removed
    // afterwards.
    ASSERT_TRUE(MovePath(dir / "tree", other.path() + "/tree", OnCollision::Overwrite));
    EXPECT_FALSE(DirectoryExists(dir / "tree"));
    EXPECT_EQ(test::ReadFile(other.path() + "/tree/sub/b"), "b");

    // 819200 bytes do not fit on the volume. The copy fails, and the source must still have its
    // full size, because it may go only after a complete copy.
    test::WriteFile(dir / "huge", Bytes(800 * 1024, 'h'));
    EXPECT_FALSE(MovePath(dir / "huge", other.path() + "/huge", OnCollision::Overwrite));
    EXPECT_EQ(test::ReadFile(dir / "huge").size(), 800u * 1024);
    EXPECT_FALSE(FileExists(other.path() + "/huge"));
}

// An editor saves by writing a new file and renaming it over the old one.
// When that happens between the copy of a move and the removal of its
// source, the new version must stay: it exists nowhere else. The same holds
// for a file written in place, and for each file of a folder moved whole.
TEST(MovePath, ASourceThatChangedAfterItsCopyStays) {
    test::TmpfsVolume other(512);
    TF_SKIP_UNLESS_MOUNTED(other);
    // The names also serve as target names on the one shared volume, so they have to differ.
    const struct {
        const char *name;
        const char *moved;   // what MovePath is given, below the folder
        const char *changed; // the file saved anew meanwhile
        bool replaced;       // by rename (an editor's save) rather than in place
    } cases[] = {
        {"file replaced by a rename", "doc.txt", "doc.txt", true},
        {"file written in place", "doc.txt", "doc.txt", false},
        {"one file of a folder moved whole", "tree", "tree/sub/doc.txt", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        test::WriteFile(dir / "doc.txt", "old");
        test::WriteFile(dir / "tree/a.txt", "a");
        test::WriteFile(dir / "tree/sub/doc.txt", "old");
        const std::string changed = dir / c.changed;
        // The hook is called with the path of a source about to be removed, when its copy is
        // already made. A folder move calls it for other paths too, hence the comparison: the
        // change must hit the one file, at that moment.
        SetBeforeMovedSourceRemovedForTest([&](const std::string &source) {
            if (source != changed)
                return;
            if (c.replaced) {
                test::WriteFile(changed + ".new", "new version");
                rename((changed + ".new").c_str(), changed.c_str());
            } else {
                // Writing in place leaves the file's identity as it was, so the inode cannot give
                // the change away. Other signs have to, such as the size, which goes from 3 bytes
                // to 11.
                test::WriteFile(changed, "new version");
            }
        });
        const std::string target = other.path() + "/" + c.name;
        const OpResult r = MovePath(dir / c.moved, target, OnCollision::Overwrite);
        // The hook refers to locals of this round, so it has to be cleared before they go out of
        // scope; a later move would otherwise call into dead variables.
        SetBeforeMovedSourceRemovedForTest({});
        // A source that stays because it changed is no failure. The move succeeds and names the
        // file in changedSources, so callers that care must look there as well.
        EXPECT_TRUE(r) << r.errorText();
        EXPECT_EQ(r.changedSources, std::vector<std::string>{changed});
        EXPECT_EQ(test::ReadFile(changed), "new version");
        // What remains of the changed path after the moved one: "tree/sub/doc.txt" without "tree"
        // gives "/sub/doc.txt", to be added to the target. For a file moved by itself nothing
        // remains, and the target is the copy.
        const std::string below = std::string(c.changed).substr(std::string(c.moved).size());
        const std::string copy = below.empty() ? target : target + below;
        EXPECT_EQ(test::ReadFile(copy), "old") << "the copy of the old version stays too";
        if (std::string(c.moved) == "tree") {
            EXPECT_FALSE(FileExists(dir / "tree/a.txt")) << "what did not change is moved";
            EXPECT_EQ(test::ReadFile(target + "/a.txt"), "a");
        }
        // Makes room on the small volume for the next round. The quotes are needed because the
        // case names contain spaces.
        std::system(("rm -rf '" + target + "'").c_str());
    }
}

TEST(DeletePath, NeverFollowsLinksAndRemovesReadOnlyEntries) {
    TempDir dir;
    test::WriteFile(dir / "outside/precious", "keep me");
    test::WriteFile(dir / "tree/locked/file", "x");
    chmod((dir / "tree/locked/file").c_str(), 0444);
    // Without write permission on the folder, an ordinary user cannot remove what is in it, so the
    // deletion has to lift that first. Root gets past it either way.
    chmod((dir / "tree/locked").c_str(), 0555);
    ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "tree/link").c_str()), 0);
    ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "toplink").c_str()), 0);

    // The link itself goes and the folder behind it stays. The tree deleted next holds such a link
    // further down, where walking into it would destroy the outside folder.
    ASSERT_TRUE(DeletePath(dir / "toplink", false));
    EXPECT_TRUE(FileExists(dir / "outside/precious"));
    OpResult r = DeletePath(dir / "tree", false);
    ASSERT_TRUE(r) << r.errorText();
    EXPECT_FALSE(DirectoryExists(dir / "tree"));
    EXPECT_EQ(test::ReadFile(dir / "outside/precious"), "keep me");
    // Deleting what is no longer there counts as a failure, not as work already done.
    EXPECT_FALSE(DeletePath(dir / "tree", false));
}

TEST(DeletePath, ToTrashKeepsTheEntryAndItsOrigin) {
    TempDir dir;
    // Declared after the folder it points into, so the environment is restored before that folder
    // is removed.
    TrashHome home(dir / "data");
    test::MakeFolders(dir / "data");
    test::WriteFile(dir / "doc 1.txt", "text");
    test::WriteFile(dir / "again/doc 1.txt", "second");
    ASSERT_TRUE(DeletePath(dir / "doc 1.txt", true));
    ASSERT_TRUE(DeletePath(dir / "again/doc 1.txt", true));
    EXPECT_FALSE(FileExists(dir / "doc 1.txt"));
    EXPECT_EQ(test::ReadFile(dir / "data/Trash/files/doc 1.txt"), "text");
    // The second entry of the same name must not replace the first in the trash. Here the number
    // goes at the very end, unlike the "(2)" of a renaming copy.
    EXPECT_EQ(test::ReadFile(dir / "data/Trash/files/doc 1.txt.2"), "second");
    std::string info = test::ReadFile(dir / "data/Trash/info/doc 1.txt.trashinfo");
    // The origin is stored percent-encoded, so the space in "doc 1.txt" becomes %20. The search
    // stops at "DeletionDate=" because the date after it differs from run to run.
    EXPECT_NE(info.find("[Trash Info]\nPath=" + dir.path() + "/doc%201.txt\nDeletionDate="),
              std::string::npos)
        << info;
}

// A trash whose folders went after an entry was trashed (emptied by hand, by
// the desktop) is made again for the next entry, in part or whole.
TEST(DeletePath, ToTrashMakesAgainATrashThatWent) {
    TempDir dir;
    TrashHome home(dir / "data");
    test::MakeFolders(dir / "data");
    // These start with a slash because they are appended to the finished data path as plain text:
    // the division in the loop binds tighter than the plus.
    const char *removed[] = {"/Trash/files", "/Trash/info", "/Trash"};
    for (const char *gone : removed) {
        SCOPED_TRACE(gone);
        test::WriteFile(dir / "first.txt", "first");
        // Trashing one entry first makes sure the trash folders exist, and that this process has
        // already used them, before some are taken away.
        ASSERT_TRUE(DeletePath(dir / "first.txt", true));
        ASSERT_TRUE(DeletePath(dir / "data" + gone, false));
        test::WriteFile(dir / "second.txt", "second");
        const OpResult trashed = DeletePath(dir / "second.txt", true);
        EXPECT_TRUE(trashed) << trashed.errorText();
        EXPECT_FALSE(FileExists(dir / "second.txt"));
        EXPECT_EQ(test::ReadFile(dir / "data/Trash/files/second.txt"), "second");
        EXPECT_TRUE(FileExists(dir / "data/Trash/info/second.txt.trashinfo"));
        // Starts the next round with no trash at all. Otherwise second.txt would find its name
        // taken there and be stored under a numbered one.
        ASSERT_TRUE(DeletePath(dir / "data/Trash", false));
    }
}

// A folder that holds a mount, a disk or a folder of the same file system
// bound there, is never removed: not for good, which would empty what is
// mounted, and not to the trash, where the mount would go with it. Nothing
// of it goes, and the reason names the mount.
TEST(DeletePath, AFolderThatHoldsAMountStaysWhole) {
    test::TmpfsVolume disk(512);
    TF_SKIP_UNLESS_MOUNTED(disk);
    TempDir dir;
    TrashHome home(dir / "data");
    test::MakeFolders(dir / "data");
    test::WriteFile(disk.path() + "/photo.jpg", "only copy");
    test::WriteFile(dir / "elsewhere/photo.jpg", "only copy");
    const struct {
        const char *name;
        std::string from;
        const char *inside; // where it is mounted, below the removed folder
        const char *why;
    } cases[] = {
        {"disk", disk.path(), "/sub/mnt", "a disk is mounted inside it at "},
        {"bound folder", dir / "elsewhere", "/sub/mnt", "a folder is mounted inside it at "},
        {"disk on the folder", disk.path(), "", "a disk is mounted on it"},
    };
    const std::string tree = dir / "tree";
    for (const auto &c : cases) {
        for (const bool toTrash : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (toTrash ? ", to the trash" : ", for good"));
            test::WriteFile(tree + "/old.txt", "old");
            test::WriteFile(tree + "/sub/inner.txt", "inner");
            {
                test::BindMount bound(c.from, tree + c.inside);
                TF_SKIP_UNLESS_MOUNTED(bound);
                const OpResult removed = DeletePath(tree, toTrash);
                EXPECT_FALSE(removed);
                EXPECT_EQ(removed.errorText(),
                          c.why + std::string(*c.inside ? tree + c.inside + "/" : ""));
                EXPECT_EQ(test::ReadFile(tree + c.inside + "/photo.jpg"), "only copy");
            }
            EXPECT_EQ(test::ReadFile(tree + "/old.txt"), "old");
            EXPECT_EQ(test::ReadFile(tree + "/sub/inner.txt"), "inner");
            EXPECT_FALSE(DirectoryExists(dir / "data/Trash/files/tree"));
            ASSERT_TRUE(DeletePath(tree, false));
        }
    }
}

// A mount that appears once the removal has looked for them: the removal
// for good does not cross into it, whether another disk or a folder of the
// same file system, and takes the rest.
TEST(DeletePath, ARemovalNeverCrossesIntoAMount) {
    test::TmpfsVolume disk(512);
    TF_SKIP_UNLESS_MOUNTED(disk);
    TempDir dir;
    test::WriteFile(disk.path() + "/photo.jpg", "only copy");
    test::WriteFile(dir / "elsewhere/photo.jpg", "only copy");
    const struct {
        const char *name;
        std::string from;
        const char *why;
    } cases[] = {
        {"disk", disk.path(), "a disk is mounted inside it at "},
        {"bound folder", dir / "elsewhere", "a folder is mounted inside it at "},
    };
    const std::string tree = dir / "tree";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteFile(tree + "/old.txt", "old");
        test::MakeFolders(tree + "/sub/mnt");
        std::optional<test::BindMount> bound;
        SetBeforeTreeRemovedForTest(
            [&](const std::string &) { bound.emplace(c.from, tree + "/sub/mnt"); });
        const OpResult removed = DeletePath(tree, false);
        SetBeforeTreeRemovedForTest({});
        ASSERT_TRUE(bound && bound->ok()) << (bound ? bound->whyNot() : "");
        EXPECT_FALSE(removed);
        EXPECT_EQ(removed.errorText(), c.why + tree + "/sub/mnt/");
        EXPECT_EQ(test::ReadFile(tree + "/sub/mnt/photo.jpg"), "only copy");
        EXPECT_FALSE(FileExists(tree + "/old.txt"));
        bound.reset();
        ASSERT_TRUE(DeletePath(tree, false));
    }
}

TEST(FileOperations, UnusualNamesWorkEverywhere) {
    TempDir dir;
    // Bytes that are not valid UTF-8, a line break, and 255 bytes, the longest name common Linux
    // file systems take. With the last, a temporary name made by adding to the full name would be
    // too long.
    const std::string names[] = {
        std::string("bad-\xff\xfe-utf8"),
        "line\nbreak",
        std::string(255, 'n'),
    };
    for (const auto &name : names) {
        // The length stands for the name, which may not print well; the three are 11, 10 and 255
        // bytes long.
        SCOPED_TRACE(name.size());
        test::WriteFile(JoinPath(dir / "src", name), "content");
        ASSERT_TRUE(CopyPath(JoinPath(dir / "src", name), JoinPath(dir / "copy", name),
                             OnCollision::Overwrite));
        EXPECT_EQ(test::ReadFile(JoinPath(dir / "copy", name)), "content");
        ASSERT_TRUE(MovePath(JoinPath(dir / "copy", name), JoinPath(dir / "moved", name),
                             OnCollision::Overwrite));
        // Reads the folder back to see that the listing returns the same bytes, with nothing
        // replaced or escaped.
        FolderReader reader(dir / "moved");
        DirEntry e;
        bool found = false;
        while (reader.next(e))
            found |= e.name == name;
        EXPECT_TRUE(found);
        ASSERT_TRUE(DeletePath(JoinPath(dir / "moved", name), false));
        EXPECT_FALSE(FileExists(JoinPath(dir / "moved", name)));
    }
}

TEST(FreeNameFor, NumbersBeforeTheExtension) {
    TempDir dir;
    test::WriteFile(dir / "a.tar.gz", "");
    test::WriteFile(dir / "a.tar (2).gz", "");
    test::WriteFile(dir / ".profile", "");
    test::MakeFolders(dir / "v1.0");
    // Only the last dot starts the extension, so the stem is "a.tar". Number 2 is taken by the
    // second file, which leaves 3.
    EXPECT_EQ(FreeNameFor(dir / "a.tar.gz"), dir / "a.tar (3).gz");
    // A dot at the start of a name does not begin an extension; otherwise the number would land in
    // front of the whole name.
    EXPECT_EQ(FreeNameFor(dir / ".profile"), dir / ".profile (2)");
    EXPECT_EQ(FreeNameFor(dir / "v1.0"), dir / "v1.0 (2)") << "a folder has no extension";
}

TEST(CopyPath, OntoFatKeepsContentAndTheTimeOnTheTwoSecondGrid) {
    // FAT stores local time without a zone. Fixing the zone before the volume is mounted keeps an
    // offset from shifting the times compared below.
    test::UseUtcTimeZone utc;
    test::FatVolume fat(16);
    TF_SKIP_UNLESS_MOUNTED(fat);
    TempDir dir;
    test::WriteFile(dir / "photo.jpg", Bytes(100 * 1024, 'p'));
    // An odd second and a half falls between two steps of the FAT grid, so the copy may show
    // either neighbour, 1700000000 or 1700000002.
    test::SetWriteTime(dir / "photo.jpg", 1700000001, 500000000);
    OpResult r = CopyPath(dir / "photo.jpg", fat.path() + "/photo.jpg", OnCollision::Overwrite);
    ASSERT_TRUE(r) << r.errorText();
    EXPECT_EQ(test::ReadFile(fat.path() + "/photo.jpg"), test::ReadFile(dir / "photo.jpg"));
    long long copied = StatOf(fat.path() + "/photo.jpg").st_mtim.tv_sec;
    EXPECT_TRUE(copied == 1700000000 || copied == 1700000002) << copied;
    EXPECT_FALSE(HasTemporaryIn(fat.path()));
}

TEST(MovePath, WithinAFatVolumeKeepsTheTime) {
    test::UseUtcTimeZone utc;
    test::FatVolume fat(16);
    TF_SKIP_UNLESS_MOUNTED(fat);
    test::WriteFile(fat.path() + "/a.txt", "a");
    // An even second, which FAT can hold exactly, so the check after the move needs no tolerance.
    test::SetWriteTime(fat.path() + "/a.txt", 1700000000);
    ASSERT_TRUE(MovePath(fat.path() + "/a.txt", fat.path() + "/sub/a.txt", OnCollision::Overwrite));
    test::ReadFile(fat.path() + "/sub/a.txt"); // fusefat shows its own time only after an open
    EXPECT_EQ(StatOf(fat.path() + "/sub/a.txt").st_mtim.tv_sec, 1700000000);
}

// sshfs refuses the no-replace flag on every rename. Once that is known of
// the volume, the flag is not tried again, and a name that is taken must
// still be refused, never replaced.
TEST(RenameNoReplace, OnAShareThatRefusesTheFlagNeverReplaces) {
    test::SshfsVolume share;
    TF_SKIP_UNLESS_MOUNTED(share);
    // The first round meets the refusal of the flag, and the second runs with that already known.
    // Both ways have to protect the taken name.
    for (const std::string round : {"1", "2"}) {
        SCOPED_TRACE(round);
        const std::string from = share.path() + "/new" + round;
        const std::string taken = share.path() + "/taken" + round;
        const std::string free = share.path() + "/free" + round;
        test::WriteFile(from, "new");
        test::WriteFile(taken, "kept");
        // The result is an error number, with 0 for success, so it is compared directly and not
        // through errno.
        EXPECT_EQ(RenameNoReplace(from, taken), EEXIST);
        EXPECT_EQ(test::ReadFile(taken), "kept");
        EXPECT_EQ(RenameNoReplace(from, free), 0);
        EXPECT_EQ(test::ReadFile(free), "new");
        EXPECT_FALSE(FileExists(from));
    }
}

// Copies between open folders reach the folder that was opened, even when
// its path is taken over by a link meanwhile: nothing lands outside.
TEST(CopyFileBetween, CopiesIntoTheOpenedFolderAndFallsBackForFoldersAndMissingOnes) {
    TempDir dir;
    test::WriteFile(dir / "src/a.txt", "alpha");
    test::WriteFile(dir / "src/b.txt", "beta");
    test::WriteFile(dir / "src/tree/c.txt", "gamma");
    test::WriteFile(dir / "dst/b.txt", "old beta");
    test::MakeFolders(dir / "outside");
    test::SetWriteTime(dir / "src/a.txt", 1600000000);
    chmod((dir / "src/a.txt").c_str(), 0640);

    // Both are set up before the path of dst is swapped below. What counts afterwards is the
    // folder taken up here, no longer the name it was found under.
    OpenFolder from(dir / "src"), to(dir / "dst");
    OpResult r = CopyFileBetween(from, to, "a.txt");
    ASSERT_TRUE(r) << r.errorText();
    EXPECT_EQ(test::ReadFile(dir / "dst/a.txt"), "alpha");
    EXPECT_EQ(StatOf(dir / "dst/a.txt").st_mtim.tv_sec, 1600000000);
    EXPECT_EQ(StatOf(dir / "dst/a.txt").st_mode & 07777, 0640u);

    // The opened folder lives on as dst.moved, while its old path now leads to outside. A copy
    // that went by path again would write there.
    ASSERT_EQ(rename((dir / "dst").c_str(), (dir / "dst.moved").c_str()), 0);
    ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "dst").c_str()), 0);
    r = CopyFileBetween(from, to, "b.txt");
    ASSERT_TRUE(r) << r.errorText();
    EXPECT_EQ(test::ReadFile(dir / "dst.moved/b.txt"), "beta");
    // An empty listing proves that not even a temporary passed through to the link's target and
    // stayed.
    EXPECT_EQ(test::TreeListing(dir / "outside"), "");
    EXPECT_FALSE(HasTemporaryIn(dir / "dst.moved"));

    // A name that turned out to be a folder is copied as a tree; a target
    // folder that is gone is made again, as a copy by path does.
    OpenFolder fresh(dir / "dst2");
    // "tree" cannot be copied as a file, and dst2 does not exist yet, so this one call has to take
    // both ways out.
    r = CopyFileBetween(from, fresh, "tree");
    ASSERT_TRUE(r) << r.errorText();
    EXPECT_EQ(test::ReadFile(dir / "dst2/tree/c.txt"), "gamma");

    r = CopyFileBetween(from, fresh, "missing.txt");
    EXPECT_FALSE(r);
    // The reason has to come through as the system's text for ENOENT, not be lost on the way
    // through the fallback.
    EXPECT_EQ(r.errorText(), "No such file or directory");
}

// Copies on other threads share one hold of a folder, also after the walk
// let go of its own and took the folder up again, as long as a copy still
// holds it: a hold per copy would keep a descriptor open for each copy
// waiting. Once none holds it, the next is a fresh one.
TEST(OpenFolder, SharedHoldServesAgainWhileCopiesKeepIt) {
    TempDir dir;
    test::MakeFolders(dir / "f");
    OpenFolder folder(dir / "f");
    std::shared_ptr<OpenFolder> first = folder.sharedHold();
    ASSERT_NE(first, nullptr);
    EXPECT_GE(first->descriptor(), 0);
    folder.release(); // the walk goes into a subfolder
    // The folder has let go of its own hold, but first still keeps the shared one alive, so the
    // same object must come back instead of a second descriptor.
    EXPECT_EQ(folder.sharedHold(), first);
    folder.release();
    // Drops the last owner. The folder itself must not keep the shared hold alive, or the
    // descriptor would stay open with no copy using it.
    first.reset();
    const std::shared_ptr<OpenFolder> fresh = folder.sharedHold();
    // Checks that the new hold is usable and leaves its address alone: a new object may be placed
    // where the old one was.
    ASSERT_NE(fresh, nullptr);
    EXPECT_GE(fresh->descriptor(), 0);
}

TEST(CopyPath, WorksForAnOrdinaryUser) {
    // Desktop users run without privileges, which some kernels require for
    // linking a descriptor directly; their copies must still get into place.
    // Run some as "nobody".
    if (geteuid() != 0)
        GTEST_SKIP()
            << "needs root to switch to an ordinary user (as one, the other tests cover it)";
    TempDir dir;
    // The child gives up root and still has to pass through this folder, read the source and
    // create entries in dst, so the modes are opened up here and below.
    chmod(dir.path().c_str(), 0777);
    test::WriteFile(dir / "src/a.txt", "alpha");
    test::MakeFolders(dir / "dst");
    chmod((dir / "src").c_str(), 0777);
    chmod((dir / "src/a.txt").c_str(), 0644);
    chmod((dir / "dst").c_str(), 0777);
    test::WriteFile(dir / "dst/old.txt", "old");
    chmod((dir / "dst/old.txt").c_str(), 0666);
    pid_t child = fork();
    if (child == 0) {
        // The group has to change first: once the user is no longer root, setgid would be refused.
        // Exit code 2 tells a failed switch from a failed copy, which gives 1.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        // The first copy takes a free name, the second replaces an existing file; getting the
        // finished data into place can differ between the two.
        bool ok = CopyPath(dir / "src/a.txt", dir / "dst/a.txt", OnCollision::Overwrite) &&
                  CopyPath(dir / "src/a.txt", dir / "dst/old.txt", OnCollision::Overwrite);
        // _exit leaves the child at once, without the exit handlers and buffered output it
        // inherited from the test process.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal has no exit code to read, so this has to hold before the code is
    // looked at.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(test::ReadFile(dir / "dst/a.txt"), "alpha");
    EXPECT_EQ(test::ReadFile(dir / "dst/old.txt"), "alpha");
    // Shows that the child really worked as user 65534; a copy still made by root would belong to
    // 0.
    EXPECT_EQ(StatOf(dir / "dst/a.txt").st_uid, 65534u);
    EXPECT_FALSE(HasTemporaryIn(dir / "dst"));
}

namespace {

constexpr off_t MiB = 1 << 20;

// A 24 MiB file with data at the start, in the middle and near the end, and a
// trailing hole of 4 MiB.
void MakeSparseFile(const std::string &path) {
    test::WriteFile(path, "");
    int fd = open(path.c_str(), O_WRONLY);
    // ASSERT macros return without a value, so a helper that uses them must return void. A failure
    // leaves this helper, not the test that called it.
    ASSERT_GE(fd, 0);
    // The offsets leave gaps of several MiB between the pieces. Each piece is 262244 bytes, so it
    // ends 100 bytes into a block, and the seeds come out as 'a', 'k' and 'c', so pieces that
    // changed places would show.
    for (off_t at : {off_t(0), 9 * MiB + 4096, 19 * MiB + 512 * 1024}) {
        std::string data = Bytes(256 * 1024 + 100, char('a' + at % 23));
        ASSERT_EQ(pwrite(fd, data.data(), data.size(), at), ssize_t(data.size()));
    }
    // Extends the file without writing. The last piece ends at byte 20709476, which leaves a
    // little over 4 MiB of hole up to 24 MiB.
    ASSERT_EQ(ftruncate(fd, 24 * MiB), 0);
    close(fd);
}

// st_blocks counts units of 512 bytes, whatever block size the file system uses.
std::uint64_t AllocatedBytes(const std::string &path) {
    return StatOf(path).st_blocks * 512ull;
}

} // namespace

// Disk images and databases are mostly holes: a copy takes the space of their
// data, and the same bytes, wherever the target can keep holes.
TEST(CopyPath, SparseFileKeepsItsHolesWhereTheTargetCanHoldThem) {
    test::UseUtcTimeZone utc;
    test::Ext4Volume ext4(128, "");
    TF_SKIP_UNLESS_MOUNTED(ext4);
    test::TmpfsVolume tmpfs(64 * 1024);
    TF_SKIP_UNLESS_MOUNTED(tmpfs);
    test::FatVolume fat(64);
    TF_SKIP_UNLESS_MOUNTED(fat);
    // Leave old data in the FAT volume's free clusters: a gap the driver fills
    // from them instead of with zeros shows in the comparison.
    test::WriteFile(fat.path() + "/old", Bytes(30 * MiB, 'o'));
    // Deleted outright, not trashed: the clusters must become free again while the old bytes stay
    // in them.
    ASSERT_TRUE(DeletePath(fat.path() + "/old", false));

    const std::string source = ext4.path() + "/disk.img";
    MakeSparseFile(source);
    // With 4 KiB blocks the three pieces take 65 blocks each, 798720 bytes together, well below 2
    // MiB. Without holes in the source, the later comparisons of allocated space would prove
    // nothing.
    ASSERT_LT(AllocatedBytes(source), 2 * MiB) << "the volume made no holes";
    const struct {
        std::string target;
        bool keepsHoles;
    } targets[] = {
        {ext4.path() + "/copies/disk.img", true},
        {tmpfs.path() + "/disk.img", true},
        {fat.path() + "/disk.img", false},
    };
    for (const auto &t : targets) {
        SCOPED_TRACE(t.target);
        OpResult r = CopyPath(source, t.target, OnCollision::Overwrite);
        ASSERT_TRUE(r) << r.errorText();
        EXPECT_EQ(StatOf(t.target).st_size, 24 * MiB);
        // Compared inside EXPECT_TRUE, so that a mismatch does not print two strings of 24 MiB.
        EXPECT_TRUE(test::ReadFile(t.target) == test::ReadFile(source));
        if (t.keepsHoles) {
            // The two file systems may need different space for their own bookkeeping, so 64 KiB
            // of slack is allowed; a filled hole would exceed it by far.
            EXPECT_LE(AllocatedBytes(t.target), AllocatedBytes(source) + 64 * 1024);
        }

        // Data written into a hole in place: the next copy carries it.
        int fd = open(source.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const std::string filled = Bytes(70000, 'z');
        // Starts one byte past a block boundary, inside the gap between the first and second
        // piece, so the data to carry over begins and ends in the middle of a block.
        ASSERT_EQ(pwrite(fd, filled.data(), filled.size(), 4 * MiB + 1), ssize_t(filled.size()));
        close(fd);
        r = CopyPath(source, t.target, OnCollision::Overwrite);
        ASSERT_TRUE(r) << r.errorText();
        EXPECT_TRUE(test::ReadFile(t.target) == test::ReadFile(source));
        EXPECT_FALSE(HasTemporaryIn(ParentFolder(t.target)));
        MakeSparseFile(source); // back to the holes for the next target
    }
}

namespace {

// The value comes without a closing zero, so the string is built from the returned length. An
// attribute that is absent or longer than 256 bytes reads as empty.
std::string Attribute(const std::string &path, const char *name) {
    char value[256];
    const ssize_t n = lgetxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? "" : std::string(value, size_t(n));
}

// uid:gid mode mtime user.tag, of the entry at path.
std::string Kept(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return "missing";
    // st_mode includes the type bits and is printed in decimal, so a plain file with mode 0644
    // shows as 33188 and cannot match a folder.
    return std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " +
           std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + " " + Attribute(path, "user.tag");
}

} // namespace

// Every way of copying keeps the extended attributes and, as root, the owner
// of files and folders, and the folders' times: a folder copied whole, one
// copied under a free name, one moved to another file system, and a file
// replaced through a pending copy.
TEST(CopyPath, CopiesKeepAttributesOwnerAndFolderTimes) {
    test::TmpfsVolume other(512);
    TF_SKIP_UNLESS_MOUNTED(other);
    // Only root may give files away. An ordinary user keeps its own id, and the comparison then
    // covers the rest.
    const uid_t owner = geteuid() == 0 ? 65534 : geteuid();
    const auto makeTree = [&](const std::string &root) {
        test::WriteFile(root + "/sub/f.txt", "f");
        if (setxattr((root + "/sub/f.txt").c_str(), "user.tag", "file", 4, 0) != 0 ||
            setxattr((root + "/sub").c_str(), "user.tag", "folder", 6, 0) != 0)
            return false;
        // The result is not checked, because Kept records whatever owner the entry ended up with,
        // and the copies are compared with that.
        chown((root + "/sub/f.txt").c_str(), owner, owner);
        chown((root + "/sub").c_str(), owner, owner);
        test::SetWriteTime(root + "/sub/f.txt", 1000000000, 5);
        // The folder's time is set last: creating the file inside it had given it the current
        // time.
        test::SetWriteTime(root + "/sub", 900000000, 7);
        return true;
    };
    TempDir dir;
    if (!makeTree(dir / "tree"))
        GTEST_SKIP() << "no user.* extended attributes here";
    // Both descriptions are taken now, since the move at the end removes the tree they describe.
    const std::string file = Kept(dir / "tree/sub/f.txt");
    const std::string folder = Kept(dir / "tree/sub");
    // Makes sure the tag was really read. If it came back empty on both sides, the comparisons
    // below would agree without testing it.
    EXPECT_NE(file.find(" file"), std::string::npos);

    ASSERT_TRUE(CopyPath(dir / "tree", dir / "copy", OnCollision::Overwrite));
    // An empty folder is enough to take the name, so the copy has to go to "renamed (2)".
    test::MakeFolders(dir / "renamed");
    const OpResult renamed = CopyPath(dir / "tree", dir / "renamed", OnCollision::RenameNew);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed.finalPath, dir / "renamed (2)");
    test::WriteFile(dir / "replaced.txt", "old");
    PendingCopy pending;
    // A pending copy works in two steps: write prepares the new content while the old file keeps
    // its name, and place then swaps it in.
    ASSERT_TRUE(pending.write(dir / "tree/sub/f.txt", dir / "replaced.txt"));
    ASSERT_TRUE(pending.place(dir / "replaced.txt"));
    EXPECT_EQ(Kept(dir / "replaced.txt"), file);
    for (const std::string &root : {dir / "copy", dir / "renamed (2)"}) {
        SCOPED_TRACE(root);
        EXPECT_EQ(Kept(root + "/sub/f.txt"), file);
        EXPECT_EQ(Kept(root + "/sub"), folder);
    }

    // Comes last because it takes the source away, and goes to another file system so that the
    // entries are really copied and not renamed.
    const OpResult moved = MovePath(dir / "tree", other.path() + "/tree", OnCollision::Overwrite);
    ASSERT_TRUE(moved);
    EXPECT_FALSE(moved.extendedAttributesNotKept);
    EXPECT_EQ(Kept(other.path() + "/tree/sub/f.txt"), file);
    EXPECT_EQ(Kept(other.path() + "/tree/sub"), folder);
}

// A new name is only ever given to the very file that was made, as it was
// made: never to a symbolic link or to what took its name, nor to a file
// written to since. Both ways of linking check alike, and refuse with
// MadeFileChanged, which lets a copy stand in.
TEST(LinkMadeFile, OnlyToTheFileAsItWasMade) {
    // The change is a plain function pointer, so the lambdas below cannot capture anything and get
    // both paths as arguments.
    struct Case {
        const char *what;
        void (*change)(const std::string &made, const std::string &outside);
    };
    const Case cases[] = {
        {"unchanged", [](const std::string &, const std::string &) {}},
        {"replaced by a symbolic link",
         [](const std::string &made, const std::string &outside) {
             // The name has to be free first, as symlink refuses one that exists.
             unlink(made.c_str());
             ASSERT_EQ(symlink(outside.c_str(), made.c_str()), 0);
         }},
        {"replaced by another file",
         [](const std::string &made, const std::string &) {
             unlink(made.c_str());
             // As long as the original "made", so the size alone does not give the exchange away.
             test::WriteFile(made, "MADE");
         }},
        {"written to", [](const std::string &made,
                          const std::string &) { test::WriteFile(made, "made, and more"); }},
        {"touched", [](const std::string &made,
                       const std::string &) { test::SetWriteTime(made, 1700000000); }},
        {"gone", [](const std::string &made, const std::string &) { unlink(made.c_str()); }},
    };
    for (const Case &c : cases) {
        for (const bool freeName : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (freeName ? ", under a free name" : ""));
            TempDir dir;
            const std::string made = dir / "made.txt", outside = dir / "outside.txt";
            test::WriteFile(made, "made");
            // Has the same content as the made file, so comparing bytes would not reveal a link to
            // the wrong one. The link count further down does.
            test::WriteFile(outside, "made");
            test::SetWriteTime(made, 1600000000, 5);
            test::WriteFile(dir / "second.txt", "older");
            MadeFile file;
            // Records the file as it was made. This has to come before the change, which is then
            // noticed against the record.
            ASSERT_TRUE(LookUpMadeFile(made, file));
            c.change(made, outside);

            PendingCopy pending;
            // LinkInPlace picks a free name and finishes in one call, while the pending link still
            // needs place to take over the existing name.
            OpResult result = freeName
                                  ? LinkInPlace(file, dir / "second.txt", OnCollision::RenameNew)
                                  : pending.link(file, dir / "second.txt");
            // Placed only after a successful link; otherwise result keeps the refusal, which is
            // what the checks below examine.
            if (result && !freeName)
                result = pending.place(dir / "second.txt");
            const std::string second = freeName ? dir / "second (2).txt" : dir / "second.txt";
            // A count of 1 means that outside.txt got no second name, neither directly nor through
            // the symbolic link.
            EXPECT_EQ(StatOf(outside).st_nlink, 1u);
            if (std::string(c.what) == "unchanged") {
                ASSERT_TRUE(result) << result.errorText();
                EXPECT_EQ(result.finalPath, second);
                EXPECT_EQ(StatOf(second).st_ino, StatOf(made).st_ino);
                // Exactly two names, made.txt and the new one: a temporary link left behind would
                // make it three.
                EXPECT_EQ(StatOf(made).st_nlink, 2u);
            } else {
                EXPECT_TRUE(MadeFileChanged(result)) << result.errorText();
                // A refusal leaves the old entry alone, and the next check shows that no numbered
                // name was made either.
                EXPECT_EQ(test::ReadFile(dir / "second.txt"), "older");
                EXPECT_NE(access((dir / "second (2).txt").c_str(), F_OK), 0);
            }
            // The pending copy is still in scope here, so a temporary must be gone before its
            // destructor could clean up.
            EXPECT_FALSE(HasTemporaryIn(dir.path()));
        }
    }
}
