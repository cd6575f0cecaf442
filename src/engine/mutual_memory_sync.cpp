#include "engine/mutual_memory_sync.h"

#include "engine/copy_pool.h"
#include "engine/emptied_side.h"
#include "engine/engine_context.h"
#include "engine/entry_removal.h"
#include "engine/file_ops.h"
#include "engine/filters.h"
#include "engine/folder_sync.h"
#include "engine/link_copy.h"
#include "engine/metadata_take_over.h"
#include "engine/name_case.h"
#include "engine/removal_guard.h"
#include "engine/side_watch.h"
#include "engine/status_lines.h"
#include "engine/sync_memory.h"
#include "engine/walk_steps.h"
#include "engine/write_time.h"
#include "platform/directory.h"
#include "platform/file_contents.h"
#include "platform/file_operations.h"
#include "platform/symbolic_link.h"
#include "platform/time_stamp.h"
#include "platform/volume.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string_view>
#include <sys/stat.h>

namespace tf {

namespace {

// One folder on one side: listed, or known not to be there (deleted since
// the last run, or not made yet).
struct Side {
    Side(TreeSide treeSide, std::string path, bool there = true, Side *above = nullptr)
        : tree(treeSide), folder(std::move(path)), exists(there), parent(above) {}

    TreeSide tree;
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

// What the memory of one folder becomes in this run: the remembered rows
// until the first change, then a copy of its own. A folder where nothing
// changed copies nothing, and writes nothing.
class FolderRecord {
  public:
    explicit FolderRecord(const RememberedFolder &before) : before_(before) {}
    const RememberedFolder &rows() const { return after_ ? *after_ : before_; }
    bool changed() const { return after_.has_value(); }
    void set(const std::string &name, const RememberedEntry &entry) {
        const auto found = rows().find(name);
        if (found == rows().end() || !(found->second == entry))
            own()[name] = entry;
    }
    void erase(const std::string &name) {
        if (rows().count(name) != 0)
            own().erase(name);
    }

  private:
    RememberedFolder &own() {
        if (!after_)
            after_ = before_;
        return *after_;
    }
    const RememberedFolder &before_;
    std::optional<RememberedFolder> after_;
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
    bool folder = false;
};

std::string Child(const std::string &relative, const std::string &name) {
    return relative.empty() ? name : relative + "/" + name;
}

// Whether an entry is no longer what the memory holds of its side. On its
// own side a time is compared exactly: it was read from the same volume. A
// link taken as a link (asLink) is never a folder, and is no longer the same
// once it is not a link of its own any more, or the other way round.
bool ChangedSince(const DirEntry &entry, bool asLink, const RememberedEntry &remembered,
                  bool sourceSide) {
    if (asLink != remembered.link || (entry.isFolder() && !asLink) != remembered.folder)
        return true;
    if (remembered.folder)
        return false;
    return entry.size != remembered.size ||
           entry.lastWrite != (sourceSide ? remembered.sourceTime : remembered.targetTime);
}

// A link taken as a link is known by its target text and its own time: a
// digest of the text stands where a file's size does, so that the memory
// keeps it in the rows it keeps files in. Nothing is read through it. False,
// with entry as it was, when path is no longer a link.
bool ReadLinkEntry(const std::string &path, DirEntry &entry) {
    std::string text;
    struct stat own {};
    if (ReadLinkText(path, text) != 0 || lstat(path.c_str(), &own) != 0 || !S_ISLNK(own.st_mode))
        return false;
    std::uint64_t digest = 14695981039346656037ULL; // FNV-1a: the same in every build
    for (const unsigned char byte : text)
        digest = (digest ^ byte) * 1099511628211ULL;
    entry.size = digest;
    entry.allocated = 0;
    entry.special = false;
    entry.lastWrite = FileTimeFromTimespec(own.st_mtim);
    return true;
}

// "name (conflict YYYY-MM-DD hhmmss).ext", stamped with the local time the
// version kept beside was last written.
std::string ConflictName(const std::string &name, FileTime lastWrite) {
    const std::time_t seconds = std::time_t((lastWrite - kUnixEpochTicks) / kTicksPerSecond);
    // A name that begins with its only dot (".bashrc") is all name.
    std::string extension = ExtractFileExt(name);
    if (extension.size() == name.size())
        extension.clear();
    return name.substr(0, name.size() - extension.size()) + " (conflict " + NameTimeStamp(seconds) +
           ")" + extension;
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
        Side source(TreeSide::Source, WithTrailingSlash(sourceFolder));
        Side target(TreeSide::Target, WithTrailingSlash(targetFolder));
        level("", source, target, true);
        removeHeld(sourceFolder, targetFolder);
        return saving_;
    }

