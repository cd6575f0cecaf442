// The calls of a remote side that make, rename, remove and change entries.
#include "platform/file_operation_steps.h"
#include "remote/remote_entries.h"
#include "remote/remote_file_system.h"
#include "remote/remote_names.h"
#include "remote/remote_streams.h"
#include "remote/sftp_asked.h"

#include <cerrno>
#include <sys/stat.h>

namespace tf {

namespace {

// A lost connection overrides whatever code came with it, so callers see ECONNRESET and can tell
// it from an answer of the server.
int ErrnoOf(const SftpError &error) {
    return error.connectionLost ? ECONNRESET : error.code;
}

// Whether made is still the file that was made: the same entry at its
// path, with its size and last-write time.
bool StillMade(RemoteFileSystem &side, const MadeFile &made) {
    // The inode is a hash of the path, so another file put at the same path still matches on
    // device and inode; size and time are what give it away. Times are compared in whole seconds,
    // as the server keeps no finer ones.
    MadeFile now;
    return side.lookUpMadeFile(made.path, now) && now.device == made.device &&
           now.inode == made.inode && now.size == made.size &&
           now.lastWrite.tv_sec == made.lastWrite.tv_sec;
}

} // namespace

// Like the other calls here, it gets the connection first: without one, error already holds the
// reason and nothing is sent. The stream takes its own share of the client, so it can outlive this
// call.
std::unique_ptr<ReadStream> RemoteFileSystem::openRead(const std::string &path, int &error) {
    std::shared_ptr<SftpClient> c = client(error);
    if (!c)
        return nullptr;
    return OpenRemoteRead(std::move(c), serverPath(path), device_, error);
}

std::unique_ptr<PendingEntry> RemoteFileSystem::newFile(const std::string &destination, mode_t mode,
                                                        int &error) {
    std::shared_ptr<SftpClient> c = client(error);
    if (!c)
        return nullptr;
    return NewRemoteFile(*this, std::move(c), destination, mode, error);
}

std::unique_ptr<PendingEntry> RemoteFileSystem::newLink(const std::string &destination,
                                                        const std::string &text, int &error) {
    std::shared_ptr<SftpClient> c = client(error);
    if (!c)
        return nullptr;
    return NewRemoteLink(*this, std::move(c), destination, text, error);
}

std::unique_ptr<PendingEntry>
RemoteFileSystem::newName(const MadeFile &made, const std::string &destination, OpResult &result) {
    // A name is given only to the file that was made: the check comes before the pending entry
    // exists, so a changed file leaves nothing behind on the server. On every path result is set,
    // and it is a success exactly when a pending entry is returned.
    int error = 0;
    std::shared_ptr<SftpClient> c = client(error);
    if (!c) {
        result = OpResult::Failed(error);
        return nullptr;
    }
    if (!StillMade(*this, made)) {
        result = OpResult::Failed(kErrMadeFileChanged);
        return nullptr;
    }
    std::unique_ptr<PendingEntry> name =
        NewRemoteName(*this, std::move(c), serverPath(made.path), destination, error);
    result = name ? OpResult() : OpResult::Failed(error);
    return name;
}

OpResult RemoteFileSystem::linkInPlace(const MadeFile &made, const std::string &destination,
                                       OnCollision collision) {
    // A hard link cannot replace an existing name, so overwriting goes through a pending entry,
    // whose commit puts it in place. newName makes the same check of made, and its failure is
    // passed on as it is.
    if (collision == OnCollision::Overwrite) {
        OpResult result;
        const std::unique_ptr<PendingEntry> name = newName(made, destination, result);
        return name ? name->commit(destination, collision) : result;
    }
    int error = 0;
    const std::shared_ptr<SftpClient> c = client(error);
    if (!c)
        return OpResult::Failed(error);
    if (!StillMade(*this, made))
        return OpResult::Failed(kErrMadeFileChanged);
    const std::string from = serverPath(made.path);
    std::string used = destination;
    int err = 0;
    // Between the look and the link another program may take the name. With RenameNew an EEXIST
    // then starts another round, which looks again and picks a new free name; after 100 rounds the
    // last EEXIST is reported. Other collision modes get a single attempt.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (collision == OnCollision::RenameNew) {
            // Only a successful look-up counts as taken. On any error the name passes for free,
            // and the link call itself then tells what is wrong. A link that leads nowhere takes
            // its name too, hence NotFollowed.
            const auto taken = [this](const std::string &candidate) {
                DirEntry entry;
                return lookUp(candidate, entry, Links::NotFollowed) == 0;
            };
            // The search starts from destination again, not from the name that was lost, so
            // numbering does not pile up on an already changed name.
            if (taken(used))
                used = FreeNameFor(destination, false, taken);
        }
        // A new name never replaces one that is there.
        err = errorOf(*c, c->hardlink(from, serverPath(used)), serverPath(used), Step::Make);
        if (err != EEXIST || collision != OnCollision::RenameNew)
            break;
    }
    if (err != 0)
        return NameTakenSince(OpResult::Failed(err), collision);
    OpResult placed;
    // The caller learns the name really used, as a path of this side and not of the server; with
    // RenameNew it may differ from destination.
    placed.finalPath = used;
    return placed;
}

int RemoteFileSystem::makeFolder(const std::string &path, mode_t mode) {
    int error = 0;
    const std::shared_ptr<SftpClient> c = client(error);
    if (!c)
        return error;
    SftpAttributes attrs;
    attrs.flags = sftp::kAttrPermissions;
    // Drops the file-type bits, which a mode read from stat carries: 040755 goes out as 0755.
    attrs.permissions = mode & 07777;
    const std::string at = serverPath(path);
    return errorOf(*c, c->mkdir(at, attrs), at, Step::Make);
}

