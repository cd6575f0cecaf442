#include "platform/folder_metadata_copy.h"

#include "platform/file_metadata.h"
#include "platform/file_operation_steps.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

namespace tf {

// Gives the folder target the owner and extended attributes of the folder
// source, and with bitsAndTimes also its permission bits and the times in
// sourceState. Bits and times wait for a folder's contents: read-only bits
// would refuse them, and each entry made changes the time.
OpResult KeepFolderMetadata(const std::string &source, const struct stat &sourceState,
                            const std::string &target, bool bitsAndTimes) {
    // A folder link in the target is never changed: what it leads to lies
    // outside the task's trees.
    Fd to(open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (to.get() < 0)
        return OpResult::Failed(errno);
    OpResult result;
    // The bits come after the owner, whose change may clear some of them.
    KeepOwner(to.get(), sourceState, false);
    Fd from(open(source.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    const int err = from.get() < 0 ? errno
                                   : CopyExtendedAttributes(from.get(), to.get(), true,
                                                            result.extendedAttributesNotKept);
    if (bitsAndTimes) {
        // After the ACL, which sets some of the bits. A folder made with its
        // bits already (most are) is spared the change: on a share it costs
        // more round trips than the look.
        struct stat now;
        if (fstat(to.get(), &now) != 0 || (now.st_mode & 07777) != (sourceState.st_mode & 07777))
            fchmod(to.get(), sourceState.st_mode & 07777);
        timespec times[2] = {sourceState.st_atim, sourceState.st_mtim};
        futimens(to.get(), times);
    }
    if (err != 0) {
        const bool notKept = result.extendedAttributesNotKept;
        result = OpResult::Failed(err);
        result.extendedAttributesNotKept = notKept;
    }
    return result;
}

OpResult CopyFolderMetadata(const std::string &source, const struct stat &sourceState,
                            const std::string &target) {
    return KeepFolderMetadata(source, sourceState, target, true);
}

bool SetFolderTimes(const std::string &target, const struct stat &sourceState) {
    // A folder that has them already is not written to: a run that changes
    // nothing must not dirty every folder of the target.
    struct stat now;
    if (lstat(target.c_str(), &now) == 0 && now.st_mtim.tv_sec == sourceState.st_mtim.tv_sec &&
        now.st_mtim.tv_nsec == sourceState.st_mtim.tv_nsec)
        return true;
    timespec times[2] = {sourceState.st_atim, sourceState.st_mtim};
    return utimensat(AT_FDCWD, target.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace tf
