// The folder comparison on real folders: what each side counts, which files
// differ, and the cases where a side is absent, a single file, on the wrong
// disk, stopped, linked, special or large.
#include "compare/folder_comparison.h"
#include "compare/too_deep_folder.h"
#include "engine/walk_steps.h"
#include "support/mounts.h"
#include "support/temp_dir.h"
#include "tasks/volume_prefix.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace tf {
namespace {

using test::MakeFolders;
using test::SetWriteTime;
using test::TempDir;
using test::WriteFile;

using Column = std::array<std::string, kSummaryRows>;

// The window's part, scripted: counts the steps and may press Stop after a
// number of them, as a click served between two entries would.
struct ScriptedHost : CompareHost {
    FolderComparison *comparison = nullptr;
    long steps = 0;
    long stopAtStep = -1;
    std::optional<SideSummary> sourceReady;
    bool targetWalkedBeforeSourceReady = false;

    void stepProgress() override {
        if (++steps == stopAtStep)
            comparison->StopCompare = true;
    }
    void processEvents() override {}
    void sourceSideReady(const SideSummary &source) override {
        sourceReady = source;
        targetWalkedBeforeSourceReady = !comparison->TargetDifferences.empty();
    }
};

struct Comparison : ::testing::Test {
    TempDir work;
    ScriptedHost host;
    FolderComparison comparison{host};
    Comparison() { host.comparison = &comparison; }

    std::string src(const std::string &rel = "") const { return work / ("src" + rel); }
    std::string dst(const std::string &rel = "") const { return work / ("dst" + rel); }

    // A file with a given size of content and write time (seconds).
    static void File(const std::string &path, std::size_t size, long long seconds = 1700000000) {
        WriteFile(path, std::string(size, 'x'));
        SetWriteTime(path, seconds);
    }

    ComparisonResult run(const std::string &source, const std::string &target) {
        return comparison.RunComparison(source, target);
    }

    static std::map<std::string, std::string> Reasons(const DifferenceList &list) {
        std::map<std::string, std::string> reasons;
        for (const DifferentFile &file : list)
            reasons[file.path] = DifferenceReasonText(file.reason);
        return reasons;
    }

