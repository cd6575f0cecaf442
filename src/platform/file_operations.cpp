#include "platform/file_operations.h"

#include "platform/directory.h"
#include "platform/file_metadata.h"
#include "platform/signal_name.h"
#include "platform/temporary_on_share.h"
#include "platform/termination_signal.h"
#include "platform/trash.h"
#include "platform/volume.h"
#include "platform/volume_answers.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <memory>
#include <optional>
#include <set>
#include <stdio.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tf {

namespace {

constexpr const char *kTemporaryPrefix = ".tandemfold-";
constexpr const char *kTemporarySuffix = ".part";
// Our own error codes, for failures that have no errno of their own.
constexpr int kErrSourceChanged = -1;
constexpr int kErrNotRegularFile = -2;
constexpr int kErrDestinationIsLink = -3;
constexpr int kErrIntoItself = -4;
constexpr int kErrStoppedBySignal = -5;
constexpr int kErrFolderLinkRefused = -6;
constexpr int kErrMadeFileChanged = -7;
constexpr int kErrNameTakenSince = -8;
constexpr int kErrAbandoned = -9;
constexpr int kErrMountWithin = -10;
constexpr int kErrRemovalStopped = -11;

// The flag of the CopyAbandonScope held on this thread, if any.
thread_local const std::atomic<bool> *t_abandon = nullptr;

// 0, or why a copy under way ends now.
int CopyInterruption() {
    if (TerminationSignalReceived())
        return kErrStoppedBySignal;
    if (t_abandon && t_abandon->load(std::memory_order_relaxed))
        return kErrAbandoned;
    return 0;
}

// Runs between the copy of a move across file systems and the removal of its
// source; unset outside tests.
std::function<void(const std::string &)> &BeforeMovedSourceRemoved() {
    static std::function<void(const std::string &)> hook;
    return hook;
}

// Runs between the look for mounts in a tree and its removal for good;
// unset outside tests.
std::function<void(const std::string &)> &BeforeTreeRemoved() {
    static std::function<void(const std::string &)> hook;
    return hook;
}

class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_;
};

bool SameContentState(const struct stat &a, const struct stat &b) {
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ino == b.st_ino;
}

// Plain read/write of [offset, end), for file systems where the kernel will
// not copy for us.
bool CopyByReadWrite(int in, int out, off_t offset, off_t end, int &err) {
    if (offset >= end)
        return true;
    constexpr off_t kBlock = 1 << 20;
    std::unique_ptr<char[]> buffer(new char[kBlock]); // no need to clear it first
    while (offset < end) {
        if (const int why = CopyInterruption()) {
            err = why;
            return false;
        }
        ssize_t n = pread(in, buffer.get(), size_t(std::min(kBlock, end - offset)), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            return false;
        }
        if (n == 0)
            break; // shrank while we read: caught by the caller's size check
        for (ssize_t done = 0; done < n;) {
            ssize_t w = pwrite(out, buffer.get() + done, size_t(n - done), offset + done);
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                err = errno;
                return false;
            }
            done += w;
        }
        offset += n;
    }
    return true;
}

// Copies [offset, end) to the same place in out: copy_file_range, else
// read/write from where the kernel stopped.
bool CopyRange(int in, int out, off_t offset, off_t end, int &err) {
    // A signal ends the copy between two chunks; a chunk is small enough to
    // take no more than a second or two even on a slow disk.
    constexpr off_t kChunk = off_t(16) << 20;
    while (offset < end) {
        if (const int why = CopyInterruption()) {
            err = why;
            return false;
        }
        loff_t inOff = offset, outOff = offset;
        size_t chunk = size_t(std::min<off_t>(end - offset, kChunk));
        ssize_t n = copy_file_range(in, &inOff, out, &outOff, chunk, 0);
        if (n > 0) {
            offset += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EXDEV && errno != EOPNOTSUPP && errno != EINVAL && errno != ENOSYS) {
            err = errno;
            return false;
        }
        break; // refused, or 0 before the end: finish by hand
    }
    return CopyByReadWrite(in, out, offset, end, err);
}

// How a file system that cannot leave a gap in a file (FAT through FUSE)
// refuses a length beyond the end of the file.
bool RefusesGaps(int err) {
    return err == EPERM || err == EINVAL || err == EOPNOTSUPP || err == ENOSYS;
}

