#include "engine/walk_steps.h"

#include "engine/copy_pool.h"
#include "engine/engine_context.h"
#include "engine/file_ops.h"
#include "engine/filters.h"
#include "engine/link_copy.h"
#include "engine/metadata_read_ahead.h"
#include "engine/name_case.h"
#include "engine/status_lines.h"
#include "engine/stop_cause.h"
#include "platform/file_attributes.h"
#include "platform/side_file_system.h"
#include "platform/temporary_file.h"
#include "platform/volume.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <unordered_set>

namespace tf {

namespace {

bool IsTrashName(const std::string &name) {
    if (name == ".Trash")
        return true;
    const std::string prefix = ".Trash-";
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    return name.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
}

bool IsSystemName(const std::string &name) {
    return name == "lost+found" || IsTrashName(name);
}

void WalkNested(EngineContext &ctx, WalkGuard &guard, const FolderWalk &walk,
                const DirEntry &folder, const std::string &source, const std::string &target,
                bool targetIsNew) {
    ++ctx.state.WalkDepth;
    guard.enter(folder);
    walk(source, target, targetIsNew);
    guard.leave(folder);
    --ctx.state.WalkDepth;
}

// The source folder's state as the walk enters it, which the target folder
// takes once its contents are done. A move empties the source folder, so its
// time from before counts; a mutual synchronization copies into the source
// folder, whose time from after then counts, so a second run finds the two
// folders alike.
class SourceFolderState {
  public:
    SourceFolderState(EngineContext &ctx, const std::string &source)
        : read_(!ctx.dryRun && Read(source, state_)) {}

    void finish(EngineContext &ctx, const std::string &source, const std::string &target,
                bool madeByWalk) {
        if (!read_)
            return;
        // A server's answers take a round trip each: the walk goes on while
        // a worker waits for them, and what they say is told as the pool
        // reports it, before the task ends.
        if (ctx.copyPool && !(SideAt(source).isLocal() && SideAt(target).isLocal())) {
            const auto kept = std::make_shared<OpResult>();
            RunCopy(
                ctx, std::string(), target, 0, CopyReach::HeldFolders,
                [kept, mutual = ctx.state.CopyMode == kModeMutualSynchronize, state = state_,
                 source, target, madeByWalk,
                 fatHourShift = FatHourShiftOf(ctx.options)](CopyFolders &) mutable {
                    if (!mutual || Read(source, state))
                        *kept =
                            KeepTargetFolderState(source, state, target, madeByWalk, fatHourShift);
                },
                [&ctx, kept, target] { TellTargetFolderKept(ctx, target, *kept); });
            return;
        }
        if (ctx.state.CopyMode == kModeMutualSynchronize)
            read_ = Read(source, state_);
        if (read_)
            FinishTargetFolder(ctx, source, state_, target, madeByWalk);
    }

  private:
    // What a link to the folder leads to, as the walk went through it.
    static bool Read(const std::string &source, EntryMetadata &state) {
        return SideAt(source).readMetadata(source, state, Links::Followed) == 0;
    }

