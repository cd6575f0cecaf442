/*
 * Makes files under random temporary names and tells one in use from a leftover by an exclusive
 * flock. A creator makes the file, locks it, then checks that it still has a name, since a cleanup
 * may run between the first two steps. The cleanup tries the same lock without waiting and unlinks
 * while holding it. The lock lasts as long as the creator's open descriptor, so a killed process
 * lets go of it by itself.
 */
#include "platform/temporary_file.h"

#include "platform/file_operation_steps.h"
#include "platform/temporary_on_share.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tf {

namespace {

constexpr const char *kTemporaryPrefix = ".tandemfold-";
constexpr const char *kTemporarySuffix = ".part";

// True when the open file still has a name: a walk that found it unlocked
// between its creation and its lock has removed it.
bool StillNamed(int fd) {
    struct stat st;
    return fstat(fd, &st) != 0 || st.st_nlink > 0;
}

} // namespace

std::string RandomTemporaryName() {
    char random[16];
    // The process id is mixed in so that two processes drawing the same rand() value get different
    // names: 0x10 with id 2 gives 00000012.
    std::snprintf(random, sizeof random, "%08x", unsigned(std::rand()) ^ unsigned(getpid()));
    const std::string &machine = ThisMachineTag();
    return std::string(kTemporaryPrefix) + random + (machine.empty() ? "" : "-" + machine) +
           kTemporarySuffix;
}

bool IsTemporaryName(const std::string &name) {
    const std::string prefix = kTemporaryPrefix, suffix = kTemporarySuffix;
    // The affixes take 12 and 5 characters, so a name needs at least 18: something must stand
    // between them.
    return name.size() > prefix.size() + suffix.size() &&
           name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

int OpenUnnamedFile(const Place &place, mode_t mode) {
    return openat(place.dir, place.self(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}

void HoldTemporary(int fd) {
    // Only an interrupted wait is retried; after another error the file stays unlocked and
    // creation goes on.
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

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
        // The caller now owns the descriptor, and closing it ends the hold.
        return fd.release();
    }
    errno = EEXIST;
    return -1;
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

TemporaryHold RemoveUnheldTemporary(const std::string &path, bool remove, int &error) {
    error = 0;
    // A link at path fails to open instead of being followed, and O_NONBLOCK keeps a FIFO from
    // stalling the open.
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
    // A failed unlink still answers Free, so a caller that asked for removal must look at error
    // too.
    if (remove && unlink(path.c_str()) != 0)
        error = errno;
    return TemporaryHold::Free;
}

void DiscardTemporary(const std::string &temporaryPath) {
    if (!temporaryPath.empty())
        unlink(temporaryPath.c_str());
}

} // namespace tf
