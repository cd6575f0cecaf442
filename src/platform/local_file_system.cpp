/*
 * Carries out the calls of a task's side with the kernel's file calls or the platform helpers, and
 * turns failures into errno values or an OpResult. Reading goes through objects that own an open
 * descriptor, so what they report belongs to the file or folder opened, whatever its name leads to
 * later. Writing takes three steps on a pending entry: newFile, newLink or newName prepares it,
 * finish gives it its metadata, and commit puts it under its destination. For a file finish must
 * come before commit, which uses the state finish stores. LocalFileSystem itself keeps no state;
 * it all lives in the objects handed out.
 */
#include "platform/local_file_system.h"

#include "platform/case_sensitivity.h"
#include "platform/file_attributes.h"
#include "platform/file_metadata.h"
#include "platform/file_operation_steps.h"
#include "platform/free_space.h"
#include "platform/name_taking.h"
#include "platform/path_removal.h"
#include "platform/pending_copy.h"
#include "platform/symbolic_link.h"
#include "platform/temporary_file.h"
#include "platform/temporary_on_share.h"
#include "platform/time_resolution.h"
#include "platform/volume.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace tf {

namespace {

// Puts a FolderReader behind the FolderReading interface. The reader is a member, so the listing
// lasts as long as this object.
class LocalFolderReading final : public FolderReading {
  public:
    LocalFolderReading(const std::string &folder, EntryDetail detail)
        : reader_(folder, false, detail) {}
    bool isOpen() const override { return reader_.isOpen(); }
    bool next(DirEntry &entry) override { return reader_.next(entry); }
    int error() const override { return reader_.error(); }
    bool place(FolderPlace &where) const override { return reader_.place(where); }

