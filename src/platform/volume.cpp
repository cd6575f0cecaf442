#include "platform/volume.h"

#include "platform/directory.h"

#include <algorithm>
#include <blkid/blkid.h>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/fs.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tf {

namespace {

struct MountInfo {
    std::string mountPoint;
    std::string type;   // "ext4", "fuse.fusefat", ...
    std::string source; // "/dev/loop0", "tmpfs", ...
    // Stays 0 when the major:minor field cannot be parsed.
    dev_t device = 0;
};

// mountinfo escapes blanks and a few others as \ooo.
std::string UnescapeOctal(const std::string &s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && std::isdigit((unsigned char)s[i + 1]) &&
            std::isdigit((unsigned char)s[i + 2]) && std::isdigit((unsigned char)s[i + 3])) {
            // Three octal digits make one byte: \040 gives 0 * 64 + 4 * 8 + 0 = 32, a blank.
            out += char((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// A bare prefix is not enough: /mnt/ab starts with /mnt/a but lies beside it, so a slash or the
// end must follow the prefix. The root needs its own case because its slash is already the whole
// prefix.
bool IsUnder(const std::string &path, const std::string &mountPoint) {
    if (mountPoint == "/")
        return true;
    return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
           (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

// Every mount of this process, as the kernel lists them.
std::vector<MountInfo> Mounts() {
    std::vector<MountInfo> mounts;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, majmin, root, mountPoint, field;
        fields >> id >> parent >> majmin >> root >> mountPoint;
        while (fields >> field && field != "-") {
        }
        MountInfo m;
        fields >> m.type >> m.source;
        m.mountPoint = UnescapeOctal(mountPoint);
        m.source = UnescapeOctal(m.source);
        unsigned maj = 0, min = 0;
        if (std::sscanf(majmin.c_str(), "%u:%u", &maj, &min) == 2)
            m.device = makedev(maj, min);
        mounts.push_back(std::move(m));
    }
    return mounts;
}

// path with links resolved; "" when it leads nowhere.
std::string RealPath(const std::string &path) {
    char *resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        return "";
    std::string real = resolved;
    free(resolved);
    return real;
}

// Where path really lies (links resolved), found from its nearest existing
// ancestor; "" when nothing exists on the way.
std::string RealLocation(const std::string &path) {
    std::string existing = NearestExistingAncestor(path);
    return existing.empty() ? "" : RealPath(existing);
}

// The mount that holds path: the one with the longest mount point above its
// real location, as the kernel resolves it.
bool FindMount(const std::string &path, MountInfo &found) {
    const std::string real = RealLocation(path);
    if (real.empty())
        return false;
    size_t best = 0;
    bool any = false;
    for (MountInfo &m : Mounts())
        if (IsUnder(real, m.mountPoint) && m.mountPoint.size() >= best) {
            best = m.mountPoint.size();
            found = std::move(m);
            any = true;
        }
    return any;
}

// Names in /dev/disk/by-label escape unsafe bytes as \xHH.
std::string UnescapeHex(const std::string &s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' &&
            std::isxdigit((unsigned char)s[i + 2]) && std::isxdigit((unsigned char)s[i + 3])) {
            out += char(std::stoi(s.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Asks the mounted file system through its root directory. True with an empty label means that the
// volume has none; false means that no answer could be had this way.
bool LabelFromIoctl(const std::string &mountPoint, std::string &label) {
    int fd = open(mountPoint.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buf[FSLABEL_MAX + 1] = {};
    bool ok = ioctl(fd, FS_IOC_GETFSLABEL, buf) == 0;
    close(fd);
    if (ok)
        label = std::string(buf, strnlen(buf, FSLABEL_MAX));
    return ok;
}

// The name of the link in /dev/disk/<kind> that leads to device.
bool DiskLinkName(const std::string &kind, dev_t device, std::string &name) {
    const std::string folder = "/dev/disk/" + kind + "/";
    FolderReader reader(folder);
    DirEntry e;
    while (reader.next(e)) {
        struct stat st;
        if (stat((folder + e.name).c_str(), &st) == 0 && S_ISBLK(st.st_mode) &&
            st.st_rdev == device) {
            name = UnescapeHex(e.name);
            return true;
        }
    }
    return false;
}

bool LabelFromByLabel(dev_t device, std::string &label) {
    return DiskLinkName("by-label", device, label);
}

// What libblkid read of the file system on source (a block device or an
// image) with the superblock values of flags; nullptr when it read nothing.
blkid_probe ProbedSuperblock(const std::string &source, int flags) {
    struct stat st;
    if (source.empty() || source[0] != '/' || stat(source.c_str(), &st) != 0 ||
        !(S_ISBLK(st.st_mode) || S_ISREG(st.st_mode)))
        return nullptr;
    blkid_probe probe = blkid_new_probe_from_filename(source.c_str());
    if (!probe)
        return nullptr;
    blkid_probe_enable_superblocks(probe, 1);
    blkid_probe_set_superblocks_flags(probe, flags);
    if (blkid_do_safeprobe(probe) == 0)
        return probe;
    blkid_free_probe(probe);
    return nullptr;
}

bool LabelFromBlkid(const std::string &source, std::string &label) {
    blkid_probe probe = ProbedSuperblock(source, BLKID_SUBLKS_LABEL);
    if (!probe)
        return false;
    // Probed: a volume without a label has none.
    const char *value = nullptr;
    label = blkid_probe_lookup_value(probe, "LABEL", &value, nullptr) == 0 && value ? value : "";
    blkid_free_probe(probe);
    return true;
}

// The serial of the FAT or exFAT file system on source; false for any other
// file system, or when source cannot be read.
bool FatSerialFromBlkid(const std::string &source, std::string &serial) {
    blkid_probe probe = ProbedSuperblock(source, BLKID_SUBLKS_TYPE | BLKID_SUBLKS_UUID);
    if (!probe)
        return false;
    const char *type = nullptr;
    const char *uuid = nullptr;
    const bool found = blkid_probe_lookup_value(probe, "TYPE", &type, nullptr) == 0 && type &&
                       (std::strcmp(type, "vfat") == 0 || std::strcmp(type, "msdos") == 0 ||
                        std::strcmp(type, "exfat") == 0) &&
                       blkid_probe_lookup_value(probe, "UUID", &uuid, nullptr) == 0 && uuid &&
                       *uuid;
    if (found)
        serial = uuid;
    blkid_free_probe(probe);
    return found;
}

// The serial a FAT or exFAT volume carries in its boot sector, "" for other
// volumes. The kernel's drivers name the file system by its device, which a
// removable disk changes each time it comes back as another /dev/sdX; a
// FUSE driver (exfat-fuse on a block device) names none at all.
std::string FatSerial(const MountInfo &m) {
    const bool fatDriver = m.type == "vfat" || m.type == "msdos" || m.type == "exfat";
    const bool fuseDriver = m.type == "fuseblk" || m.type.compare(0, 5, "fuse.") == 0;
    std::string serial;
    if (fatDriver && DiskLinkName("by-uuid", m.device, serial))
        return serial;
    if ((fatDriver || fuseDriver) && FatSerialFromBlkid(m.source, serial))
        return serial;
    return "";
}

// The device of the mount that holds path, mounts at path and below it
// left out.
dev_t HolderDevice(const std::vector<MountInfo> &mounts, const std::string &path) {
    size_t best = 0;
    dev_t device = 0;
    for (const MountInfo &m : mounts)
        if (IsUnder(path, m.mountPoint) && m.mountPoint.size() >= best &&
            m.mountPoint.size() < path.size()) {
            best = m.mountPoint.size();
            device = m.device;
        }
    return device;
}

// A mount point below real (the real path of folder) named through folder.
std::string NamedThrough(const std::string &folder, const std::string &real,
                         const std::string &mountPoint) {
    return WithTrailingSlash(folder) + mountPoint.substr(real == "/" ? 1 : real.size() + 1) + "/";
}

} // namespace

std::vector<std::string> MountPointsBelow(const std::string &folder) {
    std::vector<std::string> below;
    const std::string real = RealPath(folder);
    if (real.empty())
        return below;
    const std::vector<MountInfo> mounts = Mounts();
    for (const MountInfo &m : mounts) {
        if (m.mountPoint == real || !IsUnder(m.mountPoint, real))
            continue;
        // A folder bound onto another place of the same file system is no
        // disk of its own.
        if (m.device == HolderDevice(mounts, m.mountPoint))
            continue;
        below.push_back(NamedThrough(folder, real, m.mountPoint));
    }
    return below;
}

std::optional<MountWithin> FirstMountWithin(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    const std::string real = RealPath(path);
    if (real.empty())
        return std::nullopt;
    const std::vector<MountInfo> mounts = Mounts();
    for (const MountInfo &m : mounts) {
        if (!IsUnder(m.mountPoint, real))
            continue;
        MountWithin found;
        found.at =
            m.mountPoint == real ? WithTrailingSlash(path) : NamedThrough(path, real, m.mountPoint);
        found.otherFileSystem = m.device != HolderDevice(mounts, m.mountPoint);
        return found;
    }
    return std::nullopt;
}

std::string VolumeRoot(const std::string &path) {
    MountInfo m;
    return FindMount(path, m) ? m.mountPoint : "";
}

bool IsVolumeRoot(const std::string &folder) {
    struct stat self, parent;
    const std::string dir = WithTrailingSlash(folder);
    if (stat(dir.c_str(), &self) != 0 || stat((dir + "..").c_str(), &parent) != 0)
        return false;
    // The parent of / is / itself: the device is the same there, and the equal inode number tells
    // it.
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

bool IsMountTop(const std::string &folder) {
    if (IsVolumeRoot(folder))
        return true;
    MountInfo m;
    return FindMount(folder, m) && m.mountPoint == RealLocation(folder);
}

std::string VolumeLabel(const std::string &path) {
    MountInfo m;
    if (!FindMount(path, m))
        return "";
    std::string label;
    // The first lookup that returns true decides, even with an empty label; a later one runs only
    // when those before it gave no answer.
    if (LabelFromIoctl(m.mountPoint, label) || LabelFromByLabel(m.device, label) ||
        LabelFromBlkid(m.source, label))
        return label;
    return "";
}

std::string FileSystemId(const std::string &path) {
    const std::string kernelId = KernelFileSystemId(path);
    MountInfo m;
    if (kernelId.empty() || !FindMount(path, m))
        return kernelId;
    const std::string serial = FatSerial(m);
    return serial.empty() ? kernelId : "serial:" + serial;
}

std::string KernelFileSystemId(const std::string &path) {
    struct statfs fs;
    if (statfs(path.c_str(), &fs) != 0)
        return "";
    char text[32];
    std::snprintf(text, sizeof text, "%08x:%08x", unsigned(fs.f_fsid.__val[0]),
                  unsigned(fs.f_fsid.__val[1]));
    return text;
}

std::string FileSystemTypeName(const std::string &path) {
    MountInfo m;
    if (!FindMount(path, m))
        return "";
    if (m.type == "vfat")
        return "FAT32";
    if (m.type == "msdos" || m.type == "fuse.fusefat" || m.type == "fusefat")
        return "FAT";
    // fuse.sshfs becomes FUSE.SSHFS, the form whose prefix IsNetworkOrFuseFileSystem tests.
    std::string upper = m.type;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return upper;
}

bool IsNetworkOrFuseFileSystem(const std::string &type) {
    static const char *const network[] = {"NFS",   "NFS4", "CIFS", "SMB3",
                                          "SMBFS", "9P",   "FUSE", "FUSEBLK"};
    for (const char *name : network)
        if (type == name)
            return true;
    return type.compare(0, 5, "FUSE.") == 0;
}

} // namespace tf
