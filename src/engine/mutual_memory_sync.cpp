#include "engine/mutual_memory_sync.h"

#include "engine/copy_pool.h"
#include "engine/emptied_side.h"
#include "engine/engine_context.h"
#include "engine/file_ops.h"
#include "engine/filters.h"
#include "engine/folder_sync.h"
#include "engine/name_case.h"
#include "engine/removal_guard.h"
#include "engine/status_lines.h"
#include "engine/sync_memory.h"
#include "engine/walk_steps.h"
#include "engine/write_time.h"
#include "platform/directory.h"
#include "platform/file_contents.h"
#include "platform/file_operations.h"
#include "platform/volume.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <sys/stat.h>

namespace tf {

namespace {

// One folder on one side: listed, or known not to be there (deleted since
// the last run, or not made yet).
struct Side {
    explicit Side(std::string path, bool there = true, Side *above = nullptr)
        : folder(std::move(path)), exists(there), parent(above) {}

    std::string folder; // ends with "/"
    bool exists;
    Side *parent; // made first when this one must be made
    bool madeByWalk = false;
    std::vector<DirEntry> entries;
    bool systemEntries = false;
};

// One name of a folder as both sides and the memory know it.
struct Slot {
    const DirEntry *source = nullptr;
    const DirEntry *target = nullptr;
    const std::string *rememberedName = nullptr;
    const RememberedEntry *remembered = nullptr;

    const std::string &name() const {
        return source ? source->name : target ? target->name : *rememberedName;
    }
};

// A removal the memory decided, held back until the walk has counted both
// sides: the guard on large removals weighs all of a side's at once, and
// the memory forgets an entry only once it is really gone.
struct HeldRemoval {
    std::string path;
    bool deletedInSource;
    std::string relative; // the folder whose memory names it
    std::string name;
    std::int64_t files; // what it takes from its side; a folder, the files below it
};

std::string Child(const std::string &relative, const std::string &name) {
    return relative.empty() ? name : relative + "/" + name;
}

// Whether an entry is no longer what the memory holds of its side. On its
// own side a time is compared exactly: it was read from the same volume.
bool ChangedSince(const DirEntry &entry, const RememberedEntry &remembered, bool sourceSide) {
    if (entry.isFolder() != remembered.folder)
        return true;
    if (remembered.folder)
        return false;
    return entry.size != remembered.size ||
           entry.lastWrite != (sourceSide ? remembered.sourceTime : remembered.targetTime);
}

// "name (conflict YYYY-MM-DD hhmmss).ext", stamped with the local time the
// version kept beside was last written.
std::string ConflictName(const std::string &name, FileTime lastWrite) {
    const std::time_t seconds = std::time_t((lastWrite - kUnixEpochTicks) / kTicksPerSecond);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H%M%S", &local);
    const std::string extension = ExtractFileExt(name);
    return name.substr(0, name.size() - extension.size()) + " (conflict " + stamp + ")" + extension;
}

class RememberingWalk {
  public:
    RememberingWalk(EngineContext &ctx, const TaskFilters &filters, SyncMemory &memory,
                    const std::string &sourceFolder, const std::string &targetFolder,
                    const std::string &memoryFile, bool recordOnly)
        : ctx_(ctx), filters_(filters), memory_(memory), memoryFile_(memoryFile),
          recordOnly_(recordOnly), guard_(sourceFolder, targetFolder), caseRule_(!ctx.dryRun),
          readAhead_({sourceFolder, targetFolder}, ctx.readAheadThreads, ctx.readAheadAtOnce) {}

    // True when every folder's record was saved.
    bool walk(const std::string &sourceFolder, const std::string &targetFolder) {
        Side source(WithTrailingSlash(sourceFolder));
        Side target(WithTrailingSlash(targetFolder));
        level("", source, target, true);
        removeHeld(sourceFolder, targetFolder);
        return saving_;
    }