// Copies only the data extents of a sparse file and leaves its holes as
// holes, so a disk image of a few megabytes of data takes a few megabytes.
// Each hole is made by extending the copy's length before the next extent is
// written: a file system that cannot keep holes refuses that cleanly, where
// some (fusefat) fail a write beyond the end and are left confused.
bool CopyDataExtents(int in, int out, off_t size, int &err) {
    off_t written = 0;
    while (written < size) {
        off_t data = lseek(in, written, SEEK_DATA);
        if (data < 0 && errno != ENXIO) {
            err = errno;
            return false;
        }
        if (data < 0 || data > size)
            data = size; // nothing but a hole up to the end
        if (data > written && ftruncate(out, data) != 0) {
            if (!RefusesGaps(errno)) {
                err = errno;
                return false;
            }
            // The target cannot keep holes: write the zeros out too.
            return CopyRange(in, out, written, size, err);
        }
        if (data == size)
            return true;
        off_t hole = lseek(in, data, SEEK_HOLE);
        if (hole < 0) {
            err = errno;
            return false;
        }
        hole = std::min(hole, size);
        if (!CopyRange(in, out, data, hole, err))
            return false;
        written = hole;
    }
    return true;
}

// Copies size bytes: a reflink where the file system shares blocks, else the
// data extents of a sparse file, else every byte.
bool CopyFileData(int in, int out, const struct stat &st, int &err) {
    const off_t size = st.st_size;
    if (size == 0)
        return true;
    // Small files are not worth the extra call; copy_file_range shares
    // blocks by itself on the file systems that can.
    if (size >= (off_t(1) << 20) && ioctl(out, FICLONE, in) == 0)
        return true;
    // A file with a block for every byte has no hole worth keeping; for the
    // others one probe tells a file without holes (or a file system that
    // cannot tell) from a sparse one.
    if (off_t(st.st_blocks) * 512 >= size)
        return CopyRange(in, out, 0, size, err);
    const off_t firstHole = lseek(in, 0, SEEK_HOLE);
    if (firstHole < 0 || firstHole >= size)
        return CopyRange(in, out, 0, size, err);
    return CopyDataExtents(in, out, size, err);
}

bool MakeParentFolders(const std::string &path) {
    return CreateFolderPath(ParentFolder(path));
}

