/*
 * Gives a finished copy its final name, either by linking an open descriptor or by renaming a
 * temporary that already has a name. Both ways can refuse to replace an existing file, and both
 * return 0 or an errno value. Replacing goes through a rename, so the name passes from the old
 * file to the new one in one step.
 */
#include "platform/file_operation_steps.h"

#include "platform/temporary_file.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {

int LinkDescriptor(int fd, int dir, const std::string &to) {
    // Linking the descriptor itself is the cheaper call, but the kernel allows
    // it only to privileged callers (others get ENOENT); they go through /proc.
    static std::atomic<bool> emptyPathRefused{false};
    if (!emptyPathRefused) {
        if (linkat(fd, "", dir, to.c_str(), AT_EMPTY_PATH) == 0)
            return 0;
        if (errno != ENOENT && errno != EPERM)
            return errno;
        // ENOENT can also come from a missing destination folder. Setting the flag then does no
        // harm, since the /proc way serves every caller and reports that error itself.
        emptyPathRefused = true;
    }
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    // The /proc entry is a symbolic link; without AT_SYMLINK_FOLLOW the call would try to link
    // that entry, not the open file.
    return linkat(AT_FDCWD, self.c_str(), dir, to.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

int LinkIntoPlace(int fd, const Place &place, const std::string &name, bool replace) {
    const std::string destination = place.entry(name);
    int err = LinkDescriptor(fd, place.dir, destination);
    if (err != EEXIST || !replace)
        return err;
    // Under its temporary name the file must be seen as in use.
    HoldTemporary(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = place.entry(RandomTemporaryName());
        err = LinkDescriptor(fd, place.dir, temp);
        if (err == EEXIST)
            continue;
        if (err != 0)
            return err;
        if (renameat(place.dir, temp.c_str(), place.dir, destination.c_str()) == 0)
            return 0;
        // Saved first, because unlinkat may change errno.
        err = errno;
        unlinkat(place.dir, temp.c_str(), 0);
        return err;
    }
    return EEXIST;
}

int RenameTemporaryIntoPlace(int hold, const std::string &temp, const struct stat &st,
                             const Place &place, const std::string &name, bool replace) {
    const std::string destination = place.entry(name);
    int err =
        replace
            ? (renameat(place.dir, temp.c_str(), place.dir, destination.c_str()) == 0 ? 0 : errno)
            : RenameNoReplaceAt(place.dir, temp, destination);
    if (err != 0) {
        unlinkat(place.dir, temp.c_str(), 0);
        return err;
    }
    RestoreTimes(place, name, st, VolumeOf(hold, ""));
    return 0;
}

} // namespace tf
