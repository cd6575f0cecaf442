// The version a copy replaces goes to the trash with the setting, before the
// copy takes its name. On a disk where no trash can be made, the old version
// stays where it was and the copy fails with why, in every synchronizing
// walk and for every kind of copy (small, large beside the walk, a link, a
// second name of a file), in both directions of a mutual run; once the trash
// can be made, the next run replaces it.

#include "engine/filters.h"
#include "engine/folder_sync.h"
#include "engine/mutual_memory_sync.h"
#include "engine_harness.h"
#include "support/metadata_tree.h"
#include "support/mounts.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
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

constexpr long long kOld = 1700000000;
constexpr long long kNew = 1700000100;

// Every entry below root with its content or link text, one sorted line each.
std::string Contents(const std::string &root) {
    std::vector<std::string> lines;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        const std::string path = entry.path().string();
        std::string line = path.substr(root.size()) + " ";
        if (entry.is_symlink())
            line += "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            line += ReadFile(path).substr(0, 40);
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string &line : lines)
        out += line + "\n";
    return out;
}

std::size_t CountStartingWith(const Lines &lines, const std::string &start) {
    return std::size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string &line) {
        return line.rfind(start, 0) == 0;
    }));
}

struct Case {
    const char *options;
    int mode;
    bool remembers;
};

class ReplacedVersion : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!disk_.ok())
            GTEST_SKIP() << "needs a mounted volume: " << disk_.whyNot();
        setenv("XDG_DATA_HOME", (home_ / "share").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_DATA_HOME");
        if (disk_.ok())
            test::SetImmutable(disk_.path(), false); // or the volume could not be cleaned up
    }

    // The run of the task, as the run controller makes it.
    Lines run(const Case &c, EngineHarness &h) {
        h.options.toTrash = true;
        const TaskFilters filters = TaskFiltersFromOptions(std::string(c.options) + "[Ln]");
        if (c.remembers)
            SyncRemembering(h.ctx, source, target, filters, home_ / "data/Sync memory/task.db");
        else
            SyncFolder(h.ctx, source, target, filters);
        return h.lines();
    }

    test::Ext4Volume disk_{64, ""};
    TempDir home_; // on another file system than the disk
    const std::string source = disk_.path() + "/src";
    const std::string target = disk_.path() + "/dst";
};

