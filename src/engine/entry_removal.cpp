#include "engine/entry_removal.h"

#include "engine/engine_context.h"
#include "engine/file_ops.h"
#include "engine/status_lines.h"

namespace tf {

namespace {

std::string FilesText(std::int64_t files) {
    return std::to_string(files) + (files == 1 ? " file" : " files");
}

// " (to the trash)", " (a folder of 40 files, deleted for good)", ...
std::string WhereItWent(const RemovedEntry &what, bool toTrash) {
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
    return text + (toTrash ? "to the trash)" : "deleted for good)");
}

} // namespace

RemovedEntry RemovedEntryAt(const std::string &path, const DirEntry &entry) {
    return {entry.isFolder() && !entry.isLink(), FilesTakenBy(path, entry)};
}

bool RemoveAndTell(EngineContext &ctx, const std::string &path, const std::string &why,
                   const RemovedEntry &what) {
    const bool toTrash = ctx.options.deleteToTrash();
    const std::string where = WhereItWent(what, toTrash);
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
