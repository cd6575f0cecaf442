#include "platform/directory.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {

namespace {

// For a followed link, st describes the target while the name is the link's own: a link ".cfg" to
// a writable folder is a directory, hidden and a reparse point. Read-only reflects the owner's
// write bit, not whether this process may write.
std::uint32_t AttributesFromStat(const std::string &name, const struct stat &st, bool isLink) {
    std::uint32_t a = 0;
    if (S_ISDIR(st.st_mode))
        a |= kAttrDirectory;
    else
        a |= kAttrArchive;
    if ((st.st_mode & S_IWUSR) == 0)
        a |= kAttrReadOnly;
    if (!name.empty() && name[0] == '.' && name != "." && name != "..")
        a |= kAttrHidden;
    if (isLink)
        a |= kAttrReparsePoint;
    return a;
}

bool IsSpecial(mode_t mode) {
    return S_ISFIFO(mode) || S_ISSOCK(mode) || S_ISCHR(mode) || S_ISBLK(mode);
}

void FillEntry(DirEntry &entry, const struct stat &st, bool isLink) {
    // StatEntry puts the target's data in st when it can reach it, so a mode that still says link
    // means it could not.
    entry.dangling = isLink && S_ISLNK(st.st_mode);
    entry.attributes = AttributesFromStat(entry.name, st, isLink);
    entry.size = S_ISDIR(st.st_mode) || IsSpecial(st.st_mode) ? 0 : std::uint64_t(st.st_size);
    // st_blocks counts units of 512 bytes. A 100-byte file in 8 blocks gives min(100, 4096) = 100;
    // a sparse file of 1 MiB with 8 blocks gives 4096.
    entry.allocated = std::min(entry.size, std::uint64_t(st.st_blocks) * 512);
    entry.lastWrite = FileTimeFromTimespec(st.st_mtim);
    entry.special = IsSpecial(st.st_mode);
    entry.device = st.st_dev;
    entry.inode = st.st_ino;
    entry.links = st.st_nlink;
    entry.metadataChanged = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

// stat that follows links, falling back to the link itself when it dangles
// (or leads somewhere we may not look). 0 or errno.
int StatEntry(int dirFd, const char *name, struct stat &st, bool &isLink) {
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    isLink = S_ISLNK(st.st_mode);
    if (isLink) {
        // A separate buffer, so that a failed look at the target leaves the link's own data in st.
        struct stat target;
        if (fstatat(dirFd, name, &target, 0) == 0)
            st = target;
    }
    return 0;
}

bool NoSuchEntry(int err) {
    return err == ENOENT || err == ENOTDIR;
}

} // namespace

FolderReader::FolderReader(const std::string &folder, bool withDots, EntryDetail detail)
    : detail_(detail) {
    // O_NONBLOCK: a folder name that now names a pipe or device must not
    // hang the open; O_DIRECTORY refuses it anyway.
    int fd = open(folder.empty() ? "." : folder.c_str(),
                  O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        // On success the stream owns fd and closedir closes it; on failure fd is still ours to
        // close.
        dir_ = fdopendir(fd);
        if (!dir_) {
            error_ = errno;
            ::close(fd);
        }
    } else {
        error_ = errno;
    }
    dotsLeft_ = (withDots && dir_) ? 2 : 0;
}

FolderReader::~FolderReader() {
    if (dir_)
        closedir(dir_);
}

bool FolderReader::next(DirEntry &entry) {
    if (!dir_)
        return false;
    int fd = dirfd(dir_);
    if (dotsLeft_ > 0) {
        entry.name = dotsLeft_ == 2 ? "." : "..";
        --dotsLeft_;
        struct stat st;
        bool isLink = false;
        // The count is already lowered, so this recursion moves on to the other dot entry or to
        // the listing and ends.
        if (StatEntry(fd, entry.name.c_str(), st, isLink) != 0)
            return next(entry);
        FillEntry(entry, st, isLink);
        return true;
    }
    for (;;) {
        // readdir returns null both at the end and on failure; errno tells them apart only if it
        // was cleared before the call.
        errno = 0;
        dirent *d = readdir(dir_);
        if (!d) {
            if (errno != 0 && error_ == 0)
                error_ = errno;
            return false;
        }
        const char *n = d->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        struct stat st;
        bool isLink = false;
        // The type reported by readdir spares a stat per file. Such an entry has zero size, time,
        // device and inode, and its made-up mode keeps it from looking read-only. Folders, links
        // and entries of unknown type still take the stat below.
        if (detail_ == EntryDetail::FilesByName && d->d_type == DT_REG) {
            st = {};
            st.st_mode = S_IFREG | S_IRUSR | S_IWUSR;
            entry.name = n;
            FillEntry(entry, st, false);
            return true;
        }
        if (int err = StatEntry(fd, n, st, isLink)) {
            // Vanished between readdir and stat: simply no longer there. Any
            // other failure leaves a name we know nothing about.
            if (!NoSuchEntry(err) && error_ == 0)
                error_ = err;
            continue;
        }
        entry.name = n;
        FillEntry(entry, st, isLink);
        return true;
    }
}

// Asks the open descriptor, not the name, so the answer is the folder being read even if its path
// now leads elsewhere.
bool FolderReader::place(FolderPlace &where) const {
    struct stat st;
    if (!dir_ || fstat(dirfd(dir_), &st) != 0)
        return false;
    where = {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
    return true;
}

// Returns 0 or errno. After a failure midway, names keeps what was read so far. The order is
// whatever readdir gives.
int ListNames(const std::string &folder, std::vector<std::string> &names) {
    names.clear();
    const int fd = open(folder.empty() ? "." : folder.c_str(),
                        O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    DIR *dir = fdopendir(fd);
    if (!dir) {
        const int err = errno;
        ::close(fd);
        return err;
    }
    int err = 0;
    for (;;) {
        errno = 0;
        const dirent *d = readdir(dir);
        if (!d) {
            // Still 0 at a normal end. Taken before closedir, which may change errno.
            err = errno;
            break;
        }
        const char *n = d->d_name;
        if (!(n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))))
            names.emplace_back(n);
    }
    closedir(dir);
    return err;
}

int LookUpEntry(const std::string &path, DirEntry &entry) {
    struct stat st;
    bool isLink = false;
    if (int err = StatEntry(AT_FDCWD, path.c_str(), st, isLink))
        return err;
    entry.name = BaseName(path);
    FillEntry(entry, st, isLink);
    return 0;
}

// Unlike LookUpEntry, describes the link and not its target, so the size is that of the link
// itself.
int LookUpLinkItself(const std::string &path, DirEntry &entry) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return errno;
    entry.name = BaseName(path);
    FillEntry(entry, st, S_ISLNK(st.st_mode));
    entry.dangling = false; // where it leads was not looked at
    return 0;
}

