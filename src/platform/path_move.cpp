#include "platform/path_move.h"

#include "platform/directory.h"
#include "platform/file_operation_steps.h"
#include "platform/folder_acl_answers.h"
#include "platform/folder_metadata_copy.h"
#include "platform/name_collision.h"
#include "platform/path_copy.h"

#include <cerrno>
#include <cstdint>
#include <functional>
#include <stdio.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tf {

namespace {

// Moves every entry of the folder source into the folder target, then
// removes source when all of them went. Every entry is tried; the first
// failure is what the result reports.
OpResult MoveFolderInto(const std::string &source, const std::string &target) {
    const HeldFolderAclAnswer aclAnswer(target);
    OpResult result;
    std::vector<std::string> changed;
    {
        FolderReader reader(source);
        if (!reader.isOpen())
            return OpResult::Failed(reader.error());
        DirEntry e;
        while (reader.next(e)) {
            if (const int why = CopyInterruption()) {
                result = OpResult::Failed(why);
                break;
            }
            OpResult r = MovePath(JoinPath(source, e.name), JoinPath(target, e.name),
                                  OnCollision::Overwrite);
            changed.insert(changed.end(), r.changedSources.begin(), r.changedSources.end());
            AddEntryResult(result, r);
        }
    }
    if (result && changed.empty() && rmdir(source.c_str()) != 0)
        result = OpResult::Failed(errno);
    result.changedSources = std::move(changed);
    result.finalPath = target;
    return result;
}

bool SameEntry(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

} // namespace

// Lets go of a moved source once its copy is complete, by its name. An
// editor that saved meanwhile put a new version under that name, which
// exists nowhere else: the source is removed only while it is still the
// entry that was copied, else it stays and the result names it.
void RemoveMovedSource(const std::string &source, const struct stat &copied, OpResult &result) {
    if (const auto &hook = BeforeMovedSourceRemoved())
        hook(source);
    struct stat now;
    if (lstat(source.c_str(), &now) != 0) {
        if (errno != ENOENT) // gone already is what a move wants
            result = OpResult::Failed(errno);
        return;
    }
    if (!SameEntry(copied, now)) {
        result.changedSources.push_back(source);
        return;
    }
    if (unlink(source.c_str()) != 0) {
        const std::string finalPath = result.finalPath;
        result = OpResult::Failed(errno);
        result.finalPath = finalPath;
    }
}

namespace {

// A move to another file system: each file is copied and then let go of on
// its own (RemoveMovedSource), so a folder keeps every entry that changed
// while the tree was moved, and only an emptied folder goes.
OpResult MoveAcrossFileSystems(const std::string &source, const std::string &target,
                               const struct stat &st) {
    if (!S_ISDIR(st.st_mode)) {
        struct stat copied;
        OpResult result = CopyFileTo(source, target, true, &copied);
        if (!result)
            return result;
        result.movedSource =
            CopiedSource{std::uint64_t(copied.st_dev), std::uint64_t(copied.st_ino),
                         std::int64_t(copied.st_size), copied.st_mtim};
        RemoveMovedSource(source, copied, result);
        return result;
    }
    if (mkdir(target.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0)
        return OpResult::Failed(errno);
    // Read while the source folder is there: an emptied one goes with the move.
    const OpResult kept = KeepFolderMetadata(source, st, target, false);
    OpResult result = MoveFolderInto(source, target);
    AddEntryResult(result, kept);
    chmod(target.c_str(), st.st_mode & 07777);
    SetFolderTimes(target, st);
    return result;
}

} // namespace

// Runs between the copy of a move across file systems and the removal of its
// source; unset outside tests.
std::function<void(const std::string &)> &BeforeMovedSourceRemoved() {
    static std::function<void(const std::string &)> hook;
    return hook;
}

void SetBeforeMovedSourceRemovedForTest(std::function<void(const std::string &)> hook) {
    BeforeMovedSourceRemoved() = std::move(hook);
}

OpResult MovePath(const std::string &source, const std::string &destination,
                  OnCollision collision) {
    struct stat st;
    if (lstat(source.c_str(), &st) != 0)
        return OpResult::Failed(errno);
    if (S_ISLNK(st.st_mode)) {
        // Moving a link would empty nothing, but a relative link would arrive
        // dangling, and moving through it would empty what it points to:
        // what it leads to is copied, then only the link itself goes.
        OpResult copied = CopyPath(source, destination, collision);
        if (copied)
            RemoveMovedSource(source, st, copied);
        return copied;
    }
    bool sourceIsFolder = S_ISDIR(st.st_mode);
    if (sourceIsFolder && IsSameOrInside(ParentFolder(destination), source))
        return OpResult::Failed(kErrIntoItself);
    if (!MakeParentFolders(destination))
        return OpResult::Failed(errno);

    std::string target = destination;
    if (collision == OnCollision::RenameNew) {
        for (int attempt = 0;; ++attempt) {
            if (PathTaken(target))
                target = FreeNameFor(target);
            int err = RenameNoReplace(source, target);
            if (err == 0) {
                if (S_ISREG(st.st_mode))
                    RestoreTimes(Place::OfPath(target), BaseName(target), st, st.st_dev);
                OpResult ok;
                ok.finalPath = target;
                return ok;
            }
            if (err == EEXIST && attempt < 100)
                continue;
            if (err != EXDEV)
                return OpResult::Failed(err);
            break;
        }
    } else {
        struct stat dst;
        bool exists = lstat(target.c_str(), &dst) == 0;
        if (exists && S_ISLNK(dst.st_mode) && sourceIsFolder)
            return OpResult::Failed(kErrDestinationIsLink);
        if (exists && S_ISDIR(dst.st_mode) && sourceIsFolder) {
            // Moving a folder onto a folder merges the two, entry by entry.
            return MoveFolderInto(source, target);
        }
        if (exists && S_ISDIR(dst.st_mode) != sourceIsFolder)
            return OpResult::Failed(sourceIsFolder ? ENOTDIR : EISDIR);
        if (::rename(source.c_str(), target.c_str()) == 0) {
            if (S_ISREG(st.st_mode))
                RestoreTimes(Place::OfPath(target), BaseName(target), st, st.st_dev);
            OpResult ok;
            ok.finalPath = target;
            return ok;
        }
        if (errno != EXDEV)
            return OpResult::Failed(errno);
    }
    return MoveAcrossFileSystems(source, target, st);
}

} // namespace tf
