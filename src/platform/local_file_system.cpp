#include "platform/local_file_system.h"

#include "platform/case_sensitivity.h"
#include "platform/file_attributes.h"
#include "platform/file_metadata.h"
#include "platform/free_space.h"
#include "platform/name_taking.h"
#include "platform/path_removal.h"
#include "platform/pending_copy.h"
#include "platform/symbolic_link.h"
#include "platform/temporary_file.h"
#include "platform/time_resolution.h"
#include "platform/volume.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace tf {

namespace {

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

class LocalReadStream final : public ReadStream {
  public:
    LocalReadStream(int fd, const struct stat &st) : fd_(fd) {
        opened_.device = st.st_dev;
        opened_.inode = st.st_ino;
        opened_.size = st.st_size;
        opened_.lastWrite = st.st_mtim;
    }
    ~LocalReadStream() override { ::close(fd_); }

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
    int readMetadata(EntryMetadata &metadata, bool attributes) override {
        struct stat st;
        if (fstat(fd_, &st) != 0)
            return errno;
        FillMetadata(metadata, st);
        if (!attributes)
            return 0;
        ExtendedAttributes read;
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

// Extended attributes onto an open file or a path (never through a link);
// those the target cannot hold are told in notKept.
template <typename Set>
int SetExtendedAttributes(const std::map<std::string, std::string> &attributes, bool &notKept,
                          Set set) {
    for (const auto &[name, value] : attributes)
        if (set(name.c_str(), value.data(), value.size()) != 0)
            if (int err = AttributeSetFailure(name.c_str(), errno, notKept))
                return err;
    return 0;
}

// A file written under a temporary name that this process holds open, so
// that the walks take it for a copy in progress, until it takes its name.
class LocalPendingFile final : public PendingEntry {
  public:
    LocalPendingFile(int fd, std::string temporary) : fd_(fd), temporary_(std::move(temporary)) {}
    ~LocalPendingFile() override {
        if (!temporary_.empty())
            unlink(temporary_.c_str());
        if (fd_ >= 0)
            ::close(fd_);
    }

    int write(const void *buffer, std::size_t size) override {
        const char *at = static_cast<const char *>(buffer);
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

    OpResult finish(const EntryMetadata &metadata) override {
        OpResult result;
        const struct stat st = AsStat(metadata);
        KeepOwner(fd_, st, true);
        // After the owner: a change of owner clears the set-id bits.
        if (fchmod(fd_, metadata.mode & 07777) != 0)
            return OpResult::Failed(errno);
        if (metadata.extendedAttributes)
            if (int err = SetExtendedAttributes(
                    *metadata.extendedAttributes, result.extendedAttributesNotKept,
                    [this](const char *name, const void *value, std::size_t size) {
                        return fsetxattr(fd_, name, value, size, 0);
                    }))
                return OpResult::Failed(err);
        const timespec times[2] = {metadata.lastAccess, metadata.lastWrite};
        if (futimens(fd_, times) != 0)
            return OpResult::Failed(errno);
        return result;
    }

    OpResult commit(const std::string &destination, OnCollision collision) override {
        std::string used;
        if (const int err = TakeName(temporary_, destination, collision, used))
            return NameTakenSince(OpResult::Failed(err), collision);
        temporary_.clear();
        ::close(fd_);
        fd_ = -1;
        OpResult placed;
        placed.finalPath = used;
        return placed;
    }

  private:
    int fd_;
    std::string temporary_;
};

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
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        error = S_ISDIR(st.st_mode) ? EISDIR : errno ? errno : EINVAL;
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<LocalReadStream>(fd, st);
}

std::unique_ptr<PendingEntry> LocalFileSystem::newFile(const std::string &destination, mode_t mode,
                                                       int &error) {
    std::string temporary;
    const int fd = CreateTemporaryFile(ParentFolder(destination), mode & 07777, temporary);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    return std::make_unique<LocalPendingFile>(fd, std::move(temporary));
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

int LocalFileSystem::makeFolder(const std::string &path, mode_t mode) {
    return mkdir(path.c_str(), mode) == 0 ? 0 : errno;
}

int LocalFileSystem::rename(const std::string &from, const std::string &to, bool replace) {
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

OpResult LocalFileSystem::removeTree(const std::string &path) {
    return DeletePath(path, false);
}

OpResult LocalFileSystem::moveToTrash(const std::string &path) {
    return DeletePath(path, true);
}

OpResult LocalFileSystem::mountsKeptOut(const std::string &path) {
    return MountsKeptOut(path);
}

OpResult LocalFileSystem::applyMetadata(const std::string &path, const EntryMetadata &metadata) {
    struct stat now;
    if (lstat(path.c_str(), &now) != 0)
        return OpResult::Failed(errno);
    OpResult result;
    if (MayChangeOwner() && (now.st_uid != metadata.owner || now.st_gid != metadata.group))
        fchownat(AT_FDCWD, path.c_str(), metadata.owner, metadata.group, AT_SYMLINK_NOFOLLOW);
    if (!S_ISLNK(now.st_mode)) {
        // A link's own bits mean nothing, and chmod would follow it.
        if (fchmodat(AT_FDCWD, path.c_str(), metadata.mode & 07777, 0) != 0)
            return OpResult::Failed(errno);
        if (metadata.extendedAttributes) {
            // Exactly the ones given: an ACL the entry took over from its
            // folder, or one removed from the source since, goes.
            ExtendedAttributes present;
            if (ReadExtendedAttributes(path, present) == 0)
                for (const auto &[name, value] : present)
                    if (!metadata.extendedAttributes->count(name) &&
                        lremovexattr(path.c_str(), name.c_str()) != 0 && errno != ENODATA)
                        if (int err = AttributeSetFailure(name.c_str(), errno,
                                                          result.extendedAttributesNotKept))
                            return OpResult::Failed(err);
            if (int err = SetExtendedAttributes(
                    *metadata.extendedAttributes, result.extendedAttributesNotKept,
                    [&path](const char *name, const void *value, std::size_t size) {
                        return lsetxattr(path.c_str(), name, value, size, 0);
                    }))
                return OpResult::Failed(err);
        }
    }
    const timespec times[2] = {metadata.lastAccess, metadata.lastWrite};
    if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        return OpResult::Failed(errno);
    return result;
}

int LocalFileSystem::setLastWrite(const std::string &path, const timespec &lastWrite) {
    const timespec times[2] = {{0, UTIME_OMIT}, lastWrite};
    return utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

bool LocalFileSystem::setAttributes(const std::string &path, std::uint32_t attributes) {
    return SetAttributes(path, attributes);
}

std::optional<std::uint64_t> LocalFileSystem::freeBytes(const std::string &path) {
    return AvailableBytes(path);
}

std::string LocalFileSystem::volumeRoot(const std::string &path) {
    return VolumeRoot(path);
}

bool LocalFileSystem::isMountTop(const std::string &folder) {
    return IsMountTop(folder);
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

LocalFileSystem &LocalSide() {
    static LocalFileSystem side;
    return side;
}

} // namespace tf