bool FindEntry(const std::string &path, DirEntry &entry) {
    return LookUpEntry(path, entry) == 0;
}

std::uint32_t GetAttributes(const std::string &path) {
    DirEntry e;
    return FindEntry(path, e) ? e.attributes : kInvalidAttributes;
}

bool SetAttributes(const std::string &path, std::uint32_t attributes) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return false;
    // A link carries no permissions of its own, and changing them through it
    // would change whatever it points to.
    if (S_ISLNK(st.st_mode))
        return true;
    mode_t mode = st.st_mode & 07777;
    // Read-only removes write permission for everyone, but clearing it gives write back to the
    // owner alone: 0644 becomes 0444, and 0444 becomes 0644, whereas 0664 does not return from
    // 0444.
    mode_t wanted = (attributes & kAttrReadOnly) ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
    if (wanted == mode)
        return true;
    return chmod(path.c_str(), wanted) == 0;
}

// Anything but a folder counts, devices and pipes included. A dangling link does not, since stat
// follows it.
bool FileExists(const std::string &path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string &path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateFolder(const std::string &path) {
    return mkdir(path.c_str(), 0777) == 0;
}

// With only "/a" there, "/a/b/c" fails with ENOENT, the recursion makes "/a/b", and the last mkdir
// then makes "/a/b/c". A relative path ends the recursion at the empty parent, which counts as
// present.
bool CreateFolderPath(const std::string &path, unsigned mode) {
    if (path.empty())
        return true;
    // Made first, looked at only when that fails: on a share each look costs
    // a round trip, and most folders made are new.
    if (mkdir(path.c_str(), mode_t(mode)) == 0)
        return true;
    if (errno != ENOENT) {
        const int why = errno;
        if (DirectoryExists(path)) // there already (or made meanwhile) is as good
            return true;
        // DirectoryExists may have changed errno, and the caller should find the reason mkdir
        // gave.
        errno = why;
        return false;
    }
    const std::string parent = ParentFolder(path);
    // A path that is its own parent, such as "/", would otherwise recurse without end.
    if (parent == path || !CreateFolderPath(parent, mode))
        return false;
    // Made meanwhile by someone else is as good.
    return mkdir(path.c_str(), mode_t(mode)) == 0 || DirectoryExists(path);
}

bool RemoveFile(const std::string &path) {
    return unlink(path.c_str()) == 0;
}

bool RemoveEmptyFolder(const std::string &path) {
    return rmdir(path.c_str()) == 0;
}

namespace {

// The length of the server part of a remote address ("sftp://user@host:port"),
// which the path helpers keep whole; 0 for a path of this machine.
std::size_t ServerPartLength(const std::string &path) {
    static constexpr char kScheme[] = "sftp://";
    // Less the terminating zero, which sizeof counts: 7.
    constexpr std::size_t kLength = sizeof kScheme - 1;
    if (path.size() < kLength)
        return 0;
    for (std::size_t i = 0; i < kLength; ++i)
        if (std::tolower(static_cast<unsigned char>(path[i])) != kScheme[i])
            return 0;
    const std::size_t slash = path.find('/', kLength);
    return slash == std::string::npos ? path.size() : slash;
}

// Trailing slashes are ignored: "/a/b/" gives "/a", "/a" gives "/", "/" stays "/", and a bare "a"
// gives "".
std::string LocalParent(const std::string &path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    auto slash = p.rfind('/');
    if (slash == std::string::npos)
        return "";
    if (slash == 0)
        return "/";
    return p.substr(0, slash);
}

// "/a/b/" gives "b"; "/" gives "", as nothing follows its slash.
std::string LocalBaseName(const std::string &path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

} // namespace

// An address of the login folder itself ("sftp://host") goes on as one in it.
std::string JoinPath(const std::string &folder, const std::string &name) {
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    if (const std::size_t server = ServerPartLength(folder); server == folder.size())
        return folder + "/~/" + name;
    return folder + "/" + name;
}

// The parent of a server's top ("sftp://host/") is that top, as "/" is its own.
std::string ParentFolder(const std::string &path) {
    const std::size_t server = ServerPartLength(path);
    if (server == 0)
        return LocalParent(path);
    if (server == path.size())
        return path;
    return path.substr(0, server) + LocalParent(path.substr(server));
}

std::string BaseName(const std::string &path) {
    const std::size_t server = ServerPartLength(path);
    return LocalBaseName(server == 0 ? path : path.substr(server));
}

std::string WithTrailingSlash(const std::string &path) {
    if (!path.empty() && path.back() == '/')
        return path;
    // The test against 0 matters for an empty path, where both lengths are 0; it gets a plain "/".
    if (const std::size_t server = ServerPartLength(path); server != 0 && server == path.size())
        return path + "/~/";
    return path + "/";
}

std::string NearestExistingAncestor(const std::string &path) {
    std::string p = path;
    // The climb ends at "/" or at an empty parent; the guard bounds it for a path whose parent is
    // itself, such as a server's top.
    for (int guard = 0; guard < 4096 && !p.empty(); ++guard) {
        struct stat st;
        if (stat(p.c_str(), &st) == 0)
            return p;
        if (p == "/")
            break;
        p = ParentFolder(p);
    }
    return "";
}

// Comparing device and inode sees through links and different spellings. Parts of path that do not
// exist yet are climbed past, so "/a/new/x" is inside "/a" before "new" is made. A folder that
// cannot be examined gives false.
bool IsSameOrInside(const std::string &path, const std::string &folder) {
    struct stat f;
    if (stat(folder.c_str(), &f) != 0)
        return false;
    // Climb from path to the root, comparing each ancestor with folder by identity.
    std::string p = path;
    for (int guard = 0; guard < 4096 && !p.empty(); ++guard) {
        struct stat s;
        if (stat(p.c_str(), &s) == 0 && s.st_dev == f.st_dev && s.st_ino == f.st_ino)
            return true;
        if (p == "/")
            break;
        p = ParentFolder(p);
    }
    return false;
}

} // namespace tf
