#include "platform/symbolic_link.h"

#include "platform/directory.h"
#include "platform/file_metadata.h"
#include "platform/name_taking.h"
#include "platform/temporary_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tf {

namespace {


// symlink(2) answers EPERM on a file system that has no links; FUSE file
// systems answer that they lack the call. A folder that takes no new entry
// at all (immutable) answers EPERM too: there an ordinary file cannot be
// made either, and its refusal is the reason to tell.
bool NoLinksHere(int err, const std::string &folder) {
    if (err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP)
        return true;
    return err == EPERM && TakesNewFiles(folder);
}

// The link at path as it is now, and its target text; a failure when it is
// gone or no longer a link.
OpResult ReadLink(const std::string &path, struct stat &st, std::string &text) {
    if (lstat(path.c_str(), &st) != 0)
        return OpResult::Failed(errno);
    if (!S_ISLNK(st.st_mode))
        return OpResult::Failed(kErrNoLongerLink);
    if (const int err = ReadLinkText(path, text))
        return OpResult::Failed(err == EINVAL ? kErrNoLongerLink : err);
    return OpResult();
}

// Makes the folder that is to hold path, when missing.
int MakeParentFolder(const std::string &path) {
    const std::string folder = ParentFolder(path);
    return folder.empty() || CreateFolderPath(folder) ? 0 : errno;
}

OpResult PlacedAt(const std::string &path) {
    OpResult ok;
    ok.finalPath = path;
    return ok;
}

bool SameLink(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

} // namespace

int ReadLinkText(const std::string &path, std::string &text) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t got = readlink(path.c_str(), buffer.data(), buffer.size());
        if (got < 0)
            return errno;
        if (std::size_t(got) < buffer.size()) {
            text.assign(buffer.data(), std::size_t(got));
            return 0;
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool CannotHoldLinks(const OpResult &result) {
    return !result.ok && result.error == kErrLinksNotHeld;
}

std::string LinkErrorText(const OpResult &result) {
    switch (result.error) {
    case kErrNoLongerLink:
        return "it is no longer a symbolic link";
    case kErrChangedWhileMoved:
        return "the link changed while it was moved, left in place";
    case kErrLinksNotHeld:
        return "the target's file system holds no symbolic links";
    default:
        return result.errorText();
    }
}

PendingLink::~PendingLink() {
    if (!temporary_.empty())
        unlink(temporary_.c_str());
}

OpResult PendingLink::write(const std::string &source, const std::string &destination) {
    struct stat st;
    std::string text;
    if (OpResult read = ReadLink(source, st, text); !read)
        return read;
    if (OpResult made = make(text, destination); !made)
        return made;
    keep(st.st_uid, st.st_gid, st.st_atim, st.st_mtim);
    return OpResult();
}

OpResult PendingLink::make(const std::string &text, const std::string &destination) {
    if (const int err = MakeParentFolder(destination))
        return OpResult::Failed(err);
    for (int attempt = 0;; ++attempt) {
        std::string temporary = JoinPath(ParentFolder(destination), RandomTemporaryName());
        if (symlink(text.c_str(), temporary.c_str()) == 0) {
            temporary_ = std::move(temporary);
            return OpResult();
        }
        const int err = errno;
        if (NoLinksHere(err, ParentFolder(destination)))
            return OpResult::Failed(kErrLinksNotHeld);
        if (err != EEXIST || attempt >= 100)
            return OpResult::Failed(err);
    }
}

void PendingLink::keep(std::uint32_t owner, std::uint32_t group, const timespec &lastAccess,
                       const timespec &lastWrite) {
    struct stat st {};
    st.st_uid = owner;
    st.st_gid = group;
    KeepLinkOwner(AT_FDCWD, temporary_, st);
    // After the owner: a change of owner leaves the times alone, but this
    // order holds whatever the file system does.
    const timespec times[2] = {lastAccess, lastWrite};
    utimensat(AT_FDCWD, temporary_.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

OpResult PendingLink::place(const std::string &destination, OnCollision collision) {
    std::string used;
    const int err = TakeName(temporary_, destination, collision, used);
    if (err != 0)
        return NameTakenSince(OpResult::Failed(err), collision);
    temporary_.clear();
    return PlacedAt(used);
}

OpResult CopyLink(const std::string &source, const std::string &destination,
                  OnCollision collision) {
    PendingLink link;
    if (OpResult written = link.write(source, destination); !written)
        return written;
    return link.place(destination, collision);
}

OpResult MoveLink(const std::string &source, const std::string &destination,
                  OnCollision collision) {
    struct stat before;
    std::string text;
    if (OpResult read = ReadLink(source, before, text); !read)
        return read;
    if (const int err = MakeParentFolder(destination))
        return OpResult::Failed(err);
    std::string used;
    const int err = TakeName(source, destination, collision, used);
    if (err == 0)
        return PlacedAt(used);
    if (err != EXDEV)
        return OpResult::Failed(err);
    OpResult copied = CopyLink(source, destination, collision);
    if (!copied)
        return copied;
    // Only the link that was copied goes: one made anew meanwhile stays.
    struct stat now;
    std::string textNow;
    if (OpResult read = ReadLink(source, now, textNow); !read)
        return read.error == ENOENT ? copied : read;
    if (!SameLink(before, now) || textNow != text) {
        OpResult changed = OpResult::Failed(kErrChangedWhileMoved);
        changed.finalPath = copied.finalPath;
        return changed;
    }
    if (unlink(source.c_str()) != 0)
        return OpResult::Failed(errno);
    return copied;
}

} // namespace tf
