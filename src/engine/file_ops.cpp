#include "engine/file_ops.h"

#include "engine/copy_pool.h"
#include "engine/engine_context.h"
#include "engine/side_watch.h"
#include "engine/status_lines.h"
#include "engine/stop_cause.h"
#include "engine/task_versions.h"
#include "engine/write_time.h"
#include "platform/file_attributes.h"
#include "platform/folder_metadata_copy.h"
#include "platform/name_collision.h"
#include "platform/op_result.h"
#include "platform/side_copy.h"
#include "platform/side_file_system.h"
#include "platform/volume.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>

namespace tf {

void ShowAndLetMessagesRun(EngineContext &ctx, const std::string &text) {
    ctx.host.setStatusText(text);
    ctx.pump.letMessagesRun();
}

bool ReportCopied(EngineContext &ctx, const std::string &source) {
    ctx.host.setStatusText("Copyied " + source);
    ++ctx.state.CopiedCount;
    return true;
}

namespace {

// A dry run tells what it would do, and counts it as done. A replacement
// reads as a copy, as the old version only gives way to the new one.
bool ReportDryCopy(EngineContext &ctx, const std::string &source, const std::string &destination,
                   bool replaces = false) {
    const bool moves = MovesEntries(ctx.state.CopyMode);
    AddStatusLine(ctx, (moves ? "Would move " : "Would copy ") + source + " to " + destination,
                  kImageInformation);
    TallyDryCopy(ctx.dryRunTally,
                 moves      ? DryCopyKind::Move
                 : replaces ? DryCopyKind::Replace
                            : DryCopyKind::Copy,
                 source);
    return ReportCopied(ctx, source);
}

// The last free-space answer for a folder. The walks ask before each file,
// and on a network share each question is a round trip: while the answer is
// fresh and leaves far more room than the files granted since then take, it
// still holds. A short answer is never reused: the prompt always measures.
struct SpaceAnswer {
    std::string folder;
    std::uint64_t free = 0;
    std::uint64_t granted = 0;
    std::chrono::steady_clock::time_point at;
};

SpaceAnswer &LastSpaceAnswer() {
    static SpaceAnswer answer;
    return answer;
}

bool RecentAnswerLeavesRoom(const std::string &folder, std::uint64_t bytesNeeded) {
    SpaceAnswer &last = LastSpaceAnswer();
    if (last.folder != folder ||
        std::chrono::steady_clock::now() - last.at > std::chrono::seconds(1) ||
        last.granted + bytesNeeded > last.free / 2)
        return false;
    last.granted += bytesNeeded;
    return true;
}

void RememberSpaceAnswer(const std::string &folder, std::uint64_t free, std::uint64_t bytesNeeded) {
    LastSpaceAnswer() = {folder, free, bytesNeeded, std::chrono::steady_clock::now()};
}

bool CopyDone(EngineContext &ctx, const std::string &source, const std::string &destination,
              const OpResult &result, Arrival *arrival = nullptr) {
    const std::string &arrived = result.finalPath.empty() ? destination : result.finalPath;
    NoteAttributesNotKept(ctx, result, arrived);
    if (arrival)
        *arrival = {arrived, result.movedSource};
    return ReportCopied(ctx, source);
}

bool CopyFailed(EngineContext &ctx, const std::string &source, const OpResult &result) {
    // Abandoned for a stop: not made, and named by the walk's stop line.
    if (result.abandoned()) {
        NoteNotDone(ctx, source);
        return false;
    }
    // A server whose connection dropped fails every copy in flight: the
    // task stops with the one line of its side, and they are not made.
    if ((result.error == ECONNRESET || result.error == ENOTCONN) && ctx.sides &&
        !ctx.sides->inPlace(false)) {
        TellSideChange(ctx);
        NoteNotDone(ctx, source);
        return false;
    }
    ReportFailedCopy(ctx, source, result.errorText());
    // The disk filled since its free space was last measured: the next copy
    // measures it again, and asks, instead of failing in turn.
    if (result.error == ENOSPC || result.error == EDQUOT)
        LastSpaceAnswer() = {};
    // A copy abandoned for a signal: the walk must not start the next one.
    TerminationSignalNoticed(ctx);
    return false;
}

// A moved file that changed after it was copied stays in the source: its
// new version exists nowhere else.
void ReportChangedSources(EngineContext &ctx, const OpResult &result) {
    for (const std::string &path : result.changedSources) {
        ctx.state.ErrorOccurred = true;
        AddStatusLine(ctx, "Source changed while it was moved, left in place: " + path,
                      kImageError);
    }
}

// Says what became of a copy or move of source: done, or failed with why.
bool ReportCopyResult(EngineContext &ctx, const std::string &source, const std::string &destination,
                      const OpResult &result, Arrival *arrival = nullptr) {
    ReportChangedSources(ctx, result);
    if (!result) {
        // Folders copied whole report their first failure; what their
        // other entries noted still counts.
        NoteAttributesNotKept(ctx, result, destination);
        return CopyFailed(ctx, source, result);
    }
    return CopyDone(ctx, source, destination, result, arrival);
}

bool ReportRemoval(EngineContext &ctx, const std::string &path, const OpResult &result) {
    if (result) {
        ctx.host.setStatusText("Removed " + path);
        return true;
    }
    AddErrorLine(ctx, "Can not remove " + path, result.errorText());
    return false;
}

bool CopyEntryOfKind(EngineContext &ctx, const std::string &source, const std::string &destination,
                     FolderLinks links, Arrival *arrival, Destination was, std::uint64_t bytes);

// What tells of an old version moved to a versions folder, or not: then it
// stays, and the copy that was to replace it fails with why.
bool ReportVersionKept(EngineContext &ctx, const std::string &source,
                       const std::string &destination, const KeptVersion &kept) {
    if (!kept.ok) {
        ReportFailedCopy(ctx, source,
                         destination + " could not be kept in the versions folder: " + kept.why);
        return false;
    }
    ++ctx.state.KeptVersions;
    AddStatusLine(ctx, "Kept the old version of " + destination + " as " + kept.where,
                  kImageInformation);
    return true;
}

void TellDryVersion(EngineContext &ctx, const std::string &path, const VersionFolder &versions) {
    AddStatusLine(ctx, "Would keep the old version of " + path + " in " + versions.folder(),
                  kImageInformation);
    ++ctx.dryRunTally.versionsKept;
}

} // namespace

bool ReplacesKeptVersion(EngineContext &ctx, const std::string &destination, Destination was) {
    if (CollisionFor(ctx, was) != OnCollision::Overwrite || !VersionFolderFor(ctx, destination))
        return false;
    DirEntry there;
    return SideAt(destination).lookUp(destination, there, Links::NotFollowed) == 0 &&
           !there.isFolder();
}

namespace {

// CopyEntry, then what the walk does with a copy that is done.
bool CopyEntryThen(EngineContext &ctx, const std::string &source, const std::string &destination,
                   FolderLinks links, const AfterCopy &after, Destination was) {
    Arrival arrival;
    if (!CopyEntryOfKind(ctx, source, destination, links, &arrival, was, after.bytes))
        return false;
    if (after.done)
        after.done(arrival);
    return true;
}

// Runs work, which copies a file into result, on the walk's pool or at
// once, and reports the copy. False when it failed; true once it is done,
// or handed to the pool.
bool RunFileCopy(EngineContext &ctx, const std::string &source, const std::string &destination,
                 const AfterCopy &after, CopyReach reach, std::function<void()> work,
                 const std::shared_ptr<OpResult> &result) {
    RunCopy(
        ctx, source, ParentFolder(destination), after.bytes, reach,
        [work = std::move(work)](CopyFolders &) { work(); },
        [&ctx, source, destination, result, after] {
            Arrival arrival;
            if (ReportCopyResult(ctx, source, destination, *result, &arrival) && after.done)
                after.done(arrival);
        });
    return ctx.copyPool || result->ok;
}

} // namespace

OnCollision CollisionFor(const EngineContext &ctx, Destination was) {
    if (RenamesOnClash(ctx.state.CopyMode))
        return OnCollision::RenameNew;
    // Only the synchronizing walks know a name was free, and they copy.
    return was == Destination::WasFree && !MovesEntries(ctx.state.CopyMode)
               ? OnCollision::KeepExisting
               : OnCollision::Overwrite;
}

void ReportFailedCopy(EngineContext &ctx, const std::string &source, const std::string &reason) {
    AddErrorLine(ctx, "Failed copy " + source, reason);
    ++ctx.state.FailedCount;
}

bool ReportOldVersionTrashed(EngineContext &ctx, const std::string &source,
                             const std::string &destination, const OpResult &trashed) {
    if (trashed)
        return ReportRemoval(ctx, destination, trashed);
    ReportFailedCopy(ctx, source,
                     destination + " could not be moved to the trash: " + trashed.errorText());
    return false;
}

bool PutOldVersionAway(EngineContext &ctx, const std::string &source,
                       const std::string &destination) {
    // A copy in flight may lie inside the entry, as for any removal.
    DrainCopies(ctx);
    ShowAndLetMessagesRun(ctx, "Removing " + destination);
    if (VersionFolder *versions = VersionFolderFor(ctx, destination)) {
        if (ctx.dryRun) {
            TellDryVersion(ctx, destination, *versions);
            return true;
        }
        return ReportVersionKept(ctx, source, destination, versions->keep(destination));
    }
    return ReportOldVersionTrashed(ctx, source, destination,
                                   SideAt(destination).moveToTrash(destination));
}

// A folder removed for good goes entry by entry, which for a large tree takes
// seconds: the window, and a screen reader asking it, must not wait that
// long. A move to the trash is one rename.
OpResult RemoveUntold(EngineContext &ctx, const std::string &path, bool toRecycleBin) {
    DirEntry entry;
    if (toRecycleBin || SideAt(path).lookUp(path, entry) != 0 || !entry.isFolder() ||
        entry.isLink())
        return toRecycleBin ? SideAt(path).moveToTrash(path) : SideAt(path).removeTree(path);
    OpResult removed = OpResult::Failed(EIO); // what stays when the removal throws
    RunWhileTheWindowAnswers(
        ctx.pump, [&] { removed = SideAt(path).removeTree(path); },
        [&ctx] { return SideChangeNoticed(ctx) || ctx.state.StopTaskRequested; });
    return removed;
}

bool RemoveEntry(EngineContext &ctx, const std::string &path, bool toRecycleBin) {
    // A copy in flight may be what replaces the entry, or lie inside it.
    DrainCopies(ctx);
    ShowAndLetMessagesRun(ctx, "Removing " + path);
    // What a walk removes for want of it on the other side is told and
    // counted by RemoveAndTell; what goes here is part of a copy or a move.
    if (ctx.dryRun) {
        AddStatusLine(ctx, "Would remove " + path, kImageInformation);
        return true;
    }
    // A removal clears read-only bits itself, on the entries it removes and
    // never through a link; clearing them here would follow a link and change
    // the permissions of whatever it points to.
    return ReportRemoval(ctx, path, RemoveUntold(ctx, path, toRecycleBin));
}

std::optional<std::uint64_t> FreeBytes(const std::string &path) {
    return SideAt(path).freeBytes(path);
}

SpaceVerdict CheckFreeSpace(EngineContext &ctx, std::uint64_t bytesNeeded,
                            const std::string &entryPath, const std::string &folder) {
    if (RecentAnswerLeavesRoom(folder, bytesNeeded))
        return SpaceVerdict::GoOn;
    while (true) {
        const std::optional<std::uint64_t> free = FreeBytes(folder);
        // What the copies in flight will take is not taken yet.
        const std::uint64_t held = ctx.copyPool ? ctx.copyPool->heldBytes() : 0;
        // A dry run writes nothing, so it never runs short.
        if (!free || *free >= bytesNeeded + held || ctx.dryRun) {
            if (free)
                RememberSpaceAnswer(folder, *free - std::min(*free, held), bytesNeeded);
            return SpaceVerdict::GoOn;
        }
        // Only a volume with no copy in flight may have the user asked, and
        // only once: the copies in flight end first, and none starts while
        // the question shows.
        if (held > 0) {
            DrainCopies(ctx);
            continue;
        }
        switch (ctx.prompter.abortRetryIgnore(
            "Can not continue copy to " + folder +
                "\nThe target disk has not enough space to copy, release space then retry?",
            "No enough space")) {
        case AbortRetryIgnore::Retry:
            continue; // measured again: the user may have freed space meanwhile
        case AbortRetryIgnore::Abort:
            // A question cut short by a termination signal: the signal is
            // what stopped the run, not the full disk.
            if (TerminationSignalNoticed(ctx)) {
                AddStopLine(ctx, "Stopped by user when copy ", entryPath);
                return SpaceVerdict::Stop;
            }
            ctx.state.StopTaskRequested = true;
            ctx.state.StopAllRequested = true;
            if (ctx.unattended && ctx.state.stopCause == StopCause::User)
                ctx.state.stopCause = StopCause::TargetDiskFull;
            AddStatusLine(ctx, "Stopped because not enough space when copy " + entryPath,
                          kImageError);
            return SpaceVerdict::Stop;
        case AbortRetryIgnore::Ignore:
            AddStatusLine(ctx, "Ignored by user when copy " + entryPath, kImageInformation);
            return SpaceVerdict::Skip;
        }
    }
}

namespace {

// CopyEntry of bytes: a long copy (a whole folder is one) runs while the
// window answers.
bool CopyEntryOfKind(EngineContext &ctx, const std::string &source, const std::string &destination,
                     FolderLinks links, Arrival *arrival, Destination was, std::uint64_t bytes) {
    ShowAndLetMessagesRun(ctx, "Copying " + source);
    // The old version makes way first, so the copy or move takes a free name.
    if (ReplacesKeptVersion(ctx, destination, was) && !PutOldVersionAway(ctx, source, destination))
        return false;
    if (ctx.dryRun) {
        if (arrival)
            *arrival = {destination, std::nullopt};
        return ReportDryCopy(ctx, source, destination);
    }
    const OnCollision collision = CollisionFor(ctx, was);
    const bool moves = MovesEntries(ctx.state.CopyMode);
    OpResult result = OpResult::Failed(ECANCELED); // what a copy that threw made
    const auto copy = [&] {
        result = moves ? MoveAcross(source, destination, collision)
                       : CopyAcross(source, destination, collision, links);
    };
    RunCopyWork(ctx, bytes, copy);
    return ReportCopyResult(ctx, source, destination, result, arrival);
}

} // namespace

bool CopyEntry(EngineContext &ctx, const std::string &source, const std::string &destination,
               FolderLinks links, Arrival *arrival, Destination was) {
    return CopyEntryOfKind(ctx, source, destination, links, arrival, was, 0);
}

bool CopyFolderEntry(EngineContext &ctx, const std::string &source, const std::string &destination,
                     FolderLinks links) {
    return CopyEntryOfKind(ctx, source, destination, links, nullptr, Destination::AsModeSays,
                           kWholeFolder);
}

bool CopyFileEntry(EngineContext &ctx, OpenFolder &sourceFolder, OpenFolder &targetFolder,
                   const std::string &name, AfterCopy after, Destination was) {
    const std::string source = JoinPath(sourceFolder.path(), name);
    const std::string destination = JoinPath(targetFolder.path(), name);
    // The free name a clash gives depends on the copies before it: those go
    // one after the other.
    if (RenamesOnClash(ctx.state.CopyMode) || ctx.dryRun)
        return CopyEntryThen(ctx, source, destination, FolderLinks::Followed, after, was);
    // A folder held open is a folder of this machine: a streamed copy goes
    // by its paths, on the pool as well, once the target folder is there.
    if (CopyStreams(source, destination)) {
        if (const int err = targetFolder.makeWhereMissing()) {
            ReportFailedCopy(ctx, source, ErrorReason(err));
            return false;
        }
        return CopyFileByPath(ctx, source, destination, FolderLinks::Followed, std::move(after),
                              was);
    }
    if (ReplacesKeptVersion(ctx, destination, was)) {
        if (!MovesEntries(ctx.state.CopyMode))
            return ReplaceWithCopy(ctx, source, destination, std::move(after));
        if (!PutOldVersionAway(ctx, source, destination))
            return false;
    }
    // A worker copies through holds of its own on the walk's open folders,
    // which stay open while the walk goes on elsewhere. A target folder that
    // cannot be opened is not there yet: the copy makes it, before the walk
    // goes into its subfolders, so that copy is made at once.
    std::shared_ptr<OpenFolder> from, to;
    if (ctx.copyPool &&
        (!(to = targetFolder.sharedHold()) || !(from = sourceFolder.sharedHold()))) {
        DrainCopies(ctx);
        return CopyEntryThen(ctx, source, destination, FolderLinks::Followed, after, was);
    }
    ShowAndLetMessagesRun(ctx, "Copying " + source);
    const auto result = std::make_shared<OpResult>(OpResult::Failed(ECANCELED));
    std::function<void()> work;
    CopyReach reach = CopyReach::HeldFolders;
    if (MovesEntries(ctx.state.CopyMode)) {
        reach = CopyReach::Paths;
        work = [source, destination, result] {
            *result = MoveAcross(source, destination, OnCollision::Overwrite);
        };
    } else if (!ctx.copyPool)
        work = [&sourceFolder, &targetFolder, name, result, collision = CollisionFor(ctx, was)] {
            *result = CopyHeldFileAcross(sourceFolder, targetFolder, name, collision);
        };
    else
        work = [from, to, name, result, collision = CollisionFor(ctx, was)] {
            *result = CopyHeldFileAcross(*from, *to, name, collision);
        };
    return RunFileCopy(ctx, source, destination, after, reach, std::move(work), result);
}

bool CopyFileByPath(EngineContext &ctx, const std::string &source, const std::string &destination,
                    FolderLinks links, AfterCopy after, Destination was) {
    if (ctx.dryRun || MovesEntries(ctx.state.CopyMode) || RenamesOnClash(ctx.state.CopyMode))
        return CopyEntryThen(ctx, source, destination, links, after, was);
    if (links == FolderLinks::Followed && ReplacesKeptVersion(ctx, destination, was))
        return ReplaceWithCopy(ctx, source, destination, std::move(after));
    ShowAndLetMessagesRun(ctx, "Copying " + source);
    const auto result = std::make_shared<OpResult>(OpResult::Failed(ECANCELED));
    return RunFileCopy(
        ctx, source, destination, after, CopyReach::Paths,
        [source, destination, links, result, collision = CollisionFor(ctx, was)] {
            *result = CopyAcross(source, destination, collision, links);
        },
        result);
}

bool ReplaceWithCopy(EngineContext &ctx, const std::string &source, const std::string &destination,
                     AfterCopy after) {
    ShowAndLetMessagesRun(ctx, "Copying " + source);
    VersionFolder *const versions = VersionFolderFor(ctx, destination);
    if (ctx.dryRun) {
        ReportDryCopy(ctx, source, destination, true);
        if (versions)
            TellDryVersion(ctx, destination, *versions);
        if (after.done)
            after.done({destination, std::nullopt});
        return true;
    }
    struct Outcome {
        OpResult written = OpResult::Failed(ECANCELED);
        OpResult placed = OpResult::Failed(ECANCELED);
        std::optional<OpResult> trashed; // the old version's trip, reported with the copy
        std::optional<KeptVersion> kept; // or its move to the versions folder
        bool foldersMoved = false;       // abandoned before a step: a side changed
    };
    const auto outcome = std::make_shared<Outcome>();
    const bool toTrash = ctx.options.deleteToTrash();
    const bool offTheWalk = CopyRunsOffTheWalk(ctx, after.bytes);
    RunCopy(
        ctx, source, ParentFolder(destination), after.bytes, CopyReach::Paths,
        [&ctx, source, destination, toTrash, versions, offTheWalk, outcome](CopyFolders &folders) {
            PendingCopyAcross copy;
            outcome->written = copy.write(source, destination);
            if (!outcome->written)
                return;
            // A disk that went away meanwhile would have the old version put
            // away, or the copy placed, beneath its mount point.
            const auto inPlace = [&] {
                outcome->foldersMoved = !folders.inPlace();
                return !outcome->foldersMoved;
            };
            // Only now, with the new version complete, does the old one go.
            // A trip to the trash takes it away first, and only once it is
            // there does the copy take its name: an old version the trash
            // refuses stays, and the copy is discarded with `copy`.
            // Otherwise the rename that places the copy replaces it in one
            // step, with no moment without a version, and spares a share
            // the round trips of a removal of its own. The walk tells of
            // the removal when it reports the copy.
            if (!offTheWalk)
                ShowAndLetMessagesRun(ctx, "Removing " + destination);
            if (!inPlace())
                return;
            if (versions) {
                if (!(outcome->kept = versions->keep(destination))->ok)
                    return;
            } else if (toTrash &&
                       !*(outcome->trashed = SideAt(destination).moveToTrash(destination))) {
                return;
            }
            if ((versions || toTrash) && !inPlace())
                return;
            outcome->placed = copy.place(destination);
        },
        [&ctx, source, destination, outcome, after] {
            if (!outcome->written) {
                CopyFailed(ctx, source, outcome->written);
                return;
            }
            if (outcome->trashed &&
                !ReportOldVersionTrashed(ctx, source, destination, *outcome->trashed))
                return;
            if (outcome->kept && !ReportVersionKept(ctx, source, destination, *outcome->kept))
                return;
            if (outcome->foldersMoved) {
                NoteNotDone(ctx, source);
                return;
            }
            if (!outcome->placed) {
                CopyFailed(ctx, source, outcome->placed);
                return;
            }
            if (!outcome->trashed && !outcome->kept)
                ReportRemoval(ctx, destination, OpResult());
            CopyDone(ctx, source, destination, outcome->written);
            if (after.done)
                after.done({destination, std::nullopt});
        });
    return ctx.copyPool || (outcome->written && outcome->placed);
}

void CopyFileIfChanged(EngineContext &ctx, const std::string &source,
                       const std::string &destination) {
    DirEntry target;
    DirEntry from;
    const bool sourceFound = SideAt(source).lookUp(source, from) == 0;
    if (sourceFound && SideAt(destination).lookUp(destination, target) == 0 &&
        from.size == target.size &&
        SameWriteTime(source, from.lastWrite, destination, target.lastWrite, true,
                      FatHourShiftOf(ctx.options))) {
        TakeOverAttributes(ctx, destination, target.attributes, from.attributes);
        return;
    }
    CopyEntryOfKind(ctx, source, destination, FolderLinks::Followed, nullptr,
                    Destination::AsModeSays, sourceFound ? from.allocated : 0);
}

bool AttributesAllowed(std::uint32_t attributes, bool excludeSystem, bool excludeHidden,
                       bool excludeReadOnly) {
    return !((excludeSystem && (attributes & kAttrSystem)) ||
             (excludeHidden && (attributes & kAttrHidden)) ||
             (excludeReadOnly && (attributes & kAttrReadOnly)));
}

bool TakeOverAttributes(EngineContext &ctx, const std::string &targetPath,
                        std::uint32_t targetAttributes, std::uint32_t sourceAttributes) {
    // Hidden follows the name and System never exists here, so the read-only
    // bit is all that can differ in a way a set call changes.
    if (((targetAttributes ^ sourceAttributes) & kAttrReadOnly) == 0 || ctx.dryRun)
        return true;
    return SideAt(targetPath).setAttributes(targetPath, sourceAttributes);
}

void NoteAttributesNotKept(EngineContext &ctx, const OpResult &result,
                           const std::string &destination) {
    if (!result.extendedAttributesNotKept || ctx.state.attributesNotKeptTold)
        return;
    ctx.state.attributesNotKeptTold = true;
    AddStatusLine(
        ctx, "Extended attributes are not kept on " + SideAt(destination).volumeRoot(destination),
        kImageInformation);
}

LinkOutcome LinkFileEntry(EngineContext &ctx, const std::string &source,
                          const std::optional<CopiedSource> &movedSource, const MadeFile &made,
                          const std::string &destination, bool replacesOld, Destination was) {
    ShowAndLetMessagesRun(ctx, "Copying " + source);
    const bool moves = MovesEntries(ctx.state.CopyMode);
    if (ctx.dryRun) {
        if (moves) {
            ReportDryCopy(ctx, source, destination);
        } else {
            AddStatusLine(ctx, "Would link " + destination + " to " + made.path, kImageInformation);
            ReportCopied(ctx, source);
        }
        return LinkOutcome::Linked;
    }
    // Without what the first name's copy read, nothing tells whether this
    // name still holds it: moved on its own, its own copy tells.
    if (moves && !movedSource)
        return LinkOutcome::CopyInstead;
    // A copy type that replaces without looking still replaces an old
    // version the task keeps.
    replacesOld = replacesOld || ReplacesKeptVersion(ctx, destination, was);
    const OnCollision collision = CollisionFor(ctx, replacesOld ? Destination::AsModeSays : was);
    // A name to take in place is linked there at once; one to replace gets
    // its new version under a temporary name first.
    const bool inPlace = collision != OnCollision::Overwrite;
    PendingCopyAcross pending;
    OpResult result = inPlace ? SideAt(destination).linkInPlace(made, destination, collision)
                              : pending.link(made, destination);
    if (HardLinkRefused(result, destination)) {
        NoteHardLinksNotKept(ctx, destination);
        return LinkOutcome::CopyInstead;
    }
    if (MadeFileChanged(result))
        return LinkOutcome::CopyInstead;
    if (result && !inPlace) {
        // The rename replaces the old version in one step; only a trip to
        // the trash takes it away first.
        if (replacesOld && (ctx.options.deleteToTrash() || VersionFolderFor(ctx, destination)) &&
            !PutOldVersionAway(ctx, source, destination))
            return LinkOutcome::Failed;
        result = pending.place(destination);
    }
    if (result && moves)
        RemoveSourceMovedAsLinkAcross(source, *movedSource, result);
    ReportChangedSources(ctx, result);
    if (!result) {
        CopyFailed(ctx, source, result);
        return LinkOutcome::Failed;
    }
    ReportCopied(ctx, source);
    return LinkOutcome::Linked;
}

void NoteHardLinksNotKept(EngineContext &ctx, const std::string &destination) {
    if (ctx.state.hardLinksNotKeptTold)
        return;
    ctx.state.hardLinksNotKeptTold = true;
    AddStatusLine(ctx, "Hard links are not kept on " + SideAt(destination).volumeRoot(destination),
                  kImageInformation);
}

OpResult KeepTargetFolderState(const std::string &source, const EntryMetadata &sourceState,
                               const std::string &target, bool madeByWalk,
                               FatHourShift fatHourShift) {
    if (!madeByWalk) {
        // A volume with a coarser grid (a share that keeps whole seconds)
        // holds the source's time as near as it can: setting it again would
        // change nothing and cost a request for every folder of every run.
        const FileTime wanted = FileTimeFromTimespec(sourceState.lastWrite);
        DirEntry now;
        if (SideAt(target).lookUp(target, now, Links::NotFollowed) == 0) {
            const FileTime kept = now.lastWrite;
            if (kept == wanted || SameWriteTimeOn(TimeKeepingOf(source, false), wanted,
                                                  TimeKeepingOf(target, true), kept, fatHourShift))
                return OpResult();
        }
        // A time not kept was never told: the next run sets it again.
        SetFolderTimesAcross(target, sourceState);
        return OpResult();
    }
    return CopyFolderMetadataAcross(source, sourceState, target);
}

void TellTargetFolderKept(EngineContext &ctx, const std::string &target, const OpResult &kept) {
    NoteAttributesNotKept(ctx, kept, target);
    if (!kept)
        AddErrorLine(ctx, "Can not keep the attributes of folder " + target, kept.errorText());
}

void FinishTargetFolder(EngineContext &ctx, const std::string &source,
                        const EntryMetadata &sourceState, const std::string &target,
                        bool madeByWalk) {
    if (ctx.dryRun)
        return;
    TellTargetFolderKept(ctx, target,
                         KeepTargetFolderState(source, sourceState, target, madeByWalk,
                                               FatHourShiftOf(ctx.options)));
}

bool CreateTargetFolder(EngineContext &ctx, const std::string &path) {
    if (ctx.dryRun)
        return true;
    const int err = SideAt(path).makeFolder(path);
    errno = err;
    return err == 0;
}

bool MakeFolderWritable(EngineContext &ctx, const std::string &path) {
    return ctx.dryRun || SideAt(path).setAttributes(path, kAttrNormal);
}

} // namespace tf
