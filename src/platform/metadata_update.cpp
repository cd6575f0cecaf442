#include "platform/metadata_update.h"

#include "platform/file_metadata.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace tf {

namespace {

// An entry held by an O_PATH descriptor: it stays the entry that was opened
// whatever happens to its name, and opening it needs no permission to read.
class HeldEntry {
  public:
    HeldEntry(const std::string &path, int flags)
        : fd_(open(path.c_str(), O_PATH | O_CLOEXEC | flags)), error_(fd_ < 0 ? errno : 0) {}
    ~HeldEntry() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    HeldEntry(const HeldEntry &) = delete;
    HeldEntry &operator=(const HeldEntry &) = delete;

    int descriptor() const { return fd_; }
    int error() const { return error_; }
    // A path that leads to the held entry itself: the calls that take no
    // O_PATH descriptor reach it through this, never through its name.
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

  private:
    int fd_;
    int error_;
};

// One side's metadata, as the update compares it.
struct FileState {
    struct stat st {};
    ExtendedAttributes attributes;
};

int ReadState(const HeldEntry &entry, FileState &state) {
    if (fstat(entry.descriptor(), &state.st) != 0)
        return errno;
    // What is no regular file is never updated: its attributes do not matter.
    if (!S_ISREG(state.st.st_mode))
        return 0;
    return ReadExtendedAttributes(entry.path(), state.attributes);
}

bool OwnerDiffers(const struct stat &a, const struct stat &b, const MetadataHeld &held) {
    // A user who may not give files away owns the copies: that is no difference.
    return held.owner && MayChangeOwner() && (a.st_uid != b.st_uid || a.st_gid != b.st_gid);
}

bool PermissionsDiffer(const struct stat &a, const struct stat &b) {
    return ((a.st_mode ^ b.st_mode) & 07777) != 0;
}

bool AttributesDiffer(const FileState &a, const FileState &b, const MetadataHeld &held) {
    return held.extendedAttributes && a.attributes != b.attributes;
}

// What a run would change, and what it did change: the same test, so that a
// preview says what the run does.
bool Differs(const FileState &a, const FileState &b, const MetadataHeld &held) {
    return OwnerDiffers(a.st, b.st, held) || (held.permissions && PermissionsDiffer(a.st, b.st)) ||
           AttributesDiffer(a, b, held);
}

// Brings target in line with wanted, in the order a copy is made: a change
// of owner clears the set-user-ID bits and a file capability, so the owner
// comes first; an ACL sets some permission bits, so the bits come last.
// Owner and bits that cannot be set (a file system without them, a file of
// another user) stay as they are, as with the read-only bit. 0 or errno.
int Apply(const HeldEntry &target, const FileState &wanted, FileState current,
          const MetadataHeld &held, bool &notKept) {
    const std::string path = target.path();
    if (OwnerDiffers(wanted.st, current.st, held) &&
        fchownat(target.descriptor(), "", wanted.st.st_uid, wanted.st.st_gid,
                 AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) == 0) {
        if (int err = ReadState(target, current))
            return err;
    }
    int err = 0;
    if (AttributesDiffer(wanted, current, held)) {
        // The user's own attributes need write permission on the file.
        if ((current.st.st_mode & S_IWUSR) == 0)
            chmod(path.c_str(), (current.st.st_mode & 07777) | S_IWUSR);
        err = MatchAttributes(path, wanted.attributes, current.attributes, notKept);
        if (fstat(target.descriptor(), &current.st) != 0 && err == 0)
            err = errno;
    }
    if (held.permissions && PermissionsDiffer(wanted.st, current.st))
        chmod(path.c_str(), wanted.st.st_mode & 07777);
    return err;
}

// Moves the target's ctime on without changing anything else, so that the
// next run, which looks only at targets older than their source's last
// metadata change, need not look at this one again. A file system that
// keeps no change time of its own (an SFTP share, FAT) reports the write
// time in its place, and no call can move it: there the mark would only
// cost a round trip per file on every run.
void MarkLooked(const HeldEntry &target, const struct stat &st) {
    if (st.st_ctim.tv_sec == st.st_mtim.tv_sec && st.st_ctim.tv_nsec == st.st_mtim.tv_nsec)
        return;
    const timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    utimensat(AT_FDCWD, target.path().c_str(), times, 0);
}

} // namespace

MetadataHeld MetadataHeldBy(const std::string &fileSystemType) {
    if (fileSystemType.compare(0, 3, "FAT") == 0 || fileSystemType == "EXFAT")
        return {false, false, false};
    return {};
}

MetadataUpdate UpdateFileMetadata(const std::string &source, const std::string &target, bool dryRun,
                                  const MetadataHeld &held) {
    MetadataUpdate result;
    const HeldEntry from(source, 0);
    const HeldEntry to(target, O_NOFOLLOW);
    FileState wanted;
    FileState was;
    if (from.error() || to.error()) {
        // Gone meanwhile: nothing left to update.
        const int err = from.error() ? from.error() : to.error();
        result.error = err == ENOENT ? 0 : err;
        return result;
    }
    if ((result.error = ReadState(from, wanted)) || (result.error = ReadState(to, was)))
        return result;
    if (!S_ISREG(wanted.st.st_mode) || !S_ISREG(was.st.st_mode))
        return result;
    result.permissionsAlike = !PermissionsDiffer(wanted.st, was.st);
    // Told, never tried: a run and its preview say the same.
    result.attributesNotKept = !held.extendedAttributes && wanted.attributes != was.attributes;
    if (!Differs(wanted, was, held)) {
        if (!dryRun)
            MarkLooked(to, was.st);
        return result;
    }
    if (dryRun) {
        result.changed = true;
        return result;
    }
    result.error = Apply(to, wanted, was, held, result.attributesNotKept);
    FileState now;
    if (int err = ReadState(to, now)) {
        result.error = result.error ? result.error : err;
        return result;
    }
    result.changed = Differs(now, was, held);
    result.permissionsAlike = !PermissionsDiffer(wanted.st, now.st);
    // What the target's file system cannot hold would be tried on every run.
    if (!result.changed)
        MarkLooked(to, now.st);
    return result;
}

} // namespace tf