int RemoteFileSystem::renameEntry(const std::string &from, const std::string &to, bool replace) {
    int error = 0;
    const std::shared_ptr<SftpClient> c = client(error);
    if (!c)
        return error;
    // Both paths are turned into the server's before either helper runs. Which one runs decides
    // whether an entry already at the target may be replaced.
    return replace ? ReplaceName(*this, *c, serverPath(from), serverPath(to))
                   : TakeFreeName(*this, *c, serverPath(from), serverPath(to));
}

int RemoteFileSystem::removeFile(const std::string &path) {
    int error = 0;
    const std::shared_ptr<SftpClient> c = client(error);
    if (!c)
        return error;
    const std::string at = serverPath(path);
    return errorOf(*c, c->remove(at), at, Step::Remove);
}

int RemoteFileSystem::removeEmptyFolder(const std::string &path) {
    int error = 0;
    const std::shared_ptr<SftpClient> c = client(error);
    if (!c)
        return error;
    const std::string at = serverPath(path);
    return errorOf(*c, c->rmdir(at), at, Step::RemoveFolder);
}

OpResult RemoteFileSystem::applyMetadata(const std::string &path, const EntryMetadata &metadata) {
    int error = 0;
    const std::shared_ptr<SftpClient> c = client(error);
    if (!c)
        return OpResult::Failed(error);
    const std::string at = serverPath(path);
    OpResult result;
    // Extended attributes do not reach a server over SFTP.
    result.extendedAttributesNotKept =
        metadata.extendedAttributes && !metadata.extendedAttributes->empty();
    // The owner first, whose change clears the set-user-ID bits; refused
    // where the login may not change it, which is no failure. Neither is a
    // disk that keeps no bits or times.
    if (c->connection().offers("lsetstat@openssh.com", "1")) {
        // Never through a link: both go out together. A link's own bits
        // mean nothing, and the server refuses them.
        AskedStatus owner =
            Asked<SftpError>([&](auto done) { c->lsetstat(at, OwnerOf(metadata), done); });
        // Sent without waiting for the owner's answer, which saves a round trip for each entry.
        const SftpError set = c->lsetstat(at, ModeAndTimes(metadata));
        // Waits for the first answer as well before going on, but drops it, since a refused owner
        // is no failure.
        owner.get();
        // Only an entry that is gone or a lost connection fails the call; any other refusal leaves
        // result a success.
        if (set.code == ENOENT || set.connectionLost)
            return OpResult::Failed(ErrnoOf(set));
        return result;
    }
    // Without lsetstat the calls would follow a link: nothing is set on one.
    const SftpResult<SftpAttributes> now = c->lstat(at);
    if (!now.ok())
        return OpResult::Failed(ErrnoOf(now.error));
    if (now.value.isSymbolicLink())
        return result;
    // Owner and group are asked for only where they differ, which spares a request. It must stay
    // ahead of the mode: set afterwards, it could turn 04755 back into 0755.
    if (now.value.uid != metadata.owner || now.value.gid != metadata.group)
        c->setstat(at, OwnerOf(metadata));
    c->setstat(at, ModeAndTimes(metadata));
    return result;
}

int RemoteFileSystem::setLastWrite(const std::string &path, const timespec &lastWrite) {
    int error = 0;
    const std::shared_ptr<SftpClient> c = client(error);
    if (!c)
        return error;
    const std::string at = serverPath(path);
    // Read first for two things: whether the entry is a link, and the last access that must be
    // sent back with the new time.
    const SftpResult<SftpAttributes> now = c->lstat(at);
    if (!now.ok())
        return ErrnoOf(now.error);
    const bool lsetstat = c->connection().offers("lsetstat@openssh.com", "1");
    // A plain setstat would change the file the link leads to, so the link keeps its time and the
    // call reports success.
    if (now.value.isSymbolicLink() && !lsetstat)
        return 0;
    // Version 3 sets both times together: the last access stays.
    SftpAttributes times;
    times.flags = sftp::kAttrTimes;
    times.atime = now.value.atime;
    // The field is unsigned 32-bit seconds: a time before 1970, such as -5, becomes 0 instead of
    // wrapping to a far future one, and nanoseconds are dropped.
    times.mtime = std::uint32_t(std::max<std::time_t>(0, lastWrite.tv_sec));
    return ErrnoOf(lsetstat ? c->lsetstat(at, times) : c->setstat(at, times));
}

// Only the read-only attribute has a counterpart in the mode; other bits of attributes are
// ignored.
bool RemoteFileSystem::setAttributes(const std::string &path, std::uint32_t attributes) {
    int error = 0;
    const std::shared_ptr<SftpClient> c = client(error);
    if (!c)
        return false;
    const std::string at = serverPath(path);
    const SftpResult<SftpAttributes> now = c->lstat(at);
    if (!now.ok())
        return false;
    if (now.value.isSymbolicLink())
        return true; // a link has no bits of its own
    SftpAttributes bits;
    bits.flags = sftp::kAttrPermissions;
    bits.permissions = now.value.permissions & 07777;
    // Read-only takes the write bit from everyone, 0664 becoming 0444. Clearing it gives write
    // back to the owner alone, so 0444 becomes 0644 and not 0664.
    if (attributes & kAttrReadOnly)
        bits.permissions &= ~std::uint32_t(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        bits.permissions |= S_IWUSR;
    // Nothing to change means no request, and success even where the login may not change the
    // mode.
    if (bits.permissions == (now.value.permissions & 07777))
        return true;
    return c->setstat(at, bits).ok();
}

} // namespace tf
