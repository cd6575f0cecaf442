#include "engine/remembering_walk.h"

#include "engine/engine_context.h"
#include "engine/status_lines.h"
#include "platform/side_file_system.h"

namespace tf::remembering {

std::unique_ptr<SyncMemory> OpenTaskMemory(EngineContext &ctx, const std::string &sourceFolder,
                                           const std::string &targetFolder,
                                           const std::string &memoryFile) {
    SideFileSystem &source = SideAt(sourceFolder), &target = SideAt(targetFolder);
    MemoryKey key{sourceFolder, targetFolder, target.volumeLabel(targetFolder),
                  source.fileSystemId(sourceFolder) + " " + target.fileSystemId(targetFolder)};
    // A FAT side was known by its device before it was known by its serial.
    const std::string former =
        source.formerFileSystemId(sourceFolder) + " " + target.formerFileSystemId(targetFolder);
    if (former != key.volumes)
        key.formerVolumes = former;
    std::string problem;
    bool damaged = false;
    std::unique_ptr<SyncMemory> memory =
        SyncMemory::Open(memoryFile, key, ctx.dryRun, problem, &damaged);
    if (!memory && damaged && !ctx.dryRun) {
        // No later run could read it either: kept aside once, and this run
        // starts a new memory the way a first run does, removing nothing.
        std::string keptAs, moveProblem;
        if (MoveDamagedStoreAside(memoryFile, keptAs, moveProblem)) {
            AddErrorLine(ctx,
                         "The memory of the last synchronization is damaged, nothing removed, a "
                         "new one starts; the damaged one is kept as " +
                             keptAs,
                         problem);
            memory = SyncMemory::Open(memoryFile, key, false, problem);
        } else {
            problem += "; " + moveProblem;
        }
    }
    if (!memory) {
        AddErrorLine(ctx,
                     "Can not read the memory of the last synchronization, nothing removed: " +
                         memoryFile,
                     problem);
        return nullptr;
    }
    if (memory->foundEmpty())
        AddErrorLine(ctx,
                     std::string("The memory of the last synchronization is empty, nothing "
                                 "removed") +
                         (ctx.dryRun ? "" : ", a new one starts") + ": " + memoryFile,
                     "it holds 0 bytes");
    return memory;
}

void RememberingWalk::save(const std::string &relative, const RememberedFolder &rows) {
    if (ctx_.dryRun || !saving_)
        return;
    std::string problem;
    if (memory_.saveFolder(relative, rows, problem))
        return;
    // What was not recorded is found again as it was: the next run decides
    // from the memory of before, which never removes what changed.
    saving_ = false;
    AddErrorLine(ctx_, "Can not record the synchronization in " + memoryFile_, problem);
}

} // namespace tf::remembering
