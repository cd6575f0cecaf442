#include "engine/entry_removal.h"

#include "engine/copy_pool.h"
#include "engine/engine_context.h"
#include "engine/file_ops.h"
#include "engine/status_lines.h"
#include "engine/task_versions.h"
#include "platform/file_operations.h"

namespace tf {

namespace {

std::string FilesText(std::int64_t files) {
    return std::to_string(files) + (files == 1 ? " file" : " files");
}

// " (to the trash)", " (a folder of 40 files, deleted for good)", ...
std::string WhereItWent(const RemovedEntry &what, const std::string &where) {
    std::string text = " (";
    if (what.folder) {
        if (!what.within.complete)
            text += "a folder of at least " + FilesText(what.within.files);
        else if (what.within.files == 0)
            text += "an empty folder";
        else
            text += "a folder of " + FilesText(what.within.files);
        text += ", ";
    }
    return text + where + ")";
}

// Removes path into the task's versions folder; false when it stays there
// ("Can not remove " tells why).
bool KeepRemovedVersion(EngineContext &ctx, VersionFolder &versions, const std::string &path,
                        const std::string &why, const RemovedEntry &what) {
    // A copy in flight may lie inside the entry, as for any removal.
    DrainCopies(ctx);
    ShowAndLetMessagesRun(ctx, "Removing " + path);
    const std::int64_t files = what.folder ? what.within.files : 1;
    if (ctx.dryRun) {
        AddStatusLine(ctx,
                      "Would remove " + why + path + WhereItWent(what, "to the versions folder"),
                      kImageInformation);
        AddStatusLine(ctx, "Would keep the old version of " + path + " in " + versions.folder(),
                      kImageInformation);
        ctx.dryRunTally.removalsToVersions += what.within.files;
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
    AddStatusLine(ctx, "Removed " + why + path + WhereItWent(what, "kept as " + kept.where),
                  kImageInformation);
    return true;
}

} // namespace

RemovedEntry RemovedEntryAt(const std::string &path, const DirEntry &entry) {
    return {entry.isFolder() && !entry.isLink(), FilesTakenBy(path, entry)};
}

bool RemoveAndTell(EngineContext &ctx, const std::string &path, const std::string &why,
                   const RemovedEntry &what) {
    // Said before any of its ways: a preview must tell that the run will
    // leave it.
    if (what.folder) {
        if (const OpResult refused = MountsKeptOut(path); !refused) {
            AddErrorLine(ctx, "Can not remove " + path, refused.errorText());
            return false;
        }
    }
    if (VersionFolder *versions = VersionFolderFor(ctx, path)) {
        if (!KeepRemovedVersion(ctx, *versions, path, why, what))
            return false;
        ctx.state.RemovedCount += std::int32_t(what.within.files);
        return true;
    }
    const bool toTrash = ctx.options.deleteToTrash();
    const std::string where = WhereItWent(what, toTrash ? "to the trash" : "deleted for good");
    if (ctx.dryRun) {
        ShowAndLetMessagesRun(ctx, "Removing " + path);
        AddStatusLine(ctx, "Would remove " + why + path + where, kImageInformation);
        (toTrash ? ctx.dryRunTally.removalsToTrash : ctx.dryRunTally.removalsForGood) +=
            what.within.files;
    } else {
        if (!RemoveEntry(ctx, path, toTrash))
            return false;
        AddStatusLine(ctx, "Removed " + why + path + where, kImageInformation);
    }
    ctx.state.RemovedCount += std::int32_t(what.within.files);
    return true;
}

} // namespace tf
