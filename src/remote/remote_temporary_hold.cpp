/*
 * Marks a temporary on a server as in use, through a lock on a file of this machine named after a
 * hash of the temporary's address. take holds that lock until the object is destroyed, and
 * RemoteTemporaryHeld tries the same lock to tell whether a run still has the temporary. Both must
 * be given the same address text, or they look at different lock files.
 */
#include "remote/remote_temporary_hold.h"

#include "platform/app_data_folder.h"
#include "platform/directory.h"
#include "platform/file_lock.h"
#include "remote/remote_entries.h"

#include <cerrno>
#include <cstdio>
#include <sys/file.h>
#include <unistd.h>

namespace tf {

namespace {

// The program's own folder of this machine for the locks; "" when there is
// no data folder.
std::string LockFolder() {
    const std::string data = AppDataFolder();
    if (data.empty())
        return "";
    const std::string folder = data + "/tandemfold-remote-temporaries";
    CreateFolderPath(folder, 0700);
    return folder;
}

std::string LockFileOf(const std::string &folder, const std::string &address) {
    char name[40];
    // Padded to 16 hex digits: a hash of 0x2a gives 000000000000002a.lock, 21 characters and the
    // terminator.
    std::snprintf(name, sizeof name, "%016llx.lock",
                  static_cast<unsigned long long>(StableHash(address)));
    return folder + "/" + name;
}

} // namespace

int RemoteTemporaryHold::take(const std::string &address) {
    const std::string folder = LockFolder();
    if (folder.empty())
        return ENOENT;
    lockFile_ = LockFileOf(folder, address);
    fd_ = OpenToLock(lockFile_, true);
    if (fd_ < 0 || TryLock(fd_) != LockTry::Held) {
        // Read before close can change errno; EAGAIN replaces a zero, so that a failure is not
        // returned as success.
        const int err = errno ? errno : EAGAIN;
        if (fd_ >= 0)
            ::close(fd_);
        // With fd_ negative the destructor does nothing, so a lock file that another run holds is
        // not unlinked.
        fd_ = -1;
        lockFile_.clear();
        return err;
    }
    return 0;
}

RemoteTemporaryHold::~RemoteTemporaryHold() {
    if (fd_ < 0)
        return;
    // Removed while held: a run that looks meanwhile finds it held, or gone.
    unlink(lockFile_.c_str());
    ::close(fd_);
}

TemporaryHold RemoteTemporaryHeld(const std::string &address) {
    const std::string folder = LockFolder();
    if (folder.empty())
        return TemporaryHold::CannotTell;
    const std::string lockFile = LockFileOf(folder, address);
    const int fd = OpenToLock(lockFile, false);
    // No lock file means no holder; another error proves nothing either way.
    if (fd < 0)
        return errno == ENOENT ? TemporaryHold::Free : TemporaryHold::CannotTell;
    const LockTry tried = TryLock(fd);
    if (tried == LockTry::Held)
        unlink(lockFile.c_str()); // a killed run's: gone with its temporary
    ::close(fd);
    return tried == LockTry::Busy   ? TemporaryHold::Held
           : tried == LockTry::Held ? TemporaryHold::Free
                                    : TemporaryHold::CannotTell;
}

} // namespace tf
