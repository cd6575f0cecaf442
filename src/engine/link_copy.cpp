/*
 * Copies, moves and synchronizes symbolic links as links. SyncLinkEntry chooses the path: with
 * nothing at the target it goes to CopyLinkEntry, an equal link text leaves the target alone, and
 * anything else goes to ReplaceWithLink. Both of these hand a dry run to CopyEntry before touching
 * anything, and a link that cannot be made or placed ends in LinkFailed.
 */
#include "engine/link_copy.h"

#include "engine/engine_context.h"
#include "engine/file_ops.h"
#include "engine/filters.h"
#include "engine/status_lines.h"
#include "engine/task_versions.h"
#include "platform/directory.h"
#include "platform/side_copy.h"
#include "platform/side_file_system.h"
#include "platform/symbolic_link.h"

namespace tf {

namespace {

// Returns false in both cases, so that callers can return its result directly. A target that
// cannot hold links gets the note given once per task, not a failed copy for each link.
bool LinkFailed(EngineContext &ctx, const std::string &source, const std::string &destination,
                const OpResult &result) {
    if (CannotHoldLinks(result))
        NoteLinksNotKept(ctx, destination);
    else
        ReportFailedCopy(ctx, source, LinkErrorText(result));
    return false;
}

// A text that cannot be read on either side counts as different, so SyncLinkEntry then replaces
// the link.
bool SameLinkText(const std::string &source, const std::string &target) {
    std::string have;
    std::string want;
    return SideAt(target).readLink(target, have) == 0 &&
           SideAt(source).readLink(source, want) == 0 && have == want;
}

bool ReplaceWithLink(EngineContext &ctx, const std::string &source, const std::string &target,
                     bool oldIsLink) {
    if (ctx.dryRun)
        return CopyEntry(ctx, source, target);
    ShowAndLetMessagesRun(ctx, "Copying " + source);
    OpResult written;
    // The new link is prepared before the old entry is touched: when that fails, the function
    // returns while the old file or link still stands.
    const std::unique_ptr<PendingEntry> link = PendingLinkAcross(source, target, written);
    if (!link)
        return LinkFailed(ctx, source, target, written);
    // A file's old version goes where removed files go; an old link holds
    // nothing but its text and is replaced in one step by the new one,
    // unless the task keeps versions, which keep links too. A file the trash
    // refuses stays, and the link is not made.
    if (VersionFolderFor(ctx, target) || (!oldIsLink && ctx.options.deleteToTrash())) {
        if (!PutOldVersionAway(ctx, source, target))
            return false;
    } else if (!oldIsLink) {
        RemoveEntry(ctx, target, false);
    }
    if (const OpResult placed = link->commit(target, OnCollision::Overwrite); !placed)
        return LinkFailed(ctx, source, target, placed);
    return ReportCopied(ctx, source);
}

} // namespace

bool TakenAsLink(const TaskFilters &filters, const DirEntry &entry) {
    return filters.linksAsLinks && entry.isLink();
}

bool CopyLinkEntry(EngineContext &ctx, const std::string &source, const std::string &destination,
                   Destination was) {
    if (ctx.dryRun)
        return CopyEntry(ctx, source, destination);
    ShowAndLetMessagesRun(ctx, "Copying " + source);
    // Comes before the link is written: when the old version cannot be put away, nothing is copied
    // or moved over it.
    if (ReplacesKeptVersion(ctx, destination, was) && !PutOldVersionAway(ctx, source, destination))
        return false;
    const OnCollision collision = CollisionFor(ctx, was);
    const OpResult result = MovesEntries(ctx.state.CopyMode)
                                ? MoveLinkAcross(source, destination, collision)
                                : CopyLinkAcross(source, destination, collision);
    if (!result)
        return LinkFailed(ctx, source, destination, result);
    return ReportCopied(ctx, source);
}

bool SyncLinkEntry(EngineContext &ctx, const std::string &source, const std::string &target,
                   const DirEntry *existing) {
    if (!existing)
        return CopyLinkEntry(ctx, source, target, Destination::WasFree);
    // Only the texts are compared, not where they lead: "a" and "./a" differ, and the target's
    // link is replaced.
    if (existing->isLink() && SameLinkText(source, target))
        return true;
    return ReplaceWithLink(ctx, source, target, existing->isLink());
}

void NoteLinksNotKept(EngineContext &ctx, const std::string &destination) {
    // Later calls add no line, even for a destination on another volume.
    if (ctx.state.linksNotKeptTold)
        return;
    ctx.state.linksNotKeptTold = true;
    AddStatusLine(ctx,
                  "Symbolic links are not kept on " + SideAt(destination).volumeRoot(destination),
                  kImageInformation);
}

} // namespace tf