    static std::set<std::string> Paths(const DifferenceList &list) {
        std::set<std::string> paths;
        for (const DifferentFile &file : list)
            paths.insert(file.path);
        return paths;
    }
};

TEST_F(Comparison, EachSideCountsItsTreeAndTheSameFilesAsIdentical) {
    File(src("/same"), 10);
    File(dst("/same"), 10);
    File(src("/only-in-source"), 20);
    File(src("/other-size"), 30);
    File(dst("/other-size"), 31);
    File(src("/other-time"), 40, 1700000000);
    File(dst("/other-time"), 40, 1700000001);
    File(src("/newer-source"), 5, 1700000009);
    File(dst("/newer-source"), 5, 1700000000);
    File(src("/sub/same-below"), 50);
    File(dst("/sub/same-below"), 50);
    File(src("/folder-in-target"), 1);
    MakeFolders(dst("/folder-in-target"));
    MakeFolders(src("/empty"));
    MakeFolders(src("/deep/er"));
    File(dst("/only-in-target"), 60);
    File(dst("/target-folder/inside"), 70);

    const ComparisonResult r = run(src(), dst());
    EXPECT_EQ(r.source.texts, (Column{"Folder", "156Bytes", "4", "7", "2", "5"}));
    EXPECT_TRUE(r.source.listViewable);
    // An empty subfolder counts as a subfolder and nothing else; the folder
    // that stands where the source has a file counts on the target side.
    EXPECT_EQ(r.target.texts, (Column{"Folder", "266Bytes", "3", "7", "2", "5"}));
    EXPECT_TRUE(r.target.listViewable);
    // Each listed file says why it is listed.
    EXPECT_EQ(
        Reasons(comparison.SourceDifferences),
        (std::map<std::string, std::string>{{src("/only-in-source"), "only in source"},
                                            {src("/other-size"), "different size"},
                                            {src("/other-time"), "newer in target"},
                                            {src("/newer-source"), "newer in source"},
                                            {src("/folder-in-target"), "a folder in target"}}));
    EXPECT_EQ(
        Reasons(comparison.TargetDifferences),
        (std::map<std::string, std::string>{{dst("/other-size"), "different size"},
                                            {dst("/other-time"), "newer in target"},
                                            {dst("/newer-source"), "newer in source"},
                                            {dst("/only-in-target"), "only in target"},
                                            {dst("/target-folder/inside"), "only in target"}}));

    // The source column was handed over before the target was walked.
    ASSERT_TRUE(host.sourceReady);
    EXPECT_EQ(host.sourceReady->texts, r.source.texts);
    EXPECT_FALSE(host.targetWalkedBeforeSourceReady);
}

TEST_F(Comparison, IdenticalTreesOfferNoList) {
    for (const char *rel : {"/a", "/b/c", "/b/d/e"}) {
        File(src(rel), 100);
        File(dst(rel), 100);
    }
    const ComparisonResult r = run(src(), dst());
    EXPECT_EQ(r.source.texts, (Column{"Folder", "300Bytes", "2", "3", "3", "0"}));
    EXPECT_EQ(r.target.texts, r.source.texts);
    EXPECT_FALSE(r.source.listViewable || r.target.listViewable);
}

// Identical means the same size and last-write time: owner, permission bits
// and extended attributes play no part, as in the synchronization's test of
// an unchanged file.
TEST_F(Comparison, MetadataOnlyDifferencesAreIdentical) {
    for (const char *rel : {"/mode", "/attribute", "/owner"}) {
        File(src(rel), 10);
        File(dst(rel), 10);
    }
    ASSERT_EQ(chmod(dst("/mode").c_str(), 0600), 0);
    ASSERT_EQ(setxattr(src("/attribute").c_str(), "user.tag", "red", 3, 0), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(dst("/owner").c_str(), 65534, 65534), 0);
    }

    const ComparisonResult r = run(src(), dst());
    EXPECT_EQ(r.source.texts, (Column{"Folder", "30Bytes", "0", "3", "3", "0"}));
    EXPECT_EQ(r.target.texts, r.source.texts);
    EXPECT_TRUE(comparison.SourceDifferences.empty() && comparison.TargetDifferences.empty());
}

TEST_F(Comparison, DifferenceListHoldsTheFileFoundLastFirst) {
    for (int i = 0; i < 20; ++i)
        File(src("/f" + std::to_string(i)), std::size_t(i) + 1, 1700000000 + i);
    MakeFolders(dst());
    std::vector<DirEntry> walkOrder;
    FolderReader reader(src());
    for (DirEntry entry; reader.next(entry);)
        walkOrder.push_back(entry);

    run(src(), dst());
    ASSERT_EQ(comparison.SourceDifferences.size(), walkOrder.size());
    auto listed = comparison.SourceDifferences.begin();
    for (auto found = walkOrder.rbegin(); found != walkOrder.rend(); ++found, ++listed) {
        EXPECT_EQ(listed->path, src("/") + found->name);
        EXPECT_EQ(listed->size, found->size);
        EXPECT_EQ(listed->lastWrite, found->lastWrite);
    }
}

// The comparison passes over exactly the names the walks pass over.
TEST_F(Comparison, PassesOverWhatTheWalksPassOver) {
    const std::vector<std::string> names = {".hidden", ".tandemfold-1234.part", "plain"};
    int taken = 0;
    for (const std::string &name : names) {
        File(src("/" + name), 1);
        taken += NotWalked(name, false) ? 0 : 1;
    }
    MakeFolders(dst());
    const ComparisonResult r = run(src(), dst());
    EXPECT_EQ(r.source.texts[3], std::to_string(taken));
}