  private:
    void level(const std::string &relative, Side &source, Side &target, bool remembered);
    bool list(Side &side);
    bool emptiedSideConfirmed(const Side &source, const Side &target);
    void decide(const std::string &relative, Side &source, Side &target, const Slot &slot,
                FolderRecord &rows, FolderFileSystems &fileSystems);
    void decideFolder(const std::string &relative, Side &source, Side &target, const Slot &slot,
                      FolderRecord &rows);
    void decideFile(const std::string &relative, Side &source, Side &target, const Slot &slot,
                    const std::string &sourcePath, const std::string &targetPath,
                    FolderRecord &rows, FolderFileSystems &fileSystems);
    // Copies from to the file name of to, in place of existing where that is
    // given; recorded runs once the copy is done, at once or when the walk's
    // copy pool hands it back.
    void copyAcross(const std::string &from, const DirEntry &entry, Side &to,
                    const std::string &name, const DirEntry *existing,
                    std::function<void()> recorded);
    // recordAgreed for a copy that is done; rows and fileSystems are the
    // level's, which waits for its copies before it saves.
    std::function<void()> agreed(const std::string &sourcePath, const std::string &targetPath,
                                 const std::string &name, FolderRecord &rows,
                                 FolderFileSystems &fileSystems);
    bool removeDeleted(const HeldRemoval &removal);
    void removeOrHold(HeldRemoval removal);
    bool stillAsRemembered(const HeldRemoval &removal);
    void removeHeld(const std::string &sourceFolder, const std::string &targetFolder);
    void keepBoth(Side &source, Side &target, const DirEntry &sourceEntry,
                  const DirEntry &targetEntry, FolderRecord &rows, FolderFileSystems &fileSystems);
    bool unchangedBelow(const std::string &folder, const std::string &relative, bool sourceSide,
                        std::int64_t &files);
    bool ensureFolder(Side &side);
    // A link the task takes as a link is an entry of its own, never a folder
    // the walk enters.
    bool asLink(const DirEntry &entry) const { return TakenAsLink(filters_, entry); }
    bool asFolder(const DirEntry &entry) const { return entry.isFolder() && !asLink(entry); }
    bool changedSince(const DirEntry &entry, const RememberedEntry &remembered,
                      bool sourceSide) const {
        return ChangedSince(entry, asLink(entry), remembered, sourceSide);
    }
    void takeLinksAsLinks(const std::string &folder, std::vector<DirEntry> &entries) const;
    bool lookUp(const std::string &path, DirEntry &entry) const;
    bool agree(const DirEntry &source, const DirEntry &target,
               FolderFileSystems &fileSystems) const;
    bool skipsLink(const DirEntry &entry, const std::string &path);
    void recordAgreed(const std::string &sourcePath, const std::string &targetPath,
                      const std::string &name, FolderRecord &rows, FolderFileSystems &fileSystems);
    void save(const std::string &relative, const RememberedFolder &rows);
    std::vector<Slot> slotsOf(const Side &source, const Side &target,
                              const RememberedFolder &before, bool ignoresCase);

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
    if (!ReadFolderAhead(ctx_, readAhead_, side.tree, side.folder, side.entries))
        return false;
    takeLinksAsLinks(side.folder, side.entries);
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
            if (!asFolder(entry) && !NotWalked(entry.name, side->systemEntries))
                ++*files;
    if (!recordOnly_ && !ctx_.dryRun) {
        RemoveLeftoverTemporaries(ctx_, source.folder, source.entries);
        RemoveLeftoverTemporaries(ctx_, target.folder, target.entries);
    }
    if (relative.empty() && !recordOnly_ && !emptiedSideConfirmed(source, target))
        return;
    static const RememberedFolder none;
    const RememberedFolder &known = memory_.folder(relative);
    const RememberedFolder &before = remembered ? known : none;
    FolderRecord rows(before);

    // On a target that ignores case, "Photo.jpg" there is the source's
    // "photo.jpg", not an entry of its own.
    // A target folder not made yet is told by the nearest one that is there;
    // the source is never probed.
    const Side *targetThere = &target;
    while (!targetThere->exists && targetThere->parent)
        targetThere = targetThere->parent;
    const std::vector<Slot> slots =
        slotsOf(source, target, before, caseRule_.ignoresCase(targetThere->folder));

