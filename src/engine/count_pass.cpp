#include "engine/count_pass.h"

#include "engine/copy_type.h"
#include "engine/files_within.h"
#include "engine/name_case.h"
#include "engine/run_state.h"
#include "engine/side_watch.h"
#include "engine/walk_steps.h"
#include "engine/write_time.h"
#include "platform/directory.h"
#include "platform/side_file_system.h"
#include "tasks/volume_prefix.h"

#include <cerrno>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tf {

namespace {

// What the count keeps for the whole task, beyond the folder at hand.
struct Counter {
    const CountedTask &task;
    LiveCount &count;
    const std::atomic<bool> &stop;
    const EntryDetail detail;
    WalkGuard guard;
    // A count across a side that changed under it counts another tree.
    SideWatch sides;
    TargetCaseRule caseRule{false}; // no probe: the count writes nothing

    bool stopped() const { return stop.load(std::memory_order_relaxed) || sides.change(); }
    void addCopy(const DirEntry &entry) {
        // Files given by name alone tell nothing of what a copy would take.
        if (detail == EntryDetail::FilesByName)
            return;
        count.files.fetch_add(1, std::memory_order_relaxed);
        count.bytes.fetch_add(entry.size, std::memory_order_relaxed);
    }
};

// A folder listed whole, as the walk lists it. A folder that cannot be read
// is one the walk cannot work in either: it counts as nothing. One that does
// not lie where its tree does ends the count.
bool List(Counter &c, TreeSide side, const std::string &folder, std::vector<DirEntry> &entries,
          bool missingIsEmpty) {
    entries.clear();
    const std::unique_ptr<FolderReading> reader = SideAt(folder).listFolder(folder, c.detail);
    DirEntry entry;
    // A stop must not wait for the rest of a large folder on a slow share.
    while (!c.stopped() && reader->next(entry))
        entries.push_back(std::move(entry));
    if (c.stopped())
        return false;
    FolderPlace place;
    // Files given by name alone tell no device: a folder of no other file is
    // not looked at once more for it, and a change there shows as the count
    // ends, or in the walk, which looks at every folder it lists.
    if (reader->error() == 0)
        return !c.sides.placeOf(side, folder, *reader, entries, place,
                                c.detail == EntryDetail::Full) ||
               c.sides.listed(side, folder, place, entries);
    if (!c.sides.inPlaceBefore(side, folder))
        return false;
    return missingIsEmpty && !reader->isOpen() && reader->error() == ENOENT;
}

bool IsRealFolder(const DirEntry &entry) {
    return entry.isFolder() && !entry.isLink();
}

bool Taken(const Counter &c, const DirEntry &entry, bool systemEntries) {
    return !NotWalked(entry.name, systemEntries) && AttributesAllowedBy(c.task.filters, entry) &&
           PassesFilters(entry.name, !entry.isFolder(), c.task.filters) && !entry.special;
}

// A folder the walk would refuse to enter: a link back into the walk, or
// the folder that holds the target.
bool Refused(const Counter &c, const DirEntry &folder) {
    return c.guard.onWalkPath(folder) || c.guard.holdsTarget(folder);
}

// Whether a target folder ignores case; one the walk has still to make lies
// on the volume of the folder it is made in.
bool FoldsNames(Counter &c, const std::string &target, bool missing, bool parentFolds) {
    return missing ? parentFolds : c.caseRule.ignoresCase(target);
}

// Names as the target tells them apart.
struct KeyedNames {
    bool fold = false;
    std::string key(const std::string &name) const { return fold ? FoldedName(name) : name; }
};

void CountCopyLevel(Counter &c, const std::string &sourceFolder, const std::string &targetFolder,
                    bool targetMissing, bool parentFolds) {
    const std::string source = WithTrailingSlash(sourceFolder);
    const std::string target = WithTrailingSlash(targetFolder);
    std::vector<DirEntry> entries, targetEntries;
    if (c.stopped() || !List(c, TreeSide::Source, source, entries, false))
        return;
    // What each entry meets in the target. A target that cannot be listed
    // is taken as empty: the walk copies into it all the same.
    if (!targetMissing)
        List(c, TreeSide::Target, target, targetEntries, true);
    const bool systemEntries = HoldsVolumeSystemEntries(source, entries);
    const KeyedNames names{FoldsNames(c, target, targetMissing, parentFolds)};
    std::unordered_map<std::string, const DirEntry *> inTarget;
    for (const DirEntry &entry : targetEntries)
        inTarget.emplace(names.key(entry.name), &entry);
    std::unordered_set<std::string> claimed;
    for (const DirEntry &entry : entries) {
        if (c.stopped())
            return;
        if (!Taken(c, entry, systemEntries) ||
            (names.fold && !claimed.insert(FoldedName(entry.name)).second))
            continue;
        const auto found = inTarget.find(names.key(entry.name));
        const DirEntry *existing = found == inTarget.end() ? nullptr : found->second;
        if (!entry.isFolder()) {
            // A file cannot take the place of a folder, unless it takes a
            // free name beside it.
            if (!existing || !IsRealFolder(*existing) || RenamesOnClash(c.task.copyMode))
                c.addCopy(entry);
            continue;
        }
        // The walk goes into a target folder that is there or that it makes;
        // a link or a file there stops it at this folder.
        if (Refused(c, entry) || (existing && (existing->isLink() || !existing->isFolder())))
            continue;
        c.guard.enter(entry);
        CountCopyLevel(c, source + entry.name, target + entry.name, existing == nullptr,
                       names.fold);
        c.guard.leave(entry);
    }
}

void CountSyncLevel(Counter &c, const std::string &sourceFolder, const std::string &targetFolder,
                    bool targetIsNew, bool parentFolds, bool taskTop = false) {
    const std::string source = WithTrailingSlash(sourceFolder);
    const std::string target = WithTrailingSlash(targetFolder);
    std::vector<DirEntry> sourceEntries, targetEntries;
    if (c.stopped() || !List(c, TreeSide::Source, source, sourceEntries, false))
        return;
    if (!targetIsNew && !List(c, TreeSide::Target, target, targetEntries, true))
        return;
    const bool sourceSystem = HoldsVolumeSystemEntries(source, sourceEntries);
    const bool targetSystem = HoldsVolumeSystemEntries(target, targetEntries);
    const KeyedNames names{FoldsNames(c, target, targetIsNew, parentFolds)};
    const std::int32_t mode = c.task.copyMode;
    if (taskTop) {
        bool takesSomething = false;
        for (const DirEntry &entry : sourceEntries)
            takesSomething = takesSomething || Taken(c, entry, sourceSystem);
        c.count.sourceTakesNothing.store(!takesSomething);
    }

    std::unordered_map<std::string, const DirEntry *> inTarget;
    for (const DirEntry &entry : targetEntries)
        if (!NotWalked(entry.name, targetSystem))
            inTarget.emplace(names.key(entry.name), &entry);
    std::unordered_set<std::string> inSource;
    for (const DirEntry &entry : sourceEntries)
        inSource.insert(names.key(entry.name));

    // The source pass: what is new or changed is copied; a target folder
    // where the source has a file goes first with removal.
    std::unordered_set<std::string> entered;  // target folders the walk goes into
    std::unordered_set<std::string> replaced; // target folders that make room for a file
    std::unordered_set<std::string> claimed;
    FolderFileSystems fileSystems(source, target, c.task.fatHours, false, false);
    for (const DirEntry &entry : sourceEntries) {
        if (c.stopped())
            return;
        if (!Taken(c, entry, sourceSystem) ||
            (names.fold && !claimed.insert(FoldedName(entry.name)).second))
            continue;
        const std::string key = names.key(entry.name);
        const auto found = inTarget.find(key);
        const DirEntry *existing = found == inTarget.end() ? nullptr : found->second;
        if (entry.isFolder()) {
            if (Refused(c, entry) || (existing && (existing->isLink() || !existing->isFolder())))
                continue;
            entered.insert(key);
            c.guard.enter(entry);
            CountSyncLevel(c, source + entry.name, target + entry.name, existing == nullptr,
                           names.fold);
            c.guard.leave(entry);
            continue;
        }
        if (existing && existing->special)
            continue;
        if (existing && existing->isFolder()) {
            if (mode != kModeSynchronizeRemove || c.guard.holdsSource(*existing))
                continue;
            // Its files are counted below with the target's.
            replaced.insert(key);
            existing = nullptr;
        }
        if (!existing || existing->size != entry.size ||
            !fileSystems.sameWriteTime(entry.lastWrite, existing->lastWrite))
            c.addCopy(entry);
    }

    // The target's files, and what the target pass removes or copies back.
    // No filter applies to entries only the target holds.
    for (const DirEntry &entry : targetEntries) {
        if (c.stopped())
            return;
        if (NotWalked(entry.name, targetSystem))
            continue;
        const std::string key = names.key(entry.name);
        if (IsRealFolder(entry) && entered.count(key))
            continue; // counted on its own level
        const std::int64_t files = FilesTakenBy(target + entry.name, entry, &c.stop).files;
        c.count.targetFiles.fetch_add(files, std::memory_order_relaxed);
        if (replaced.count(key)) {
            c.count.removals.fetch_add(files, std::memory_order_relaxed);
            continue;
        }
        if (entry.special || inSource.count(key))
            continue;
        if (mode == kModeSynchronizeRemove) {
            if (!c.guard.holdsSource(entry))
                c.count.removals.fetch_add(files, std::memory_order_relaxed);
        } else if (mode == kModeMutualSynchronize && !(entry.isLink() && entry.isFolder()) &&
                   AttributesAllowedBy(c.task.filters, entry)) {
            c.addCopy(entry);
        }
    }
}

void CountSingleFile(Counter &c) {
    const std::string destination = WithTrailingSlash(c.task.target) + BaseName(c.task.source);
    DirEntry from, to;
    if (SideAt(c.task.source).lookUp(c.task.source, from) != 0)
        return;
    if (SideAt(destination).lookUp(destination, to) == 0 && from.size == to.size &&
        FolderFileSystems(ParentFolder(c.task.source), ParentFolder(destination), c.task.fatHours,
                          false, false)
            .sameWriteTime(from.lastWrite, to.lastWrite))
        return;
    c.addCopy(from);
}

} // namespace

