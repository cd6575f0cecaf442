/*
 * Prepares a replacement file in the destination's folder and gives it the final name in a
 * separate, later step. A successful write or link must come before place, once per object, and
 * leaves its state in three members that place and the destructor read. An empty temporary_ means
 * the file has no name yet and file_ alone keeps it alive; otherwise temporary_ is the name to
 * rename or unlink.
 */
#include "platform/pending_copy.h"

#include "platform/file_operation_steps.h"
#include "platform/folder_acl_answers.h"
#include "platform/temporary_file.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace tf {

// place clears temporary_ once its rename succeeds, so the unlink meets only a copy that was not
// placed. It comes before the close, so a lock held through file_ lasts until the name is gone. An
// unnamed file needs no unlink: it vanishes with its last descriptor.
PendingCopy::~PendingCopy() {
    if (!temporary_.empty())
        unlink(temporary_.c_str());
    if (file_ >= 0)
        ::close(file_);
}

OpResult PendingCopy::write(const std::string &source, const std::string &destination) {
    Fd in;
    if (int err = OpenSource(AT_FDCWD, source, in, source_))
        return OpResult::Failed(err);
    Place place = Place::OfPath(destination);
    place.givesAcls = GivesAclsToNewFiles(place.path);
    const mode_t mode = CreationMode(source_);
    OpResult written;
    Fd out(OpenUnnamedFile(place, mode));
    if (out.get() >= 0) {
        // The mode passed on has the umask taken out: 0664 under a umask of 022 becomes 0644.
        if (int err = FillCopy(in.get(), source_, out.get(), mode & ~ProcessUmask(),
                               place.givesAcls, written.extendedAttributesNotKept))
            return OpResult::Failed(err);
        // Set only after the content is complete, so a failed fill leaves file_ at -1.
        file_ = out.release();
        return written;
    }
    Fd hold;
    if (int err = WriteTemporaryCopy(in.get(), source_, place, temporary_, hold,
                                     written.extendedAttributesNotKept))
        return OpResult::Failed(err);
    file_ = hold.release();
    return written;
}

OpResult PendingCopy::link(const MadeFile &made, const std::string &destination) {
    Fd file;
    if (int err = OpenMadeFile(made, file, source_))
        return OpResult::Failed(err);
    // Under its temporary name the file must be seen as in use. Whoever
    // holds a lock on it already marks it in use as well, and is never
    // waited for; a file opened only as a path cannot be locked.
    flock(file.get(), LOCK_EX | LOCK_NB);
    const Place place = Place::OfPath(destination);
    // Only a name that is already taken is worth another random one; any other error ends the loop
    // at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = place.entry(RandomTemporaryName());
        const int err = LinkDescriptor(file.get(), place.dir, temp);
        if (err == EEXIST)
            continue;
        if (err != 0)
            return OpResult::Failed(err);
        // Recorded only after the link exists, so the destructor never unlinks a name that belongs
        // to somebody else's file.
        temporary_ = std::move(temp);
        file_ = file.release();
        return OpResult();
    }
    return OpResult::Failed(EEXIST);
}

OpResult PendingCopy::place(const std::string &destination) {
    const Place place = Place::OfPath(destination);
    const std::string name = BaseName(destination);
    int err = 0;
    if (temporary_.empty()) {
        err = LinkIntoPlace(file_, place, name, true);
    } else if (::rename(temporary_.c_str(), destination.c_str()) == 0) {
        temporary_.clear();
        RestoreTimes(place, name, source_, VolumeOf(file_, ""));
    } else {
        // A failed rename leaves temporary_ set, so the destructor still removes the copy.
        err = errno;
    }
    if (err != 0)
        return OpResult::Failed(err);
    OpResult ok;
    ok.finalPath = destination;
    return ok;
}

} // namespace tf