bool PathTaken(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The folder a copy is made in: an open descriptor (folder empty, names
// relative to it), or a path (dir AT_FDCWD). path names the folder either way.
struct Place {
    int dir = AT_FDCWD;
    std::string folder;
    std::string path;
    // The folder has a default ACL, which a new file takes over.
    bool givesAcls = false;

    static Place OfPath(const std::string &entryPath) {
        const std::string parent = ParentFolder(entryPath);
        return {AT_FDCWD, parent, parent};
    }
    // An entry of the folder, as the *at calls take it with dir.
    std::string entry(const std::string &name) const {
        return folder.empty() ? name : JoinPath(folder, name);
    }
    const char *self() const { return folder.empty() ? "." : folder.c_str(); }
};

// The volume that holds the entry path of dir (the open file dir itself
// when path is ""), from what the kernel holds: on a share, a look at a
// file just made or renamed would wait for the server. 0 when unknown.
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

} // namespace

int RenameNoReplace(const std::string &from, const std::string &to) {
    return RenameNoReplaceAt(AT_FDCWD, from, to);
}

namespace {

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

// The permission bits a copy is made with: its final ones, which spares a
// network share a second call to set them, except that its owner may write
// it until its extended attributes are set (those of the user namespace
// need write permission).
mode_t CreationMode(const struct stat &st) {
    return (st.st_mode & 0777) | S_IWUSR;
}

// Read from the kernel's account of the process rather than set to 0 and
// back: copies on other threads must never create a file while it is 0.
mode_t ProcessUmask() {
    static const mode_t mask = [] {
        if (std::FILE *status = std::fopen("/proc/self/status", "re")) {
            char line[256];
            unsigned value = 0;
            bool found = false;
            while (!found && std::fgets(line, sizeof line, status))
                found = std::sscanf(line, "Umask: %o", &value) == 1;
            std::fclose(status);
            if (found)
                return mode_t(value);
        }
        mode_t m = umask(0);
        umask(m);
        return m;
    }();
    return mask;
}

// Copies the bytes, owner, extended attributes, permission bits and times of
// an open source into out, whose permission bits are createdMode unless it
// took over its folder's default ACL. The order matters: a change of owner
// clears the set-user-ID bits and the file capability, so the owner comes
// first; the bits come after the ACL, which sets some of them; the times
// come last.
int FillCopy(int in, const struct stat &st, int out, mode_t createdMode, bool inheritsAcls,
             bool &attributesNotKept) {
    int err = 0;
    if (!CopyFileData(in, out, st, err))
        return err;
    // A file that changed or was replaced while we read it would be a mixture.
    struct stat after;
    if (fstat(in, &after) != 0 || !SameContentState(st, after))
        return kErrSourceChanged;
    KeepOwner(out, st, true);
    if (int xattrErr = CopyExtendedAttributes(in, out, inheritsAcls, attributesNotKept))
        return xattrErr;
    // Some file systems (FAT) keep no permission bits: that is not a failure.
    // (A file made without set-user-ID bits differs from one that has them.)
    if (createdMode != (st.st_mode & 07777) || inheritsAcls)
        fchmod(out, st.st_mode & 07777);
    timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out, times);
    return 0;
}

// fusefat stamps the current time on a renamed file. Other file systems keep
// it, and on a network share setting it again would cost a round trip per
// file. The answer belongs to the volume and is asked once, by whichever
// copy comes first: asked by folder, each of the copies in flight looked at
// its folder again, a round trip each on a share, which forgets a folder's
// state at every rename in it.
bool RenameStampsTime(dev_t volume, const std::string &folder) {
    static VolumeAnswers answers;
    if (const std::optional<bool> known = answers.find(volume))
        return *known;
    const bool stamps = FileSystemTypeName(folder.empty() ? "." : folder).compare(0, 3, "FAT") == 0;
    answers.note(volume, stamps);
    return stamps;
}

// After a rename onto volume, gives the file back the time it had where the
// file system took it away.
void RestoreTimes(const Place &place, const std::string &name, const struct stat &st,
                  dev_t volume) {
    if (!RenameStampsTime(volume, place.path))
        return;
    timespec times[2] = {st.st_atim, st.st_mtim};
    utimensat(place.dir, place.entry(name).c_str(), times, 0);
}

} // namespace

std::string RandomTemporaryName() {
    char random[16];
    std::snprintf(random, sizeof random, "%08x", unsigned(std::rand()) ^ unsigned(getpid()));
    const std::string &machine = ThisMachineTag();
    return std::string(kTemporaryPrefix) + random + (machine.empty() ? "" : "-" + machine) +
           kTemporarySuffix;
}

