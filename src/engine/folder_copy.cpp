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

    WalkSourceEntries(ctx, &CopyFolder, "Stopped by user when copy ", source, target, filters,
                      [&](const DirEntry &entry) {
                          if (CheckFreeSpace(ctx, entry.allocated, source + entry.name, target) ==
                              SpaceVerdict::GoOn)
                              CopyEntry(ctx, source + entry.name, target + entry.name);
                      });
}

} // namespace tf
