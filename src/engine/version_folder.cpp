#include "engine/version_folder.h"

#include "engine/version_names.h"
#include "platform/directory.h"
#include "platform/name_collision.h"
#include "platform/op_result.h"
#include "platform/side_copy.h"
#include "platform/side_file_system.h"

#include <cerrno>
#include <cstring>
#include <optional>

namespace tf {
namespace {

KeptVersion Refused(int error, std::string why = "") {
    KeptVersion kept;
    kept.error = error;
    kept.why = why.empty() ? std::strerror(error) : std::move(why);
    return kept;
}

KeptVersion KeptAt(const std::string &where) {
    KeptVersion kept;
    kept.ok = true;
    kept.where = where;
    return kept;
}

KeptVersion FromMove(const OpResult &moved, const std::string &where) {
    if (!moved.changedSources.empty())
        return Refused(EAGAIN, "it changed while it was copied to the versions folder");
    if (!moved)
        return Refused(moved.error, moved.errorText());
    return KeptAt(where);
}

KeptVersion MoveToOtherVolume(const std::string &path, const std::string &where,
                              const DirEntry &entry, CopiedLinks &links);

// Moves path to where, which must be free (EEXIST when it is taken).
KeptVersion MoveVersion(const std::string &path, const std::string &where, CopiedLinks &links) {
    SideFileSystem &from = SideAt(path), &to = SideAt(where);
    DirEntry entry;
    if (const int err = from.lookUp(path, entry, Links::NotFollowed))
        return Refused(err);
    if (&from == &to) {
        const int renamed = from.renameEntry(path, where, false);
        if (renamed == 0)
            return KeptAt(where);
        if (renamed != EXDEV)
            return Refused(renamed);
    }
    DirEntry taken;
    if (to.lookUp(where, taken, Links::NotFollowed) == 0)
        return Refused(EEXIST);
    return MoveToOtherVolume(path, where, entry, links);
}

bool SameFileAsBefore(const DirEntry &now, const DirEntry &before) {
    return now.device == before.device && now.inode == before.inode && now.size == before.size &&
           now.lastWrite == before.lastWrite;
}

// A later name of a file whose copy is in the versions folder already
// becomes one more name of that copy; the name on the side goes only while
// it is still that file. nullopt where a copy must stand in.
std::optional<KeptVersion> LinkToEarlierCopy(const std::string &path, const std::string &where,
                                             const DirEntry &entry, CopiedLinks &links) {
    const std::string copy = links.copyOf(entry);
    SideFileSystem &from = SideAt(path), &to = SideAt(where);
    MadeFile made;
    if (copy.empty() || !to.lookUpMadeFile(copy, made) ||
        !to.linkInPlace(made, where, OnCollision::KeepExisting))
        return std::nullopt;
    DirEntry now;
    if (from.lookUp(path, now, Links::NotFollowed) != 0 || !SameFileAsBefore(now, entry)) {
        to.removeFile(where);
        return Refused(EAGAIN, "it changed while it was copied to the versions folder");
    }
    if (const int why = from.removeFile(path)) {
        to.removeFile(where);
        return Refused(why);
    }
    return KeptAt(where);
}

KeptVersion MoveToOtherVolume(const std::string &path, const std::string &where,
                              const DirEntry &entry, CopiedLinks &links) {
    if (entry.isLink())
        return FromMove(MoveLinkAcross(path, where, OnCollision::KeepExisting), where);
    if (entry.special)
        // A pipe or a device holds nothing a copy could take, and opening
        // one to copy it may block.
        return Refused(ENOTSUP, "a special file can not be copied to another volume");
    if (!entry.isFolder()) {
        // Its earlier names are gone from the side by now: its count of
        // names no longer tells.
        if (const std::optional<KeptVersion> linked = LinkToEarlierCopy(path, where, entry, links))
            return *linked;
        const KeptVersion kept = FromMove(MoveAcross(path, where, OnCollision::Overwrite), where);
        if (kept.ok && entry.links > 1)
            links.remember(entry, where);
        return kept;
    }
    SideFileSystem &from = SideAt(path), &to = SideAt(where);
    EntryMetadata state;
    if (const int error = from.readMetadata(path, state))
        return Refused(error);
    if (const int error = to.makeFolder(where, S_IRWXU))
        return Refused(error);
    std::vector<std::string> names;
    if (const int error = from.listNames(path, names))
        return Refused(error);
    for (const std::string &name : names) {
        if (const KeptVersion inner =
                MoveVersion(JoinPath(path, name), JoinPath(where, name), links);
            !inner.ok)
            return Refused(inner.error, JoinPath(path, name) + ": " + inner.why);
    }
    // Only once all it held is in the versions folder does the folder go.
    // Its own attributes are kept where the volume can hold them: what a
    // version is for is what the folder held.
    CopyFolderMetadataAcross(path, state, where);
    if (const int error = from.removeEmptyFolder(path))
        return Refused(error);
    return KeptAt(where);
}

} // namespace

std::string CopiedLinks::copyOf(const DirEntry &entry) {
    const std::lock_guard lock(mutex_);
    const auto found = copies_.find({entry.device, entry.inode});
    if (found == copies_.end() || found->second.size != entry.size ||
        found->second.lastWrite != entry.lastWrite)
        return "";
    return found->second.path;
}

void CopiedLinks::remember(const DirEntry &entry, const std::string &copy) {
    const std::lock_guard lock(mutex_);
    copies_[{entry.device, entry.inode}] = {copy, entry.size, entry.lastWrite};
}

VersionFolder::VersionFolder(std::string sideRoot, std::string folder, VersionNaming naming,
                             std::string stamp)
    : root_(WithTrailingSlash(sideRoot)), folder_(std::move(folder)), naming_(naming),
      stamp_(std::move(stamp)) {}

bool VersionFolder::holds(const std::string &path) const {
    return path.size() > root_.size() && path.compare(0, root_.size(), root_) == 0;
}

std::string VersionFolder::relativePath(const std::string &path) const {
    std::string relative = path.substr(root_.size());
    while (!relative.empty() && relative.back() == '/')
        relative.pop_back();
    return relative;
}

std::string VersionFolder::runFolder(int sequence) {
    const std::lock_guard lock(mutex_);
    SideFileSystem &side = SideAt(folder_);
    // What went wrong is left in errno for the caller's line.
    const auto failed = [](int err) {
        errno = err;
        return std::string();
    };
    if (firstRunSequence_ == 0) {
        if (const int err = side.makeFolderPath(folder_))
            return failed(err);
        // A run of the same second before this one has its folder: this run
        // takes the next free one, never a share of it.
        for (int next = 1;; ++next) {
            const std::string candidate = JoinPath(folder_, RunFolderName({stamp_, next}));
            const int err = side.makeFolder(candidate);
            if (err == 0) {
                firstRunSequence_ = next;
                break;
            }
            if (err != EEXIST || next > 10000)
                return failed(err);
        }
    }
    const std::string path =
        JoinPath(folder_, RunFolderName({stamp_, firstRunSequence_ + sequence - 1}));
    if (sequence > 1)
        if (const int err = side.makeFolder(path); err != 0 && err != EEXIST)
            return failed(err);
    return path;
}

std::string VersionFolder::placeFor(const std::string &relative, int sequence) {
    if (naming_ == VersionNaming::FolderPerRun) {
        const std::string run = runFolder(sequence);
        return run.empty() ? "" : JoinPath(run, relative);
    }
    const std::string parent = ParentFolder(relative);
    const std::string name = StampedName(BaseName(relative), {stamp_, sequence});
    return JoinPath(parent.empty() ? folder_ : JoinPath(folder_, parent), name);
}

KeptVersion VersionFolder::keep(const std::string &path) {
    const std::string relative = relativePath(path);
    if (relative.empty())
        return Refused(EINVAL, "it is the root of its side");
    if (const OpResult refused = SideAt(path).mountsKeptOut(path); !refused)
        return Refused(EBUSY, refused.errorText());
    for (int sequence = 1; sequence <= 1000; ++sequence) {
        const std::string where = placeFor(relative, sequence);
        const int err = where.empty() ? errno : SideAt(where).makeFolderPath(ParentFolder(where));
        if (where.empty() || err != 0)
            return Refused(err, "the versions folder " + folder_ +
                                    " can not take it: " + std::strerror(err));
        const KeptVersion kept = MoveVersion(path, where, copiedLinks_);
        // Kept once already in this run's second: the next name.
        if (!kept.ok && kept.error == EEXIST)
            continue;
        return kept;
    }
    return Refused(EEXIST);
}

} // namespace tf
