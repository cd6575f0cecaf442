#include "engine/folder_sync.h"

#include "engine/copy_pool.h"
#include "engine/emptied_side.h"
#include "engine/engine_context.h"
#include "engine/entry_removal.h"
#include "engine/file_ops.h"
#include "engine/filters.h"
#include "engine/hard_link_groups.h"
#include "engine/link_copy.h"
#include "engine/metadata_take_over.h"
#include "engine/name_case.h"
#include "engine/side_watch.h"
#include "engine/status_lines.h"
#include "engine/walk_steps.h"
#include "engine/write_time.h"
#include "platform/file_attributes.h"
#include "platform/open_folder.h"
#include "platform/path_copy.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace tf {

namespace {

// One folder as listed, whether it is a volume root with the system's
// entries in it, and the names as the target compares them.
struct Listing {
    std::vector<DirEntry> entries;
    bool systemEntries = false;
    std::vector<std::string> folded; // filled where the target ignores case

    bool skips(const DirEntry &entry) const { return NotWalked(entry.name, systemEntries); }
    void foldNames() {
        folded.reserve(entries.size());
        for (const DirEntry &entry : entries)
            folded.push_back(FoldedName(entry.name));
    }
    // The name of entry i as the target tells names apart.
    std::string_view key(std::size_t i) const {
        return folded.empty() ? std::string_view(entries[i].name) : std::string_view(folded[i]);
    }
};

// What a synchronization keeps for the whole task, beyond the folder at hand.
struct SyncTask {
    EngineContext &ctx;
    const TaskFilters &filters;
    WalkGuard guard;
    TargetCaseRule caseRule;
    MetadataReadAhead readAhead;
    HardLinkGroups hardLinks{};
};

// Removes a target entry that the source folder does not have in that form;
// why says which it is.
bool RemoveTargetEntry(SyncTask &task, const std::string &sourceFolder, const std::string &path,
                       const DirEntry &entry, const std::string &why) {
    if (task.guard.holdsSource(entry)) {
        AddErrorLine(task.ctx, "Can not remove folder that holds the source " + path,
                     "the task's source folder lies inside it");
        return false;
    }
    // Decided from both folders as the walk listed them.
    if (!SidesInPlaceBefore(task.ctx, sourceFolder, ParentFolder(path)))
        return false;
    return RemoveAndTell(task.ctx, path, why, RemovedEntryAt(entry));
}

bool TakenBySync(const SyncTask &task, const Listing &listing, const DirEntry &entry) {
    return !listing.skips(entry) && !entry.special && AttributesAllowedBy(task.filters, entry) &&
           PassesFilters(entry.name, !entry.isFolder(), task.filters);
}

// A source folder that holds nothing the walk would take (hidden entries
// count unless the task leaves them out; a volume root's system entries never
// do), against a target that holds something: the classic case is a removable
// disk that is not mounted, whose empty mount point would empty the backup.
// True when the task may go on.
bool EmptySourceConfirmed(SyncTask &task, const std::string &sourceFolder,
                          const std::string &targetFolder, const Listing &source,
                          const Listing &target) {
    for (const DirEntry &entry : source.entries)
        if (TakenBySync(task, source, entry))
            return true;
    bool targetHoldsSomething = false;
    for (const DirEntry &entry : target.entries)
        targetHoldsSomething = targetHoldsSomething || !target.skips(entry);
    if (!targetHoldsSomething)
        return true;
    return EmptiedSideConfirmed(task.ctx, EmptiedSide::Source, sourceFolder, targetFolder);
}

// Entries that only the target holds: removed (12) or copied back into the
// source (20). No filter applies here: "[Rem]" also clears what the filters
// keep out of the source. Only names missing from a complete listing of the
// source count as missing there. True when a stop ended it, with its line.
bool TargetPass(SyncTask &task, const std::string &source, const std::string &target,
                const Listing &sourceListing, const Listing &targetListing) {
    EngineContext &ctx = task.ctx;
    std::unordered_set<std::string_view> inSource;
    inSource.reserve(sourceListing.entries.size());
    for (std::size_t i = 0; i < sourceListing.entries.size(); ++i)
        inSource.insert(sourceListing.key(i));
    for (std::size_t i = 0; i < targetListing.entries.size(); ++i) {
        const DirEntry &entry = targetListing.entries[i];
        if (targetListing.skips(entry) || inSource.count(targetListing.key(i)))
            continue;
        // A pass over a large target does nothing else that would let the
        // window breathe. A stop ends it as it ends the pass over the source:
        // nothing more is copied back or removed.
        ctx.pump.letMessagesRun();
        if (StopRequestedAt(ctx, "Stopped by user when synchronize ", target, entry.name))
            return true;
        const std::string targetPath = target + entry.name;
        const bool asLink = TakenAsLink(task.filters, entry);
        if (entry.special && !asLink) {
            ReportSpecialFile(ctx, targetPath);
        } else if (ctx.state.CopyMode == kModeSynchronizeRemove) {
            RemoveTargetEntry(task, source, targetPath, entry, "(not in source) ");
        } else if (!SideInPlaceBefore(ctx, TreeSide::Source, source)) {
            // What would be copied back would land outside the source's tree.
            return true;
        } else if (asLink) {
            if (AttributesAllowedBy(task.filters, entry))
                CopyLinkEntry(ctx, targetPath, source + entry.name, Destination::WasFree);
        } else if (entry.isLink() && entry.isFolder()) {
            // What a link in the target leads to lies outside the task's
            // trees, and must not arrive in the source.
            AddErrorLine(ctx, "Can not copy back folder link " + targetPath,
                         "a link in the target is never followed");
        } else if (AttributesAllowedBy(task.filters, entry) &&
                   CheckFreeSpace(ctx, entry.allocated, targetPath, source) == SpaceVerdict::GoOn) {
            const auto counted = [&ctx, size = entry.size](const Arrival &) {
                ctx.state.copiedBytes += size;
            };
            if (!entry.isFolder())
                CopyFileByPath(ctx, targetPath, source + entry.name, FolderLinks::Refused,
                               {entry.allocated, counted}, Destination::WasFree);
            else if (CopyFolderEntry(ctx, targetPath, source + entry.name, FolderLinks::Refused))
                counted({});
        }
    }
    return false;
}

void SyncFile(SyncTask &task, FolderFileSystems &fileSystems, HeldFolders &held,
              const DirEntry &entry, const DirEntry *existing) {
    const std::string &source = held.source().path();
    const std::string &target = held.target().path();
    EngineContext &ctx = task.ctx;
    const std::string sourceFile = source + entry.name;
    const std::string targetFile = target + entry.name;
    // A link of the target is an entry of its own then, whatever it leads to.
    const bool targetLink = existing && TakenAsLink(task.filters, *existing);
    if (existing && existing->special && !targetLink) {
        ReportSpecialFile(ctx, targetFile);
        return;
    }
    if (existing && existing->isFolder() && !targetLink) {
        // A folder where the source has a file: only removal may take it away.
        if (ctx.state.CopyMode != kModeSynchronizeRemove) {
            ReportFailedCopy(ctx, sourceFile, "a folder of that name is in the target");
            return;
        }
        if (!RemoveTargetEntry(task, source, targetFile, *existing,
                               "(a file of that name in source) "))
            return;
        existing = nullptr;
    }
    // A link is made, and a later name of a file linked, by path.
    if (TakenAsLink(task.filters, entry)) {
        if (SidesInPlaceBefore(ctx, source, target))
            SyncLinkEntry(ctx, sourceFile, targetFile, existing);
        return;
    }
    if (task.hardLinks.linkToEarlierName(ctx, entry, sourceFile, targetFile, existing,
                                         Destination::WasFree))
        return;
    const auto arrived = [&task, &entry, &targetFile] {
        return AfterCopy{entry.allocated, [&task, entry, targetFile](const Arrival &) {
                             task.ctx.state.copiedBytes += entry.size;
                             task.hardLinks.arrived(task.ctx, entry, targetFile);
                         }};
    };
    if (!existing) {
        if (CheckFreeSpace(ctx, entry.allocated, sourceFile, target) == SpaceVerdict::GoOn &&
            held.inPlace(ctx))
            CopyFileEntry(ctx, held.source(), held.target(), entry.name, arrived(),
                          Destination::WasFree);
        return;
    }
    if (!targetLink && existing->size == entry.size &&
        fileSystems.sameWriteTime(entry.lastWrite, existing->lastWrite)) {
        TakeOverMetadata(ctx, fileSystems, sourceFile, entry, targetFile, *existing);
        task.hardLinks.arrived(ctx, entry, targetFile, existing);
        return;
    }
    // The old version stays until the new one is complete, so both must fit.
    if (CheckFreeSpace(ctx, entry.allocated, sourceFile, target) == SpaceVerdict::GoOn &&
        SidesInPlaceBefore(ctx, source, target))
        ReplaceWithCopy(ctx, sourceFile, targetFile, arrived());
}

void SyncLevel(SyncTask &task, const std::string &sourceFolder, const std::string &targetFolder,
               bool targetIsNew, bool taskTop) {
    EngineContext &ctx = task.ctx;
    const std::string source = WithTrailingSlash(sourceFolder);
    const std::string target = WithTrailingSlash(targetFolder);
    ctx.host.setStatusText("Synchronizing " + source);

    // Both folders are listed whole before anything is decided: a folder that
    // could not be read is an error, never "empty".
    Listing sourceListing;
    Listing targetListing;
    if (!ReadFolderAhead(ctx, task.readAhead, TreeSide::Source, source, sourceListing.entries))
        return;
    if (!targetIsNew && !ReadFolderAhead(ctx, task.readAhead, TreeSide::Target, target,
                                         targetListing.entries, true))
        return;
    sourceListing.systemEntries = HoldsVolumeSystemEntries(source, sourceListing.entries);
    targetListing.systemEntries = HoldsVolumeSystemEntries(target, targetListing.entries);
    // On a target that ignores case, "Photo.jpg" there is the source's
    // "photo.jpg", not an entry of its own.
    const bool ignoresCase = task.caseRule.ignoresCase(target);
    if (ignoresCase) {
        sourceListing.foldNames();
        targetListing.foldNames();
    }

    RemoveLeftoverTemporaries(ctx, target, targetListing.entries);

    const bool targetPass = ctx.state.CopyMode == kModeSynchronizeRemove ||
                            ctx.state.CopyMode == kModeMutualSynchronize;
    if (targetPass && taskTop &&
        !EmptySourceConfirmed(task, sourceFolder, targetFolder, sourceListing, targetListing))
        return;
    // Stopped there: its line says where, and this level is done.
    if (targetPass && TargetPass(task, source, target, sourceListing, targetListing))
        return;

    std::unordered_map<std::string_view, const DirEntry *> inTarget;
    inTarget.reserve(targetListing.entries.size());
    for (std::size_t i = 0; i < targetListing.entries.size(); ++i)
        inTarget.emplace(targetListing.key(i), &targetListing.entries[i]);
    // The walk hands back the entries of sourceListing itself, whose names
    // are folded already where they need to be.
    const auto targetEntry = [&](const DirEntry &entry) -> const DirEntry * {
        const auto found =
            inTarget.find(sourceListing.key(std::size_t(&entry - sourceListing.entries.data())));
        return found == inTarget.end() ? nullptr : found->second;
    };

    FolderFileSystems fileSystems(source, target, FatHourShiftOf(ctx.options),
                                  ctx.state.CopyMode == kModeMutualSynchronize && !ctx.dryRun);
    OpenFolder sourceOpen(source), targetOpen(target);
    if (targetIsNew && !ctx.dryRun)
        targetOpen.noteThere();
    HeldFolders held(sourceOpen, targetOpen);
    const FolderWalk walk = [&](const std::string &subSource, const std::string &subTarget,
                                bool subTargetIsNew) {
        SyncLevel(task, subSource, subTarget, subTargetIsNew, false);
    };
    WalkSourceEntries(
        ctx, "Stopped by user when synchronize ", source, sourceListing.entries,
        sourceListing.systemEntries, ignoresCase, task.filters,
        [&](const DirEntry &entry) {
            // Deep trees must not hold two descriptors per level.
            held.release();
            WalkIntoSubfolder(ctx, task.guard, walk, source, target, entry,
                              TargetEntry{true, targetEntry(entry)});
        },
        [&](const DirEntry &entry) {
            SyncFile(task, fileSystems, held, entry, targetEntry(entry));
        });
}

} // namespace

void SyncFolder(EngineContext &ctx, const std::string &sourceFolder,
                const std::string &targetFolder, const TaskFilters &filters) {
    SyncTask task{
        ctx, filters, WalkGuard(sourceFolder, targetFolder), TargetCaseRule(!ctx.dryRun),
        MetadataReadAhead({sourceFolder, targetFolder}, ctx.readAheadThreads, ctx.readAheadAtOnce)};
    const SideWatchScope sides(ctx, sourceFolder, targetFolder);
    const CopyPoolScope pool(ctx, sourceFolder, targetFolder, "Stopped by user when synchronize ");
    SyncLevel(task, sourceFolder, targetFolder, false, true);
}

} // namespace tf
