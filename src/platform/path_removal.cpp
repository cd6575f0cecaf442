#include "platform/path_removal.h"

#include "platform/directory.h"
#include "platform/file_operation_steps.h"
#include "platform/trash.h"
#include "platform/volume.h"

#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tf {

namespace {

// Runs between the look for mounts in a tree and its removal for good;
// unset outside tests.
std::function<void(const std::string &)> &BeforeTreeRemoved() {
    static std::function<void(const std::string &)> hook;
    return hook;
}

// Which mounted file system an entry lies on: its device and, where the
// kernel tells it, its mount, which tells apart a folder of the same file
// system bound there.
struct MountOf {
    dev_t device = 0;
    std::uint64_t mountId = 0;
    bool knowsMountId = false;

    bool sameAs(const MountOf &other) const {
        return device == other.device &&
               (!knowsMountId || !other.knowsMountId || mountId == other.mountId);
    }
};

bool LookAt(int dirFd, const char *name, int flags, struct statx &sx, MountOf &mount) {
    if (statx(dirFd, name, flags | AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MODE | STATX_MNT_ID,
              &sx) != 0)
        return false;
    mount.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    mount.knowsMountId = (sx.stx_mask & STATX_MNT_ID) != 0;
    mount.mountId = sx.stx_mnt_id;
    return true;
}

std::string MountReason(const std::string &path, const std::string &at, bool otherFileSystem) {
    const std::string what = otherFileSystem ? "a disk" : "a folder";
    if (WithTrailingSlash(at) == WithTrailingSlash(path))
        return what + " is mounted on it";
    return what + " is mounted inside it at " + WithTrailingSlash(at);
}

// A removal for good of a tree, entry by entry, all on the mount of the
// folder it started in.
struct TreeRemoval {
    MountOf mount;
    OpResult result;

    // The first failure is what the removal reports; what went stays counted.
    void fail(int error) {
        if (!result.ok)
            return;
        result.ok = false;
        result.error = error;
    }
    void refuseMount(const std::string &top, const std::string &at, const MountOf &found) {
        if (!result.ok)
            return;
        fail(kErrMountWithin);
        result.reason = MountReason(top, at, found.device != mount.device);
    }

    // Removes name, at path, from the folder parentFd; false when it stays.
    // top is what the removal was asked to remove.
    bool remove(int parentFd, const std::string &name, const std::string &path,
                const std::string &top) {
        struct statx sx;
        MountOf found;
        if (!LookAt(parentFd, name.c_str(), 0, sx, found)) {
            fail(errno);
            return false;
        }
        if (!S_ISDIR(sx.stx_mode)) {
            if (unlinkat(parentFd, name.c_str(), 0) != 0) {
                fail(errno);
                return false;
            }
            ++result.removedFiles;
            return true;
        }
        // A mount point shows the top of what is mounted there: its
        // permissions and its entries are not this removal's.
        if (!found.sameAs(mount)) {
            refuseMount(top, path, found);
            return false;
        }
        Fd fd(openFolderToRemove(parentFd, name, sx.stx_mode));
        if (fd.get() < 0) {
            fail(errno);
            return false;
        }
        if (!LookAt(fd.get(), "", AT_EMPTY_PATH, sx, found)) {
            fail(errno);
            return false;
        }
        // Mounted there since it was looked at.
        if (!found.sameAs(mount)) {
            refuseMount(top, path, found);
            return false;
        }
        std::vector<std::string> names;
        if (const int error = namesIn(fd.get(), names)) {
            fail(error);
            return false;
        }
        bool all = true;
        for (const std::string &inside : names) {
            // What is gone is whole entries; the folders that held them stay.
            if (CopyInterruption()) {
                fail(kErrRemovalStopped);
                return false;
            }
            all = remove(fd.get(), inside, JoinPath(path, inside), top) && all;
        }
        if (!all)
            return false;
        if (unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0) {
            fail(errno);
            return false;
        }
        return true;
    }

    static int openFolderToRemove(int parentFd, const std::string &name, mode_t mode) {
        const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        const int fd = openat(parentFd, name.c_str(), flags);
        if (fd >= 0 || errno != EACCES)
            return fd;
        // A folder without read or search permission: give them to its owner.
        if (fchmodat(parentFd, name.c_str(), (mode & 07777) | S_IRWXU, 0) != 0)
            return -1;
        return openat(parentFd, name.c_str(), flags);
    }

    // The names in the open folder fd, after it was made writable for its
    // owner; 0 or errno.
    static int namesIn(int fd, std::vector<std::string> &names) {
        struct stat st;
        if (fstat(fd, &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU)
            fchmod(fd, (st.st_mode & 07777) | S_IRWXU);
        const int listFd = dup(fd);
        DIR *dir = listFd >= 0 ? fdopendir(listFd) : nullptr;
        if (!dir) {
            const int error = errno;
            if (listFd >= 0)
                ::close(listFd);
            return error;
        }
        while (dirent *d = readdir(dir)) {
            const char *n = d->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
                continue;
            names.emplace_back(n);
        }
        closedir(dir);
        return 0;
    }
};

} // namespace

void SetBeforeTreeRemovedForTest(std::function<void(const std::string &path)> hook) {
    BeforeTreeRemoved() = std::move(hook);
}

OpResult MountsKeptOut(const std::string &path) {
    const std::optional<MountWithin> mount = FirstMountWithin(path);
    if (!mount)
        return OpResult();
    OpResult refused = OpResult::Failed(kErrMountWithin);
    refused.reason = MountReason(path, mount->at, mount->otherFileSystem);
    return refused;
}

OpResult DeletePath(const std::string &path, bool toTrash) {
    if (OpResult refused = MountsKeptOut(path); !refused)
        return refused;
    if (toTrash)
        return MoveToTrash(path);
    std::string parent = ParentFolder(path);
    std::string name = BaseName(path);
    if (name.empty() || name == "/" || name == "." || name == "..")
        return OpResult::Failed(EINVAL);
    Fd parentFd(open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parentFd.get() < 0)
        return OpResult::Failed(errno);
    if (const auto &hook = BeforeTreeRemoved())
        hook(path);
    TreeRemoval removal;
    struct statx sx;
    if (!LookAt(parentFd.get(), "", AT_EMPTY_PATH, sx, removal.mount))
        return OpResult::Failed(errno);
    removal.remove(parentFd.get(), name, path, path);
    return removal.result;
}

} // namespace tf