// lost+found and the trash at the root of a volume are the system's.
TEST_F(Comparison, VolumeRootsSystemEntriesAreNotCompared) {
    test::Ext4Volume volume(16, "");
    TF_SKIP_UNLESS_MOUNTED(volume);
    ASSERT_TRUE(DirectoryExists(volume.path() + "/lost+found"));
    File(volume.path() + "/.Trash-0/files/old", 5);
    File(volume.path() + "/.hidden", 3);
    File(volume.path() + "/data/kept", 4);
    MakeFolders(dst());
    const ComparisonResult r = run(volume.path(), dst());
    EXPECT_EQ(r.source.texts, (Column{"Folder", "7Bytes", "1", "2", "0", "2"}));
}

TEST_F(Comparison, AbsentOrWrongVolumeSides) {
    File(dst("/t1"), 1);
    File(dst("/t2/t3"), 1);
    const Column absent{"Not Found", "0", "0", "0", "0", "0"};
    const Column wrongVolume{"Error of disk volume name", "0", "0", "0", "0", "0"};

    // A missing source: every target file differs, and the target list is offered.
    ComparisonResult r = run(src(), dst());
    EXPECT_EQ(r.source.texts, absent);
    EXPECT_FALSE(r.source.listViewable);
    EXPECT_EQ(r.target.texts, (Column{"Folder", "2Bytes", "1", "2", "0", "2"}));
    EXPECT_TRUE(r.target.listViewable);

    // A target that is a file counts as not found.
    File(src("/s"), 1);
    r = run(src(), dst("/t1"));
    EXPECT_EQ(r.target.texts, absent);

    // A recorded label that the disk does not carry: nothing on that side is
    // looked at.
    r = run("[NoSuchLabel-4711]" + src(), dst());
    EXPECT_EQ(r.source.texts, wrongVolume);
    r = run(src(), "[NoSuchLabel-4711]" + dst());
    EXPECT_EQ(r.source.texts[0], "Folder");
    EXPECT_EQ(r.target.texts, wrongVolume);
}

TEST_F(Comparison, SingleFileSource) {
    struct Case {
        const char *why;
        std::size_t targetSize; // 0: no counterpart
        Column source, target;
    } cases[] = {
        {"counterpart identical",
         2048,
         {"File", "2KB", "0", "1", "1", "0"},
         {"Folder", "2.01KB", "1", "3", "1", "2"}},
        {"counterpart of another size",
         2047,
         {"File", "2KB", "0", "1", "0", "1"},
         {"Folder", "2.01KB", "1", "3", "0", "3"}},
        {"no counterpart",
         0,
         {"File", "2KB", "0", "1", "0", "1"},
         {"Folder", "10Bytes", "1", "2", "0", "2"}},
    };
    for (const Case &c : cases) {
        TempDir here;
        const std::string file = here / "report.odt";
        File(file, 2048);
        File(here / "target/other", 5);
        File(here / "target/sub/more", 5);
        if (c.targetSize)
            File(here / "target/report.odt", c.targetSize);
        // The target's volume prefix is no part of the counterpart's path.
        const ComparisonResult r = run(file, WithVolumePrefix(here.path() + "/target"));
        EXPECT_EQ(r.source.texts, c.source) << c.why;
        EXPECT_EQ(r.target.texts, c.target) << c.why;
        EXPECT_FALSE(r.source.listViewable || r.target.listViewable) << c.why;
        ASSERT_EQ(comparison.SourceDifferences.size(), 1u);
        EXPECT_EQ(comparison.SourceDifferences.front().path, file);
        EXPECT_TRUE(comparison.TargetDifferences.empty());
    }
}

