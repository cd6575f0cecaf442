#pragma once
// One replacement at a time of each of the program's own files (settings,
// task lists, the log), among all the windows and runs that share them: an
// advisory lock (flock) on a small file beside the replaced one, NAME.lock.
// Readers take no lock; the replacement by rename already shows them either
// the old file or the new one.
//
// The lock file holds nothing and is never removed: a process that removed it
// could not know that nobody holds it, and the next one would then lock a new
// file of the same name while the old one is still held. The system drops a
// lock when its holder ends, however it ends.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace tf {

// A name beside path: its last name with suffix added, that name cut short
// (at the start of a character) where both together would be longer than a
// file system takes.
std::string NameBeside(const std::string &path, std::string_view suffix);

// The lock file of file.
std::string LockFilePath(const std::string &file);

enum class LockTry {
    Held,
    Busy,        // another process holds it
    Unavailable, // no plain file to lock, or a file system that keeps no such locks
};

// Opens a plain file for locking, never a link, pipe or device, and never
// waiting on one. create makes it (with the umask's permissions) when it is
// missing. -1 when it cannot be opened or is something else than a plain file.
int OpenToLock(const std::string &path, bool create);

// One try at the exclusive lock of an open file, without waiting.
LockTry TryLock(int fd);

// How long a writer waits for another's replacement to end before it says so
// or goes on without the lock. A replacement takes milliseconds; only a very
// long log or a holder that is stopped takes longer.
inline constexpr std::chrono::milliseconds kLockPatience{3000};

struct LockWait {
    // Called between tries, so that a window stays responsive.
    std::function<void()> betweenTries;
    // After kLockPatience: true waits on until the lock is had (a writer that
    // carries the old content on would otherwise lose what the holder adds),
    // and stillBusy is called once to tell the user why nothing happens;
    // false gives up waiting, and the file is replaced without the lock.
    bool untilHeld = false;
    std::function<void()> stillBusy;
};

class OwnFileLock {
  public:
    OwnFileLock() = default;
    // Releases the lock.
    ~OwnFileLock();
    OwnFileLock(const OwnFileLock &) = delete;
    OwnFileLock &operator=(const OwnFileLock &) = delete;

    // Takes the lock of file, waiting as wait says. Held, Unavailable, or
    // Busy when the wait was given up.
    LockTry acquire(const std::string &file, const LockWait &wait);
    bool held() const { return fd_ >= 0; }
    void release();

  private:
    int fd_ = -1;
};

// A lock held for as long as a run of a task goes on, taken with one try.
class NoWaitLock {
  public:
    NoWaitLock() = default;
    ~NoWaitLock();
    NoWaitLock(const NoWaitLock &) = delete;
    NoWaitLock &operator=(const NoWaitLock &) = delete;

    // One try at the lock file lockPath, made where create: Held, Busy when
    // another process holds it, or Unavailable when it cannot be kept there.
    LockTry take(const std::string &lockPath, bool create);

  private:
    int fd_ = -1;
};

} // namespace tf
