/*
 * Renames entries on the server as the collision rule asks. NameUnder picks the way: ReplaceName
 * to overwrite, TakeFreeName for a name that must be free, or a search for another name. They rely
 * on errorOf turning a bare failure into EEXIST when something lies at the new name. NameUnder
 * takes its destination as a path text, the other two take server paths.
 */
#include "remote/remote_names.h"

#include "platform/directory.h"
#include "platform/temporary_file.h"
#include "remote/remote_entries.h"

#include <cerrno>

namespace tf {

int ReplaceName(RemoteFileSystem &side, SftpClient &c, const std::string &from,
                const std::string &to) {
    using Step = RemoteFileSystem::Step;
    if (c.connection().offers("posix-rename@openssh.com", "1"))
        return side.errorOf(c, c.posixRename(from, to), to, Step::Replace);
    // The plain rename is enough when the name is free; only EEXIST leads to the steps below.
    const int err = side.errorOf(c, c.rename(from, to), to, Step::Make);
    if (err != EEXIST)
        return err;
    const SftpResult<SftpAttributes> there = c.lstat(to);
    if (!there.ok())
        return side.errorOf(c, there.error, to, Step::Make);
    // A folder is refused before anything moves, as the remove at the end deletes files only.
    if (there.value.isDirectory())
        return EISDIR;
    const std::string parent = ParentFolder(to);
    const std::string aside = ServerChild(parent.empty() ? "." : parent, RandomTemporaryName());
    if (const int moved = side.errorOf(c, c.rename(to, aside), aside, Step::Make))
        return moved;
    if (const int named = side.errorOf(c, c.rename(from, to), to, Step::Make)) {
        c.rename(aside, to);
        return named;
    }
    c.remove(aside);
    return 0;
}

int TakeFreeName(RemoteFileSystem &side, SftpClient &c, const std::string &from,
                 const std::string &to) {
    // The protocol's own rename never replaces (OpenSSH links, then unlinks).
    return side.errorOf(c, c.rename(from, to), to, RemoteFileSystem::Step::Make);
}

OpResult NameUnder(RemoteFileSystem &side, SftpClient &c, const std::string &from,
                   const std::string &destination, OnCollision collision) {
    std::string used = destination;
    int err = 0;
    switch (collision) {
    case OnCollision::Overwrite:
        err = ReplaceName(side, c, from, side.serverPath(destination));
        break;
    case OnCollision::KeepExisting:
        err = TakeFreeName(side, c, from, side.serverPath(destination));
        break;
    case OnCollision::RenameNew:
        // The name may be taken between the look and the rename; EEXIST then starts another round,
        // up to 100.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const auto taken = [&](const std::string &candidate) {
                DirEntry entry;
                // A failed look counts as a free name; the rename that follows then reports its
                // own error.
                return side.lookUp(candidate, entry, Links::NotFollowed) == 0;
            };
            if (taken(used))
                used = FreeNameFor(destination, false, taken);
            err = TakeFreeName(side, c, from, side.serverPath(used));
            if (err != EEXIST)
                break;
        }
        break;
    }
    if (err != 0)
        return NameTakenSince(OpResult::Failed(err), collision);
    OpResult placed;
    placed.finalPath = used;
    return placed;
}

} // namespace tf
