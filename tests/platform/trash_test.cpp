// Where an entry goes when it is moved to the trash from a place the home
// trash cannot take it by rename: a folder bound from elsewhere on the home's
// file system, a nested btrfs subvolume. The trash at the top of what holds
// the entry takes it then, recorded relative to that top.

#include "platform/trash.h"

#include "support/mounts.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

const std::string kUid = std::to_string(getuid());

std::string RecordedPath(const std::string &infoFile) {
    const std::string info = ReadFile(infoFile);
    const std::string key = "\nPath=";
    const size_t at = info.find(key);
    return at == std::string::npos
               ? ""
               : info.substr(at + key.size(), info.find('\n', at + 1) - at - key.size());
}

// The shared .Trash at the mount's top serves only as a sticky folder, and
// never through a link. Each case binds a folder of its own: what a top's
// .Trash is, is asked once.
TEST(MoveToTrash, ABoundFolderUsesTheTrashAtTheTopOfItsMount) {
    test::Ext4Volume disk{64, ""};
    TF_SKIP_UNLESS_MOUNTED(disk);
    setenv("XDG_DATA_HOME", (disk.path() + "/home/share").c_str(), 1);
    struct Case {
        const char *what;
        void (*makeShared)(const std::string &top);
        std::string trash; // below top
    } cases[] = {
        {"no .Trash", [](const std::string &) {}, ".Trash-" + kUid},
        {"a sticky .Trash",
         [](const std::string &t) {
             test::MakeFolders(t + "/.Trash");
             chmod((t + "/.Trash").c_str(), 01777);
         },
         ".Trash/" + kUid},
        {"a .Trash without the sticky bit",
         [](const std::string &t) {
             test::MakeFolders(t + "/.Trash");
             chmod((t + "/.Trash").c_str(), 0777);
         },
         ".Trash-" + kUid},
        {"a link to a sticky folder",
         [](const std::string &t) {
             test::MakeFolders(t + "/elsewhere");
             chmod((t + "/elsewhere").c_str(), 01777);
             fs::create_symlink("elsewhere", t + "/.Trash");
         },
         ".Trash-" + kUid},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = std::to_string(++n);
        test::MakeFolders(disk.path() + "/shared" + name);
        test::MakeFolders(disk.path() + "/bound" + name);
        test::BindMount bound(disk.path() + "/shared" + name, disk.path() + "/bound" + name);
        TF_SKIP_UNLESS_MOUNTED(bound);
        const std::string top = bound.path();
        c.makeShared(top);
        WriteFile(top + "/dst/f.txt", "old");
        WriteFile(top + "/dst/tree/inside.txt", "inside");
        const OpResult file = MoveToTrash(top + "/dst/f.txt");
        EXPECT_TRUE(file) << file.errorText();
        const OpResult tree = MoveToTrash(top + "/dst/tree");
        EXPECT_TRUE(tree) << tree.errorText();
        const std::string trash = top + "/" + c.trash;
        EXPECT_EQ(ReadFile(trash + "/files/f.txt"), "old");
        EXPECT_EQ(ReadFile(trash + "/files/tree/inside.txt"), "inside");
        EXPECT_EQ(RecordedPath(trash + "/info/f.txt.trashinfo"), "dst/f.txt");
        EXPECT_EQ(RecordedPath(trash + "/info/tree.trashinfo"), "dst/tree");
        EXPECT_FALSE(fs::exists(top + "/dst/f.txt"));
        EXPECT_FALSE(fs::exists(disk.path() + "/home/share/Trash/files/f.txt"));
    }
    unsetenv("XDG_DATA_HOME");
}

TEST(MoveToTrash, ANestedBtrfsSubvolumeUsesTheTrashAtItsTop) {
    test::BtrfsVolume volume{128};
    TF_SKIP_UNLESS_MOUNTED(volume);
    ASSERT_TRUE(volume.makeSubvolume(volume.path() + "/sub"));
    setenv("XDG_DATA_HOME", (volume.path() + "/home/share").c_str(), 1);
    WriteFile(volume.path() + "/sub/dst/f.txt", "old");
    const OpResult trashed = MoveToTrash(volume.path() + "/sub/dst/f.txt");
    EXPECT_TRUE(trashed) << trashed.errorText();
    const std::string trash = volume.path() + "/sub/.Trash-" + kUid;
    EXPECT_EQ(ReadFile(trash + "/files/f.txt"), "old");
    EXPECT_EQ(RecordedPath(trash + "/info/f.txt.trashinfo"), "dst/f.txt");
    unsetenv("XDG_DATA_HOME");
}

} // namespace
} // namespace tf
