// A remote side's removals: a whole tree for good, never through a link,
// and the trash on the server.
#include "platform/directory.h"
#include "platform/file_operation_steps.h"
#include "platform/temporary_on_share.h"
#include "platform/trash.h"
#include "remote/remote_entries.h"
#include "remote/remote_file_system.h"
#include "remote/remote_temporary_hold.h"
#include "remote/sftp_asked.h"
#include "remote/sftp_folder_listing.h"

#include <cerrno>
#include <ctime>
#include <optional>
#include <sys/stat.h>

namespace tf {

namespace {

// A removal for good of one tree on the server; the first failure is what
// it reports, and what went stays counted.
struct RemoteTreeRemoval {
    RemoteFileSystem &side;
    SftpClient &client;
    OpResult result;

    void fail(int error) {
        if (result.ok) {
            result.ok = false;
            result.error = error;
        }
    }

    // Removes the folder at path (known as a real folder by a look that did
    // not follow links) with everything in it: the files and links of one
    // folder go together, each subfolder after them.
    bool removeFolder(const std::string &path) {
        SftpResult<std::vector<SftpDirEntry>> listed = ListFolder(client, path);
        if (!listed.ok()) {
            fail(side.errorOf(client, listed.error, path, RemoteFileSystem::Step::List));
            return false;
        }
        std::vector<std::pair<std::string, AskedStatus>> removals;
        std::vector<std::string> folders;
        for (const SftpDirEntry &e : listed.value) {
            const std::string inside = ServerChild(path, e.name);
            // The listing looked at each entry without following it: a
            // link to a folder is removed as a link.
            if (e.attributes.isDirectory())
                folders.push_back(inside);
            else
                removals.emplace_back(
                    inside, Asked<SftpError>([&](auto done) { client.remove(inside, done); }));
        }
        bool all = true;
        for (auto &[inside, answer] : removals) {
            const SftpError removed = answer.get();
            if (removed.ok()) {
                ++result.removedFiles;
            } else {
                fail(side.errorOf(client, removed, inside, RemoteFileSystem::Step::Remove));
                all = false;
            }
        }
        for (const std::string &inside : folders) {
            if (CopyInterruption()) {
                fail(kErrRemovalStopped);
                return false;
            }
            all = removeFolder(inside) && all;
        }
        if (!all)
            return false;
        if (const int err = side.errorOf(client, client.rmdir(path), path,
                                         RemoteFileSystem::Step::RemoveFolder)) {
            fail(err);
            return false;
        }
        return true;
    }
};

int ErrnoOf(const SftpError &error) {
    return error.connectionLost ? ECONNRESET : error.code;
}

// A folder of the trash, made where it is missing: 0 or errno.
int EnsureFolder(RemoteFileSystem &side, SftpClient &c, const std::string &path) {
    SftpAttributes mode;
    mode.flags = sftp::kAttrPermissions;
    mode.permissions = 0700;
    const int err = side.errorOf(c, c.mkdir(path, mode), path, RemoteFileSystem::Step::Make);
    if (err != EEXIST)
        return err;
    const SftpResult<SftpAttributes> there = c.lstat(path);
    return there.ok() && there.value.isDirectory() ? 0 : ENOTDIR;
}

} // namespace

OpResult RemoteFileSystem::removeTree(const std::string &text) {
    int error = 0;
    const std::shared_ptr<SftpClient> c = client(error);
    if (!c)
        return OpResult::Failed(error);
    const std::string path = serverPath(text);
    const SftpResult<SftpAttributes> seen = c->lstat(path);
    if (!seen.ok())
        return OpResult::Failed(ErrnoOf(seen.error));
    RemoteTreeRemoval removal{*this, *c, OpResult()};
    if (!seen.value.isDirectory()) {
        if (const int err = errorOf(*c, c->remove(path), path, Step::Remove))
            return OpResult::Failed(err);
        removal.result.removedFiles = 1;
        return removal.result;
    }
    removal.removeFolder(path);
    return removal.result;
}

void RemoteFileSystem::removeFiles(const std::vector<std::string> &paths, const FileRemoved &done) {
    int error = 0;
    const std::shared_ptr<SftpClient> c = client(error);
    if (!c) {
        for (std::size_t i = 0; i < paths.size(); ++i)
            done(i, 0, OpResult::Failed(error));
        return;
    }
    // Every look goes out at once, then every removal: two round trips.
    std::vector<std::string> at;
    std::vector<AskedAttributes> looks;
    for (const std::string &path : paths) {
        at.push_back(serverPath(path));
        looks.push_back(AskLstat(*c, at.back()));
    }
    std::vector<SftpResult<SftpAttributes>> seen;
    std::vector<std::optional<AskedStatus>> removals(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        seen.push_back(looks[i].get());
        // Made a folder since it was listed: what is in it is not known.
        if (seen[i].ok() && !seen[i].value.isDirectory())
            removals[i] = Asked<SftpError>([&](auto answer) { c->remove(at[i], answer); });
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!seen[i].ok()) {
            done(i, 0, OpResult::Failed(ErrnoOf(seen[i].error)));
        } else if (!removals[i]) {
            done(i, 0, OpResult::Failed(EISDIR));
        } else {
            const int err = errorOf(*c, removals[i]->get(), at[i], Step::Remove);
            done(i, seen[i].value.size, err == 0 ? OpResult() : OpResult::Failed(err));
        }
    }
}

