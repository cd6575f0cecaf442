#pragma once
// The walk of the two-way synchronization that remembers, shared by its
// parts: remembering_walk.cpp goes through the folders of both sides,
// remembering_names.cpp merges the names of both sides and of the memory,
// remembering_decisions.cpp decides what becomes of each name,
// remembering_removals.cpp holds the removals back until both sides are
// counted, and remembering_store.cpp opens and keeps the memory's store.

#include "engine/engine_context.h"
#include "engine/filters.h"
#include "engine/link_copy.h"
#include "engine/metadata_read_ahead.h"
#include "engine/name_case.h"
#include "engine/side_watch.h"
#include "engine/sync_memory.h"
#include "engine/walk_steps.h"
#include "engine/write_time.h"
#include "platform/directory.h"
#include "platform/file_time.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tf {

namespace remembering {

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

// The memory's name of an entry of the folder relative.
std::string Child(const std::string &relative, const std::string &name);

// Whether an entry is no longer what the memory holds of its side. On its
// own side a time is compared exactly: it was read from the same volume. A
// link taken as a link (asLink) is never a folder, and is no longer the same
// once it is not a link of its own any more, or the other way round.
bool ChangedSince(const DirEntry &entry, bool asLink, const RememberedEntry &remembered,
                  bool sourceSide);

// A link taken as a link is known by its target text and its own time: a
// digest of the text stands where a file's size does, so that the memory
// keeps it in the rows it keeps files in. Nothing is read through it. False,
// with entry as it was, when path is no longer a link.
bool ReadLinkEntry(const std::string &path, DirEntry &entry);

// "name (conflict YYYY-MM-DD hhmmss).ext", stamped with the local time the
// version kept beside was last written.
std::string ConflictName(const std::string &name, FileTime lastWrite);

class RememberingWalk {
  public:
    RememberingWalk(EngineContext &ctx, const TaskFilters &filters, SyncMemory &memory,
                    const std::string &sourceFolder, const std::string &targetFolder,
                    const std::string &memoryFile, bool recordOnly)
        : ctx_(ctx), filters_(filters), memory_(memory), memoryFile_(memoryFile),
          recordOnly_(recordOnly), guard_(sourceFolder, targetFolder), caseRule_(!ctx.dryRun),
          readAhead_({sourceFolder, targetFolder}, ctx.readAheadThreads, ctx.readAheadAtOnce,
                     MetadataReadAhead::WalkOrder::ByName) {}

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

// The task's memory for this run, with a line for a damaged or an empty
// store; nullptr, with the error line that says why, when no memory can be
// trusted and the run must remove nothing.
std::unique_ptr<SyncMemory> OpenTaskMemory(EngineContext &ctx, const std::string &sourceFolder,
                                           const std::string &targetFolder,
                                           const std::string &memoryFile);

} // namespace remembering
} // namespace tf
