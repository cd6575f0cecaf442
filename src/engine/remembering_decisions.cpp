#include "engine/remembering_walk.h"

#include "engine/copy_pool.h"
#include "engine/engine_context.h"
#include "engine/file_ops.h"
#include "engine/filters.h"
#include "engine/link_copy.h"
#include "engine/metadata_take_over.h"
#include "engine/status_lines.h"
#include "platform/file_attributes.h"
#include "platform/file_contents.h"
#include "platform/name_collision.h"
#include "platform/path_copy.h"
#include "platform/side_file_system.h"

#include <cerrno>

namespace tf::remembering {

void RememberingWalk::decide(const std::string &relative, Side &source, Side &target,
                             const Slot &slot, FolderRecord &rows, FolderFileSystems &fileSystems) {
    const std::string &name = slot.name();
    const std::string sourcePath = source.folder + name;
    const std::string targetPath = target.folder + name;
    // An entry the task leaves out stays as it is on both sides, and so
    // does what the memory holds of it.
    for (const DirEntry *entry : {slot.source, slot.target})
        if (entry && (!AttributesAllowedBy(filters_, *entry) ||
                      !PassesFilters(entry->name, !entry->isFolder(), filters_)))
            return;
    // Where case is ignored the memory may know the name in another case:
    // what this run records takes its place.
    if (slot.rememberedName && *slot.rememberedName != name)
        rows.erase(*slot.rememberedName);
    if (!slot.source && !slot.target) {
        rows.erase(name);
        return;
    }
    BeforeEntry(ctx_);
    if (recordOnly_) {
        // A link the task does not take as a link is remembered only where
        // it leads to a file: the walk never enters a folder link.
        const auto recordable = [this](const DirEntry *entry) {
            return entry && !entry->special &&
                   !(entry->isLink() && entry->isFolder() && !asLink(*entry));
        };
        const bool comparable = recordable(slot.source) && recordable(slot.target) &&
                                asFolder(*slot.source) == asFolder(*slot.target);
        if (comparable && asFolder(*slot.source))
            decideFolder(relative, source, target, slot, rows);
        // The listing was made after the first run's copies: it tells what
        // both sides hold now.
        else if (comparable && agree(*slot.source, *slot.target, fileSystems))
            rows.set(name, RememberedEntry{false, slot.source->size, slot.source->lastWrite,
                                           slot.target->lastWrite, asLink(*slot.source)});
        else
            rows.erase(name);
        return;
    }
    for (const auto &[entry, path] :
         {std::pair{slot.source, &sourcePath}, {slot.target, &targetPath}})
        if (entry && entry->special && !asLink(*entry)) {
            ReportSpecialFile(ctx_, *path);
            return;
        }
    for (const auto &[entry, path] :
         {std::pair{slot.source, &sourcePath}, {slot.target, &targetPath}})
        if (entry && skipsLink(*entry, *path))
            return;
    if (slot.source && slot.target && asFolder(*slot.source) != asFolder(*slot.target)) {
        AddErrorLine(ctx_, "Can not synchronize " + sourcePath,
                     "a file on one side is a folder of that name on the other");
        return;
    }
    const DirEntry &present = slot.source ? *slot.source : *slot.target;
    if (asFolder(present))
        decideFolder(relative, source, target, slot, rows);
    else
        decideFile(relative, source, target, slot, sourcePath, targetPath, rows, fileSystems);
}

void RememberingWalk::decideFolder(const std::string &relative, Side &source, Side &target,
                                   const Slot &slot, FolderRecord &rows) {
    const std::string &name = slot.name();
    const DirEntry &present = slot.source ? *slot.source : *slot.target;
    if (guard_.holdsTarget(present) || guard_.holdsSource(present)) {
        AddErrorLine(ctx_,
                     "Can not synchronize folder " + (slot.source ? source : target).folder + name,
                     "it holds the other side of the task");
        return;
    }
    const bool remembered = slot.remembered && slot.remembered->folder;
    const std::string childRelative = Child(relative, name);
    Side childSource(TreeSide::Source, source.folder + name + "/", slot.source != nullptr, &source);
    Side childTarget(TreeSide::Target, target.folder + name + "/", slot.target != nullptr, &target);
    const auto walkInto = [&](bool rememberedBelow) {
        ++ctx_.state.WalkDepth;
        level(childRelative, childSource, childTarget, rememberedBelow);
        --ctx_.state.WalkDepth;
    };
    if (slot.source && slot.target) {
        // As in the other walks, a read-only target folder stays writable
        // until its contents are done, and then takes the source folder's
        // attributes.
        const std::string targetPath = target.folder + name;
        std::uint32_t current = slot.target->attributes;
        if ((current & kAttrReadOnly) && MakeFolderWritable(ctx_, targetPath))
            current &= ~std::uint32_t(kAttrReadOnly);
        walkInto(remembered);
        // A side that changed below leads its paths out of the task's trees.
        if (SideChanged(ctx_))
            return;
        TakeOverAttributes(ctx_, targetPath, current, slot.source->attributes);
        rows.set(name, RememberedEntry{true});
        return;
    }
    const bool inSource = slot.source != nullptr;
    Side &from = inSource ? childSource : childTarget;
    Side &to = inSource ? childTarget : childSource;
    const std::string fromPath = from.folder.substr(0, from.folder.size() - 1);
    if (remembered) {
        // Deleted on the other side: it goes here too only when nothing
        // below it changed here since the last run.
        std::int64_t files = 0;
        if (unchangedBelow(from.folder, childRelative, inSource, files)) {
            // The walk does not go below it: its files are counted here.
            (inSource ? sourceFiles_ : targetFiles_) += files;
            removeOrHold({fromPath, !inSource, relative, name, files, true});
            return;
        }
        AddStatusLine(ctx_,
                      std::string("Kept (changed in ") + (inSource ? "source" : "target") +
                          " since the last run, deleted in " + (inSource ? "target" : "source") +
                          ") " + fromPath,
                      kImageInformation);
    } else if (!ensureFolder(to)) {
        return;
    }
    // A folder the walk made takes its counterpart's owner, permissions and
    // times once its contents are done; its own time from before, since
    // the walk adds nothing to the folder it copies from.
    EntryMetadata fromState;
    const bool fromRead = SideAt(fromPath).readMetadata(fromPath, fromState, Links::Followed) == 0;
    walkInto(remembered);
    if (SideChanged(ctx_))
        return;
    if (fromRead && to.madeByWalk)
        FinishTargetFolder(ctx_, fromPath, fromState, to.folder.substr(0, to.folder.size() - 1),
                           true);
    if (to.exists)
        rows.set(name, RememberedEntry{true});
}

void RememberingWalk::decideFile(const std::string &relative, Side &source, Side &target,
                                 const Slot &slot, const std::string &sourcePath,
                                 const std::string &targetPath, FolderRecord &rows,
                                 FolderFileSystems &fileSystems) {
    const std::string &name = slot.name();
    const RememberedEntry *remembered =
        slot.remembered && !slot.remembered->folder ? slot.remembered : nullptr;
    if (slot.source && slot.target) {
        const DirEntry &s = *slot.source;
        const DirEntry &t = *slot.target;
        if (agree(s, t, fileSystems)) {
            // As in the mutual synchronization, an unchanged file takes the
            // source's metadata (its read-only bit at least) across.
            if (!asLink(s))
                TakeOverMetadata(ctx_, fileSystems, sourcePath, s, targetPath, t);
            const RememberedEntry now{false, s.size, s.lastWrite, t.lastWrite, asLink(s)};
            // Most often just what the memory holds: no search for it.
            if (!remembered || *slot.rememberedName != name || !(*remembered == now))
                rows.set(name, now);
            return;
        }
        const bool sourceChanged = !remembered || changedSince(s, *remembered, true);
        const bool targetChanged = !remembered || changedSince(t, *remembered, false);
        if (!sourceChanged && !targetChanged)
            return;
        if (!targetChanged) {
            copyAcross(sourcePath, s, target, name, &t,
                       agreed(sourcePath, targetPath, name, rows, fileSystems));
            return;
        }
        if (!sourceChanged) {
            copyAcross(targetPath, t, source, name, &s,
                       agreed(sourcePath, targetPath, name, rows, fileSystems));
            return;
        }
        // Changed on both sides: only other contents make a conflict. Two
        // links with the same text agree already.
        if (!asLink(s) && !asLink(t) && s.size == t.size &&
            CompareContents(sourcePath, targetPath) == ContentsVerdict::Same) {
            rows.set(name, RememberedEntry{false, s.size, s.lastWrite, t.lastWrite});
            return;
        }
        keepBoth(source, target, s, t, rows, fileSystems);
        return;
    }
    const bool inSource = slot.source != nullptr;
    const DirEntry &present = inSource ? *slot.source : *slot.target;
    const std::string &fromPath = inSource ? sourcePath : targetPath;
    if (remembered && !changedSince(present, *remembered, inSource)) {
        removeOrHold({fromPath, !inSource, relative, name, 1});
        return;
    }
    // New, or changed where the other side deleted it: nothing is lost.
    copyAcross(fromPath, present, inSource ? target : source, name, nullptr,
               agreed(sourcePath, targetPath, name, rows, fileSystems));
}

void RememberingWalk::copyAcross(const std::string &from, const DirEntry &entry, Side &to,
                                 const std::string &name, const DirEntry *existing,
                                 std::function<void()> recorded) {
    const std::string destination = to.folder + name;
    // A link the task does not take as a link is read through as the file
    // it leads to, but nothing is written through it, and it is not replaced
    // by a file either: what it stands for lies outside the task's trees.
    if (existing && existing->isLink() && !asLink(*existing)) {
        AddStatusLine(ctx_, "Skipped link " + destination, kImageInformation);
        return;
    }
    // Read on the one side by path, and written on the other, the folders
    // it goes into made by path too.
    const TreeSide fromSide = to.tree == TreeSide::Source ? TreeSide::Target : TreeSide::Source;
    if (!SideInPlaceBefore(ctx_, fromSide, ParentFolder(from)) ||
        !SideInPlaceBefore(ctx_, to.tree, to.folder) || !ensureFolder(to))
        return;
    // A copy of a link is a link, and an old entry of that name goes as a
    // link or file is replaced. Only a copy that arrived is recorded: after
    // a failed one, the memory still tells the next run which side changed.
    if (asLink(entry)) {
        if (SyncLinkEntry(ctx_, from, destination, existing))
            recorded();
        return;
    }
    if (CheckFreeSpace(ctx_, entry.allocated, from, to.folder) != SpaceVerdict::GoOn)
        return;
    const AfterCopy then{entry.allocated,
                         [recorded = std::move(recorded)](const Arrival &) { recorded(); }};
    if (existing)
        ReplaceWithCopy(ctx_, from, destination, then);
    else
        CopyFileByPath(ctx_, from, destination, FolderLinks::Followed, then, Destination::WasFree);
}

std::function<void()> RememberingWalk::agreed(const std::string &sourcePath,
                                              const std::string &targetPath,
                                              const std::string &name, FolderRecord &rows,
                                              FolderFileSystems &fileSystems) {
    return [this, sourcePath, targetPath, name, &rows, &fileSystems] {
        recordAgreed(sourcePath, targetPath, name, rows, fileSystems);
    };
}

void RememberingWalk::keepBoth(Side &source, Side &target, const DirEntry &sourceEntry,
                               const DirEntry &targetEntry, FolderRecord &rows,
                               FolderFileSystems &fileSystems) {
    const std::string &name = sourceEntry.name;
    const bool sourceWins = sourceEntry.lastWrite >= targetEntry.lastWrite;
    Side &winnerSide = sourceWins ? source : target;
    Side &loserSide = sourceWins ? target : source;
    const DirEntry &winner = sourceWins ? sourceEntry : targetEntry;
    DirEntry loser = sourceWins ? targetEntry : sourceEntry;
    // Which version stayed under the name, and where the other one went.
    const auto conflictLine = [&](const std::string &keptName) {
        const std::string winnerWord = sourceWins ? "the source's" : "the target's";
        const std::string loserWord = sourceWins ? "the target's" : "the source's";
        return "Conflict, both versions kept: " + source.folder + name + "; " + winnerWord +
               " version stays under the name, " + loserWord +
               (ctx_.dryRun ? " would be kept as " : " is kept as ") + keptName;
    };
    // A link the task does not take as a link keeps its name: the version
    // kept beside would be the link, not what it leads to.
    for (const auto &[entry, side] : {std::pair{&sourceEntry, &source}, {&targetEntry, &target}})
        if (entry->isLink() && !asLink(*entry)) {
            AddStatusLine(ctx_, "Skipped link " + side->folder + entry->name, kImageInformation);
            return;
        }
    if (ctx_.dryRun) {
        ctx_.state.ErrorOccurred = true;
        AddStatusLine(ctx_, conflictLine(ConflictName(name, loser.lastWrite)), kImageError);
        return;
    }
    if (!SidesInPlaceBefore(ctx_, source.folder, target.folder))
        return;
    // The version that loses its name keeps its bytes under another one,
    // beside it; a name that is taken already is never replaced.
    const std::string loserPath = loserSide.folder + (sourceWins ? targetEntry.name : name);
    std::string kept = loserSide.folder + ConflictName(name, loser.lastWrite);
    SideFileSystem &side = SideAt(loserPath);
    int error = side.renameEntry(loserPath, kept, false);
    if (error == EEXIST) {
        kept = side.freeNameFor(kept);
        error = side.renameEntry(loserPath, kept, false);
    }
    if (error != 0) {
        AddErrorLine(ctx_, "Can not keep both versions of " + loserPath, ErrorReason(error));
        return;
    }
    ctx_.state.ErrorOccurred = true;
    AddStatusLine(ctx_, conflictLine(BaseName(kept)), kImageError);
    loser.name = BaseName(kept);
    copyAcross(winnerSide.folder + winner.name, winner, loserSide, name, nullptr,
               agreed(source.folder + name, target.folder + name, name, rows, fileSystems));
    copyAcross(kept, loser, winnerSide, loser.name, nullptr,
               agreed(source.folder + loser.name, target.folder + loser.name, loser.name, rows,
                      fileSystems));
}

void RememberingWalk::recordAgreed(const std::string &sourcePath, const std::string &targetPath,
                                   const std::string &name, FolderRecord &rows,
                                   FolderFileSystems &fileSystems) {
    if (ctx_.dryRun)
        return;
    // What the disks hold now, not what the copy meant to write: a volume
    // with a coarser time grid keeps another time than the one copied.
    DirEntry source, target;
    if (lookUp(sourcePath, source) && lookUp(targetPath, target) && !asFolder(source) &&
        !asFolder(target) && agree(source, target, fileSystems))
        rows.set(name, RememberedEntry{false, source.size, source.lastWrite, target.lastWrite,
                                       asLink(source)});
    else
        rows.erase(name);
}

} // namespace tf::remembering