TemporaryHold RemoteFileSystem::leftoverTemporary(const std::string &path, bool remove,
                                                  int &error) {
    error = 0;
    const std::string &tag = ThisMachineTag();
    if (tag.empty() || BaseName(path).find("-" + tag + ".") == std::string::npos) {
        // Another machine's: a lock of its own would not be seen here
        // either. One written to lately may be its copy in progress.
        DirEntry entry;
        if ((error = lookUp(path, entry, Links::NotFollowed)) != 0)
            return TemporaryHold::CannotTell;
        const timespec written = TimespecFromFileTime(entry.lastWrite);
        return std::time(nullptr) - written.tv_sec < kShareTemporaryQuietTime.count()
                   ? TemporaryHold::Held
                   : TemporaryHold::CannotTell;
    }
    const TemporaryHold hold = RemoteTemporaryHeld(path);
    if (hold == TemporaryHold::Free && remove)
        error = removeFile(path);
    return hold;
}

std::string RemoteFileSystem::trashTop(const std::string &path) {
    // The root of the task that holds path (the deepest, where tasks nest),
    // else the folder that holds path.
    std::string top;
    {
        std::lock_guard lock(mutex_);
        for (const std::string &root : taskRoots_) {
            const bool inside = path.size() > root.size() &&
                                path.compare(0, root.size(), root) == 0 &&
                                (root.back() == '/' || path[root.size()] == '/');
            if (inside && root.size() > top.size())
                top = root;
        }
    }
    if (top.empty()) {
        top = ParentFolder(path);
        if (top.empty())
            top = ".";
    }
    return top;
}

OpResult RemoteFileSystem::moveToTrash(const std::string &text) {
    int error = 0;
    const std::shared_ptr<SftpClient> c = client(error);
    if (!c)
        return OpResult::Failed(error);
    const std::string path = serverPath(text);
    const SftpResult<SftpAttributes> seen = c->lstat(path);
    if (!seen.ok())
        return OpResult::Failed(ErrnoOf(seen.error));
    // The freedesktop.org trash at the top of the task's tree on the server,
    // for the login's user: a desktop that mounts the server finds it there.
    const std::string top = trashTop(path);
    const SftpResult<SftpAttributes> owner = c->stat(top);
    if (!owner.ok())
        return OpResult::Failed(ErrnoOf(owner.error));
    const SftpResult<SftpAttributes> login = c->stat(".");
    const std::string trash =
        ServerChild(top, ".Trash-" + std::to_string(login.ok() ? login.value.uid : 0));
    for (const std::string &folder : {trash, trash + "/files", trash + "/info"})
        if (const int err = EnsureFolder(*this, *c, folder))
            return OpResult::Failed(err);
    const std::string recorded = top == "." ? path : path.substr(top.size() + 1);
    const std::string info = TrashInfoRecord(recorded, std::time(nullptr));
    const std::string base = BaseName(path);
    SftpAttributes mode;
    mode.flags = sftp::kAttrPermissions;
    mode.permissions = 0600;
    for (int n = 1; n < 10000; ++n) {
        const std::string name = n == 1 ? base : base + "." + std::to_string(n);
        const std::string infoPath = trash + "/info/" + name + ".trashinfo";
        // The info file is the claim on the name: made exclusively, first.
        const SftpResult<std::string> opened =
            c->open(infoPath, sftp::kOpenWrite | sftp::kOpenCreate | sftp::kOpenExclusive, mode);
        if (!opened.ok()) {
            const int err = errorOf(*c, opened.error, infoPath, Step::Make);
            if (err == EEXIST)
                continue;
            return OpResult::Failed(err);
        }
        const SftpError written = c->write(opened.value, 0, info);
        const SftpError closed = c->close(opened.value);
        if (!written.ok() || !closed.ok()) {
            c->remove(infoPath);
            return OpResult::Failed(
                errorOf(*c, written.ok() ? closed : written, infoPath, Step::Write));
        }
        // Never over an entry that is there without its record.
        const int err = errorOf(*c, c->rename(path, trash + "/files/" + name),
                                trash + "/files/" + name, Step::Make);
        if (err == 0)
            return OpResult();
        c->remove(infoPath);
        if (err != EEXIST)
            return OpResult::Failed(err);
    }
    return OpResult::Failed(EEXIST);
}

} // namespace tf
