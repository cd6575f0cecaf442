#include "platform/time_resolution.h"

#include "platform/directory.h"
#include "platform/temporary_file.h"

#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {

namespace {

constexpr FileTime kExact = 1;
constexpr FileTime kMicrosecond = 10;
constexpr FileTime kTenMilliseconds = 100000;
constexpr FileTime kSecond = kTicksPerSecond;
constexpr FileTime kTwoSeconds = 2 * kTicksPerSecond;

// File systems whose type alone fixes the grid. Types not listed here depend
// on something else (ext2/3/4 on the inode size, network and FUSE file
// systems on the server behind them).
const std::map<std::string, FileTime> &FixedResolutions() {
    static const std::map<std::string, FileTime> table = {
        {"FAT", kTwoSeconds},
        {"FAT32", kTwoSeconds},
        // The kernel's driver; the FUSE one keeps less and is measured.
        {"EXFAT", kTenMilliseconds},
        {"HFS", kSecond},
        {"HFSPLUS", kSecond},
        {"ISO9660", kSecond},
        {"REISERFS", kSecond},
        // The SFTP protocol carries whole seconds, whatever the server keeps.
        {"FUSE.SSHFS", kSecond},
        {"UDF", kMicrosecond},
        {"BTRFS", kExact},
        {"XFS", kExact},
        {"TMPFS", kExact},
        {"RAMFS", kExact},
        {"F2FS", kExact},
        {"ZFS", kExact},
        {"BCACHEFS", kExact},
        {"NILFS2", kExact},
        {"OVERLAY", kExact},
        {"NTFS", kExact},
        {"NTFS3", kExact},
    };
    return table;
}

bool IsExtFamily(const std::string &type) {
    return type == "EXT2" || type == "EXT3" || type == "EXT4";
}

// ext2/3/4 keep the fractions of times, and the birth time, in the part of an
// inode beyond 128 bytes; a file system made with 128-byte inodes has neither
// and keeps whole seconds. The kernel reports a birth time exactly when the
// inode has room for it.
FileTime ExtResolution(const std::string &folder) {
    struct statx sx;
    const std::string existing = NearestExistingAncestor(folder);
    if (existing.empty() || statx(AT_FDCWD, existing.c_str(), 0, STATX_BTIME, &sx) != 0)
        return kExact;
    return (sx.stx_mask & STATX_BTIME) ? kExact : kSecond;
}

// The grid a file system kept of a time given with a fraction: the smallest
// step that covers what it took away. Where what came back is no rounding of
// what was given (a file system that shifts times), times are compared
// exactly, as before.
FileTime GridOf(FileTime given, FileTime kept) {
    const FileTime lost = given > kept ? given - kept : kept - given;
    for (FileTime step : {kExact, kMicrosecond, FileTime(10000), kTenMilliseconds,
                          FileTime(1000000), kSecond, kTwoSeconds}) {
        if (lost < step)
            return step;
    }
    return kExact;
}

// Gives a temporary file in folder a time with a fraction and reads back
// what the file system kept. 0 when that cannot be done.
FileTime MeasuredResolution(const std::string &folder) {
    // An odd second and a fraction that no grid coarser than 100 ns keeps.
    const timespec probe = {1000000001, 123456789};
    std::string temp;
    int fd = CreateTemporaryFile(folder, 0600, temp);
    if (fd < 0)
        return 0;
    const timespec times[2] = {probe, probe};
    const bool set = futimens(fd, times) == 0;
    const bool closed = close(fd) == 0;
    struct stat st;
    // Read through the name, after the close: what the server stored, not
    // what the client still holds for the open file.
    const bool read = set && closed && stat(temp.c_str(), &st) == 0;
    DiscardTemporary(temp);
    if (!read)
        return 0;
    return GridOf(FileTimeFromTimespec(probe), FileTimeFromTimespec(st.st_mtim));
}

// What was measured, by device: a volume keeps its grid while it is mounted.
FileTime MeasuredResolutionOfVolume(const std::string &folder) {
    static std::map<dev_t, FileTime> measured;
    struct stat st;
    if (stat(folder.c_str(), &st) != 0)
        return kExact;
    auto known = measured.find(st.st_dev);
    if (known != measured.end())
        return known->second;
    const FileTime grid = MeasuredResolution(folder);
    if (grid == 0)
        return kExact; // asked again next time: the folder may become writable
    measured.emplace(st.st_dev, grid);
    return grid;
}

} // namespace

FileTime TimeResolution(const std::string &folder, const std::string &type, bool mayWrite) {
    const auto &table = FixedResolutions();
    if (auto fixed = table.find(type); fixed != table.end())
        return fixed->second;
    if (IsExtFamily(type))
        return ExtResolution(folder);
    if (!mayWrite || type.empty())
        return kExact;
    return MeasuredResolutionOfVolume(folder);
}

} // namespace tf
