#include "platform/file_lock.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tf {

namespace {

// Short against the milliseconds a replacement takes, long enough that
// several waiting processes do not keep the processor busy.
constexpr std::chrono::milliseconds kRetryPause{20};

// O_NONBLOCK: a name that became a pipe or device since it was looked at must
// not hang the open; the type is checked on what was opened.
constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

} // namespace

std::string NameBeside(const std::string &path, std::string_view suffix) {
    const std::size_t nameStart = path.rfind('/') + 1; // 0 without a folder
    std::size_t nameEnd = path.size();
    if (nameEnd - nameStart + suffix.size() > NAME_MAX) {
        nameEnd = nameStart + (NAME_MAX > suffix.size() ? NAME_MAX - suffix.size() : 0);
        // Not inside a UTF-8 sequence.
        while (nameEnd > nameStart && (static_cast<unsigned char>(path[nameEnd]) & 0xC0) == 0x80)
            --nameEnd;
    }
    return path.substr(0, nameEnd).append(suffix);
}

std::string LockFilePath(const std::string &file) {
    return NameBeside(file, ".lock");
}

int OpenToLock(const std::string &path, bool create) {
    struct stat seen;
    if (lstat(path.c_str(), &seen) != 0) {
        if (errno != ENOENT || !create)
            return -1;
        const int made = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0666);
        if (made >= 0 || errno != EEXIST)
            return made;
        // Another process made it in between.
        if (lstat(path.c_str(), &seen) != 0)
            return -1;
    }
    if (!S_ISREG(seen.st_mode))
        return -1;
    // Some network file systems lock only what is open for writing; a file
    // this user may not write is still locked where the system allows it.
    int fd = ::open(path.c_str(), O_RDWR | kOpenFlags);
    if (fd < 0 && (errno == EACCES || errno == EROFS))
        fd = ::open(path.c_str(), O_RDONLY | kOpenFlags);
    if (fd < 0)
        return -1;
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != seen.st_dev ||
        opened.st_ino != seen.st_ino) {
        close(fd);
        return -1;
    }
    return fd;
}

LockTry TryLock(int fd) {
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        return errno == EWOULDBLOCK ? LockTry::Busy : LockTry::Unavailable;
    }
    return LockTry::Held;
}

OwnFileLock::~OwnFileLock() {
    release();
}

LockTry OwnFileLock::acquire(const std::string &file, const LockWait &wait) {
    release();
    const int fd = OpenToLock(LockFilePath(file), true);
    if (fd < 0)
        return LockTry::Unavailable;
    const auto start = std::chrono::steady_clock::now();
    bool told = false;
    LockTry got;
    while ((got = TryLock(fd)) == LockTry::Busy) {
        if (std::chrono::steady_clock::now() - start >= kLockPatience) {
            if (!wait.untilHeld)
                break;
            if (!told && wait.stillBusy)
                wait.stillBusy();
            told = true;
        }
        if (wait.betweenTries)
            wait.betweenTries();
        std::this_thread::sleep_for(kRetryPause);
    }
    if (got == LockTry::Held)
        fd_ = fd;
    else
        close(fd);
    return got;
}

void OwnFileLock::release() {
    // Closing the only descriptor of the lock file drops the lock.
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

NoWaitLock::~NoWaitLock() {
    if (fd_ >= 0)
        close(fd_);
}

LockTry NoWaitLock::take(const std::string &lockPath, bool create) {
    const int fd = OpenToLock(lockPath, create);
    if (fd < 0)
        return LockTry::Unavailable;
    const LockTry got = TryLock(fd);
    if (got != LockTry::Held) {
        close(fd);
        return got;
    }
    if (fd_ >= 0)
        close(fd_);
    fd_ = fd;
    return got;
}

} // namespace tf