TEST_F(Comparison, StopDuringTheSourceWalkThenCompareAgain) {
    for (int i = 0; i < 30; ++i) {
        File(src("/a/f" + std::to_string(i)), 1);
        File(dst("/a/f" + std::to_string(i)), 1);
    }
    host.stopAtStep = 10;
    const ComparisonResult stopped = run(src(), dst());
    EXPECT_EQ(stopped.source.texts[0], "Folder");
    EXPECT_EQ(stopped.source.texts[3], "9"); // the tenth entry was the last looked at
    EXPECT_EQ(stopped.target.texts, (Column{"Folder", "0Bytes", "0", "0", "0", "0"}));

    host.stopAtStep = -1;
    const ComparisonResult whole = run(src(), dst());
    EXPECT_EQ(whole.source.texts, (Column{"Folder", "30Bytes", "1", "30", "30", "0"}));
    EXPECT_EQ(whole.target.texts, whole.source.texts);
}

// A comparison only reads: a folder link is walked like a folder on either
// side, unless it leads back to a folder of the walk in progress.
TEST_F(Comparison, FolderLinksAreWalkedOnBothSidesButNotInCircles) {
    File(work / "elsewhere/x", 3);
    File(src("/real/x"), 3);
    File(dst("/real/x"), 3);
    ASSERT_EQ(symlink((work / "elsewhere").c_str(), src("/linked").c_str()), 0);
    ASSERT_EQ(symlink(src().c_str(), src("/real/loop").c_str()), 0);
    File(dst("/linked/x"), 3);
    // The files behind a target link count as identical to the source's.
    File(src("/target-link/x"), 3);
    ASSERT_EQ(symlink((work / "elsewhere").c_str(), dst("/target-link").c_str()), 0);
    ASSERT_EQ(symlink(dst().c_str(), dst("/real/loop").c_str()), 0);

    const ComparisonResult r = run(src(), dst());
    // real, real/loop (not entered), linked, target-link; files real/x,
    // linked/x, target-link/x
    EXPECT_EQ(r.source.texts, (Column{"Folder", "9Bytes", "4", "3", "3", "0"}));
    EXPECT_EQ(r.target.texts, r.source.texts);
    EXPECT_TRUE(comparison.SourceDifferences.empty());
    EXPECT_TRUE(comparison.TargetDifferences.empty());
}

