#include "platform/file_operation_steps.h"

#include "platform/folder_acl_answers.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {

namespace {

bool SameContentState(const struct stat &a, const struct stat &b) {
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ino == b.st_ino;
}

} // namespace

// Opens a regular file for reading. A pipe or device that took the name by a
// race must not hang the open: O_NONBLOCK, then the type is checked.
int OpenSource(int dir, const std::string &source, Fd &in, struct stat &st) {
    int fd = openat(dir, source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    in.reset(fd);
    if (fstat(fd, &st) != 0)
        return errno;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    if (!S_ISREG(st.st_mode))
        return kErrNotRegularFile;
    // Reads of a regular file should wait for the disk as usual. (The other
    // status flags were not asked for; O_CLOEXEC is not one of them.)
    fcntl(fd, F_SETFL, 0);
    return 0;
}

// Copies the bytes, then the owner, extended attributes, permission bits and
// times of an open source into out (GiveCopyMetadata).
int FillCopy(int in, const struct stat &st, int out, mode_t createdMode, bool inheritsAcls,
             bool &attributesNotKept) {
    int err = 0;
    if (!CopyFileData(in, out, st, err))
        return err;
    // A file that changed or was replaced while we read it would be a mixture.
    struct stat after;
    if (fstat(in, &after) != 0 || !SameContentState(st, after))
        return kErrSourceChanged;
    return GiveCopyMetadata(in, st, out, createdMode, inheritsAcls, attributesNotKept);
}

int WriteTemporaryCopy(int in, const struct stat &st, const Place &place, std::string &temporary,
                       Fd &hold, bool &attributesNotKept) {
    const mode_t mode = CreationMode(st);
    std::string temp;
    Fd out(CreateTemporaryAt(place, mode, temp));
    if (out.get() < 0)
        return errno;
    int err =
        FillCopy(in, st, out.get(), mode & ~ProcessUmask(), place.givesAcls, attributesNotKept);
    // The lock belongs to the open file, which a second descriptor keeps
    // open past the close below.
    hold.reset(err == 0 ? fcntl(out.get(), F_DUPFD_CLOEXEC, 0) : -1);
    if (err == 0 && hold.get() < 0)
        err = errno;
    // Write errors of network and FUSE file systems can first show on close.
    if (::close(out.release()) != 0 && err == 0)
        err = errno;
    if (err != 0) {
        unlinkat(place.dir, temp.c_str(), 0);
        hold.reset(-1);
        return err;
    }
    temporary = std::move(temp);
    return 0;
}

OpResult CopyFileAt(int sourceDir, const std::string &source, const Place &place,
                    const std::string &name, bool replace, struct stat *copied) {
    Fd in;
    struct stat st;
    if (int err = OpenSource(sourceDir, source, in, st))
        return OpResult::Failed(err);
    if (copied)
        *copied = st;
    OpResult ok;
    ok.finalPath = JoinPath(place.path, name);
    // Where the file system has unnamed files, the copy is written into one and
    // only a complete file ever gets a name: no temporary name to clean up.
    const mode_t mode = CreationMode(st);
    Fd unnamed(OpenUnnamedFile(place, mode));
    if (unnamed.get() >= 0) {
        int err = FillCopy(in.get(), st, unnamed.get(), mode & ~ProcessUmask(), place.givesAcls,
                           ok.extendedAttributesNotKept);
        if (err == 0)
            err = LinkIntoPlace(unnamed.get(), place, name, replace);
        return err == 0 ? ok : OpResult::Failed(err);
    }
    std::string temp;
    Fd hold;
    if (int err = WriteTemporaryCopy(in.get(), st, place, temp, hold, ok.extendedAttributesNotKept))
        return OpResult::Failed(err);
    in.reset(-1);
    if (int err = RenameTemporaryIntoPlace(hold.get(), temp, st, place, name, replace))
        return OpResult::Failed(err);
    return ok;
}

OpResult CopyFileTo(const std::string &source, const std::string &destination, bool replace,
                    struct stat *copied) {
    Place place = Place::OfPath(destination);
    place.givesAcls = GivesAclsToNewFiles(place.path);
    return CopyFileAt(AT_FDCWD, source, place, BaseName(destination), replace, copied);
}

} // namespace tf
