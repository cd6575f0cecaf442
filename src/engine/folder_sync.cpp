#include "engine/folder_sync.h"

#include "engine/engine_context.h"
#include "engine/file_ops.h"
#include "engine/filters.h"
#include "engine/walk_steps.h"
#include "engine/write_time.h"
#include "platform/file_attributes.h"

namespace tf {

namespace {

// Entries that only the target holds: removed (12) or copied back into the
// source (20). No filter applies here: "[Rem]" also clears what the filters
// keep out of the source.
void TargetPass(EngineContext &ctx, const std::string &source, const std::string &target,
                const TaskFilters &filters) {
    FolderReader reader(target);
    DirEntry entry;
    DirEntry counterpart;
    while (reader.next(entry)) {
        if (PassedOver(entry.name))
            continue;
        // A pass over a large target finds most entries in the source too and
        // does nothing else that would let the window breathe.
        ctx.pump.letMessagesRun();
        if (FindEntry(source + entry.name, counterpart))
            continue; // the source pass takes care of it
        if (ctx.state.CopyMode == kModeSynchronizeRemove) {
            RemoveEntry(ctx, target + entry.name, ctx.options.deleteToTrash());
        } else if (AttributesAllowedBy(filters, entry) &&
                   CheckFreeSpace(ctx, entry.allocated, target + entry.name, source) ==
                       SpaceVerdict::GoOn) {
            CopyEntry(ctx, target + entry.name, source + entry.name);
        }
    }
}

void SyncFile(EngineContext &ctx, FolderFileSystems &fileSystems, const std::string &source,
              const std::string &target, const DirEntry &entry) {
    const std::string sourceFile = source + entry.name;
    const std::string targetFile = target + entry.name;
    DirEntry existing;
    if (!FindEntry(targetFile, existing)) {
        if (CheckFreeSpace(ctx, entry.allocated, sourceFile, target) == SpaceVerdict::GoOn)
            CopyEntry(ctx, sourceFile, targetFile);
        return;
    }
    if (!(existing.attributes & kAttrDirectory) && existing.size == entry.size &&
        fileSystems.sameWriteTime(entry.lastWrite, existing.lastWrite)) {
        TakeOverAttributes(ctx, targetFile, existing.attributes, entry.attributes);
        return;
    }
    // The old version stays until the new one is complete, so the space
    // needed is only what the new version adds.
    const std::uint64_t needed = entry.size > existing.size ? entry.size - existing.size : 0;
    if (CheckFreeSpace(ctx, needed, sourceFile, target) == SpaceVerdict::GoOn)
        ReplaceWithCopy(ctx, sourceFile, targetFile);
}

} // namespace

void SyncFolder(EngineContext &ctx, const std::string &sourceFolder,
                const std::string &targetFolder, const TaskFilters &filters) {
    const std::string source = WithTrailingSlash(sourceFolder);
    const std::string target = WithTrailingSlash(targetFolder);
    ctx.host.setStatusText("Synchronizing " + source);

    if (ctx.state.CopyMode == kModeSynchronizeRemove ||
        ctx.state.CopyMode == kModeMutualSynchronize)
        TargetPass(ctx, source, target, filters);

    FolderFileSystems fileSystems(source, target);
    WalkSourceEntries(
        ctx, &SyncFolder, "Stopped by user when synchronize ", source, target, filters,
        [&](const DirEntry &entry) { SyncFile(ctx, fileSystems, source, target, entry); });
}

} // namespace tf
