#pragma once
// What GetVolumeInformationW told about the drive holding a path: its label
// and its file-system name. On Linux "the drive" is the mounted file system
// that holds the path, found from its nearest existing ancestor.

#include <optional>
#include <string>
#include <vector>

namespace tf {

// Mount point of the file system that holds path; "" when nothing exists on the way.
std::string VolumeRoot(const std::string &path);

// The mount points inside folder (not folder itself) of a file system other
// than the one they lie in, each named through folder as given and ending
// with "/": the disks mounted in a tree.
std::vector<std::string> MountPointsBelow(const std::string &folder);

// A mount at path or inside it: where (named through path as given) and
// whether it is another file system or a folder of the same one bound there.
struct MountWithin {
    std::string at;
    bool otherFileSystem = true;
};

// The first mount at path or below it of any kind, a folder bound there
// included: what a removal of path must never reach into. nullopt when
// there is none, or path does not lead to a folder.
std::optional<MountWithin> FirstMountWithin(const std::string &path);

// True when folder is the top of a mounted file system (its parent lies on
// another one, or it is "/").
bool IsVolumeRoot(const std::string &folder);

// True when folder is the top of a mount: of a file system, or of a folder
// bound there from elsewhere on the same one, where a trash of its own is
// made too.
bool IsMountTop(const std::string &folder);

// Volume label; "" when the volume has none or the path leads nowhere.
std::string VolumeLabel(const std::string &path);

// The identity of the file system that holds path: another disk mounted at
// the same place tells another one, and the same disk tells the same one
// whichever device it comes back as. A FAT or exFAT volume gives its serial
// ("serial:1FD7-9359"), where the kernel would give its device number;
// others give the kernel's (ext4, xfs and btrfs take it from the volume's
// UUID). "" when it cannot be read.
std::string FileSystemId(const std::string &path);

// The kernel's identity alone, which earlier builds took for every volume.
std::string KernelFileSystemId(const std::string &path);

// Upper-case file-system type: "EXT4", "BTRFS", "TMPFS", ...; FAT volumes give a
// name beginning with "FAT" ("FAT32" for vfat, "FAT" for msdos and fusefat).
// "" when the path leads nowhere.
std::string FileSystemTypeName(const std::string &path);

// True for a file system whose every request may wait for a round trip to a
// server or to a process of its own: NFS, SMB, 9p and FUSE types (sshfs and
// the like). fileSystemType is what FileSystemTypeName gives.
bool IsNetworkOrFuseFileSystem(const std::string &fileSystemType);

} // namespace tf
