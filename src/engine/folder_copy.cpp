#include "engine/folder_copy.h"

#include "engine/engine_context.h"
#include "engine/file_ops.h"
#include "engine/filters.h"
#include "engine/walk_steps.h"
#include "platform/file_attributes.h"

namespace tf {

void CopyFolder(EngineContext &ctx, const std::string &sourceFolder,
                const std::string &targetFolder, const TaskFilters &filters) {
    const std::string source = WithTrailingSlash(sourceFolder);
    const std::string target = WithTrailingSlash(targetFolder);
    ctx.host.setStatusText("Copying " + source);

    FolderReader reader(source);
    DirEntry entry;
    while (reader.next(entry)) {
        if (PassedOver(entry.name))
            continue;
        if (StopRequestedAt(ctx, "Stopped by user when copy ", source, entry.name))
            return;
        if (!AttributesAllowedBy(filters, entry))
            continue;
        BeforeEntry(ctx);
        const bool isFolder = entry.attributes & kAttrDirectory;
        if (!PassesFilters(entry.name, !isFolder, filters))
            continue;
        if (isFolder) {
            WalkIntoSubfolder(ctx, &CopyFolder, source, target, entry, filters);
        } else if (CheckFreeSpace(ctx, entry.size, source + entry.name, target) ==
                   SpaceVerdict::GoOn) {
            CopyEntry(ctx, source + entry.name, target + entry.name);
        }
    }
}

} // namespace tf
