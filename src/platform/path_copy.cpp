#include "platform/path_copy.h"

#include "platform/directory.h"
#include "platform/file_operation_steps.h"
#include "platform/folder_metadata_copy.h"
#include "platform/open_folder.h"

#include <cerrno>
#include <set>
#include <string>
#include <sys/stat.h>
#include <utility>

namespace tf {

bool MakeParentFolders(const std::string &path) {
    return CreateFolderPath(ParentFolder(path));
}

namespace {

using FolderIds = std::set<std::pair<dev_t, ino_t>>;

// Copies a folder into destination, merging with what is there. Every entry is
// tried; the first failure is what the result reports.
OpResult CopyTree(const std::string &source, const std::string &destination, FolderIds &onPath,
                  FolderLinks links) {
    struct stat st;
    if (stat(source.c_str(), &st) != 0)
        return OpResult::Failed(errno);
    if (!S_ISDIR(st.st_mode))
        return CopyFileTo(source, destination, true); // onto a folder: EISDIR
    // A link back to a folder we are already inside would copy for ever.
    auto id = std::make_pair(st.st_dev, st.st_ino);
    if (onPath.count(id))
        return OpResult::Failed(ELOOP);
    struct stat dst;
    if (lstat(destination.c_str(), &dst) == 0) {
        // Merging into a link would fill whatever folder it points to.
        if (S_ISLNK(dst.st_mode))
            return OpResult::Failed(kErrDestinationIsLink);
        if (!S_ISDIR(dst.st_mode))
            return OpResult::Failed(ENOTDIR);
    } else if (mkdir(destination.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0) {
        return OpResult::Failed(errno);
    }
    onPath.insert(id);
    OpResult result;
    {
        FolderReader reader(source);
        if (!reader.isOpen())
            result = OpResult::Failed(errno);
        OpenFolder from(source), to(destination);
        DirEntry e;
        while (reader.next(e)) {
            if (const int why = CopyInterruption()) {
                result = OpResult::Failed(why);
                break;
            }
            if (e.special)
                continue; // pipes and devices are never opened
            OpResult r;
            if ((e.attributes & kAttrDirectory) && e.isLink() && links == FolderLinks::Refused) {
                r = OpResult::Failed(kErrFolderLinkRefused);
            } else if (e.attributes & kAttrDirectory) {
                // Deep trees must not run out of descriptors.
                from.release();
                to.release();
                r = CopyTree(JoinPath(source, e.name), JoinPath(destination, e.name), onPath,
                             links);
            } else {
                r = CopyFileBetween(from, to, e.name);
            }
            AddEntryResult(result, r);
        }
    }
    onPath.erase(id);
    AddEntryResult(result, CopyFolderMetadata(source, st, destination));
    result.finalPath = destination;
    return result;
}

} // namespace

OpResult CopyPath(const std::string &source, const std::string &destination, OnCollision collision,
                  FolderLinks links) {
    if (collision != OnCollision::RenameNew) {
        // Most copies are of a file into a folder that is there already:
        // look at the source and the folder only when the copy says so.
        OpResult r = CopyFileTo(source, destination, collision == OnCollision::Overwrite);
        if (r.error != EISDIR &&
            (r || r.error != ENOENT || DirectoryExists(ParentFolder(destination))))
            return NameTakenSince(std::move(r), collision);
    }
    struct stat st;
    if (stat(source.c_str(), &st) != 0)
        return OpResult::Failed(errno);
    if (S_ISDIR(st.st_mode) && IsSameOrInside(ParentFolder(destination), source))
        return OpResult::Failed(kErrIntoItself);
    if (!MakeParentFolders(destination))
        return OpResult::Failed(errno);
    if (collision == OnCollision::RenameNew) {
        std::string target = destination;
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (PathTaken(target))
                target = FreeNameFor(target);
            if (!S_ISDIR(st.st_mode)) {
                OpResult r = CopyFileTo(source, target, false);
                if (r || r.error != EEXIST)
                    return r;
                continue; // taken meanwhile: next free name
            }
            if (mkdir(target.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0) {
                if (errno == EEXIST)
                    continue;
                return OpResult::Failed(errno);
            }
            FolderIds onPath;
            return CopyTree(source, target, onPath, links);
        }
        return OpResult::Failed(EEXIST);
    }
    if (collision == OnCollision::KeepExisting) {
        if (!S_ISDIR(st.st_mode))
            return NameTakenSince(CopyFileTo(source, destination, false));
        if (mkdir(destination.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0)
            return NameTakenSince(OpResult::Failed(errno));
    }
    FolderIds onPath;
    return CopyTree(source, destination, onPath, links);
}

} // namespace tf