namespace {

// A temporary file is held locked for as long as it is in use, so that a
// walk tells it from the leftover of a copy that was killed. Where the file
// system cannot lock, it stays unlocked, and walks leave it alone until it
// is old.
void HoldTemporary(int fd) {
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// True when the open file still has a name: a walk that found it unlocked
// between its creation and its lock has removed it.
bool StillNamed(int fd) {
    struct stat st;
    return fstat(fd, &st) != 0 || st.st_nlink > 0;
}

// Creates a new empty file under a temporary name in place, open for
// writing and held locked; sets temporary to its entry. -1 with errno on
// failure.
int CreateTemporaryAt(const Place &place, mode_t mode, std::string &temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = place.entry(RandomTemporaryName());
        Fd fd(openat(place.dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (fd.get() < 0) {
            if (errno != EEXIST)
                return -1;
            continue;
        }
        HoldTemporary(fd.get());
        if (!StillNamed(fd.get()))
            continue;
        temporary = std::move(temp);
        return fd.release();
    }
    errno = EEXIST;
    return -1;
}

// Writes a copy of an open source under a new temporary name in place,
// made with CreationMode. hold keeps the temporary locked until the caller
// has renamed it. 0 or errno.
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

using FolderIds = std::set<std::pair<dev_t, ino_t>>;

// Adds the result of one entry of a folder to the folder's: the first failure
// is what the folder reports, and what any entry noted is kept.
void AddEntryResult(OpResult &folder, const OpResult &entry) {
    const bool notKept = folder.extendedAttributesNotKept || entry.extendedAttributesNotKept;
    if (!entry && folder) {
        std::vector<std::string> changed = std::move(folder.changedSources);
        folder = entry;
        folder.changedSources = std::move(changed);
    }
    folder.extendedAttributesNotKept = notKept;
}

OpResult CopyTree(const std::string &source, const std::string &destination, FolderIds &onPath,
                  FolderLinks links);

// Gives an unnamed file the name 'to' (relative to dir); 0 or errno (EEXIST
// when taken).
int LinkDescriptor(int fd, int dir, const std::string &to) {
    // Linking the descriptor itself is the cheaper call, but the kernel allows
    // it only to privileged callers (others get ENOENT); they go through /proc.
    static std::atomic<bool> emptyPathRefused{false};
    if (!emptyPathRefused) {
        if (linkat(fd, "", dir, to.c_str(), AT_EMPTY_PATH) == 0)
            return 0;
        if (errno != ENOENT && errno != EPERM)
            return errno;
        emptyPathRefused = true;
    }
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, self.c_str(), dir, to.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

bool SameTime(const timespec &a, const timespec &b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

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

// Gives a complete unnamed file its name in place: the name itself when
// free, else (to replace) a temporary name renamed over it. 0 or errno.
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
        err = errno;
        unlinkat(place.dir, temp.c_str(), 0);
        return err;
    }
    return EEXIST;
}

// Copies the file 'source' (relative to sourceDir) to 'name' in place.
// copied, when given, receives the state of the source that was copied.
OpResult CopyFileAt(int sourceDir, const std::string &source, const Place &place,
                    const std::string &name, bool replace, struct stat *copied = nullptr) {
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
    Fd unnamed(openat(place.dir, place.self(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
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
    const std::string destination = place.entry(name);
    int err =
        replace
            ? (renameat(place.dir, temp.c_str(), place.dir, destination.c_str()) == 0 ? 0 : errno)
            : RenameNoReplaceAt(place.dir, temp, destination);
    if (err != 0) {
        unlinkat(place.dir, temp.c_str(), 0);
        return OpResult::Failed(err);
    }
    RestoreTimes(place, name, st, VolumeOf(hold.get(), ""));
    return ok;
}

OpResult CopyFileTo(const std::string &source, const std::string &destination, bool replace,
                    struct stat *copied = nullptr) {
    Place place = Place::OfPath(destination);
    place.givesAcls = GivesAclsToNewFiles(place.path);
    return CopyFileAt(AT_FDCWD, source, place, BaseName(destination), replace, copied);
}

// Copies a folder into destination, merging with what is there. Every entry is
// tried; the first failure is what the result reports.
OpResult CopyTree(const std::string &source, const std::string &destination, FolderIds &onPath,
                  FolderLinks links) {
    struct stat st;
    if (stat(source.c_str(), &st) != 0)
        return OpResult::Failed(errno);
    if (!S_ISDIR(st.st_mode))
        return CopyFileTo(source, destination, true); // onto a folder: EISDIR
    // A link back to a folder we are already inside would copy for ever.
    auto id = std::make_pair(st.st_dev, st.st_ino);
    if (onPath.count(id))
        return OpResult::Failed(ELOOP);
    struct stat dst;
    if (lstat(destination.c_str(), &dst) == 0) {
        // Merging into a link would fill whatever folder it points to.
        if (S_ISLNK(dst.st_mode))
            return OpResult::Failed(kErrDestinationIsLink);
        if (!S_ISDIR(dst.st_mode))
            return OpResult::Failed(ENOTDIR);
    } else if (mkdir(destination.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0) {
        return OpResult::Failed(errno);
    }
    onPath.insert(id);
    OpResult result;
    {
        FolderReader reader(source);
        if (!reader.isOpen())
            result = OpResult::Failed(errno);
        OpenFolder from(source), to(destination);
        DirEntry e;
        while (reader.next(e)) {
            if (const int why = CopyInterruption()) {
                result = OpResult::Failed(why);
                break;
            }
            if (e.special)
                continue; // pipes and devices are never opened
            OpResult r;
            if ((e.attributes & kAttrDirectory) && e.isLink() && links == FolderLinks::Refused) {
                r = OpResult::Failed(kErrFolderLinkRefused);
            } else if (e.attributes & kAttrDirectory) {
                // Deep trees must not run out of descriptors.
                from.release();
                to.release();
                r = CopyTree(JoinPath(source, e.name), JoinPath(destination, e.name), onPath,
                             links);
            } else {
                r = CopyFileBetween(from, to, e.name);
            }
            AddEntryResult(result, r);
        }
    }
    onPath.erase(id);
    AddEntryResult(result, CopyFolderMetadata(source, st, destination));
    result.finalPath = destination;
    return result;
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

// Moves every entry of the folder source into the folder target, then
// removes source when all of them went. Every entry is tried; the first
// failure is what the result reports.
OpResult MoveFolderInto(const std::string &source, const std::string &target) {
    const HeldFolderAclAnswer aclAnswer(target);
    OpResult result;
    std::vector<std::string> changed;
    {
        FolderReader reader(source);
        if (!reader.isOpen())
            return OpResult::Failed(reader.error());
        DirEntry e;
        while (reader.next(e)) {
            if (const int why = CopyInterruption()) {
                result = OpResult::Failed(why);
                break;
            }
            OpResult r = MovePath(JoinPath(source, e.name), JoinPath(target, e.name),
                                  OnCollision::Overwrite);
            changed.insert(changed.end(), r.changedSources.begin(), r.changedSources.end());
            AddEntryResult(result, r);
        }
    }
    if (result && changed.empty() && rmdir(source.c_str()) != 0)
        result = OpResult::Failed(errno);
    result.changedSources = std::move(changed);
    result.finalPath = target;
    return result;
}

bool SameEntry(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Lets go of a moved source once its copy is complete, by its name. An
// editor that saved meanwhile put a new version under that name, which
// exists nowhere else: the source is removed only while it is still the
// entry that was copied, else it stays and the result names it.
void RemoveMovedSource(const std::string &source, const struct stat &copied, OpResult &result) {
    if (const auto &hook = BeforeMovedSourceRemoved())
        hook(source);
    struct stat now;
    if (lstat(source.c_str(), &now) != 0) {
        if (errno != ENOENT) // gone already is what a move wants
            result = OpResult::Failed(errno);
        return;
    }
    if (!SameEntry(copied, now)) {
        result.changedSources.push_back(source);
        return;
    }
    if (unlink(source.c_str()) != 0) {
        const std::string finalPath = result.finalPath;
        result = OpResult::Failed(errno);
        result.finalPath = finalPath;
    }
}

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

// A move to another file system: each file is copied and then let go of on
// its own (RemoveMovedSource), so a folder keeps every entry that changed
// while the tree was moved, and only an emptied folder goes.
OpResult MoveAcrossFileSystems(const std::string &source, const std::string &target,
                               const struct stat &st) {
    if (!S_ISDIR(st.st_mode)) {
        struct stat copied;
        OpResult result = CopyFileTo(source, target, true, &copied);
        if (!result)
            return result;
        result.movedSource =
            CopiedSource{std::uint64_t(copied.st_dev), std::uint64_t(copied.st_ino),
                         std::int64_t(copied.st_size), copied.st_mtim};
        RemoveMovedSource(source, copied, result);
        return result;
    }
    if (mkdir(target.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0)
        return OpResult::Failed(errno);
    // Read while the source folder is there: an emptied one goes with the move.
    const OpResult kept = KeepFolderMetadata(source, st, target, false);
    OpResult result = MoveFolderInto(source, target);
    AddEntryResult(result, kept);
    chmod(target.c_str(), st.st_mode & 07777);
    SetFolderTimes(target, st);
    return result;
}

} // namespace

void SetBeforeMovedSourceRemovedForTest(std::function<void(const std::string &)> hook) {
    BeforeMovedSourceRemoved() = std::move(hook);
}

void SetBeforeTreeRemovedForTest(std::function<void(const std::string &path)> hook) {
    BeforeTreeRemoved() = std::move(hook);
}

bool OpResult::abandoned() const {
    return !ok && error == kErrAbandoned;
}

bool OpResult::removalStopped() const {
    return !ok && error == kErrRemovalStopped;
}

CopyAbandonScope::CopyAbandonScope(const std::atomic<bool> &abandon) : outer_(t_abandon) {
    t_abandon = &abandon;
}

CopyAbandonScope::~CopyAbandonScope() {
    t_abandon = outer_;
}

OpResult OpResult::Failed(int err) {
    OpResult r;
    r.ok = false;
    r.error = err;
    return r;
}

OpResult NameTakenSince(OpResult result, OnCollision collision) {
    if (collision == OnCollision::KeepExisting && result.error == EEXIST)
        result.error = kErrNameTakenSince;
    return result;
}

std::string OpResult::errorText() const {
    if (ok)
        return "";
    if (!reason.empty())
        return reason;
    switch (error) {
    case kErrSourceChanged:
        return "the source changed while it was copied";
    case kErrNotRegularFile:
        return "not a regular file";
    case kErrDestinationIsLink:
        return "the destination is a symbolic link";
    case kErrIntoItself:
        return "a folder can not be copied into itself";
    case kErrFolderLinkRefused:
        return "a folder link in it is never followed";
    case kErrNameTakenSince:
        return "an entry of that name appeared since the folder was read";
    case kErrMadeFileChanged:
        return "the file it was to share changed";
    case kErrStoppedBySignal:
        return "the copy was stopped by " + SignalName(TerminationSignalReceived());
    case kErrAbandoned:
        return "the copy was stopped";
    case kErrRemovalStopped:
        return "the removal was stopped";
    default:
        return std::strerror(error);
    }
}

std::string FreeNameFor(const std::string &path) {
    std::string folder = ParentFolder(path);
    std::string name = BaseName(path);
    std::string stem = name, ext;
    auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0 && !DirectoryExists(path)) {
        stem = name.substr(0, dot);
        ext = name.substr(dot);
    }
    for (unsigned n = 2;; ++n) {
        std::string candidate = JoinPath(folder, stem + " (" + std::to_string(n) + ")" + ext);
        if (!PathTaken(candidate))
            return candidate;
    }
}

bool IsTemporaryName(const std::string &name) {
    const std::string prefix = kTemporaryPrefix, suffix = kTemporarySuffix;
    return name.size() > prefix.size() + suffix.size() &&
           name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

int CreateTemporaryFile(const std::string &folder, mode_t mode, std::string &temporaryPath) {
    return CreateTemporaryAt(Place{AT_FDCWD, folder, folder}, mode, temporaryPath);
}

bool TakesNewFiles(const std::string &folder) {
    std::string probe;
    const int fd = CreateTemporaryFile(folder, 0600, probe);
    if (fd < 0)
        return false;
    close(fd);
    unlink(probe.c_str());
    return true;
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
    Fd out(open(place.self(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (out.get() >= 0) {
        if (int err = FillCopy(in.get(), source_, out.get(), mode & ~ProcessUmask(),
                               place.givesAcls, written.extendedAttributesNotKept))
            return OpResult::Failed(err);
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
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = place.entry(RandomTemporaryName());
        const int err = LinkDescriptor(file.get(), place.dir, temp);
        if (err == EEXIST)
            continue;
        if (err != 0)
            return OpResult::Failed(err);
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
        err = errno;
    }
    if (err != 0)
        return OpResult::Failed(err);
    OpResult ok;
    ok.finalPath = destination;
    return ok;
}

TemporaryHold RemoveUnheldTemporary(const std::string &path, bool remove, int &error) {
    error = 0;
    Fd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0 || flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (fd.get() >= 0 && errno == EWOULDBLOCK)
            return TemporaryHold::Held;
        error = errno;
        return TemporaryHold::CannotTell;
    }
    // Removed while the lock is held, so no copy can take the file up
    // meanwhile; and only the file that was locked, should another have
    // taken its name.
    struct stat locked, named;
    if (fstat(fd.get(), &locked) != 0 || lstat(path.c_str(), &named) != 0) {
        error = errno;
        return TemporaryHold::CannotTell;
    }
    if (locked.st_dev != named.st_dev || locked.st_ino != named.st_ino)
        return TemporaryHold::Held; // made anew under that name just now
    if (remove && unlink(path.c_str()) != 0)
        error = errno;
    return TemporaryHold::Free;
}

void DiscardTemporary(const std::string &temporaryPath) {
    if (!temporaryPath.empty())
        unlink(temporaryPath.c_str());
}

OpenFolder::~OpenFolder() {
    release();
}

int OpenFolder::descriptor() {
    // O_PATH: the folder is only a starting point for look-ups, which needs
    // the same permissions as a path through it, and no read permission.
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

OpResult CopyPath(const std::string &source, const std::string &destination, OnCollision collision,
                  FolderLinks links) {
    if (collision != OnCollision::RenameNew) {
        // Most copies are of a file into a folder that is there already:
        // look at the source and the folder only when the copy says so.
        OpResult r = CopyFileTo(source, destination, collision == OnCollision::Overwrite);
        if (r.error != EISDIR &&
            (r || r.error != ENOENT || DirectoryExists(ParentFolder(destination))))
            return NameTakenSince(std::move(r), collision);
    }
    struct stat st;
    if (stat(source.c_str(), &st) != 0)
        return OpResult::Failed(errno);
    if (S_ISDIR(st.st_mode) && IsSameOrInside(ParentFolder(destination), source))
        return OpResult::Failed(kErrIntoItself);
    if (!MakeParentFolders(destination))
        return OpResult::Failed(errno);
    if (collision == OnCollision::RenameNew) {
        std::string target = destination;
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (PathTaken(target))
                target = FreeNameFor(target);
            if (!S_ISDIR(st.st_mode)) {
                OpResult r = CopyFileTo(source, target, false);
                if (r || r.error != EEXIST)
                    return r;
                continue; // taken meanwhile: next free name
            }
            if (mkdir(target.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0) {
                if (errno == EEXIST)
                    continue;
                return OpResult::Failed(errno);
            }
            FolderIds onPath;
            return CopyTree(source, target, onPath, links);
        }
        return OpResult::Failed(EEXIST);
    }
    if (collision == OnCollision::KeepExisting) {
        if (!S_ISDIR(st.st_mode))
            return NameTakenSince(CopyFileTo(source, destination, false));
        if (mkdir(destination.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0)
            return NameTakenSince(OpResult::Failed(errno));
    }
    FolderIds onPath;
    return CopyTree(source, destination, onPath, links);
}

OpResult MovePath(const std::string &source, const std::string &destination,
                  OnCollision collision) {
    struct stat st;
    if (lstat(source.c_str(), &st) != 0)
        return OpResult::Failed(errno);
    if (S_ISLNK(st.st_mode)) {
        // Moving a link would empty nothing, but a relative link would arrive
        // dangling, and moving through it would empty what it points to:
        // what it leads to is copied, then only the link itself goes.
        OpResult copied = CopyPath(source, destination, collision);
        if (copied)
            RemoveMovedSource(source, st, copied);
        return copied;
    }
    bool sourceIsFolder = S_ISDIR(st.st_mode);
    if (sourceIsFolder && IsSameOrInside(ParentFolder(destination), source))
        return OpResult::Failed(kErrIntoItself);
    if (!MakeParentFolders(destination))
        return OpResult::Failed(errno);

    std::string target = destination;
    if (collision == OnCollision::RenameNew) {
        for (int attempt = 0;; ++attempt) {
            if (PathTaken(target))
                target = FreeNameFor(target);
            int err = RenameNoReplace(source, target);
            if (err == 0) {
                if (S_ISREG(st.st_mode))
                    RestoreTimes(Place::OfPath(target), BaseName(target), st, st.st_dev);
                OpResult ok;
                ok.finalPath = target;
                return ok;
            }
            if (err == EEXIST && attempt < 100)
                continue;
            if (err != EXDEV)
                return OpResult::Failed(err);
            break;
        }
    } else {
        struct stat dst;
        bool exists = lstat(target.c_str(), &dst) == 0;
        if (exists && S_ISLNK(dst.st_mode) && sourceIsFolder)
            return OpResult::Failed(kErrDestinationIsLink);
        if (exists && S_ISDIR(dst.st_mode) && sourceIsFolder) {
            // Moving a folder onto a folder merges the two, entry by entry.
            return MoveFolderInto(source, target);
        }
        if (exists && S_ISDIR(dst.st_mode) != sourceIsFolder)
            return OpResult::Failed(sourceIsFolder ? ENOTDIR : EISDIR);
        if (::rename(source.c_str(), target.c_str()) == 0) {
            if (S_ISREG(st.st_mode))
                RestoreTimes(Place::OfPath(target), BaseName(target), st, st.st_dev);
            OpResult ok;
            ok.finalPath = target;
            return ok;
        }
        if (errno != EXDEV)
            return OpResult::Failed(errno);
    }
    return MoveAcrossFileSystems(source, target, st);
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