  private:
    void level(const std::string &relative, Side &source, Side &target, bool remembered);
    bool list(Side &side);
    bool emptiedSideConfirmed(const Side &source, const Side &target);
    void decide(const std::string &relative, Side &source, Side &target, const Slot &slot,
                RememberedFolder &rows, FolderFileSystems &fileSystems);
    void decideFolder(const std::string &relative, Side &source, Side &target, const Slot &slot,
                      RememberedFolder &rows);
    void decideFile(const std::string &relative, Side &source, Side &target, const Slot &slot,
                    RememberedFolder &rows, FolderFileSystems &fileSystems);
    // Copies from to the file name of to; recorded runs once the copy is
    // done, at once or when the walk's copy pool hands it back.
    void copyAcross(const std::string &from, const DirEntry &entry, Side &to,
                    const std::string &name, bool replaces, std::function<void()> recorded);
    // recordAgreed for a copy that is done; rows and fileSystems are the
    // level's, which waits for its copies before it saves.
    std::function<void()> agreed(const std::string &sourcePath, const std::string &targetPath,
                                 const std::string &name, RememberedFolder &rows,
                                 FolderFileSystems &fileSystems);
    bool removeDeleted(const std::string &path, bool deletedInSource);
    void removeOrHold(HeldRemoval removal);
    bool stillAsRemembered(const HeldRemoval &removal);
    void removeHeld(const std::string &sourceFolder, const std::string &targetFolder);
    void keepBoth(Side &source, Side &target, const DirEntry &sourceEntry,
                  const DirEntry &targetEntry, RememberedFolder &rows,
                  FolderFileSystems &fileSystems);
    bool unchangedBelow(const std::string &folder, const std::string &relative, bool sourceSide,
                        std::int64_t &files);
    bool ensureFolder(Side &side);
    void recordAgreed(const std::string &sourcePath, const std::string &targetPath,
                      const std::string &name, RememberedFolder &rows,
                      FolderFileSystems &fileSystems);
    void save(const std::string &relative, const RememberedFolder &rows);