    EntryMetadata state_;
    bool read_;
};

// Walks into a subfolder, and gives the target folder the source folder's
// state once its contents are done. A move that meets a link to a folder
// copies what the link leads to, as a copy task would, and then lets go of
// the link alone, never of what it points to; the link stays when anything
// below it was not copied. A folder is finished once the copies into it are
// done; the walk goes on meanwhile, except past a moved link, which waits
// for what was copied through it.
void WalkAndFinish(EngineContext &ctx, WalkGuard &guard, const FolderWalk &walk,
                   const DirEntry &folder, const std::string &source, const std::string &target,
                   bool targetIsNew) {
    SourceFolderState sourceState(ctx, source);
    const std::int32_t copyMode = ctx.state.CopyMode;
    const bool moveThroughLink = MovesEntries(copyMode) && folder.isLink();
    if (moveThroughLink)
        DrainCopies(ctx);
    const std::size_t errorsBefore = ctx.ErrorLines.size();
    if (moveThroughLink)
        ctx.state.CopyMode = RenamesOnClash(copyMode) ? kModeCopyRename : kModeCopy;
    WalkNested(ctx, guard, walk, folder, source, target, targetIsNew);
    ctx.state.CopyMode = copyMode;
    if (!moveThroughLink) {
        AfterCopies(ctx, [&ctx, sourceState, source, target, targetIsNew]() mutable {
            sourceState.finish(ctx, source, target, targetIsNew);
        });
        return;
    }
    DrainCopies(ctx);
    // Read from the source before a moved link goes; done by path, which
    // leads elsewhere once a side changed.
    if (!SideChanged(ctx))
        sourceState.finish(ctx, source, target, targetIsNew);
    if (ctx.ErrorLines.size() == errorsBefore && !ctx.state.StopTaskRequested &&
        SideInPlaceBefore(ctx, TreeSide::Source, ParentFolder(source)))
        RemoveEntry(ctx, source, false);
}

// A copy that was killed, or cut short by a crash or a power loss, leaves
// its temporary file behind where the file system has no unnamed files. A
// copy in progress holds its temporary locked, so one that nobody holds is a
// leftover, whatever its age. Where the file system cannot lock, only one
// last written over a day ago is taken for a leftover. On a share a fresh
// one may be another machine's copy, whose lock is not seen here: it is not
// ours, and stays without a word.
void RemoveLeftoverTemporary(EngineContext &ctx, const DirEntry &entry, const std::string &path) {
    if (entry.isFolder() || entry.isLink() || entry.special)
        return;
    int error = 0;
    switch (SideAt(path).leftoverTemporary(path, !ctx.dryRun, error)) {
    case TemporaryHold::Held:
        return;
    case TemporaryHold::Free:
        if (error != 0)
            AddErrorLine(ctx, "Can not remove " + path, ErrorReason(error));
        else if (ctx.dryRun)
            AddStatusLine(ctx, "Would remove leftover temporary file " + path, kImageInformation);
        else
            AddStatusLine(ctx, "Removed leftover temporary file " + path, kImageInformation);
        return;
    case TemporaryHold::CannotTell:
        // Gone meanwhile: nothing is left to remove.
        if (error == ENOENT)
            return;
        break;
    }
    const FileTime oneDayAgo =
        kUnixEpochTicks + (FileTime(std::time(nullptr)) - 24 * 60 * 60) * kTicksPerSecond;
    if (entry.lastWrite > oneDayAgo)
        return;
    if (RemoveEntry(ctx, path, false) && !ctx.dryRun)
        AddStatusLine(ctx, "Removed leftover temporary file " + path, kImageInformation);
}

} // namespace

FolderIds FolderAndAncestors(const std::string &folder) {
    FolderIds ids;
    std::string path = folder;
    for (int guard = 0; guard < 4096 && !path.empty(); ++guard) {
        DirEntry entry;
        if (SideAt(path).lookUp(path, entry) == 0 && !entry.dangling)
            ids.emplace(entry.device, entry.inode);
        // The top ("/", or a server's) is its own parent.
        const std::string parent = ParentFolder(path);
        if (parent == path)
            break;
        path = parent;
    }
    return ids;
}

WalkGuard::WalkGuard(const std::string &sourceFolder, const std::string &targetFolder)
    : sourceHolders_(FolderAndAncestors(sourceFolder)),
      targetHolders_(FolderAndAncestors(targetFolder)) {}

bool WalkGuard::onWalkPath(const DirEntry &folder) const {
    // The source folder's ancestors count too: a link to one of them leads
    // back to where the walk started.
    const std::pair<std::uint64_t, std::uint64_t> id{folder.device, folder.inode};
    return onPath_.count(id) > 0 || sourceHolders_.count(id) > 0;
}

bool WalkGuard::holdsTarget(const DirEntry &folder) const {
    return targetHolders_.count({folder.device, folder.inode}) > 0;
}

bool WalkGuard::holdsSource(const DirEntry &entry) const {
    return entry.isFolder() && !entry.isLink() &&
           sourceHolders_.count({entry.device, entry.inode}) > 0;
}

bool PassedOver(const std::string &name) {
    return name.empty() || name == "." || name == ".." || IsTemporaryName(name);
}

bool IsVolumeSystemEntry(const std::string &folder, const std::string &name) {
    // The name test comes first: it is what keeps the volume query off
    // almost every folder of a walk.
    return IsSystemName(name) && SideAt(folder).isMountTop(folder);
}

bool HoldsVolumeSystemEntries(const std::string &folder, const std::vector<DirEntry> &entries) {
    for (const DirEntry &entry : entries)
        if (IsSystemName(entry.name))
            return SideAt(folder).isMountTop(folder);
    return false;
}

bool NotWalked(const std::string &name, bool volumeSystemEntriesHere) {
    return PassedOver(name) || (volumeSystemEntriesHere && IsSystemName(name));
}

bool StopRequestedAt(EngineContext &ctx, const char *stopLine, const std::string &sourceFolder,
                     const std::string &name) {
    TerminationSignalNoticed(ctx);
    SideChangeNoticed(ctx);
    if (!ctx.state.StopTaskRequested)
        return false;
    AddStopLine(ctx, stopLine, sourceFolder + name);
    return true;
}

bool AttributesAllowedBy(const TaskFilters &filters, const DirEntry &entry) {
    return AttributesAllowed(entry.attributes, filters.excludeSystem, filters.excludeHidden,
                             filters.excludeReadOnly);
}

void BeforeEntry(EngineContext &ctx) {
    if (ctx.state.WalkDepth == 0)
        ctx.host.stepProgress();
    ctx.pump.letMessagesRun();
}

void ReportSpecialFile(EngineContext &ctx, const std::string &path) {
    AddStatusLine(ctx, "Skipped special file " + path, kImageInformation);
}

namespace {

// ReadFolder from reader, a listing of folder.
bool ReadListing(EngineContext &ctx, TreeSide side, const std::string &folder,
                 FolderReading &reader, std::vector<DirEntry> &entries, bool missingIsEmpty) {
    entries.clear();
    DirEntry entry;
    while (reader.next(entry)) {
        entries.push_back(std::move(entry));
        // A folder of many thousand entries on a slow disk must not freeze
        // the window while it is listed.
        if (entries.size() % 64 == 0)
            ctx.pump.letMessagesRun();
    }
    if (reader.error() == 0)
        return ListingInPlace(ctx, side, folder, reader, entries);
    // A folder that is not there, or cannot be read, may be the first sign
    // of a disk unmounted: then neither "missing" nor the read error is what
    // happened.
    if (!SideInPlaceBefore(ctx, side, folder))
        return false;
    if (missingIsEmpty && !reader.isOpen() && reader.error() == ENOENT)
        return true;
    AddErrorLine(ctx, "Can not read folder " + folder, ErrorReason(reader.error()));
    return false;
}

} // namespace

bool ReadFolder(EngineContext &ctx, TreeSide side, const std::string &folder,
                std::vector<DirEntry> &entries, bool missingIsEmpty) {
    return ReadListing(ctx, side, folder, *SideAt(folder).listFolder(folder), entries,
                       missingIsEmpty);
}

bool ReadFolderAhead(EngineContext &ctx, MetadataReadAhead &readAhead, TreeSide side,
                     const std::string &folder, std::vector<DirEntry> &entries,
                     bool missingIsEmpty) {
    // The walk's roots come to the read-ahead in this order.
    const std::size_t root = side == TreeSide::Source ? 0 : 1;
    std::unique_ptr<FolderReading> reader = readAhead.take(root, folder, [&ctx] {
        ctx.pump.letMessagesRun();
        return !ctx.state.StopTaskRequested;
    });
    const bool listedByWalk = !reader;
    const auto started = std::chrono::steady_clock::now();
    if (listedByWalk)
        reader = SideAt(folder).listFolder(folder);
    const bool read = ReadListing(ctx, side, folder, *reader, entries, missingIsEmpty);
    // Below a folder the walk could not read it goes no further.
    static const std::vector<DirEntry> none;
    readAhead.folderWalked(root, folder, read ? entries : none, listedByWalk,
                           std::chrono::steady_clock::now() - started);
    return read;
}

void RemoveLeftoverTemporaries(EngineContext &ctx, const std::string &targetFolder,
                               const std::vector<DirEntry> &entries) {
    for (const DirEntry &entry : entries)
        if (IsTemporaryName(entry.name))
            RemoveLeftoverTemporary(ctx, entry, targetFolder + entry.name);
}

void RemoveLeftoverTemporariesIn(EngineContext &ctx, const std::string &targetFolder) {
    // Names only: a look at every entry would cost the copy walk a call per
    // file, and temporaries are rare.
    std::vector<std::string> names;
    SideAt(targetFolder).listNames(targetFolder, names);
    for (const std::string &name : names) {
        DirEntry entry;
        if (IsTemporaryName(name) &&
            SideAt(targetFolder + name).lookUp(targetFolder + name, entry) == 0)
            RemoveLeftoverTemporary(ctx, entry, targetFolder + name);
    }
}

void WalkIntoSubfolder(EngineContext &ctx, WalkGuard &guard, const FolderWalk &walk,
                       const std::string &sourceFolder, const std::string &targetFolder,
                       const DirEntry &entry, TargetEntry existing) {
    const std::string source = sourceFolder + entry.name;
    if (guard.onWalkPath(entry)) {
        AddErrorLine(ctx, "Can not enter looping folder link " + source,
                     "it leads back to a folder the walk is in");
        return;
    }
    const std::string target = targetFolder + entry.name;
    if (guard.holdsTarget(entry)) {
        // A target inside the source: walking into it would copy each new
        // level again below itself until the disk is full.
        AddErrorLine(ctx, "Can not copy folder into itself " + source, "it holds the target");
        return;
    }
    DirEntry lookedUp;
    // Where the walk listed the target folder, the listing was checked.
    const bool targetListed = existing.known;
    if (!existing.known) {
        const int err = SideAt(target).lookUp(target, lookedUp);
        if (err == 0) {
            existing.entry = &lookedUp;
        } else if (err != ENOENT) {
            AddErrorLine(ctx, "Can not create folder " + target, ErrorReason(err));
            return;
        }
    }
    // A target that another disk covers now would take the copies beneath it.
    if (!targetListed && !TargetFolderMet(ctx, targetFolder, existing.entry))
        return;
    if (existing.entry && existing.entry->isLink()) {
        // Whatever a link in the target leads to lies outside the task's trees.
        AddErrorLine(ctx, "Can not synchronize into folder link " + target,
                     "a link in the target is never followed");
        return;
    }
    if (existing.entry && existing.entry->isFolder()) {
        // A read-only folder would refuse the files the walk puts into it, so
        // it stays writable until its contents are done and only then takes
        // the source folder's attributes.
        std::uint32_t current = existing.entry->attributes;
        if ((current & kAttrReadOnly) && MakeFolderWritable(ctx, target))
            current &= ~std::uint32_t(kAttrReadOnly);
        WalkAndFinish(ctx, guard, walk, entry, source, target, false);
        AfterCopies(ctx, [&ctx, target, current, attributes = entry.attributes] {
            TakeOverAttributes(ctx, target, current, attributes);
        });
        return;
    }
    if (!CreateTargetFolder(ctx, target)) {
        // Nothing below this folder reaches the target: the task did not
        // complete, and its closing line must say so.
        const int err = errno;
        AddErrorLine(ctx, "Can not create folder " + targetFolder + entry.name, ErrorReason(err));
        return;
    }
    WalkAndFinish(ctx, guard, walk, entry, source, target, true);
}

void WalkSourceEntries(EngineContext &ctx, const char *stopLine, const std::string &sourceFolder,
                       const std::vector<DirEntry> &entries, bool volumeSystemEntriesHere,
                       bool targetIgnoresCase, const TaskFilters &filters,
                       const std::function<void(const DirEntry &)> &onFolder,
                       const std::function<void(const DirEntry &)> &onFile) {
    std::unordered_set<std::string> claimedNames; // folded, on a target that ignores case
    for (const DirEntry &entry : entries) {
        if (NotWalked(entry.name, volumeSystemEntriesHere))
            continue;
        if (StopRequestedAt(ctx, stopLine, sourceFolder, entry.name))
            return;
        if (!AttributesAllowedBy(filters, entry))
            continue;
        BeforeEntry(ctx);
        if (!PassesFilters(entry.name, !entry.isFolder(), filters))
            continue;
        const bool asLink = TakenAsLink(filters, entry);
        if (entry.special && !asLink) {
            ReportSpecialFile(ctx, sourceFolder + entry.name);
        } else if (targetIgnoresCase && !claimedNames.insert(FoldedName(entry.name)).second) {
            // Copied, it would land on the first one's place and replace it.
            ctx.state.ErrorOccurred = true;
            if (!entry.isFolder())
                ++ctx.state.FailedCount;
            AddStatusLine(ctx,
                          "Can not copy, the target can not hold two names that differ only in "
                          "case: " +
                              sourceFolder + entry.name,
                          kImageError);
        } else if (entry.isFolder() && !asLink) {
            onFolder(entry);
        } else {
            onFile(entry);
        }
    }
}

} // namespace tf
