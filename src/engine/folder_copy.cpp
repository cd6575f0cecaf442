#include "engine/folder_copy.h"

#include "engine/engine_context.h"
#include "engine/file_ops.h"
#include "engine/walk_steps.h"

namespace tf {

void CopyFolder(EngineContext &ctx, const std::string &sourceFolder,
                const std::string &targetFolder, const TaskFilters &filters) {
    const std::string source = WithTrailingSlash(sourceFolder);
    const std::string target = WithTrailingSlash(targetFolder);
    ctx.host.setStatusText("Copying " + source);

    std::vector<DirEntry> entries;
    if (!ReadFolder(ctx, source, entries))
        return;
    const FolderWalk walk = [&](const std::string &subSource, const std::string &subTarget,
                                bool) { CopyFolder(ctx, subSource, subTarget, filters); };
    WalkSourceEntries(
        ctx, "Stopped by user when copy ", source, entries, filters,
        [&](const DirEntry &entry) {
            WalkIntoSubfolder(ctx, walk, source, target, entry, TargetEntry{});
        },
        [&](const DirEntry &entry) {
            if (CheckFreeSpace(ctx, entry.size, source + entry.name, target) ==
                SpaceVerdict::GoOn)
                CopyEntry(ctx, source + entry.name, target + entry.name);
        });
}

} // namespace tf