    FolderFileSystems fileSystems(source.folder, target.folder, FatHourShiftOf(ctx_.options),
                                  !ctx_.dryRun);
    for (const Slot &slot : slots) {
        if (StopRequestedAt(ctx_, "Stopped by user when synchronize ", source.folder, slot.name()))
            break;
        decide(relative, source, target, slot, rows, fileSystems);
    }
    // The copies of this level are recorded in rows as they are done.
    DrainCopies(ctx_);
    // A folder the memory knows under this name, but that the walk entered
    // as a new one, is replaced by what the walk found.
    if (rows.changed() || &rows.rows() != &known)
        save(relative, rows.rows());
}

std::vector<Slot> RememberingWalk::slotsOf(const Side &source, const Side &target,
                                           const RememberedFolder &before, bool ignoresCase) {
    // The names of both sides and of the memory, sorted once as views: no
    // copy of a name and no node for each one. Where case is ignored the
    // folded names are kept here, never moved (the room is reserved).
    const std::size_t count = source.entries.size() + target.entries.size() + before.size();
    std::vector<std::string> folded;
    if (ignoresCase)
        folded.reserve(count);
    const auto key = [&](const std::string &name) -> std::string_view {
        if (!ignoresCase)
            return name;
        folded.push_back(FoldedName(name));
        return folded.back();
    };
    std::vector<std::pair<std::string_view, Slot>> named;
    named.reserve(count);
    for (const DirEntry &entry : source.entries)
        if (!NotWalked(entry.name, source.systemEntries))
            named.emplace_back(key(entry.name), Slot{&entry, nullptr, nullptr, nullptr});
    for (const DirEntry &entry : target.entries)
        if (!NotWalked(entry.name, target.systemEntries))
            named.emplace_back(key(entry.name), Slot{nullptr, &entry, nullptr, nullptr});
    for (const auto &[name, entry] : before)
        named.emplace_back(key(name), Slot{nullptr, nullptr, &name, &entry});
    // Stable: of two source names that fold alike, the first listed keeps
    // its place.
    std::stable_sort(named.begin(), named.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<Slot> slots;
    slots.reserve(named.size());
    for (auto part = named.begin(); part != named.end();) {
        Slot slot;
        const std::string_view name = part->first;
        for (; part != named.end() && part->first == name; ++part) {
            const Slot &found = part->second;
            if (found.source && slot.source) {
                ctx_.state.ErrorOccurred = true;
                AddStatusLine(ctx_,
                              "Can not copy, the target can not hold two names that differ only "
                              "in case: " +
                                  source.folder + found.source->name,
                              kImageError);
            } else if (found.source) {
                slot.source = found.source;
            } else if (found.target) {
                slot.target = found.target;
            } else {
                slot.rememberedName = found.rememberedName;
                slot.remembered = found.remembered;
            }
        }
        slots.push_back(slot);
    }
    return slots;
}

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
    struct stat fromState {};
    const bool fromRead = stat(fromPath.c_str(), &fromState) == 0;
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
    if (!ensureFolder(to))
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
    // Read on the one side by path, and written on the other.
    const TreeSide fromSide = to.tree == TreeSide::Source ? TreeSide::Target : TreeSide::Source;
    if (!SideInPlaceBefore(ctx_, fromSide, ParentFolder(from)) ||
        !SideInPlaceBefore(ctx_, to.tree, to.folder))
        return;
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

bool RememberingWalk::removeDeleted(const HeldRemoval &removal) {
    return RemoveAndTell(ctx_, removal.path,
                         removal.deletedInSource ? "(deleted in source since the last run) "
                                                 : "(deleted in target since the last run) ",
                         {removal.folder, {removal.files}});
}

void RememberingWalk::removeOrHold(HeldRemoval removal) {
    if (ctx_.dryRun)
        removeDeleted(removal);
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
                // Decided from both sides' folders as the walk listed them.
                const std::string below = removal->relative.empty() ? "" : removal->relative + "/";
                if (!SidesInPlaceBefore(ctx_, WithTrailingSlash(sourceFolder) + below,
                                        WithTrailingSlash(targetFolder) + below))
                    return;
                // One that fails keeps its entry, and is tried again next time.
                if (removeDeleted(*removal))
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
    if (remembered == rows.end() || !lookUp(removal.path, now) || (now.special && !asLink(now)) ||
        (now.isLink() && now.isFolder() && !asLink(now)) ||
        changedSince(now, remembered->second, sourceSide))
        return false;
    std::int64_t files = 0;
    return !asFolder(now) ||
           unchangedBelow(WithTrailingSlash(removal.path), Child(removal.relative, removal.name),
                          sourceSide, files);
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
    AddStatusLine(ctx_, conflictLine(BaseName(kept)), kImageError);
    loser.name = BaseName(kept);
    copyAcross(winnerSide.folder + winner.name, winner, loserSide, name, nullptr,
               agreed(source.folder + name, target.folder + name, name, rows, fileSystems));
    copyAcross(kept, loser, winnerSide, loser.name, nullptr,
               agreed(source.folder + loser.name, target.folder + loser.name, loser.name, rows,
                      fileSystems));
}

bool RememberingWalk::unchangedBelow(const std::string &folder, const std::string &relative,
                                     bool sourceSide, std::int64_t &files) {
    std::vector<DirEntry> entries;
    if (!ReadFolder(ctx_, sourceSide ? TreeSide::Source : TreeSide::Target, folder, entries))
        return false;
    takeLinksAsLinks(folder, entries);
    const bool systemEntries = HoldsVolumeSystemEntries(folder, entries);
    const RememberedFolder &remembered = memory_.folder(relative);
    for (const DirEntry &entry : entries) {
        if (NotWalked(entry.name, systemEntries))
            continue;
        // Anything the memory does not know, filtered out or new, keeps the
        // folder.
        const auto found = remembered.find(entry.name);
        if (found == remembered.end() || (entry.special && !asLink(entry)) ||
            (entry.isLink() && entry.isFolder() && !asLink(entry)) ||
            changedSince(entry, found->second, sourceSide))
            return false;
        if (!asFolder(entry))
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

void RememberingWalk::takeLinksAsLinks(const std::string &folder,
                                       std::vector<DirEntry> &entries) const {
    if (!filters_.linksAsLinks)
        return;
    for (DirEntry &entry : entries)
        if (entry.isLink())
            ReadLinkEntry(folder + entry.name, entry);
}

bool RememberingWalk::lookUp(const std::string &path, DirEntry &entry) const {
    if (LookUpEntry(path, entry) != 0)
        return false;
    return !asLink(entry) || ReadLinkEntry(path, entry);
}

bool RememberingWalk::agree(const DirEntry &source, const DirEntry &target,
                            FolderFileSystems &fileSystems) const {
    // Two links agree by their text alone: each keeps its own time.
    if (asLink(source) || asLink(target))
        return asLink(source) && asLink(target) && source.size == target.size;
    return source.size == target.size &&
           fileSystems.sameWriteTime(source.lastWrite, target.lastWrite);
}

bool RememberingWalk::skipsLink(const DirEntry &entry, const std::string &path) {
    if (!entry.isLink() || asLink(entry))
        return false;
    // Without links taken as links, a link to a file is read through as
    // that file; a folder link is never entered (what it leads to lies
    // outside the task's trees), and one that leads nowhere holds nothing.
    struct stat end {};
    if (!entry.isFolder() && stat(path.c_str(), &end) == 0)
        return false;
    AddStatusLine(ctx_, "Skipped link " + path, kImageInformation);
    return true;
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
    const SideWatchScope sides(ctx, sourceFolder, targetFolder);
    MemoryLock lock;
    if (!lock.take(memoryFile, !ctx.dryRun)) {
        AddErrorLine(ctx, "Can not synchronize " + sourceFolder,
                     "it is being synchronized by another run");
        return;
    }
    MemoryKey key{sourceFolder, targetFolder, VolumeLabel(targetFolder),
                  FileSystemId(sourceFolder) + " " + FileSystemId(targetFolder)};
    // A FAT side was known by its device before it was known by its serial.
    const std::string former =
        KernelFileSystemId(sourceFolder) + " " + KernelFileSystemId(targetFolder);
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
        // Without a memory to trust, the run is the mutual synchronization
        // that never removes anything.
        AddErrorLine(ctx,
                     "Can not read the memory of the last synchronization, nothing removed: " +
                         memoryFile,
                     problem);
        SyncFolder(ctx, sourceFolder, targetFolder, filters);
        return;
    }
    if (memory->foundEmpty())
        AddErrorLine(ctx,
                     std::string("The memory of the last synchronization is empty, nothing "
                                 "removed") +
                         (ctx.dryRun ? "" : ", a new one starts") + ": " + memoryFile,
                     "it holds 0 bytes");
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
    const CopyPoolScope pool(ctx, sourceFolder, targetFolder, "Stopped by user when synchronize ");
    RememberingWalk(ctx, filters, *memory, sourceFolder, targetFolder, memoryFile, false)
        .walk(sourceFolder, targetFolder);
}

} // namespace tf
