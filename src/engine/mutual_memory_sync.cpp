#include "engine/mutual_memory_sync.h"

#include "engine/copy_pool.h"
#include "engine/engine_context.h"
#include "engine/folder_sync.h"
#include "engine/remembering_walk.h"
#include "engine/side_watch.h"
#include "engine/status_lines.h"
#include "engine/sync_memory.h"

namespace tf {

void SyncRemembering(EngineContext &ctx, const std::string &sourceFolder,
                     const std::string &targetFolder, const TaskFilters &filters,
                     const std::string &memoryFile) {
    using remembering::RememberingWalk;
    const SideWatchScope sides(ctx, sourceFolder, targetFolder);
    MemoryLock lock;
    if (!lock.take(memoryFile, !ctx.dryRun)) {
        AddErrorLine(ctx, "Can not synchronize " + sourceFolder,
                     "it is being synchronized by another run");
        return;
    }
    std::unique_ptr<SyncMemory> memory =
        remembering::OpenTaskMemory(ctx, sourceFolder, targetFolder, memoryFile);
    if (!memory) {
        // Without a memory to trust, the run is the mutual synchronization
        // that never removes anything.
        SyncFolder(ctx, sourceFolder, targetFolder, filters);
        return;
    }
    if (!memory->remembers()) {
        SyncFolder(ctx, sourceFolder, targetFolder, filters);
        if (ctx.dryRun || ctx.state.StopTaskRequested)
            return;
        const bool saved =
            RememberingWalk(ctx, filters, *memory, sourceFolder, targetFolder, memoryFile, true)
                .walk(sourceFolder, targetFolder);
        // Only a record that reached its end may be trusted: until then the
        // next run is a first run again, which removes nothing. A folder that
        // could not be read is missing from the record, and what the memory
        // does not hold is never removed.
        std::string problem;
        if (saved && !ctx.state.StopTaskRequested && !memory->markRecorded(problem))
            AddErrorLine(ctx, "Can not record the synchronization in " + memoryFile, problem);
        return;
    }
    const CopyPoolScope pool(ctx, sourceFolder, targetFolder, "Stopped by user when synchronize ");
    RememberingWalk(ctx, filters, *memory, sourceFolder, targetFolder, memoryFile, false)
        .walk(sourceFolder, targetFolder);
}

} // namespace tf