CountedTask CountedTaskOf(const TaskRow &row, FatHourShift fatHours) {
    const std::optional<CopyType> type = CopyTypeOf(row.options);
    return {StripVolumePrefix(row.source), StripVolumePrefix(row.target), type ? type->mode : 0,
            TaskFiltersFromOptions(row.options), fatHours};
}

void CountTask(const CountedTask &task, LiveCount &count, const std::atomic<bool> &stop,
               EntryDetail detail) {
    // A row without folders or without a copy type runs nothing.
    if (!task.source.empty() && !task.target.empty() && task.copyMode > 0) {
        // Leaving out read-only files needs a look at each file.
        if (task.filters.excludeReadOnly)
            detail = EntryDetail::Full;
        Counter c{task,
                  count,
                  stop,
                  detail,
                  WalkGuard(task.source, task.target),
                  task.sides ? *task.sides : SideWatch(task.source, task.target)};
        // A target the run has still to make.
        const bool targetMissing = !SideAt(task.target).folderExists(task.target);
        const bool folds = targetMissing &&
                           c.caseRule.ignoresCase(SideAt(task.target).nearestExisting(task.target));
        if (SideAt(task.source).fileExists(task.source))
            CountSingleFile(c);
        else if (task.copyMode >= 30)
            CountCopyLevel(c, task.source, task.target, targetMissing, folds);
        else
            CountSyncLevel(c, task.source, task.target, targetMissing, folds, true);
        c.sides.inPlace(false);
        count.changed = c.sides.change();
    }
    count.complete.store(true, std::memory_order_release);
}

} // namespace tf
