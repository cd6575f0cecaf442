#include "platform/open_folder.h"

#include "platform/file_operation_steps.h"
#include "platform/path_copy.h"
#include "platform/side_file_system.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>

namespace tf {

OpenFolder::~OpenFolder() {
    release();
}

int OpenFolder::descriptor() {
    // O_PATH: the folder is only a starting point for look-ups, which needs
    // the same permissions as a path through it, and no read permission.
    if (fd_ < 0 && !SideAt(path_).isLocal()) {
        // A folder of another side has no descriptor here.
        errno = EXDEV;
        return -1;
    }
    if (fd_ < 0)
        fd_ = open(path_.empty() ? "." : path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd_;
}

bool OpenFolder::givesAcls() {
    return GivesAclsToNewFiles(path_);
}

std::shared_ptr<OpenFolder> OpenFolder::sharedHold() {
    // One that copies in flight still hold since the walk let go of the
    // folder serves again: a hold per file would keep as many descriptors
    // open as there are copies waiting.
    if (!shared_)
        shared_ = sharedLeft_.lock();
    // A folder of another side is reached by its path alone.
    if (!shared_ && !SideAt(path_).isLocal())
        shared_ = std::make_shared<OpenFolder>(path_);
    if (!shared_ && descriptor() >= 0) {
        auto hold = std::make_shared<OpenFolder>(path_);
        hold->fd_ = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
        givesAcls(); // asked here, once, so that the copies only read the answer
        if (hold->fd_ >= 0)
            shared_ = std::move(hold);
    }
    sharedLeft_ = shared_;
    return shared_;
}

void OpenFolder::release() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    shared_.reset();
}

bool OpenFolder::place(FolderPlace &where) {
    struct stat st;
    const int fd = descriptor();
    if (fd < 0 || fstat(fd, &st) != 0)
        return false;
    where = {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
    return true;
}

int OpenFolder::makeWhereMissing() {
    if (there_)
        return 0;
    const int err = SideAt(path_).makeFolderPath(path_);
    there_ = err == 0;
    return err;
}

OpResult CopyFileBetween(OpenFolder &sourceFolder, OpenFolder &targetFolder,
                         const std::string &name, OnCollision collision) {
    const int from = sourceFolder.descriptor();
    const int to = from < 0 ? -1 : targetFolder.descriptor();
    if (to >= 0) {
        const Place place{to, "", targetFolder.path(), targetFolder.givesAcls()};
        OpResult r = CopyFileAt(from, name, place, name, collision == OnCollision::Overwrite);
        // A folder where a file was listed, or a folder that went away: the
        // copy by path knows what to do with those.
        if (r.error != EISDIR && r.error != ENOENT)
            return NameTakenSince(std::move(r), collision);
    }
    return CopyPath(JoinPath(sourceFolder.path(), name), JoinPath(targetFolder.path(), name),
                    collision);
}

} // namespace tf
