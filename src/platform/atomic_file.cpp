#include "platform/atomic_file.h"

#include "platform/directory.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tf {

namespace {

// Large enough that a long file costs few system calls, small enough not to
// matter beside the program's own memory.
constexpr std::size_t kBufferBytes = 256 * 1024;

// A temporary of NAME is NAME.tandemfold-XXXXXX.tmp, the X made by mkostemps
// and NAME cut short if need be (NameBeside): distinct enough that no file a
// user keeps beside a list ("Tasks.tsk.backup") is ever taken for one.
constexpr std::string_view kTemporaryName = ".tandemfold-XXXXXX.tmp";
constexpr std::size_t kRandomLength = 6;
constexpr std::size_t kSuffixLength = 4; // ".tmp"

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

// The file a replacement of path replaces: a link is followed to the file it
// names, so that writers through the link and through the file's own name
// take turns on the same lock.
std::string ReplacedFile(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char *real = realpath(path.c_str(), nullptr)) {
            std::string file = real;
            free(real);
            return file;
        }
    }
    return path;
}

bool IsRandomCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Whether name is one that mkostemps makes of pattern.
bool IsMadeOf(std::string_view pattern, std::string_view name) {
    if (name.size() != pattern.size())
        return false;
    const std::size_t random = pattern.size() - kSuffixLength - kRandomLength;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const bool isRandom = i >= random && i < random + kRandomLength;
        if (isRandom ? !IsRandomCharacter(name[i]) : name[i] != pattern[i])
            return false;
    }
    return true;
}

// Called with the file's turn held: no writer that takes turns is then
// between making its temporary and locking it, so a temporary that nobody
// holds is one whose writer ended before its rename.
void RemoveLeftoverTemporaries(const std::string &file) {
    const std::size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : file.substr(0, slash);
    const std::string fileName = slash == std::string::npos ? file : file.substr(slash + 1);
    const std::string pattern = NameBeside(fileName, kTemporaryName);
    std::vector<std::string> names;
    // A listing cut short leaves the rest for a later replacement.
    ListNames(folder, names);
    for (const std::string &name : names) {
        if (!IsMadeOf(pattern, name))
            continue;
        const std::string path = folder + "/" + name;
        const int fd = OpenToLock(path, false);
        if (fd < 0)
            continue;
        // Still the file that was locked: a writer's rename takes the name away.
        struct stat locked, named;
        if (TryLock(fd) == LockTry::Held && fstat(fd, &locked) == 0 &&
            lstat(path.c_str(), &named) == 0 && locked.st_dev == named.st_dev &&
            locked.st_ino == named.st_ino)
            unlink(path.c_str());
        close(fd);
    }
}

} // namespace

bool IsTemporaryOf(const std::string &file, const std::string &path) {
    const std::size_t nameStart = file.rfind('/') + 1; // 0 without a folder
    if (path.compare(0, nameStart, file, 0, nameStart) != 0 ||
        path.find('/', nameStart) != std::string::npos)
        return false;
    return IsMadeOf(NameBeside(file.substr(nameStart), kTemporaryName),
                    std::string_view(path).substr(nameStart));
}

AtomicFileWriter::~AtomicFileWriter() {
    discard();
}

void AtomicFileWriter::lock(const std::string &path, const LockWait &wait) {
    lockedFile_ = ReplacedFile(path);
    lock_.acquire(lockedFile_, wait);
}

bool AtomicFileWriter::open(const std::string &path) {
    discard();
    target_ = ReplacedFile(path);
    if (target_ != lockedFile_)
        lock(target_, {});
    struct stat st;
    const bool exists = stat(target_.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
        return false;
    if (lock_.held())
        RemoveLeftoverTemporaries(target_);
    std::string name = NameBeside(target_, kTemporaryName);
    fd_ = mkostemps(name.data(), int(kSuffixLength), O_CLOEXEC);
    if (fd_ < 0)
        return false;
    // Busy only for a writer that went on without the file's turn: the holder
    // of the turn took the new temporary for a leftover and removes it.
    if (TryLock(fd_) == LockTry::Busy) {
        close(fd_);
        fd_ = -1;
        return false;
    }
    temporary_ = name;
    if (exists) {
        fchmod(fd_, st.st_mode & 07777);
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd_, 0666 & ~mask);
    }
    buffer_.reserve(kBufferBytes);
    size_ = 0;
    failed_ = false;
    return true;
}

void AtomicFileWriter::write(std::string_view bytes) {
    size_ += bytes.size();
    if (failed_)
        return;
    if (buffer_.size() + bytes.size() > kBufferBytes)
        flush();
    if (bytes.size() >= kBufferBytes)
        failed_ = failed_ || !WriteAll(fd_, bytes);
    else
        buffer_.append(bytes);
}

void AtomicFileWriter::flush() {
    if (fd_ >= 0 && !failed_)
        failed_ = !WriteAll(fd_, buffer_);
    buffer_.clear();
}

void AtomicFileWriter::truncate(std::uint64_t size) {
    if (size >= size_)
        return;
    flush();
    if (!failed_)
        failed_ = ftruncate(fd_, off_t(size)) != 0 || lseek(fd_, off_t(size), SEEK_SET) < 0;
    size_ = size;
}

bool AtomicFileWriter::commit() {
    if (fd_ < 0)
        return false;
    flush();
    // Renamed while still open and locked, so that the temporary is never
    // found unlocked under its name. The sync reports what a close would.
    const bool ok = !failed_ && fsync(fd_) == 0 && rename(temporary_.c_str(), target_.c_str()) == 0;
    if (ok)
        temporary_.clear();
    discard();
    lock_.release();
    lockedFile_.clear();
    return ok;
}

void AtomicFileWriter::discard() {
    if (!temporary_.empty())
        unlink(temporary_.c_str());
    temporary_.clear();
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    buffer_.clear();
}

bool WriteFileAtomically(const std::string &path, std::string_view bytes) {
    AtomicFileWriter file;
    if (!file.open(path))
        return false;
    file.write(bytes);
    return file.commit();
}

} // namespace tf