  private:
    FolderReader reader_;
};

// Takes over the whole st_mode, type bits included, so code that sets permissions from it masks
// with 07777. The extended attributes are reset because a stat does not tell them: unset means
// "not read", while a set but empty value means "read, and there are none". Without the reset a
// metadata object used twice would keep those of the entry before.
void FillMetadata(EntryMetadata &metadata, const struct stat &st) {
    metadata.mode = st.st_mode;
    metadata.owner = st.st_uid;
    metadata.group = st.st_gid;
    metadata.lastWrite = st.st_mtim;
    metadata.lastAccess = st.st_atim;
    metadata.size = std::uint64_t(st.st_size);
    metadata.links = st.st_nlink;
    metadata.extendedAttributes.reset();
}

// Held by an O_PATH descriptor: it needs no permission to read the folder.
class LocalFolderHold final : public FolderHold {
  public:
    // A failed open is not reported here: fd_ stays negative and place() then returns false.
    explicit LocalFolderHold(const std::string &folder)
        : fd_(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
    ~LocalFolderHold() override {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool place(FolderPlace &where) const override {
        struct stat st;
        // While the descriptor is open the folder's inode cannot be freed, so its number cannot
        // pass to a new folder even if this one is removed. Device and inode thus keep naming the
        // same folder for as long as the hold lives.
        if (fd_ < 0 || fstat(fd_, &st) != 0)
            return false;
        where = {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
        return true;
    }

  private:
    int fd_;
};

// A regular file open for reading. It owns fd from construction on and closes it at the end.
// opened_ is filled once from the stat made at the open and does not follow later changes, so it
// can be compared with the file's state after the copy.
class LocalReadStream final : public ReadStream {
  public:
    LocalReadStream(int fd, const struct stat &st) : fd_(fd) {
        opened_.device = st.st_dev;
        opened_.inode = st.st_ino;
        opened_.size = st.st_size;
        opened_.lastWrite = st.st_mtim;
    }
    ~LocalReadStream() override { ::close(fd_); }

    // Returns the bytes read, which may be fewer than size, 0 at the end of the file, or -1 with
    // the reason kept for error(). A read broken off by a signal before it got anything is
    // repeated, so the caller never sees EINTR.
    std::ptrdiff_t read(void *buffer, std::size_t size) override {
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, size);
            if (got >= 0)
                return got;
            if (errno != EINTR) {
                error_ = errno;
                return -1;
            }
        }
    }
    int error() const override { return error_; }
    const CopiedSource &opened() const override { return opened_; }
    // Asks the descriptor and not the path, so the metadata belongs to the file being read even if
    // its name was given to another one meanwhile. Returns 0 or an errno value.
    int readMetadata(EntryMetadata &metadata, bool attributes) override {
        struct stat st;
        if (fstat(fd_, &st) != 0)
            return errno;
        FillMetadata(metadata, st);
        if (!attributes)
            return 0;
        ExtendedAttributes read;
        // The attribute reader takes a path, and this one leads to the open file itself. ENOTSUP
        // counts as an empty set: a file system without attributes is no reason to fail a copy.
        if (int err = ReadExtendedAttributes("/proc/self/fd/" + std::to_string(fd_), read);
            err != 0 && err != ENOTSUP)
            return err;
        metadata.extendedAttributes = std::move(read);
        return 0;
    }

  private:
    int fd_;
    int error_ = 0;
    CopiedSource opened_;
};

// The extended attributes of the entry at path become exactly wanted.
int MatchAttributesOf(const std::string &path, const ExtendedAttributes &wanted, bool &notKept) {
    // When reading gives ENOTSUP, present stays as it is and MatchAttributes still runs, so it is
    // the one to decide what becomes of wanted attributes that have no place here.
    ExtendedAttributes present;
    if (int err = ReadExtendedAttributes(path, present); err != 0 && err != ENOTSUP)
        return err;
    return MatchAttributes(path, wanted, present, notKept);
}

// Compares the block with itself moved by one byte: if the first byte is 0 and each byte equals
// the next, all are 0. With 0 0 5 0, the bytes 0 0 5 are compared with 0 5 0 and differ. An empty
// block gives false, which also keeps size - 1 from wrapping round.
bool AllZero(const char *at, std::size_t size) {
    return size > 0 && at[0] == 0 && std::memcmp(at, at + 1, size - 1) == 0;
}

// A new file written before it has a name: an unnamed file where the file
// system has them, so that a killed run leaves nothing, else one under a
// temporary name held locked, which the walks take for a copy in progress.
class LocalPendingFile final : public PendingEntry {
  public:
    LocalPendingFile(Place place, int fd, std::string temporary)
        : place_(std::move(place)), fd_(fd), temporary_(std::move(temporary)) {}
    // An entry that was not committed leaves nothing behind. The temporary name is removed while
    // the file is still open; an unnamed file goes with its last descriptor. After a successful
    // commit temporary_ is empty and fd_ is -1, so nothing happens here.
    ~LocalPendingFile() override {
        if (!temporary_.empty())
            unlinkat(place_.dir, temporary_.c_str(), 0);
        if (fd_ >= 0)
            ::close(fd_);
    }

    // Runs of zeros become holes, so that a sparse file takes only the
    // space of its data.
    int write(const void *buffer, std::size_t size) override {
        const char *at = static_cast<const char *>(buffer);
        // Pieces are counted from the start of the buffer, not of the file: 150000 bytes make
        // pieces of 65536, 65536 and 18928. A piece with a single byte other than 0 is written
        // whole. On an error the pieces before it stay written and the caller gets the errno
        // value.
        while (size > 0) {
            const std::size_t piece = std::min(size, kHoleGrain);
            if (AllZero(at, piece)) {
                // Moving past the end reserves nothing and does not lengthen the file; the next
                // write after it does, and leaves the gap as a hole.
                if (lseek(fd_, off_t(piece), SEEK_CUR) < 0)
                    return errno;
                endsInHole_ = true;
            } else if (const int err = WriteAll(at, piece)) {
                return err;
            } else {
                endsInHole_ = false;
            }
            written_ += piece;
            at += piece;
            size -= piece;
        }
        return 0;
    }

