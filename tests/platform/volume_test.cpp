#include "platform/volume.h"

#include "platform/free_space.h"
#include "support/mounts.h"
#include "support/temp_dir.h"

#include <cstdio>
#include <gtest/gtest.h>

using namespace tf;

namespace {

// What df reports as available, in bytes.
long long DfAvailable(const std::string &path) {
    // One-byte blocks make the figure comparable without rounding, and tail drops the header line.
    // If df can not be run or prints no number, the result stays -1, which no amount of free space
    // equals.
    std::string cmd = "df -B1 --output=avail '" + path + "' | tail -n 1";
    FILE *p = popen(cmd.c_str(), "r");
    long long v = -1;
    if (p) {
        if (fscanf(p, "%lld", &v) != 1)
            v = -1;
        pclose(p);
    }
    return v;
}

} // namespace

TEST(Volume, LabelOfALoopMountedExt4FollowsRelabelling) {
    test::Ext4Volume volume(16, "Data");
    TF_SKIP_UNLESS_MOUNTED(volume);
    test::WriteFile(volume.path() + "/photos/a.jpg", "x");
    EXPECT_EQ(VolumeRoot(volume.path() + "/photos/a.jpg"), volume.path());
    EXPECT_EQ(VolumeLabel(volume.path()), "Data");
    EXPECT_EQ(VolumeLabel(volume.path() + "/photos/not-yet-there"), "Data");
    EXPECT_EQ(FileSystemTypeName(volume.path() + "/photos"), "EXT4");
    // The label has been asked for already, so an answer remembered from before would still say
    // "Data" here.
    ASSERT_TRUE(volume.relabel("DATA"));
    EXPECT_EQ(VolumeLabel(volume.path() + "/photos"), "DATA");

    test::Ext4Volume unlabelled(16, "");
    TF_SKIP_UNLESS_MOUNTED(unlabelled);
    EXPECT_EQ(VolumeLabel(unlabelled.path()), "");
    EXPECT_EQ(VolumeLabel(""), "");
    EXPECT_EQ(FileSystemTypeName(""), "");
}

// Two disks of the same label are told apart by their file-system identity,
// which stays the same for every path on one of them.
TEST(Volume, DisksOfOneLabelHaveTheirOwnIdentity) {
    test::Ext4Volume first(16, "Backup");
    test::Ext4Volume second(16, "Backup");
    TF_SKIP_UNLESS_MOUNTED(first);
    TF_SKIP_UNLESS_MOUNTED(second);
    test::WriteFile(first.path() + "/sub/a.txt", "x");
    // Without this check, two empty identities would pass the comparison on the next line.
    EXPECT_FALSE(FileSystemId(first.path()).empty());
    EXPECT_EQ(FileSystemId(first.path() + "/sub/a.txt"), FileSystemId(first.path()));
    EXPECT_NE(FileSystemId(first.path()), FileSystemId(second.path()));
    EXPECT_EQ(FileSystemId(first.path() + "/not-there"), "");
}

// A FAT or exFAT disk is known by its serial: the same whichever device it
// comes back as, another once it is formatted anew.
TEST(Volume, AFatDiskIsKnownByItsSerial) {
    for (const auto format :
         {test::RemovableDisk::Format::Fat, test::RemovableDisk::Format::Exfat}) {
        SCOPED_TRACE(format == test::RemovableDisk::Format::Fat ? "FAT" : "exFAT");
        test::UseUtcTimeZone utc;
        test::RemovableDisk disk(format, 16);
        TF_SKIP_UNLESS_MOUNTED(disk);
        test::WriteFile(disk.path() + "/sub/a.txt", "x");
        const std::string id = FileSystemId(disk.path() + "/sub");
        EXPECT_EQ(id.rfind("serial:", 0), 0u) << id;
        const std::string device = disk.device();
        ASSERT_TRUE(disk.comeBackOnAnotherDevice());
        EXPECT_NE(disk.device(), device);
        EXPECT_EQ(FileSystemId(disk.path()), id);
        ASSERT_TRUE(disk.formatAnew());
        EXPECT_NE(FileSystemId(disk.path()), id);
        EXPECT_EQ(FileSystemId(disk.path()).rfind("serial:", 0), 0u);
    }
}

TEST(Volume, FuseFatReportsAFatFileSystemName) {
    test::UseUtcTimeZone utc;
    test::FatVolume fat(16);
    TF_SKIP_UNLESS_MOUNTED(fat);
    // Only the first three letters are compared, so a name with more after "FAT" passes too.
    EXPECT_EQ(FileSystemTypeName(fat.path()).substr(0, 3), "FAT");
    EXPECT_EQ(VolumeLabel(fat.path()), "");
}

// Shares and FUSE volumes are told apart from local disks by the type the
// mount table gives, whatever its case there.
TEST(Volume, SharesAndFuseVolumesCountAsNetworkOrFuse) {
    test::SshfsVolume share;
    TF_SKIP_UNLESS_MOUNTED(share);
    EXPECT_TRUE(IsNetworkOrFuseFileSystem(FileSystemTypeName(share.path())));
    test::ExfatVolume exfat(32);
    TF_SKIP_UNLESS_MOUNTED(exfat);
    EXPECT_TRUE(IsNetworkOrFuseFileSystem(FileSystemTypeName(exfat.path())));
    test::Ext4Volume ext4(16, "");
    TF_SKIP_UNLESS_MOUNTED(ext4);
    EXPECT_FALSE(IsNetworkOrFuseFileSystem(FileSystemTypeName(ext4.path())));
    test::TmpfsVolume tmpfs(1024);
    TF_SKIP_UNLESS_MOUNTED(tmpfs);
    EXPECT_FALSE(IsNetworkOrFuseFileSystem(FileSystemTypeName(tmpfs.path())));
    // FUSE.RCLONE and FUSEBLK count while FUSECTL does not, and NFS4 counts while NFSD does not,
    // so matching on the first letters alone would be wrong.
    for (const char *type : {"NFS", "NFS4", "CIFS", "SMB3", "9P", "FUSE.RCLONE", "FUSEBLK"})
        EXPECT_TRUE(IsNetworkOrFuseFileSystem(type)) << type;
    for (const char *type : {"", "FUSECTL", "NFSD", "EXT4", "BTRFS"})
        EXPECT_FALSE(IsNetworkOrFuseFileSystem(type)) << type;
}

TEST(FreeSpace, MatchesDfOnASizeLimitedTmpfs) {
    test::TmpfsVolume small(1024);
    TF_SKIP_UNLESS_MOUNTED(small);
    // The 300 KiB in use set the available space apart from the volume's size, so reporting the
    // size would fail.
    test::WriteFile(small.path() + "/used", std::string(300 * 1024, 'u'));
    auto free = AvailableBytes(small.path() + "/not/yet/made");
    ASSERT_TRUE(free.has_value());
    // The path asked about does not exist, yet the answer must be that of the mounted volume above
    // it.
    EXPECT_EQ((long long)*free, DfAvailable(small.path()));
    EXPECT_EQ(FileSystemTypeName(small.path()), "TMPFS");
}

TEST(FreeSpace, UnknownWhenNothingOnThePathExists) {
    EXPECT_FALSE(AvailableBytes("").has_value());
    // A relative path with no existing part is unknown too; the current folder's volume does not
    // stand in for it.
    EXPECT_FALSE(AvailableBytes("relative/nowhere").has_value());
}
