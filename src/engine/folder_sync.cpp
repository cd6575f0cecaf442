#include "engine/folder_sync.h"

#include "engine/engine_context.h"
#include "engine/file_ops.h"
#include "engine/filters.h"
#include "engine/status_lines.h"
#include "engine/walk_steps.h"
#include "engine/write_time.h"
#include "platform/file_attributes.h"
#include "platform/file_operations.h"

#include <ctime>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace tf {

namespace {

using FolderIds = std::set<std::pair<dev_t, ino_t>>;

// What a synchronization keeps for the whole task, beyond the folder at hand.
struct SyncTask {
    EngineContext &ctx;
    const TaskFilters &filters;
    // The task's source folder and every folder above it: a target entry that
    // is one of them must never be removed, or the source goes with it.
    FolderIds sourceHolders;
};

FolderIds FolderAndAncestors(const std::string &folder) {
    FolderIds ids;
    std::string path = folder;
    for (int guard = 0; guard < 4096 && !path.empty(); ++guard) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0)
            ids.emplace(st.st_dev, st.st_ino);
        if (path == "/")
            break;
        path = ParentFolder(path);
    }
    return ids;
}

bool HoldsSource(const SyncTask &task, const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           task.sourceHolders.count({st.st_dev, st.st_ino}) > 0;
}

// Removes a target entry that the source does not have in that form.
bool RemoveTargetEntry(SyncTask &task, const std::string &path) {
    if (HoldsSource(task, path)) {
        AddErrorLine(task.ctx, "Can not remove folder that holds the source " + path,
                     "the task's source folder lies inside it");
        return false;
    }
    return RemoveEntry(task.ctx, path, task.ctx.options.deleteToTrash());
}

// A copy that a crash or power loss interrupted leaves its temporary file
// behind where the file system has no unnamed files. A day after its last
// change no copy can still be writing it. (The change time, not the write
// time: a finished copy is given its source's write time before its rename.)
void RemoveLeftoverTemporary(EngineContext &ctx, const std::string &path) {
    constexpr std::time_t kOneDay = 24 * 60 * 60;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_ctim.tv_sec > std::time(nullptr) - kOneDay)
        return;
    if (RemoveEntry(ctx, path, false) && !ctx.dryRun)
        AddStatusLine(ctx, "Removed leftover temporary file " + path, kImageInformation);
}

bool TakenBySync(const SyncTask &task, const std::string &folder, const DirEntry &entry) {
    return !NotWalked(folder, entry.name) && entry.name.front() != '.' && !entry.special &&
           AttributesAllowedBy(task.filters, entry) &&
           PassesFilters(entry.name, !entry.isFolder(), task.filters);
}

// A source folder that holds nothing the walk would take (dot-names aside),
// against a target that holds something: the classic case is a removable
// disk that is not mounted, whose empty mount point would empty the backup.
// True when the task may go on.
bool EmptySourceConfirmed(SyncTask &task, const std::string &sourceFolder,
                          const std::string &targetFolder, const std::string &source,
                          const std::vector<DirEntry> &sourceEntries, const std::string &target,
                          const std::vector<DirEntry> &targetEntries) {
    for (const DirEntry &entry : sourceEntries)
        if (TakenBySync(task, source, entry))
            return true;
    bool targetHoldsSomething = false;
    for (const DirEntry &entry : targetEntries)
        targetHoldsSomething = targetHoldsSomething || !NotWalked(target, entry.name);
    if (!targetHoldsSomething)
        return true;
    EngineContext &ctx = task.ctx;
    bool yes = ctx.emptySource == EmptySourceAnswer::Yes;
    if (ctx.emptySource == EmptySourceAnswer::Ask)
        yes = ctx.prompter.confirm("The source folder " + sourceFolder + " is empty." + "\r\n" +
                                       "Remove everything in the target " + targetFolder + "?",
                                   "Confirm");
    if (yes)
        return true;
    ctx.state.ErrorOccurred = true;
    ctx.state.StopTaskRequested = true;
    AddStatusLine(ctx, "Source folder is empty, nothing removed: " + sourceFolder, kImageError);
    return false;
}

// Entries that only the target holds: removed (12) or copied back into the
// source (20). No filter applies here: "[Rem]" also clears what the filters
// keep out of the source. Only names missing from a complete listing of the
// source count as missing there.
void TargetPass(SyncTask &task, const std::string &source, const std::string &target,
                const std::vector<DirEntry> &sourceEntries,
                const std::vector<DirEntry> &targetEntries) {
    EngineContext &ctx = task.ctx;
    std::unordered_set<std::string_view> inSource;
    inSource.reserve(sourceEntries.size());
    for (const DirEntry &entry : sourceEntries)
        inSource.insert(entry.name);
    for (const DirEntry &entry : targetEntries) {
        if (NotWalked(target, entry.name) || inSource.count(entry.name))
            continue;
        // A pass over a large target does nothing else that would let the
        // window breathe.
        ctx.pump.letMessagesRun();
        const std::string targetPath = target + entry.name;
        if (entry.special) {
            ReportSpecialFile(ctx, targetPath);
        } else if (ctx.state.CopyMode == kModeSynchronizeRemove) {
            RemoveTargetEntry(task, targetPath);
        } else if (AttributesAllowedBy(task.filters, entry) &&
                   CheckFreeSpace(ctx, entry.size, targetPath, source) == SpaceVerdict::GoOn) {
            CopyEntry(ctx, targetPath, source + entry.name);
        }
    }
}