// What a folder holds that cannot be read is in no count: each such folder is
// noted with the reason, once, whichever side walks it.
TEST_F(Comparison, FoldersThatCannotBeReadAreNoted) {
    struct Case {
        const char *why;
        std::string target;
        std::vector<std::string> deep; // chains too deep to be read
    } cases[] = {
        {"on each side", dst(), {src("/deep"), dst("/deep")}},
        {"in a target that lies inside the source", src("/backup"), {src("/backup/deep")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        File(src("/a"), 1);
        File(c.target + "/a", 1);
        std::vector<std::unique_ptr<test::TooDeepFolder>> chains;
        for (const std::string &base : c.deep)
            chains.push_back(std::make_unique<test::TooDeepFolder>(base));

        const ComparisonResult r = run(src(), c.target);
        ASSERT_EQ(comparison.UnreadableFolders.size(), c.deep.size());
        for (std::size_t i = 0; i < chains.size(); ++i) {
            const UnreadableFolder &noted = comparison.UnreadableFolders[i];
            EXPECT_EQ(noted.error, ENAMETOOLONG);
            // The first folder of the chain that no path can name.
            EXPECT_EQ(chains[i]->path().rfind(noted.path, 0), 0u) << noted.path;
            EXPECT_GE(noted.path.size(), std::size_t(PATH_MAX) - 1);
            EXPECT_LT(noted.path.size(), std::size_t(PATH_MAX) + 200);
        }
        EXPECT_EQ(r.source.texts[4], "1");
        EXPECT_EQ(r.target.texts[4], "1");
        chains.clear();
        std::filesystem::remove_all(src());
        std::filesystem::remove_all(dst());
    }
}

// A pipe counts as a file of its size and is never opened: opening it would
// wait for a writer that never comes.
TEST_F(Comparison, SpecialFilesAreCountedNotOpened) {
    File(src("/plain"), 4);
    File(dst("/plain"), 4);
    ASSERT_EQ(mkfifo(src("/pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(dst("/pipe").c_str(), 0600), 0);
    SetWriteTime(src("/pipe"), 1700000000);
    SetWriteTime(dst("/pipe"), 1700000000);
    const ComparisonResult r = run(src(), dst());
    EXPECT_EQ(r.source.texts, (Column{"Folder", "4Bytes", "0", "2", "2", "0"}));
    EXPECT_EQ(r.target.texts, r.source.texts);
}

TEST_F(Comparison, FilesOver4GiBCountWithAll64Bits) {
    const auto sparse = [](const std::string &path, off_t size) {
        MakeFolders(ParentFolder(path));
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, size), 0);
        close(fd);
        SetWriteTime(path, 1700000000);
    };
    const off_t fiveGiB = off_t(5) << 30;
    sparse(src("/big"), fiveGiB);
    sparse(dst("/big"), fiveGiB);
    // Equal in their low 32 bits, 4 GiB apart.
    sparse(src("/wraps"), (off_t(1) << 32) + 7);
    sparse(dst("/wraps"), 7);
    const ComparisonResult r = run(src(), dst());
    EXPECT_EQ(r.source.texts, (Column{"Folder", "9GB", "0", "2", "1", "1"}));
    EXPECT_EQ(r.target.texts, (Column{"Folder", "5GB", "0", "2", "1", "1"}));
}

// A FAT copy keeps its times on a two-second grid; the copies count as
// identical to their sources.
TEST_F(Comparison, FatTargetOnItsTwoSecondGrid) {
    test::UseUtcTimeZone utc; // before mounting: fusefat reads times in its own zone
    test::FatVolume fat(16);
    TF_SKIP_UNLESS_MOUNTED(fat);
    const std::string target = fat.path() + "/backup";
    const long long base = 1717000000; // an even second
    File(src("/odd"), 5, base + 1);
    File(src("/sub/even"), 6, base + 2);
    File(target + "/odd", 5, base + 1);
    File(target + "/sub/even", 6, base + 2);
    File(src("/changed"), 7, base + 1);
    File(target + "/changed", 7, base + 5);
    const ComparisonResult r = run(src(), target);
    EXPECT_EQ(r.source.texts, (Column{"Folder", "18Bytes", "1", "3", "2", "1"}));
    EXPECT_EQ(r.target.texts, r.source.texts);
}

// On a target that ignores case, "photo.jpg" there is the source's
// "Photo.jpg"; a second source name differing only in case can have no
// counterpart and counts as different, every time.
TEST_F(Comparison, NamesThatDifferOnlyInCaseOnAFatTarget) {
    test::UseUtcTimeZone utc;
    test::FatVolume fat(16);
    TF_SKIP_UNLESS_MOUNTED(fat);
    const std::string target = fat.path() + "/backup";
    const long long base = 1717000000;
    File(src("/Photo.jpg"), 5, base);
    File(src("/photo.jpg"), 5, base);
    File(src("/Docs/a.txt"), 1, base);
    File(target + "/PHOTO.JPG", 5, base);
    File(target + "/docs/a.txt", 1, base);
    const ComparisonResult r = run(src(), target);
    EXPECT_EQ(r.source.texts, (Column{"Folder", "11Bytes", "1", "3", "2", "1"}));
    ASSERT_EQ(comparison.SourceDifferences.size(), 1u);
    const std::string second = comparison.SourceDifferences.front().path;
    EXPECT_TRUE(second == src("/Photo.jpg") || second == src("/photo.jpg")) << second;
    EXPECT_EQ(r.target.texts, (Column{"Folder", "6Bytes", "1", "2", "2", "0"}));
}

} // namespace
} // namespace tf
