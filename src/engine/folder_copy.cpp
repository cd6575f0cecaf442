/*
 * Copies or moves a source tree into a target tree, one folder level at a time. CopyFolder sets up
 * the state shared by the whole task and starts CopyLevel, which lists a folder and hands its
 * entries to WalkSourceEntries with two callbacks. One descends into subfolders and comes back to
 * CopyLevel through the walk function; the other makes a link, links to an earlier name or copies
 * the file. Byte counts and hard link records are updated only when a copy reports its arrival.
 */
#include "engine/folder_copy.h"

#include "engine/copy_pool.h"
#include "engine/engine_context.h"
#include "engine/file_ops.h"
#include "engine/hard_link_groups.h"
#include "engine/link_copy.h"
#include "engine/name_case.h"
#include "engine/side_watch.h"
#include "engine/walk_steps.h"
#include "platform/open_folder.h"

namespace tf {

namespace {

// What a copy or move keeps for the whole task, beyond the folder at hand.
struct CopyTask {
    EngineContext &ctx;
    const TaskFilters &filters;
    WalkGuard guard;
    TargetCaseRule caseRule;
    MetadataReadAhead readAhead;
    HardLinkGroups hardLinks{};
};

void CopyLevel(CopyTask &task, const std::string &sourceFolder, const std::string &targetFolder,
               bool targetIsNew) {
    EngineContext &ctx = task.ctx;
    const std::string source = WithTrailingSlash(sourceFolder);
    const std::string target = WithTrailingSlash(targetFolder);
    ctx.host.setStatusText("Copying " + source);

    std::vector<DirEntry> entries;
    if (!ReadFolderAhead(ctx, task.readAhead, TreeSide::Source, source, entries))
        return;
    // A target folder new to this walk has no leftovers from earlier runs, so the search is
    // skipped there.
    if (!targetIsNew)
        RemoveLeftoverTemporariesIn(ctx, target);
    const FolderWalk walk = [&](const std::string &subSource, const std::string &subTarget,
                                bool subTargetIsNew) {
        CopyLevel(task, subSource, subTarget, subTargetIsNew);
    };
    OpenFolder sourceOpen(source), targetOpen(target);
    HeldFolders held(sourceOpen, targetOpen);
    WalkSourceEntries(
        ctx, "Stopped by user when copy ", source, entries,
        HoldsVolumeSystemEntries(source, entries), task.caseRule.ignoresCase(target), task.filters,
        [&](const DirEntry &entry) {
            // Deep trees must not hold two descriptors per level.
            held.release();
            WalkIntoSubfolder(ctx, task.guard, walk, source, target, entry, TargetEntry{});
        },
        [&](const DirEntry &entry) {
            // A link is made, and a later name of a file linked, by path.
            if (TakenAsLink(task.filters, entry)) {
                if (SidesInPlaceBefore(ctx, source, target))
                    CopyLinkEntry(ctx, source + entry.name, target + entry.name);
                // Also reached when the sides are not in place: a link must not fall through to
                // the file copy below.
                return;
            }
            // Comes before the space check, since a further name for a file already copied needs
            // no room for its data.
            if (task.hardLinks.linkToEarlierName(ctx, entry, source + entry.name,
                                                 target + entry.name, nullptr))
                return;
            if (CheckFreeSpace(ctx, entry.allocated, source + entry.name, target) !=
                    SpaceVerdict::GoOn ||
                !held.inPlace(ctx))
                return;
            // The entry is captured by value, so the callback stays valid even after this level's
            // listing is gone. Space is judged by allocated and progress by size: with 4096
            // allocated and a size of 1000, 4096 is checked and 1000 counted.
            CopyFileEntry(ctx, sourceOpen, targetOpen, entry.name,
                          {entry.allocated, [&task, entry](const Arrival &arrival) {
                               task.ctx.state.copiedBytes += entry.size;
                               task.hardLinks.arrived(task.ctx, entry, arrival.path, nullptr,
                                                      arrival.movedSource);
                           }});
        });
}

} // namespace

void CopyFolder(EngineContext &ctx, const std::string &sourceFolder,
                const std::string &targetFolder, const TaskFilters &filters) {
    CopyTask task{
        ctx, filters, WalkGuard(sourceFolder, targetFolder), TargetCaseRule(!ctx.dryRun),
        MetadataReadAhead({sourceFolder, targetFolder}, ctx.readAheadThreads, ctx.readAheadAtOnce)};
    const SideWatchScope sides(ctx, sourceFolder, targetFolder);
    // Declared after task, so it is destroyed first; arrival callbacks hold a reference to task.
    const CopyPoolScope pool(ctx, sourceFolder, targetFolder, "Stopped by user when copy ");
    CopyLevel(task, sourceFolder, targetFolder, false);
}

} // namespace tf
