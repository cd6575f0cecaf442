#include "engine/walk_steps.h"

#include "engine/engine_context.h"
#include "engine/file_ops.h"
#include "engine/filters.h"
#include "engine/status_lines.h"
#include "platform/file_attributes.h"
#include "platform/file_operations.h"

namespace tf {

namespace {

// The folders of the current walk path are the folder we are in and its
// ancestors, so a subfolder that is one of them (reached through a link, or
// inside a folder that a link led to) is where the walk already is.
bool OnWalkPath(const std::string &sourceFolder, const std::string &subfolder) {
    return IsSameOrInside(sourceFolder, subfolder);
}

void WalkNested(EngineContext &ctx, FolderWalk walk, const std::string &source,
                const std::string &target, const TaskFilters &filters) {
    ++ctx.state.WalkDepth;
    walk(ctx, source, target, filters);
    --ctx.state.WalkDepth;
}

} // namespace

bool PassedOver(const std::string &name) {
    return name.empty() || name.front() == '.' || IsTemporaryName(name);
}

bool StopRequestedAt(EngineContext &ctx, const char *stopLine, const std::string &sourceFolder,
                     const std::string &name) {
    if (!ctx.state.StopTaskRequested)
        return false;
    AddStatusLine(ctx, stopLine + sourceFolder + name, kImageInformation);
    return true;
}

bool AttributesAllowedBy(const TaskFilters &filters, const DirEntry &entry) {
    return AttributesAllowed(entry.attributes, filters.excludeSystem, filters.excludeHidden,
                             filters.excludeReadOnly);
}

void BeforeEntry(EngineContext &ctx) {
    if (ctx.state.WalkDepth == 0)
        ctx.host.stepProgress();
    ctx.pump.letMessagesRun();
}

void WalkIntoSubfolder(EngineContext &ctx, FolderWalk walk, const std::string &sourceFolder,
                       const std::string &targetFolder, const DirEntry &entry,
                       const TaskFilters &filters) {
    const std::string source = sourceFolder + entry.name;
    if (OnWalkPath(sourceFolder, source)) {
        ctx.state.ErrorOccurred = true;
        AddStatusLine(ctx, "Can not enter looping folder link " + source, kImageError);
        return;
    }
    const std::string target = targetFolder + entry.name;
    if (IsSameOrInside(target, source)) {
        // A target inside the source: walking into it would copy each new
        // level again below itself until the disk is full.
        ctx.state.ErrorOccurred = true;
        AddStatusLine(ctx, "Can not copy folder into itself " + source, kImageError);
        return;
    }
    DirEntry existing;
    if (FindEntry(target, existing) && (existing.attributes & kAttrDirectory)) {
        // A read-only folder would refuse the files the walk puts into it, so
        // it stays writable until its contents are done and only then takes
        // the source folder's attributes.
        std::uint32_t current = existing.attributes;
        if ((current & kAttrReadOnly) && MakeFolderWritable(ctx, target))
            current &= ~std::uint32_t(kAttrReadOnly);
        WalkNested(ctx, walk, source, target, filters);
        TakeOverAttributes(ctx, target, current, entry.attributes);
        return;
    }
    if (!CreateTargetFolder(ctx, target)) {
        // Nothing below this folder reaches the target: the task did not
        // complete, and its closing line must say so.
        ctx.state.ErrorOccurred = true;
        AddStatusLine(ctx, "Can not create folder " + targetFolder + entry.name, kImageError);
        return;
    }
    WalkNested(ctx, walk, source, target, filters);
}

void WalkSourceEntries(EngineContext &ctx, FolderWalk walk, const char *stopLine,
                       const std::string &sourceFolder, const std::string &targetFolder,
                       const TaskFilters &filters,
                       const std::function<void(const DirEntry &)> &onFile) {
    FolderReader reader(sourceFolder);
    DirEntry entry;
    while (reader.next(entry)) {
        if (PassedOver(entry.name))
            continue;
        if (StopRequestedAt(ctx, stopLine, sourceFolder, entry.name))
            return;
        if (!AttributesAllowedBy(filters, entry))
            continue;
        BeforeEntry(ctx);
        const bool isFolder = entry.attributes & kAttrDirectory;
        if (!PassesFilters(entry.name, !isFolder, filters))
            continue;
        if (isFolder)
            WalkIntoSubfolder(ctx, walk, sourceFolder, targetFolder, entry, filters);
        else
            onFile(entry);
    }
}

} // namespace tf
