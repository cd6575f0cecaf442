#include "engine/folder_copy.h"

#include "engine/engine_context.h"
#include "engine/file_ops.h"
#include "engine/name_case.h"
#include "engine/walk_steps.h"

namespace tf {

namespace {

void CopyLevel(EngineContext &ctx, WalkGuard &guard, TargetCaseRule &caseRule,
               const std::string &sourceFolder, const std::string &targetFolder,
               const TaskFilters &filters) {
    const std::string source = WithTrailingSlash(sourceFolder);
    const std::string target = WithTrailingSlash(targetFolder);
    ctx.host.setStatusText("Copying " + source);

    std::vector<DirEntry> entries;
    if (!ReadFolder(ctx, source, entries))
        return;
    const FolderWalk walk = [&](const std::string &subSource, const std::string &subTarget,
                                bool) {
        CopyLevel(ctx, guard, caseRule, subSource, subTarget, filters);
    };
    WalkSourceEntries(
        ctx, "Stopped by user when copy ", source, entries,
        HoldsVolumeSystemEntries(source, entries), caseRule.ignoresCase(target), filters,
        [&](const DirEntry &entry) {
            WalkIntoSubfolder(ctx, guard, walk, source, target, entry, TargetEntry{});
        },
        [&](const DirEntry &entry) {
            if (CheckFreeSpace(ctx, entry.allocated, source + entry.name, target) ==
                SpaceVerdict::GoOn)
                CopyEntry(ctx, source + entry.name, target + entry.name);
        });
}

} // namespace

void CopyFolder(EngineContext &ctx, const std::string &sourceFolder,
                const std::string &targetFolder, const TaskFilters &filters) {
    WalkGuard guard(sourceFolder, targetFolder);
    TargetCaseRule caseRule(!ctx.dryRun);
    CopyLevel(ctx, guard, caseRule, sourceFolder, targetFolder, filters);
}

} // namespace tf
