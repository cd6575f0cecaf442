#include "engine/remembering_walk.h"

#include "engine/copy_pool.h"
#include "engine/emptied_side.h"
#include "engine/engine_context.h"
#include "engine/filters.h"
#include "engine/link_copy.h"
#include "engine/status_lines.h"
#include "platform/side_file_system.h"
#include "platform/symbolic_link.h"
#include "platform/time_stamp.h"

#include <ctime>

namespace tf::remembering {

std::string Child(const std::string &relative, const std::string &name) {
    return relative.empty() ? name : relative + "/" + name;
}

bool ChangedSince(const DirEntry &entry, bool asLink, const RememberedEntry &remembered,
                  bool sourceSide) {
    if (asLink != remembered.link || (entry.isFolder() && !asLink) != remembered.folder)
        return true;
    if (remembered.folder)
        return false;
    return entry.size != remembered.size ||
           entry.lastWrite != (sourceSide ? remembered.sourceTime : remembered.targetTime);
}

bool ReadLinkEntry(const std::string &path, DirEntry &entry) {
    SideFileSystem &side = SideAt(path);
    std::string text;
    DirEntry own;
    if (side.readLink(path, text) != 0 || side.lookUp(path, own, Links::NotFollowed) != 0 ||
        !own.isLink())
        return false;
    std::uint64_t digest = 14695981039346656037ULL; // FNV-1a: the same in every build
    for (const unsigned char byte : text)
        digest = (digest ^ byte) * 1099511628211ULL;
    entry.size = digest;
    entry.allocated = 0;
    entry.special = false;
    entry.lastWrite = own.lastWrite;
    return true;
}

std::string ConflictName(const std::string &name, FileTime lastWrite) {
    const std::time_t seconds = std::time_t((lastWrite - kUnixEpochTicks) / kTicksPerSecond);
    // A name that begins with its only dot (".bashrc") is all name.
    std::string extension = ExtractFileExt(name);
    if (extension.size() == name.size())
        extension.clear();
    return name.substr(0, name.size() - extension.size()) + " (conflict " + NameTimeStamp(seconds) +
           ")" + extension;
}

bool RememberingWalk::list(Side &side) {
    side.entries.clear();
    // A folder the walk has just made holds nothing yet, also where a dry
    // run only pretended to make it.
    if (!side.exists || side.madeByWalk)
        return true;
    if (!ReadFolderAhead(ctx_, readAhead_, side.tree, side.folder, side.entries))
        return false;
    takeLinksAsLinks(side.folder, side.entries);
    side.systemEntries = HoldsVolumeSystemEntries(side.folder, side.entries);
    return true;
}

void RememberingWalk::level(const std::string &relative, Side &source, Side &target,
                            bool remembered) {
    ctx_.host.setStatusText("Synchronizing " + source.folder);
    // Both folders are listed whole before anything is decided: a side that
    // could not be listed is not empty, and removes nothing on the other.
    if (!list(source) || !list(target))
        return;
    for (auto [side, files] : {std::pair{&source, &sourceFiles_}, {&target, &targetFiles_}})
        for (const DirEntry &entry : side->entries)
            if (!asFolder(entry) && !NotWalked(entry.name, side->systemEntries))
                ++*files;
    if (!recordOnly_ && !ctx_.dryRun) {
        RemoveLeftoverTemporaries(ctx_, source.folder, source.entries);
        RemoveLeftoverTemporaries(ctx_, target.folder, target.entries);
    }
    if (relative.empty() && !recordOnly_ && !emptiedSideConfirmed(source, target))
        return;
    static const RememberedFolder none;
    const RememberedFolder &known = memory_.folder(relative);
    const RememberedFolder &before = remembered ? known : none;
    FolderRecord rows(before);

    // On a target that ignores case, "Photo.jpg" there is the source's
    // "photo.jpg", not an entry of its own.
    // A target folder not made yet is told by the nearest one that is there;
    // the source is never probed.
    const Side *targetThere = &target;
    while (!targetThere->exists && targetThere->parent)
        targetThere = targetThere->parent;
    const std::vector<Slot> slots =
        slotsOf(source, target, before, caseRule_.ignoresCase(targetThere->folder));

    FolderFileSystems fileSystems(source.folder, target.folder, FatHourShiftOf(ctx_.options),
                                  !ctx_.dryRun);
    for (const Slot &slot : slots) {
        if (StopRequestedAt(ctx_, "Stopped by user when synchronize ", source.folder, slot.name()))
            break;
        decide(relative, source, target, slot, rows, fileSystems);
    }
    // The copies of this level are recorded in rows as they are done.
    DrainCopies(ctx_);
    // A folder the memory knows under this name, but that the walk entered
    // as a new one, is replaced by what the walk found.
    if (rows.changed() || &rows.rows() != &known)
        save(relative, rows.rows());
}

bool RememberingWalk::ensureFolder(Side &side) {
    if (side.exists)
        return true;
    if (side.parent && !ensureFolder(*side.parent))
        return false;
    const std::string path = side.folder.substr(0, side.folder.size() - 1);
    if (!CreateTargetFolder(ctx_, path)) {
        const int error = errno;
        AddErrorLine(ctx_, "Can not create folder " + path, ErrorReason(error));
        return false;
    }
    side.exists = true;
    side.madeByWalk = true;
    return true;
}

void RememberingWalk::takeLinksAsLinks(const std::string &folder,
                                       std::vector<DirEntry> &entries) const {
    if (!filters_.linksAsLinks)
        return;
    for (DirEntry &entry : entries)
        if (entry.isLink())
            ReadLinkEntry(folder + entry.name, entry);
}

bool RememberingWalk::lookUp(const std::string &path, DirEntry &entry) const {
    if (SideAt(path).lookUp(path, entry) != 0)
        return false;
    return !asLink(entry) || ReadLinkEntry(path, entry);
}

bool RememberingWalk::agree(const DirEntry &source, const DirEntry &target,
                            FolderFileSystems &fileSystems) const {
    // Two links agree by their text alone: each keeps its own time.
    if (asLink(source) || asLink(target))
        return asLink(source) && asLink(target) && source.size == target.size;
    return source.size == target.size &&
           fileSystems.sameWriteTime(source.lastWrite, target.lastWrite);
}

bool RememberingWalk::skipsLink(const DirEntry &entry, const std::string &path) {
    if (!entry.isLink() || asLink(entry))
        return false;
    // Without links taken as links, a link to a file is read through as
    // that file; a folder link is never entered (what it leads to lies
    // outside the task's trees), and one that leads nowhere holds nothing.
    DirEntry end;
    if (!entry.isFolder() && SideAt(path).lookUp(path, end) == 0 && !end.dangling)
        return false;
    AddStatusLine(ctx_, "Skipped link " + path, kImageInformation);
    return true;
}

bool RememberingWalk::emptiedSideConfirmed(const Side &source, const Side &target) {
    if (memory_.folder("").empty())
        return true;
    const auto holdsSomething = [](const Side &side) {
        for (const DirEntry &entry : side.entries)
            if (!NotWalked(entry.name, side.systemEntries))
                return true;
        return false;
    };
    const bool sourceHolds = holdsSomething(source);
    if (sourceHolds == holdsSomething(target))
        return true;
    // A side emptied since the last run is most often a disk that is not
    // mounted: carrying its "deletions" over would empty the other side.
    const auto bare = [](const std::string &folder) {
        return folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
    };
    emptiedSideAllowed_ = sourceHolds
                              ? EmptiedSideConfirmed(ctx_, EmptiedSide::Target, bare(target.folder),
                                                     bare(source.folder))
                              : EmptiedSideConfirmed(ctx_, EmptiedSide::Source, bare(source.folder),
                                                     bare(target.folder));
    return emptiedSideAllowed_;
}

} // namespace tf::remembering
