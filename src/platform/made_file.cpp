#include "platform/made_file.h"

#include "platform/directory.h"
#include "platform/file_operation_steps.h"
#include "platform/temporary_file.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

namespace tf {

namespace {

bool SameTime(const timespec &a, const timespec &b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

// Opens a file a copy made, to give it one more name: never a symbolic link
// (O_NOFOLLOW, and the type is checked), and only while it is the very file
// made, unchanged; kErrMadeFileChanged when it went, or something else took
// its name. A file this user may not read is opened only as a path, which is
// enough for a link. 0 or errno.
int OpenMadeFile(const MadeFile &made, Fd &file, struct stat &st) {
    int fd = open(made.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == EACCES)
        fd = open(made.path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ELOOP || errno == ENOENT ? kErrMadeFileChanged : errno;
    file.reset(fd);
    if (fstat(fd, &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode) || std::uint64_t(st.st_dev) != made.device ||
        std::uint64_t(st.st_ino) != made.inode || st.st_size != made.size ||
        !SameTime(st.st_mtim, made.lastWrite))
        return kErrMadeFileChanged;
    return 0;
}

bool LookUpMadeFile(const std::string &path, MadeFile &made) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    made = {path, std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::int64_t(st.st_size),
            st.st_mtim};
    return true;
}

OpResult LinkInPlace(const MadeFile &made, const std::string &destination, OnCollision collision) {
    Fd file;
    struct stat st;
    if (int err = OpenMadeFile(made, file, st))
        return OpResult::Failed(err);
    std::string target = destination;
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (collision == OnCollision::RenameNew && PathTaken(target))
            target = FreeNameFor(target);
        const int err = LinkDescriptor(file.get(), AT_FDCWD, target);
        if (err == EEXIST && collision == OnCollision::RenameNew)
            continue; // taken meanwhile: next free name
        if (err != 0)
            return NameTakenSince(OpResult::Failed(err), collision);
        OpResult ok;
        ok.finalPath = target;
        return ok;
    }
    return OpResult::Failed(EEXIST);
}

bool HardLinkRefused(const OpResult &result, const std::string &destination) {
    // EPERM and EOPNOTSUPP from FAT and many FUSE file systems, EMLINK for a
    // file that has as many names as its file system counts, EXDEV for a
    // name on another volume mounted inside the target.
    switch (result.error) {
    case EPERM:
        return TakesNewFiles(ParentFolder(destination));
    case EOPNOTSUPP:
    case ENOSYS:
    case EMLINK:
    case EXDEV:
        return !result.ok;
    default:
        return false;
    }
}

bool MadeFileChanged(const OpResult &result) {
    return !result.ok && result.error == kErrMadeFileChanged;
}

void RemoveSourceMovedAsLink(const std::string &source, const CopiedSource &copied,
                             OpResult &result) {
    struct stat asCopied {};
    asCopied.st_dev = dev_t(copied.device);
    asCopied.st_ino = ino_t(copied.inode);
    asCopied.st_size = off_t(copied.size);
    asCopied.st_mtim = copied.lastWrite;
    RemoveMovedSource(source, asCopied, result);
}

} // namespace tf