void SyncFile(SyncTask &task, FolderFileSystems &fileSystems, const std::string &source,
              const std::string &target, const DirEntry &entry, const DirEntry *existing) {
    EngineContext &ctx = task.ctx;
    const std::string sourceFile = source + entry.name;
    const std::string targetFile = target + entry.name;
    if (existing && existing->special) {
        ReportSpecialFile(ctx, targetFile);
        return;
    }
    if (existing && existing->isFolder()) {
        // A folder where the source has a file: only removal may take it away.
        if (ctx.state.CopyMode != kModeSynchronizeRemove) {
            ReportFailedCopy(ctx, sourceFile, "a folder of that name is in the target");
            return;
        }
        if (!RemoveTargetEntry(task, targetFile))
            return;
        existing = nullptr;
    }
    if (!existing) {
        if (CheckFreeSpace(ctx, entry.size, sourceFile, target) == SpaceVerdict::GoOn)
            CopyEntry(ctx, sourceFile, targetFile);
        return;
    }
    if (existing->size == entry.size &&
        fileSystems.sameWriteTime(entry.lastWrite, existing->lastWrite)) {
        if (!existing->isLink())
            TakeOverAttributes(ctx, targetFile, existing->attributes, entry.attributes);
        return;
    }
    // The old version stays until the new one is complete, so both must fit.
    if (CheckFreeSpace(ctx, entry.size, sourceFile, target) == SpaceVerdict::GoOn)
        ReplaceWithCopy(ctx, sourceFile, targetFile);
}

void SyncLevel(SyncTask &task, const std::string &sourceFolder, const std::string &targetFolder,
               bool targetIsNew, bool taskTop) {
    EngineContext &ctx = task.ctx;
    const std::string source = WithTrailingSlash(sourceFolder);
    const std::string target = WithTrailingSlash(targetFolder);
    ctx.host.setStatusText("Synchronizing " + source);

    // Both folders are listed whole before anything is decided: a folder that
    // could not be read is an error, never "empty".
    std::vector<DirEntry> sourceEntries;
    std::vector<DirEntry> targetEntries;
    if (!ReadFolder(ctx, source, sourceEntries))
        return;
    if (!targetIsNew && !ReadFolder(ctx, target, targetEntries))
        return;

    for (const DirEntry &entry : targetEntries)
        if (IsTemporaryName(entry.name))
            RemoveLeftoverTemporary(ctx, target + entry.name);

    const bool targetPass = ctx.state.CopyMode == kModeSynchronizeRemove ||
                            ctx.state.CopyMode == kModeMutualSynchronize;
    if (targetPass && taskTop &&
        !EmptySourceConfirmed(task, sourceFolder, targetFolder, source, sourceEntries, target,
                              targetEntries))
        return;
    if (targetPass)
        TargetPass(task, source, target, sourceEntries, targetEntries);

    std::unordered_map<std::string_view, const DirEntry *> inTarget;
    inTarget.reserve(targetEntries.size());
    for (const DirEntry &entry : targetEntries)
        inTarget.emplace(entry.name, &entry);
    const auto targetEntry = [&](const DirEntry &entry) -> const DirEntry * {
        const auto found = inTarget.find(entry.name);
        return found == inTarget.end() ? nullptr : found->second;
    };

    FolderFileSystems fileSystems(source, target);
    const FolderWalk walk = [&](const std::string &subSource, const std::string &subTarget,
                                bool subTargetIsNew) {
        SyncLevel(task, subSource, subTarget, subTargetIsNew, false);
    };
    WalkSourceEntries(
        ctx, "Stopped by user when synchronize ", source, sourceEntries, task.filters,
        [&](const DirEntry &entry) {
            WalkIntoSubfolder(ctx, walk, source, target, entry,
                              TargetEntry{true, targetEntry(entry)});
        },
        [&](const DirEntry &entry) {
            SyncFile(task, fileSystems, source, target, entry, targetEntry(entry));
        });
}

} // namespace

void SyncFolder(EngineContext &ctx, const std::string &sourceFolder,
                const std::string &targetFolder, const TaskFilters &filters) {
    SyncTask task{ctx, filters, FolderAndAncestors(sourceFolder)};
    SyncLevel(task, sourceFolder, targetFolder, false, true);
}

} // namespace tf