TEST_F(ReplacedVersion, AnOldVersionTheTrashRefusesStaysAndIsTriedAgain) {
    const Case cases[] = {{"[Syn]", kModeSynchronize, false},
                          {"[Syn][Rem]", kModeSynchronizeRemove, false},
                          {"[Mut]", kModeMutualSynchronize, false},
                          {"[Mut][Mem]", kModeMutualSynchronize, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        fs::remove_all(source);
        fs::remove_all(target);
        fs::remove_all(disk_.path() + "/.Trash-" + std::to_string(getuid()));
        fs::remove_all(home_ / "data");
        test::MakeFolders(home_ / "data");
        // Both sides alike, and remembered where the task remembers.
        for (const std::string &side : {source, target})
            for (const char *name : {"f2.txt", "big.bin", "h1", "h2", "l", "back.txt"}) {
                WriteFile(side + "/" + name, std::string("old ") + name);
                SetWriteTime(side + "/" + name, kOld);
            }
        if (c.remembers) {
            EngineHarness first(c.mode);
            ASSERT_EQ(run(c, first), Lines{});
        }
        // Newer versions: in the source, and one in the target, which a
        // mutual run that remembers copies back.
        WriteFile(source + "/f2.txt", "new f2.txt");
        WriteFile(source + "/big.bin", std::string(20 << 20, 'n'));
        WriteFile(source + "/h1", "new h1 and h2");
        fs::remove(source + "/h2");
        fs::create_hard_link(source + "/h1", source + "/h2");
        fs::remove(source + "/l");
        fs::create_symlink("f2.txt", source + "/l");
        WriteFile(target + "/back.txt", "the user's edit in the target");
        for (const std::string &path :
             {source + "/f2.txt", source + "/big.bin", source + "/h1", target + "/back.txt"})
            SetWriteTime(path, kNew);
        // What a removal takes: an entry only the target holds, and a
        // folder where the source has a file.
        const bool removes = c.mode == kModeSynchronizeRemove;
        if (removes) {
            WriteFile(target + "/extra.txt", "only in the target");
            WriteFile(target + "/x/inside.txt", "in a folder the source has as a file");
            WriteFile(source + "/x", "a file");
        }
        const std::string sourceBefore = Contents(source);
        const std::string targetBefore = Contents(target);

        ASSERT_TRUE(test::SetImmutable(disk_.path(), true));
        EngineHarness h(c.mode);
        const Lines lines = run(c, h);
        ASSERT_TRUE(test::SetImmutable(disk_.path(), false));
        EXPECT_EQ(Contents(source), sourceBefore);
        EXPECT_EQ(Contents(target), targetBefore);
        EXPECT_FALSE(test::HasTemporaryIn(source));
        EXPECT_FALSE(test::HasTemporaryIn(target));
        const std::string refused = " could not be moved to the trash: Operation not permitted)|3";
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "Failed copy " + source + "/f2.txt (" + target + "/f2.txt" + refused),
                  lines.end())
            << ::testing::PrintToString(lines);
        const std::string back = c.remembers ? target + "/back.txt (" + source + "/back.txt"
                                             : source + "/back.txt (" + target + "/back.txt";
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Failed copy " + back + refused),
                  lines.end());
        EXPECT_EQ(CountStartingWith(lines, "Failed copy "), 6u) << ::testing::PrintToString(lines);
        EXPECT_EQ(h.state.FailedCount, 6);
        EXPECT_EQ(h.state.CopiedCount, 0);
        EXPECT_TRUE(h.state.ErrorOccurred);
        if (removes) {
            EXPECT_EQ(CountStartingWith(lines, "Can not remove " + target + "/extra.txt"), 1u);
            EXPECT_EQ(CountStartingWith(lines, "Can not remove " + target + "/x"), 1u);
        }

        // With a trash that can be made, the next run replaces them all.
        EngineHarness again(c.mode);
        const Lines after = run(c, again);
        EXPECT_EQ(again.ctx.ErrorLines, Lines{}) << ::testing::PrintToString(after);
        EXPECT_EQ(again.state.CopiedCount, removes ? 7 : 6);
        EXPECT_EQ(ReadFile(target + "/f2.txt"), "new f2.txt");
        const std::string trash = disk_.path() + "/.Trash-" + std::to_string(getuid()) + "/files/";
        EXPECT_EQ(ReadFile(trash + "f2.txt"), "old f2.txt");
        if (removes) {
            EXPECT_EQ(ReadFile(trash + "x/inside.txt"), "in a folder the source has as a file");
        }
        EXPECT_EQ(ReadFile(trash + "back.txt"),
                  c.remembers ? "old back.txt" : "the user's edit in the target");
    }
}

// A later name of a file is made as a link to the first name's copy; where
// it replaces an old version the trash refuses, that version stays too.
TEST_F(ReplacedVersion, ALaterNameKeepsTheOldVersionTheTrashRefuses) {
    WriteFile(source + "/h1", "new version");
    fs::create_hard_link(source + "/h1", source + "/h2");
    // The walk meets the names in the folder's own order: the later one
    // has an old version in the target.
    const std::string later =
        fs::directory_iterator(source)->path().filename() == "h1" ? "h2" : "h1";
    const std::string first = later == "h1" ? "h2" : "h1";
    WriteFile(target + "/" + later, "old version");
    ASSERT_TRUE(test::SetImmutable(disk_.path(), true));
    EngineHarness h(kModeSynchronize);
    const Lines lines = run({"[Syn]", kModeSynchronize, false}, h);
    ASSERT_TRUE(test::SetImmutable(disk_.path(), false));
    EXPECT_EQ(lines, Lines{"Failed copy " + source + "/" + later + " (" + target + "/" + later +
                           " could not be moved to the trash: Operation not permitted)|3"});
    EXPECT_EQ(ReadFile(target + "/" + first), "new version");
    EXPECT_EQ(ReadFile(target + "/" + later), "old version");
    EXPECT_FALSE(test::HasTemporaryIn(target));
    EXPECT_EQ(h.state.CopiedCount, 1);
    EXPECT_EQ(h.state.FailedCount, 1);
}