    EngineContext &ctx_;
    const TaskFilters &filters_;
    SyncMemory &memory_;
    const std::string &memoryFile_;
    const bool recordOnly_;
    bool saving_ = true;
    WalkGuard guard_;
    TargetCaseRule caseRule_;
    MetadataReadAhead readAhead_;
    std::vector<HeldRemoval> held_;
    std::int64_t sourceFiles_ = 0;
    std::int64_t targetFiles_ = 0;
    bool emptiedSideAllowed_ = false;
};

bool RememberingWalk::list(Side &side) {
    side.entries.clear();
    // A folder the walk has just made holds nothing yet, also where a dry
    // run only pretended to make it.
    if (!side.exists || side.madeByWalk)
        return true;
    if (!ReadFolderAhead(ctx_, readAhead_, side.folder, side.entries))
        return false;
    side.systemEntries = HoldsVolumeSystemEntries(side.folder, side.entries);
    return true;
}

void RememberingWalk::level(const std::string &relative, Side &source, Side &target,
                            bool remembered) {
    ctx_.host.setStatusText("Synchronizing " + source.folder);
    // Both folders are listed whole before anything is decided: a side that
    // could not be listed is not empty, and removes nothing on the other.
    if (!list(source) || !list(target))
        return;
    for (auto [side, files] : {std::pair{&source, &sourceFiles_}, {&target, &targetFiles_}})
        for (const DirEntry &entry : side->entries)
            if (!entry.isFolder() && !NotWalked(entry.name, side->systemEntries))
                ++*files;
    if (!recordOnly_ && !ctx_.dryRun) {
        RemoveLeftoverTemporaries(ctx_, source.folder, source.entries);
        RemoveLeftoverTemporaries(ctx_, target.folder, target.entries);
    }
    if (relative.empty() && !recordOnly_ && !emptiedSideConfirmed(source, target))
        return;
    static const RememberedFolder none;
    const RememberedFolder &before = remembered ? memory_.folder(relative) : none;
    RememberedFolder rows = before;

    // On a target that ignores case, "Photo.jpg" there is the source's
    // "photo.jpg", not an entry of its own.
    // A target folder not made yet is told by the nearest one that is there;
    // the source is never probed.
    const Side *targetThere = &target;
    while (!targetThere->exists && targetThere->parent)
        targetThere = targetThere->parent;
    const bool ignoresCase = caseRule_.ignoresCase(targetThere->folder);
    const auto key = [ignoresCase](const std::string &name) {
        return ignoresCase ? FoldedName(name) : name;
    };
    std::map<std::string, Slot> slots;
    for (const DirEntry &entry : source.entries) {
        if (NotWalked(entry.name, source.systemEntries))
            continue;
        Slot &slot = slots[key(entry.name)];
        if (slot.source) {
            ctx_.state.ErrorOccurred = true;
            AddStatusLine(ctx_,
                          "Can not copy, the target can not hold two names that differ only in "
                          "case: " +
                              source.folder + entry.name,
                          kImageError);
            continue;
        }
        slot.source = &entry;
    }
    for (const DirEntry &entry : target.entries)
        if (!NotWalked(entry.name, target.systemEntries))
            slots[key(entry.name)].target = &entry;
    for (const auto &[name, entry] : before) {
        Slot &slot = slots[key(name)];
        slot.rememberedName = &name;
        slot.remembered = &entry;
    }

    FolderFileSystems fileSystems(source.folder, target.folder, !ctx_.dryRun);
    for (const auto &[folded, slot] : slots) {
        if (StopRequestedAt(ctx_, "Stopped by user when synchronize ", source.folder, slot.name()))
            break;
        decide(relative, source, target, slot, rows, fileSystems);
    }
    // The copies of this level are recorded in rows as they are done.
    DrainCopies(ctx_);
    save(relative, rows);
}

void RememberingWalk::decide(const std::string &relative, Side &source, Side &target,
                             const Slot &slot, RememberedFolder &rows,
                             FolderFileSystems &fileSystems) {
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
        const bool comparable = slot.source && slot.target && !slot.source->special &&
                                !slot.target->special && !slot.source->isLink() &&
                                !slot.target->isLink() &&
                                slot.source->isFolder() == slot.target->isFolder();
        if (!comparable)
            rows.erase(name);
        else if (slot.source->isFolder())
            decideFolder(relative, source, target, slot, rows);
        else
            recordAgreed(sourcePath, targetPath, name, rows, fileSystems);
        return;
    }
    for (const auto &[entry, path] :
         {std::pair{slot.source, &sourcePath}, {slot.target, &targetPath}})
        if (entry && entry->special) {
            ReportSpecialFile(ctx_, *path);
            return;
        }
    for (const auto &[entry, path] :
         {std::pair{slot.source, &sourcePath}, {slot.target, &targetPath}})
        if (entry && entry->isLink()) {
            // A link stands for what lies outside the task's trees: which
            // side changed it can not be told, so it is left alone.
            AddStatusLine(ctx_, "Skipped link " + *path, kImageInformation);
            return;
        }
    if (slot.source && slot.target && slot.source->isFolder() != slot.target->isFolder()) {
        AddErrorLine(ctx_, "Can not synchronize " + sourcePath,
                     "a file on one side is a folder of that name on the other");
        return;
    }
    const DirEntry &present = slot.source ? *slot.source : *slot.target;
    if (present.isFolder())
        decideFolder(relative, source, target, slot, rows);
    else
        decideFile(relative, source, target, slot, rows, fileSystems);
}

void RememberingWalk::decideFolder(const std::string &relative, Side &source, Side &target,
                                   const Slot &slot, RememberedFolder &rows) {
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
    Side childSource(source.folder + name + "/", slot.source != nullptr, &source);
    Side childTarget(target.folder + name + "/", slot.target != nullptr, &target);
    const auto walkInto = [&](bool rememberedBelow) {
        ++ctx_.state.WalkDepth;
        level(childRelative, childSource, childTarget, rememberedBelow);
        --ctx_.state.WalkDepth;
    };
    if (slot.source && slot.target) {
        walkInto(remembered);
        rows[name] = RememberedEntry{true};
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
            removeOrHold({fromPath, !inSource, relative, name, files});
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
    struct stat fromState {};
    const bool fromRead = stat(fromPath.c_str(), &fromState) == 0;
    walkInto(remembered);
    if (fromRead && to.madeByWalk)
        FinishTargetFolder(ctx_, fromPath, fromState, to.folder.substr(0, to.folder.size() - 1),
                           true);
    if (to.exists)
        rows[name] = RememberedEntry{true};
}

void RememberingWalk::decideFile(const std::string &relative, Side &source, Side &target,
                                 const Slot &slot, RememberedFolder &rows,
                                 FolderFileSystems &fileSystems) {
    const std::string &name = slot.name();
    const std::string sourcePath = source.folder + name;
    const std::string targetPath = target.folder + name;
    const RememberedEntry *remembered =
        slot.remembered && !slot.remembered->folder ? slot.remembered : nullptr;
    if (slot.source && slot.target) {
        const DirEntry &s = *slot.source;
        const DirEntry &t = *slot.target;
        if (s.size == t.size && fileSystems.sameWriteTime(s.lastWrite, t.lastWrite)) {
            rows[name] = RememberedEntry{false, s.size, s.lastWrite, t.lastWrite};
            return;
        }
        const bool sourceChanged = !remembered || ChangedSince(s, *remembered, true);
        const bool targetChanged = !remembered || ChangedSince(t, *remembered, false);
        if (!sourceChanged && !targetChanged)
            return;
        if (!targetChanged) {
            copyAcross(sourcePath, s, target, name, true,
                       agreed(sourcePath, targetPath, name, rows, fileSystems));
            return;
        }
        if (!sourceChanged) {
            copyAcross(targetPath, t, source, name, true,
                       agreed(sourcePath, targetPath, name, rows, fileSystems));
            return;
        }
        // Changed on both sides: only other contents make a conflict.
        if (s.size == t.size && CompareContents(sourcePath, targetPath) == ContentsVerdict::Same) {
            rows[name] = RememberedEntry{false, s.size, s.lastWrite, t.lastWrite};
            return;
        }
        keepBoth(source, target, s, t, rows, fileSystems);
        return;
    }
    const bool inSource = slot.source != nullptr;
    const DirEntry &present = inSource ? *slot.source : *slot.target;
    const std::string &fromPath = inSource ? sourcePath : targetPath;
    if (remembered && !ChangedSince(present, *remembered, inSource)) {
        removeOrHold({fromPath, !inSource, relative, name, 1});
        return;
    }
    // New, or changed where the other side deleted it: nothing is lost.
    copyAcross(fromPath, present, inSource ? target : source, name, false,
               agreed(sourcePath, targetPath, name, rows, fileSystems));
}

void RememberingWalk::copyAcross(const std::string &from, const DirEntry &entry, Side &to,
                                 const std::string &name, bool replaces,
                                 std::function<void()> recorded) {
    if (!ensureFolder(to) ||
        CheckFreeSpace(ctx_, entry.allocated, from, to.folder) != SpaceVerdict::GoOn)
        return;
    const std::string destination = to.folder + name;
    const AfterCopy then{entry.allocated,
                         [recorded = std::move(recorded)](const std::string &) { recorded(); }};
    if (replaces)
        ReplaceWithCopy(ctx_, from, destination, then);
    else
        CopyFileByPath(ctx_, from, destination, FolderLinks::Followed, then);
}

std::function<void()> RememberingWalk::agreed(const std::string &sourcePath,
                                              const std::string &targetPath,
                                              const std::string &name, RememberedFolder &rows,
                                              FolderFileSystems &fileSystems) {
    return [this, sourcePath, targetPath, name, &rows, &fileSystems] {
        recordAgreed(sourcePath, targetPath, name, rows, fileSystems);
    };
}

bool RememberingWalk::removeDeleted(const std::string &path, bool deletedInSource) {
    const std::string why = deletedInSource ? "(deleted in source since the last run) "
                                            : "(deleted in target since the last run) ";
    if (ctx_.dryRun) {
        // Counted with the other removals a preview sums up.
        ReportDryRemoval(ctx_, why + path, ctx_.options.deleteToTrash());
        return true;
    }
    if (!RemoveEntry(ctx_, path, ctx_.options.deleteToTrash()))
        return false;
    AddStatusLine(ctx_, "Removed " + why + path, kImageInformation);
    return true;
}

void RememberingWalk::removeOrHold(HeldRemoval removal) {
    if (ctx_.dryRun)
        removeDeleted(removal.path, removal.deletedInSource);
    else
        held_.push_back(std::move(removal));
}

void RememberingWalk::removeHeld(const std::string &sourceFolder, const std::string &targetFolder) {
    // A walk that was stopped removes nothing more: the memory still names
    // what it held back, and the next run decides it again.
    if (held_.empty() || ctx_.state.StopTaskRequested)
        return;
    // Folder by folder, so that each folder's memory forgets in one step.
    std::stable_sort(held_.begin(), held_.end(), [](const HeldRemoval &a, const HeldRemoval &b) {
        return a.relative < b.relative;
    });
    for (const bool fromSource : {true, false}) {
        const auto takesFromThisSide = [fromSource](const HeldRemoval &removal) {
            return removal.deletedInSource != fromSource;
        };
        std::int64_t removals = 0;
        for (const HeldRemoval &removal : held_)
            if (takesFromThisSide(removal))
                removals += removal.files;
        // A side the user agreed to empty has had its question already; a
        // few removals (empty folders take no file) are never asked about.
        if (!emptiedSideAllowed_ &&
            !RemovalsConfirmed(ctx_, fromSource ? sourceFolder : targetFolder, removals,
                               fromSource ? sourceFiles_ : targetFiles_))
            continue;
        for (auto first = held_.begin(); first != held_.end();) {
            const auto last = std::find_if(first, held_.end(), [first](const HeldRemoval &r) {
                return r.relative != first->relative;
            });
            RememberedFolder rows = memory_.folder(first->relative);
            const std::size_t before = rows.size();
            for (auto removal = first; removal != last; ++removal) {
                ctx_.pump.letMessagesRun();
                if (StopRequestedAt(ctx_, "Stopped by user when synchronize ", removal->path, ""))
                    break;
                if (!takesFromThisSide(*removal))
                    continue;
                // The user may have changed it while the walk went on: what
                // changed since the walk saw it stays, and the next run
                // decides it again.
                if (!stillAsRemembered(*removal)) {
                    AddStatusLine(ctx_, "Changed during the run, not removed: " + removal->path,
                                  kImageInformation);
                    continue;
                }
                // One that fails keeps its entry, and is tried again next time.
                if (removeDeleted(removal->path, removal->deletedInSource))
                    rows.erase(removal->name);
            }
            if (rows.size() != before)
                save(first->relative, rows);
            if (ctx_.state.StopTaskRequested)
                return;
            first = last;
        }
    }
}

bool RememberingWalk::stillAsRemembered(const HeldRemoval &removal) {
    const bool sourceSide = !removal.deletedInSource;
    const RememberedFolder &rows = memory_.folder(removal.relative);
    const auto remembered = rows.find(removal.name);
    DirEntry now;
    if (remembered == rows.end() || !FindEntry(removal.path, now) || now.isLink() || now.special ||
        ChangedSince(now, remembered->second, sourceSide))
        return false;
    std::int64_t files = 0;
    return !now.isFolder() ||
           unchangedBelow(WithTrailingSlash(removal.path), Child(removal.relative, removal.name),
                          sourceSide, files);
}

void RememberingWalk::keepBoth(Side &source, Side &target, const DirEntry &sourceEntry,
                               const DirEntry &targetEntry, RememberedFolder &rows,
                               FolderFileSystems &fileSystems) {
    const std::string &name = sourceEntry.name;
    const bool sourceWins = sourceEntry.lastWrite >= targetEntry.lastWrite;
    Side &winnerSide = sourceWins ? source : target;
    Side &loserSide = sourceWins ? target : source;
    const DirEntry &winner = sourceWins ? sourceEntry : targetEntry;
    DirEntry loser = sourceWins ? targetEntry : sourceEntry;
    const std::string conflictLine = "Conflict, both versions kept: " + source.folder + name;
    if (ctx_.dryRun) {
        ctx_.state.ErrorOccurred = true;
        AddStatusLine(ctx_, conflictLine, kImageError);
        return;
    }
    // The version that loses its name keeps its bytes under another one,
    // beside it; a name that is taken already is never replaced.
    const std::string loserPath = loserSide.folder + (sourceWins ? targetEntry.name : name);
    std::string kept = loserSide.folder + ConflictName(name, loser.lastWrite);
    int error = RenameNoReplace(loserPath, kept);
    if (error == EEXIST) {
        kept = FreeNameFor(kept);
        error = RenameNoReplace(loserPath, kept);
    }
    if (error != 0) {
        AddErrorLine(ctx_, "Can not keep both versions of " + loserPath, ErrorReason(error));
        return;
    }
    ctx_.state.ErrorOccurred = true;
    AddStatusLine(ctx_, conflictLine, kImageError);
    loser.name = BaseName(kept);
    copyAcross(winnerSide.folder + winner.name, winner, loserSide, name, false,
               agreed(source.folder + name, target.folder + name, name, rows, fileSystems));
    copyAcross(kept, loser, winnerSide, loser.name, false,
               agreed(source.folder + loser.name, target.folder + loser.name, loser.name, rows,
                      fileSystems));
}

bool RememberingWalk::unchangedBelow(const std::string &folder, const std::string &relative,
                                     bool sourceSide, std::int64_t &files) {
    std::vector<DirEntry> entries;
    if (!ReadFolder(ctx_, folder, entries))
        return false;
    const bool systemEntries = HoldsVolumeSystemEntries(folder, entries);
    const RememberedFolder &remembered = memory_.folder(relative);
    for (const DirEntry &entry : entries) {
        if (NotWalked(entry.name, systemEntries))
            continue;
        // Anything the memory does not know, filtered out or new, keeps the
        // folder.
        const auto found = remembered.find(entry.name);
        if (found == remembered.end() || entry.isLink() || entry.special ||
            ChangedSince(entry, found->second, sourceSide))
            return false;
        if (!entry.isFolder())
            ++files;
        else if (!unchangedBelow(folder + entry.name + "/", Child(relative, entry.name), sourceSide,
                                 files))
            return false;
    }
    return true;
}

bool RememberingWalk::ensureFolder(Side &side) {
    if (side.exists)
        return true;
    if (side.parent && !ensureFolder(*side.parent))
        return false;
    const std::string path = side.folder.substr(0, side.folder.size() - 1);
    if (!CreateTargetFolder(ctx_, path)) {
        const int error = errno;
        AddErrorLine(ctx_, "Can not create folder " + path, ErrorReason(error));
        return false;
    }
    side.exists = true;
    side.madeByWalk = true;
    return true;
}

void RememberingWalk::recordAgreed(const std::string &sourcePath, const std::string &targetPath,
                                   const std::string &name, RememberedFolder &rows,
                                   FolderFileSystems &fileSystems) {
    if (ctx_.dryRun)
        return;
    // What the disks hold now, not what the copy meant to write: a volume
    // with a coarser time grid keeps another time than the one copied.
    DirEntry source, target;
    if (LookUpEntry(sourcePath, source) == 0 && LookUpEntry(targetPath, target) == 0 &&
        !source.isFolder() && !target.isFolder() && source.size == target.size &&
        fileSystems.sameWriteTime(source.lastWrite, target.lastWrite))
        rows[name] = RememberedEntry{false, source.size, source.lastWrite, target.lastWrite};
    else
        rows.erase(name);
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

bool RememberingWalk::emptiedSideConfirmed(const Side &source, const Side &target) {
    if (memory_.folder("").empty())
        return true;
    const auto holdsSomething = [](const Side &side) {
        for (const DirEntry &entry : side.entries)
            if (!NotWalked(entry.name, side.systemEntries))
                return true;
        return false;
    };
    const bool sourceHolds = holdsSomething(source);
    if (sourceHolds == holdsSomething(target))
        return true;
    // A side emptied since the last run is most often a disk that is not
    // mounted: carrying its "deletions" over would empty the other side.
    const auto bare = [](const std::string &folder) {
        return folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
    };
    emptiedSideAllowed_ = sourceHolds
                              ? EmptiedSideConfirmed(ctx_, EmptiedSide::Target, bare(target.folder),
                                                     bare(source.folder))
                              : EmptiedSideConfirmed(ctx_, EmptiedSide::Source, bare(source.folder),
                                                     bare(target.folder));
    return emptiedSideAllowed_;
}

} // namespace

void SyncRemembering(EngineContext &ctx, const std::string &sourceFolder,
                     const std::string &targetFolder, const TaskFilters &filters,
                     const std::string &memoryFile) {
    const MemoryKey key{sourceFolder, targetFolder, VolumeLabel(targetFolder),
                        FileSystemId(sourceFolder) + " " + FileSystemId(targetFolder)};
    std::string problem;
    const std::unique_ptr<SyncMemory> memory =
        SyncMemory::Open(memoryFile, key, ctx.dryRun, problem);
    if (!memory) {
        // Without a memory to trust, the run is the mutual synchronization
        // that never removes anything.
        AddErrorLine(ctx,
                     "Can not read the memory of the last synchronization, nothing removed: " +
                         memoryFile,
                     problem);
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
        if (saved && !ctx.state.StopTaskRequested && !memory->markRecorded(problem))
            AddErrorLine(ctx, "Can not record the synchronization in " + memoryFile, problem);
        return;
    }
    const CopyPoolScope pool(ctx, sourceFolder, targetFolder);
    RememberingWalk(ctx, filters, *memory, sourceFolder, targetFolder, memoryFile, false)
        .walk(sourceFolder, targetFolder);
}

} // namespace tf