    // Runs once all content is written. On a failure the caller gets the reason, and dropping the
    // entry without a commit removes the file.
    OpResult finish(const EntryMetadata &metadata) override {
        // A seek alone does not make the file longer. With 64 KiB of data and then 64 KiB of zeros
        // the file still ends at 65536, and this sets it to the 131072 counted in written_.
        if (endsInHole_ && ftruncate(fd_, off_t(written_)) != 0)
            return OpResult::Failed(errno);
        OpResult result;
        state_ = AsStat(metadata);
        KeepOwner(fd_, state_, true);
        if (metadata.extendedAttributes)
            if (int err = MatchAttributesOf("/proc/self/fd/" + std::to_string(fd_),
                                            *metadata.extendedAttributes,
                                            result.extendedAttributesNotKept))
                return OpResult::Failed(err);
        // After the owner, whose change clears the set-user-ID bits, and the
        // ACL, which sets some bits. Some file systems (FAT) keep no bits and
        // no times of their own: that is not a failure.
        fchmod(fd_, metadata.mode & 07777);
        // The times come after the truncation, since that and the writes before it set the
        // last-write time to now. Linking or renaming the file later leaves it alone.
        const timespec times[2] = {metadata.lastAccess, metadata.lastWrite};
        futimens(fd_, times);
        return result;
    }

    // Gives the file its name in one of three ways: an unnamed file is linked, a temporary one is
    // renamed to a free name for RenameNew, or else renamed to destination itself. finalPath tells
    // the name really taken, which can differ from destination only with RenameNew.
    OpResult commit(const std::string &destination, OnCollision collision) override {
        std::string used = destination;
        int err = 0;
        if (temporary_.empty()) {
            // Only RenameNew goes round again. If "a.txt" looks free but is taken before the link
            // is made, the link gives EEXIST, the next round finds it taken and asks for a free
            // name such as "a (2).txt". The loop ends after 101 tries, so a folder where names
            // keep being taken cannot hold it forever. Other choices get one try.
            for (int attempt = 0;; ++attempt) {
                if (collision == OnCollision::RenameNew && PathTaken(used))
                    used = FreeNameFor(destination);
                err =
                    LinkIntoPlace(fd_, place_, BaseName(used), collision == OnCollision::Overwrite);
                if (err != EEXIST || collision != OnCollision::RenameNew || attempt >= 100)
                    break;
            }
        } else if (collision == OnCollision::RenameNew) {
            // When this fails temporary_ keeps its name, so that the destructor removes the file.
            err = TakeName(temporary_, destination, collision, used);
            if (err == 0)
                temporary_.clear();
        } else {
            err = RenameTemporaryIntoPlace(fd_, temporary_, state_, place_, BaseName(destination),
                                           collision == OnCollision::Overwrite);
            temporary_.clear(); // renamed, or removed when that failed
        }
        if (err != 0)
            return NameTakenSince(OpResult::Failed(err), collision);
        ::close(fd_);
        // Keeps the destructor from closing the number again, which another thread may have been
        // given for a file of its own by then.
        fd_ = -1;
        OpResult placed;
        placed.finalPath = used;
        return placed;
    }

  private:
    // The size of the pieces write() tests for zeros. A smaller one finds more holes but costs
    // more calls.
    static constexpr std::size_t kHoleGrain = 64 * 1024;

    // Writes the whole block from the current offset, which the seeks over holes move as well. One
    // write may take only part of it, so the loop goes on from where that stopped.
    int WriteAll(const char *at, std::size_t size) {
        while (size > 0) {
            const ssize_t put = ::write(fd_, at, size);
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            at += put;
            size -= std::size_t(put);
        }
        return 0;
    }

