#include "engine/hard_link_groups.h"

#include "engine/copy_pool.h"
#include "engine/engine_context.h"
#include "engine/file_ops.h"
#include "engine/side_watch.h"
#include "platform/side_file_system.h"

namespace tf {

namespace {

// A file (not a folder, not what a symbolic link leads to) with other names.
bool HasOtherNames(const DirEntry &entry) {
    return entry.links > 1 && !entry.isFolder() && !entry.isLink();
}

} // namespace

bool HardLinkGroups::linkToEarlierName(EngineContext &ctx, const DirEntry &entry,
                                       const std::string &sourceFile, const std::string &targetFile,
                                       const DirEntry *existing, Destination was) {
    if (!HasOtherNames(entry))
        return false;
    const FileKey key{entry.device, entry.inode};
    auto found = groups_.find(key);
    // An earlier name's copy may still be in flight.
    if (found == groups_.end() && copying_.count(key)) {
        DrainCopies(ctx);
        found = groups_.find(key);
    }
    if (found == groups_.end()) {
        // The first name, or the first since an earlier one's copy failed:
        // copied as any other file.
        copying_.insert(key);
        return false;
    }
    const MadeFile made = found->second.made;
    const std::optional<CopiedSource> movedSource = found->second.movedSource;
    if (--found->second.namesLeft == 0)
        groups_.erase(found);
    // A file that changed size since its first name was copied is another
    // version (or, once all its names went, another file): copied on its own.
    if (std::int64_t(entry.size) != made.size && made.inode != 0)
        return false;
    // A move within one file system renames the file itself, which keeps
    // all its names one file.
    if (MovesEntries(ctx.state.CopyMode) && made.device == entry.device &&
        made.inode == entry.inode)
        return false;
    if (existing && !existing->isLink() && made.inode != 0 && existing->device == made.device &&
        existing->inode == made.inode)
        return true;
    // Linked by path, to the first name's copy as a look at its path found it.
    if (!SidesInPlaceBefore(ctx, ParentFolder(sourceFile), ParentFolder(targetFile)))
        return true;
    switch (
        LinkFileEntry(ctx, sourceFile, movedSource, made, targetFile, existing != nullptr, was)) {
    case LinkOutcome::Linked:
    case LinkOutcome::Failed:
        return true;
    case LinkOutcome::CopyInstead:
        // Its copy becomes the file the next names link to, where the
        // target holds links at all.
        groups_.erase(key);
        copying_.insert(key);
        return false;
    }
    return false;
}

void HardLinkGroups::arrived(EngineContext &ctx, const DirEntry &entry,
                             const std::string &targetFile, const DirEntry *unchanged,
                             const std::optional<CopiedSource> &movedSource) {
    if (!HasOtherNames(entry))
        return;
    const FileKey key{entry.device, entry.inode};
    copying_.erase(key);
    if (groups_.count(key))
        return;
    Group group;
    group.namesLeft = entry.links - 1;
    group.movedSource = movedSource;
    if (!ctx.dryRun) {
        if (!SideAt(targetFile).lookUpMadeFile(targetFile, group.made))
            return;
    } else {
        // Nothing was made: the later names would be linked to this path,
        // unless they are one file with it already.
        group.made.path = targetFile;
        if (unchanged && !unchanged->isLink()) {
            group.made.device = unchanged->device;
            group.made.inode = unchanged->inode;
            group.made.size = std::int64_t(unchanged->size);
        }
    }
    groups_.emplace(key, std::move(group));
}

} // namespace tf
