#include "engine/entry_removal.h"

#include "engine/copy_pool.h"
#include "engine/engine_context.h"
#include "engine/file_ops.h"
#include "engine/status_lines.h"
#include "engine/task_versions.h"
#include "platform/op_result.h"
#include "platform/path_removal.h"
#include "platform/side_file_system.h"

namespace tf {

namespace {

std::string FilesText(std::int64_t files) {
    return std::to_string(files) + (files == 1 ? " file" : " files");
}

// " (to the trash)", " (a folder of 40 files, deleted for good)", ...
std::string WhereItWent(bool folder, const FilesWithin &within, const std::string &where) {
    std::string text = " (";
    if (folder) {
        if (!within.complete)
            text += "a folder of at least " + FilesText(within.files);
        else if (within.files == 0)
            text += "an empty folder";
        else
            text += "a folder of " + FilesText(within.files);
        text += ", ";
    }
    return text + where + ")";
}

std::string WayItGoes(bool toTrash) {
    return toTrash ? "to the trash" : "deleted for good";
}

// The files that go with path, counted now where nobody counted them.
FilesWithin FilesGoing(const std::string &path, const RemovedEntry &what) {
    if (what.within)
        return *what.within;
    return what.folder ? FilesInFolder(path) : FilesWithin{1, true};
}

// Removes path into the task's versions folder; false when it stays there
// ("Can not remove " tells why).
bool KeepRemovedVersion(EngineContext &ctx, VersionFolder &versions, const std::string &path,
                        const std::string &why, bool folder, const FilesWithin &within) {
    const std::int64_t files = folder ? within.files : 1;
    if (ctx.dryRun) {
        AddStatusLine(ctx,
                      "Would remove " + why + path +
                          WhereItWent(folder, within, "to the versions folder"),
                      kImageInformation);
        AddStatusLine(ctx, "Would keep the old version of " + path + " in " + versions.folder(),
                      kImageInformation);
        ctx.dryRunTally.removalsToVersions += within.files;
        ctx.dryRunTally.versionsKept += files;
        return true;
    }
    const KeptVersion kept = versions.keep(path);
    if (!kept.ok) {
        AddErrorLine(ctx, "Can not remove " + path,
                     "it could not be kept in the versions folder: " + kept.why);
        return false;
    }
    ctx.state.KeptVersions += std::int32_t(files);
    AddStatusLine(ctx,
                  "Removed " + why + path + WhereItWent(folder, within, "kept as " + kept.where),
                  kImageInformation);
    return true;
}

// Removes path for good or to the trash, and tells it. A folder removed for
// good is counted by the removal itself, on its own thread, also when a stop
// ended it between two entries.
bool RemoveForGoodOrToTrash(EngineContext &ctx, const std::string &path, const std::string &why,
                            const RemovedEntry &what, bool toTrash) {
    const bool countedByRemoval = what.folder && !toTrash;
    const FilesWithin counted = countedByRemoval ? FilesWithin{} : FilesGoing(path, what);
    const OpResult removed = RemoveUntold(ctx, path, toTrash);
    const FilesWithin within = countedByRemoval ? FilesWithin{removed.removedFiles, true} : counted;
    if (removed.removalStopped()) {
        AddStatusLine(ctx,
                      "Stopped removing " + why + path + " (" + FilesText(within.files) +
                          " of it deleted for good, the rest stays)",
                      kImageInformation);
        ctx.state.RemovedCount += std::int32_t(within.files);
        return false;
    }
    if (!removed) {
        AddErrorLine(ctx, "Can not remove " + path, removed.errorText());
        return false;
    }
    ctx.host.setStatusText("Removed " + path);
    AddStatusLine(ctx,
                  "Removed " + why + path + WhereItWent(what.folder, within, WayItGoes(toTrash)),
                  kImageInformation);
    ctx.state.RemovedCount += std::int32_t(within.files);
    return true;
}

} // namespace

RemovedEntry RemovedEntryAt(const DirEntry &entry) {
    const bool folder = entry.isFolder() && !entry.isLink();
    return {folder, folder ? std::nullopt : std::optional<FilesWithin>(FilesWithin{1, true})};
}

bool RemoveAndTell(EngineContext &ctx, const std::string &path, const std::string &why,
                   const RemovedEntry &what) {
    // Said before any of its ways: a preview must tell that the run will
    // leave it.
    if (what.folder) {
        if (const OpResult refused = SideAt(path).mountsKeptOut(path); !refused) {
            AddErrorLine(ctx, "Can not remove " + path, refused.errorText());
            return false;
        }
    }
    // A copy in flight may lie inside the entry, as for any removal.
    DrainCopies(ctx);
    ShowAndLetMessagesRun(ctx, "Removing " + path);
    const bool toTrash = ctx.options.deleteToTrash();
    VersionFolder *versions = VersionFolderFor(ctx, path);
    if (!versions && !ctx.dryRun)
        return RemoveForGoodOrToTrash(ctx, path, why, what, toTrash);
    const FilesWithin within = FilesGoing(path, what);
    if (versions) {
        if (!KeepRemovedVersion(ctx, *versions, path, why, what.folder, within))
            return false;
    } else {
        AddStatusLine(ctx,
                      "Would remove " + why + path +
                          WhereItWent(what.folder, within, WayItGoes(toTrash)),
                      kImageInformation);
        (toTrash ? ctx.dryRunTally.removalsToTrash : ctx.dryRunTally.removalsForGood) +=
            within.files;
    }
    ctx.state.RemovedCount += std::int32_t(within.files);
    return true;
}

} // namespace tf
