#include "platform/name_collision.h"

#include "platform/directory.h"
#include "platform/file_operation_steps.h"
#include "platform/volume_answers.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <stdio.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace tf {

bool PathTaken(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

dev_t VolumeOf(int dir, const char *path) {
    struct statx sx;
    const int flags = AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC | (*path ? 0 : AT_EMPTY_PATH);
    if (statx(dir, path, flags, 0, &sx) != 0)
        return 0;
    return makedev(sx.stx_dev_major, sx.stx_dev_minor);
}

// Renames without replacing an existing entry; EEXIST when taken. Where the
// file system cannot promise that, a check then a rename is the best there
// is. sshfs refuses the promise on every call, after the kernel has looked
// the name up on the server: the refusal is remembered for the volume.
int RenameNoReplaceAt(int dir, const std::string &from, const std::string &to) {
    static VolumeAnswers refusesNoReplace;
    const dev_t volume = VolumeOf(dir, from.c_str());
    bool refused = false;
    if (!refusesNoReplace.find(volume).value_or(false)) {
        if (renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0)
            return 0;
        if (errno != EINVAL && errno != ENOSYS)
            return errno;
        refused = true;
    }
    struct stat st;
    if (fstatat(dir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    if (renameat(dir, from.c_str(), dir, to.c_str()) != 0)
        return errno;
    // The rename itself was fine: what the file system refused was the flag.
    if (refused)
        refusesNoReplace.note(volume, true);
    return 0;
}

int RenameNoReplace(const std::string &from, const std::string &to) {
    return RenameNoReplaceAt(AT_FDCWD, from, to);
}

OpResult NameTakenSince(OpResult result, OnCollision collision) {
    if (collision == OnCollision::KeepExisting && result.error == EEXIST)
        result.error = kErrNameTakenSince;
    return result;
}

std::string FreeNameFor(const std::string &path) {
    return FreeNameFor(path, DirectoryExists(path), PathTaken);
}

std::string FreeNameFor(const std::string &path, bool isFolder,
                        const std::function<bool(const std::string &)> &taken) {
    std::string folder = ParentFolder(path);
    std::string name = BaseName(path);
    std::string stem = name, ext;
    auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0 && !isFolder) {
        stem = name.substr(0, dot);
        ext = name.substr(dot);
    }
    for (unsigned n = 2;; ++n) {
        std::string candidate = JoinPath(folder, stem + " (" + std::to_string(n) + ")" + ext);
        if (!taken(candidate))
            return candidate;
    }
}

} // namespace tf