// A target bound from a folder of the home's file system onto a folder of
// the same: the home trash lies on that file system but behind another
// mount, which no rename crosses, so the old version goes to the trash at
// the top of the target's mount, recorded relative to it. The walks leave
// that trash alone, on the next run as well, though nothing but the mount
// table tells that the target is a mount's top.
TEST(ReplacedVersionInABoundFolder, GoesToTheTrashAtTheTopOfTheMount) {
    test::Ext4Volume disk{64, ""};
    TF_SKIP_UNLESS_MOUNTED(disk);
    test::MakeFolders(disk.path() + "/home/share");
    test::MakeFolders(disk.path() + "/shared");
    test::MakeFolders(disk.path() + "/bound");
    test::BindMount bound(disk.path() + "/shared", disk.path() + "/bound");
    TF_SKIP_UNLESS_MOUNTED(bound);
    setenv("XDG_DATA_HOME", (disk.path() + "/home/share").c_str(), 1);
    const std::string source = disk.path() + "/src";
    const std::string &target = bound.path();
    const std::string trash = target + "/.Trash-" + std::to_string(getuid());
    const Case cases[] = {{"[Syn]", kModeSynchronize, false},
                          {"[Syn][Rem]", kModeSynchronizeRemove, false},
                          {"[Mut]", kModeMutualSynchronize, false},
                          {"[Mut][Mem]", kModeMutualSynchronize, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        fs::remove_all(source);
        for (const auto &entry : fs::directory_iterator(target))
            fs::remove_all(entry.path());
        fs::remove_all(disk.path() + "/home/share");
        const auto runTask = [&]() {
            EngineHarness h(c.mode);
            h.options.toTrash = true;
            const TaskFilters filters = TaskFiltersFromOptions(std::string(c.options) + "[Ln]");
            if (c.remembers)
                SyncRemembering(h.ctx, source, target, filters, disk.path() + "/task.db");
            else
                SyncFolder(h.ctx, source, target, filters);
            EXPECT_EQ(h.ctx.ErrorLines, Lines{}) << ::testing::PrintToString(h.lines());
            return h.state.CopiedCount;
        };
        for (const std::string &side : {source, target}) {
            WriteFile(side + "/sub/f.txt", "old");
            SetWriteTime(side + "/sub/f.txt", kOld);
        }
        if (c.remembers)
            runTask();
        WriteFile(source + "/sub/f.txt", "new");
        SetWriteTime(source + "/sub/f.txt", kNew);

        EXPECT_EQ(runTask(), 1);
        EXPECT_EQ(ReadFile(target + "/sub/f.txt"), "new");
        EXPECT_EQ(ReadFile(trash + "/files/f.txt"), "old");
        const std::string info = ReadFile(trash + "/info/f.txt.trashinfo");
        EXPECT_EQ(info.rfind("[Trash Info]\nPath=sub/f.txt\nDeletionDate=", 0), 0u) << info;
        EXPECT_FALSE(fs::exists(disk.path() + "/home/share/Trash/files/f.txt"));

        EXPECT_EQ(runTask(), 0);
        EXPECT_EQ(ReadFile(trash + "/files/f.txt"), "old");
        EXPECT_FALSE(fs::exists(source + "/.Trash-" + std::to_string(getuid())));
    }

    // Where the mount's top takes no trash either, the old version stays.
    fs::remove_all(trash);
    WriteFile(source + "/sub/f.txt", "newer");
    SetWriteTime(source + "/sub/f.txt", kNew + 100);
    ASSERT_TRUE(test::SetImmutable(target, true));
    EngineHarness h(kModeSynchronize);
    h.options.toTrash = true;
    SyncFolder(h.ctx, source, target, TaskFiltersFromOptions("[Syn][Ln]"));
    ASSERT_TRUE(test::SetImmutable(target, false));
    EXPECT_EQ(h.lines(), Lines{"Failed copy " + source + "/sub/f.txt (" + target +
                               "/sub/f.txt could not be moved to the trash: Operation not "
                               "permitted)|3"});
    EXPECT_EQ(ReadFile(target + "/sub/f.txt"), "new");
    unsetenv("XDG_DATA_HOME");
}

} // namespace
} // namespace tf