    Place place_;
    int fd_;
    // Empty for an unnamed file. commit and the destructor tell the two kinds apart by this alone.
    std::string temporary_; // the entry in place_ where it has a name
    // The length the file is to have, holes included.
    std::uint64_t written_ = 0;
    bool endsInHole_ = false;
    // All zero until finish fills it; commit passes it on when it renames a temporary file.
    struct stat state_ {};
};

// A symbolic link on its way to its destination. Its text is given when it is made, so there is no
// content to write and write() refuses. newLink fills link_ before it hands the entry out.
class LocalPendingLink final : public PendingEntry {
  public:
    int write(const void *, std::size_t) override { return EISDIR; }
    OpResult finish(const EntryMetadata &metadata) override {
        link_.keep(metadata.owner, metadata.group, metadata.lastAccess, metadata.lastWrite);
        return OpResult();
    }
    OpResult commit(const std::string &destination, OnCollision collision) override {
        return link_.place(destination, collision);
    }
    PendingLink link_;
};

// One more hard link to a file already made, put in place of what destination names. finish has
// nothing to do, since owner, bits, attributes and times belong to the file and not to a name.
// Only Overwrite is accepted; linkInPlace takes the other choices.
class LocalPendingName final : public PendingEntry {
  public:
    int write(const void *, std::size_t) override { return EISDIR; }
    OpResult finish(const EntryMetadata &) override { return OpResult(); }
    OpResult commit(const std::string &destination, OnCollision collision) override {
        if (collision != OnCollision::Overwrite)
            return OpResult::Failed(EINVAL);
        return copy_.place(destination);
    }
    PendingCopy copy_;
};

} // namespace

// Device and inode stay 0, as EntryMetadata holds neither, so the result must not be used to tell
// whether two entries are the same file.
struct stat AsStat(const EntryMetadata &metadata) {
    struct stat st {};
    st.st_mode = metadata.mode;
    st.st_uid = metadata.owner;
    st.st_gid = metadata.group;
    st.st_size = off_t(metadata.size);
    st.st_nlink = nlink_t(metadata.links);
    st.st_atim = metadata.lastAccess;
    st.st_mtim = metadata.lastWrite;
    return st;
}

// Gives an object even for a folder that cannot be read; callers learn of that from isOpen() and
// error(), not from a null pointer.
std::unique_ptr<FolderReading> LocalFileSystem::listFolder(const std::string &folder,
                                                           EntryDetail detail) {
    return std::make_unique<LocalFolderReading>(folder, detail);
}

int LocalFileSystem::listNames(const std::string &folder, std::vector<std::string> &names) {
    return ListNames(folder, names);
}

int LocalFileSystem::lookUp(const std::string &path, DirEntry &entry, Links links) {
    return links == Links::Followed ? LookUpEntry(path, entry) : LookUpLinkItself(path, entry);
}

// Returns 0 or an errno value. When only the attributes fail, metadata already holds the rest of
// the entry's state. For a symbolic link not followed the attributes stay unset, so they count as
// not read.
int LocalFileSystem::readMetadata(const std::string &path, EntryMetadata &metadata, Links links,
                                  bool attributes) {
    struct stat st;
    if ((links == Links::Followed ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0)
        return errno;
    FillMetadata(metadata, st);
    if (attributes && !S_ISLNK(st.st_mode)) {
        ExtendedAttributes read;
        if (int err = ReadExtendedAttributes(path, read); err != 0 && err != ENOTSUP)
            return err;
        metadata.extendedAttributes = std::move(read);
    }
    return 0;
}

int LocalFileSystem::readLink(const std::string &path, std::string &text) {
    return ReadLinkText(path, text);
}

std::unique_ptr<ReadStream> LocalFileSystem::openRead(const std::string &path, int &error) {
    // O_NONBLOCK: a name that now names a pipe must not hang the open.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    struct stat st;
    // The tests run in order and the first failure gives the error; 0 means a regular file with
    // O_NONBLOCK taken off again, as it was wanted for the open alone. The value is stored before
    // the close below, which could change errno.
    error = fstat(fd, &st) != 0    ? errno
            : S_ISDIR(st.st_mode)  ? EISDIR
            : !S_ISREG(st.st_mode) ? EINVAL // a pipe or a device, never read
            : fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ? errno
                                                                        : 0;
    if (error != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<LocalReadStream>(fd, st);
}

// Tries an unnamed file first and falls back to a temporary name whenever that fails, for whatever
// reason, so the error reported is that of the second try. On success error is left as it was. The
// returned entry owns both the descriptor and the temporary name.
std::unique_ptr<PendingEntry> LocalFileSystem::newFile(const std::string &destination, mode_t mode,
                                                       int &error) {
    Place place = Place::OfPath(destination);
    struct stat wanted {};
    wanted.st_mode = mode;
    const mode_t created = CreationMode(wanted);
    int fd = OpenUnnamedFile(place, created);
    std::string temporary;
    if (fd < 0)
        fd = CreateTemporaryAt(place, created, temporary);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    return std::make_unique<LocalPendingFile>(std::move(place), fd, std::move(temporary));
}

std::unique_ptr<PendingEntry> LocalFileSystem::newLink(const std::string &destination,
                                                       const std::string &text, int &error) {
    auto pending = std::make_unique<LocalPendingLink>();
    if (OpResult made = pending->link_.make(text, destination); !made) {
        error = made.error;
        return nullptr;
    }
    return pending;
}

// result is set on success as well as on failure, so the caller can tell from it why there is no
// entry.
std::unique_ptr<PendingEntry>
LocalFileSystem::newName(const MadeFile &made, const std::string &destination, OpResult &result) {
    auto pending = std::make_unique<LocalPendingName>();
    if (!(result = pending->copy_.link(made, destination)))
        return nullptr;
    return pending;
}

OpResult LocalFileSystem::linkInPlace(const MadeFile &made, const std::string &destination,
                                      OnCollision collision) {
    return LinkInPlace(made, destination, collision);
}

bool LocalFileSystem::lookUpMadeFile(const std::string &path, MadeFile &made) {
    return LookUpMadeFile(path, made);
}

// The process's umask takes its bits from mode, and a name already taken gives EEXIST, also when
// it is a folder.
int LocalFileSystem::makeFolder(const std::string &path, mode_t mode) {
    return mkdir(path.c_str(), mode) == 0 ? 0 : errno;
}

// With replace, rename puts the entry in place of a file at to in one step, so to never goes
// missing in between. Without it, an entry at to is to stay.
int LocalFileSystem::renameEntry(const std::string &from, const std::string &to, bool replace) {
    if (!replace)
        return RenameNoReplace(from, to);
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int LocalFileSystem::removeFile(const std::string &path) {
    return RemoveFile(path) ? 0 : errno;
}

int LocalFileSystem::removeEmptyFolder(const std::string &path) {
    return RemoveEmptyFolder(path) ? 0 : errno;
}

void LocalFileSystem::removeFiles(const std::vector<std::string> &paths, const FileRemoved &done) {
    // Each one look and one removal through its folder held open.
    std::string heldPath;
    Fd held;
    int heldError = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string parent = ParentFolder(paths[i]);
        // The folder is opened again only when the parent changes from one path to the next. Paths
        // a/x, a/y, b/z need two opens, while a/x, b/z, a/y need three, so callers gain by keeping
        // the files of a folder together. The first path opens its folder whatever its parent's
        // text is.
        if (i == 0 || parent != heldPath) {
            heldPath = parent;
            held.reset(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            // Kept because a failed open counts for all following paths of the same folder, and
            // errno may have changed by the time they are reached.
            heldError = errno;
        }
        if (held.get() < 0) {
            done(i, 0, OpResult::Failed(heldError));
            continue;
        }
        const std::string name = BaseName(paths[i]);
        struct stat st;
        // The name is looked up in the held folder and not through the full path, so a folder
        // renamed meanwhile does not lead the removal elsewhere.
        if (fstatat(held.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            done(i, 0, OpResult::Failed(errno));
            continue;
        }
        // Made a folder since it was listed: what is in it is not known.
        if (S_ISDIR(st.st_mode)) {
            done(i, 0, OpResult::Failed(EISDIR));
            continue;
        }
        // The size is passed even when the removal fails, so done must look at the result before
        // it counts the bytes as freed. Each path gets exactly one call of done, in the order of
        // paths.
        done(i, std::uint64_t(st.st_size),
             unlinkat(held.get(), name.c_str(), 0) == 0 ? OpResult() : OpResult::Failed(errno));
    }
}

OpResult LocalFileSystem::removeTree(const std::string &path) {
    return DeletePath(path, false);
}

OpResult LocalFileSystem::moveToTrash(const std::string &path) {
    return DeletePath(path, true);
}

OpResult LocalFileSystem::mountsKeptOut(const std::string &path) {
    return MountsKeptOut(path);
}

TemporaryHold LocalFileSystem::leftoverTemporary(const std::string &path, bool remove, int &error) {
    // On a share a fresh one may be another machine's copy, whose lock is
    // not seen here.
    if (MayBeCopyInProgressElsewhere(path))
        return TemporaryHold::Held;
    return RemoveUnheldTemporary(path, remove, error);
}

// Does by path, for an entry that already has its name, what finish does by descriptor for a new
// file. Fails only when the entry cannot be looked up or its attributes cannot be matched; what
// the file system does not take of owner, bits and times does not change the result.
OpResult LocalFileSystem::applyMetadata(const std::string &path, const EntryMetadata &metadata) {
    struct stat now;
    if (lstat(path.c_str(), &now) != 0)
        return OpResult::Failed(errno);
    OpResult result;
    if (MayChangeOwner() && (now.st_uid != metadata.owner || now.st_gid != metadata.group))
        fchownat(AT_FDCWD, path.c_str(), metadata.owner, metadata.group, AT_SYMLINK_NOFOLLOW);
    // A link's own bits and attributes mean nothing, and the calls would
    // follow it.
    if (!S_ISLNK(now.st_mode)) {
        if (metadata.extendedAttributes)
            if (int err = MatchAttributesOf(path, *metadata.extendedAttributes,
                                            result.extendedAttributesNotKept))
                return OpResult::Failed(err);
        // Some file systems (FAT) keep no bits: that is not a failure.
        if ((now.st_mode & 07777) != (metadata.mode & 07777))
            fchmodat(AT_FDCWD, path.c_str(), metadata.mode & 07777, 0);
    }
    const timespec times[2] = {metadata.lastAccess, metadata.lastWrite};
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    return result;
}

// UTIME_OMIT leaves the last access as it is. A symbolic link gets the time itself, not the file
// it leads to.
int LocalFileSystem::setLastWrite(const std::string &path, const timespec &lastWrite) {
    const timespec times[2] = {{0, UTIME_OMIT}, lastWrite};
    return utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

bool LocalFileSystem::setAttributes(const std::string &path, std::uint32_t attributes) {
    return SetAttributes(path, attributes);
}

// Also works for a path not made yet, by asking its nearest existing ancestor.
std::optional<std::uint64_t> LocalFileSystem::freeBytes(const std::string &path) {
    return AvailableBytes(path);
}

std::string LocalFileSystem::volumeRoot(const std::string &path) {
    return VolumeRoot(path);
}

bool LocalFileSystem::isMountTop(const std::string &folder) {
    return IsMountTop(folder);
}

bool LocalFileSystem::isVolumeRoot(const std::string &folder) {
    return IsVolumeRoot(folder);
}

std::vector<std::string> LocalFileSystem::mountPointsBelow(const std::string &folder) {
    return MountPointsBelow(folder);
}

// Never null, even if the folder cannot be opened; place() on the result tells. The folder stays
// held until the last shared pointer to it is gone.
std::shared_ptr<const FolderHold> LocalFileSystem::holdFolder(const std::string &folder) {
    return std::make_shared<const LocalFolderHold>(folder);
}

std::string LocalFileSystem::fileSystemType(const std::string &path) {
    return FileSystemTypeName(path);
}

bool LocalFileSystem::isNetworkOrFuse(const std::string &path) {
    return IsNetworkOrFuseFileSystem(FileSystemTypeName(path));
}

std::string LocalFileSystem::volumeLabel(const std::string &path) {
    return VolumeLabel(path);
}

std::string LocalFileSystem::fileSystemId(const std::string &path) {
    return FileSystemId(path);
}

std::string LocalFileSystem::formerFileSystemId(const std::string &path) {
    return KernelFileSystemId(path);
}

FileTime LocalFileSystem::timeGrid(const std::string &folder, const std::string &type,
                                   bool mayWrite) {
    return TimeResolution(folder, type, mayWrite);
}

bool LocalFileSystem::ignoresCase(const std::string &folder, const std::string &type,
                                  bool mayWrite) {
    return IgnoresCase(folder, type, mayWrite);
}

// Made at the first call, which the language keeps to a single thread even when several arrive at
// once.
LocalFileSystem &LocalSide() {
    static LocalFileSystem side;
    return side;
}

} // namespace tf
