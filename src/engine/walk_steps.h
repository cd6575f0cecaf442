#pragma once
// The steps that the copy walk and the synchronization walk take alike for
// each entry of a source folder.

#include "engine/side_watch.h"
#include "platform/directory.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tf {

struct EngineContext;
class MetadataReadAhead;
struct TaskFilters;

// Names a walk never takes: "." and "..", and the temporary files that copies
// in progress write. Any other dot-name is a hidden entry like on Windows.
bool PassedOver(const std::string &name);

// The system's own entries at the top of a mount, a volume's or a bound
// folder's (the trash folders and lost+found): not the user's data, never
// walked, copied or removed there.
bool IsVolumeSystemEntry(const std::string &folder, const std::string &name);

// Whether a listed folder is a mount's top that holds system entries, asked
// once as the folder is listed: a disk unmounted during the walk must not
// turn its lost+found into the user's data.
bool HoldsVolumeSystemEntries(const std::string &folder, const std::vector<DirEntry> &entries);

// What no walk looks at: PassedOver, or a system entry of a volume root.
bool NotWalked(const std::string &name, bool volumeSystemEntriesHere);

// When the task was asked to stop, a termination signal came, or one of its
// sides changed under the run (a look at them when one is due): adds
// stopLine (worded for the cause) + the entry's path as an ordinary line and
// returns true, and the walk ends at this level.
bool StopRequestedAt(EngineContext &ctx, const char *stopLine, const std::string &sourceFolder,
                     const std::string &name);

// The attribute exclusions of the task, for one entry.
bool AttributesAllowedBy(const TaskFilters &filters, const DirEntry &entry);

// Per-entry bookkeeping before an entry is worked on: one progress step per
// entry of the task's top folder, and a turn of the message loop when due.
void BeforeEntry(EngineContext &ctx);

// A pipe, socket or device is never opened: it is passed over with a line.
void ReportSpecialFile(EngineContext &ctx, const std::string &path);

// Lists a folder of side's tree completely. When that fails, the error line
// "Can not read folder " + path + why, and false: what the folder holds is
// then unknown, and nothing may be decided from its absence. A folder that
// no longer lies where the tree does (its disk was unmounted, or another
// folder took its place) stops the task with a line that says so, and false.
// With missingIsEmpty, a folder that does not exist (a target not made yet,
// or only pretended to be made by a dry run) holds nothing, which is known.
bool ReadFolder(EngineContext &ctx, TreeSide side, const std::string &folder,
                std::vector<DirEntry> &entries, bool missingIsEmpty = false);

// ReadFolder from the listing of folder that a helper of readAhead made,
// where it has one that may be taken; otherwise the folder is listed now.
// Either way the listing is checked as ReadFolder checks it, and readAhead
// hears where the walk is.
bool ReadFolderAhead(EngineContext &ctx, MetadataReadAhead &readAhead, TreeSide side,
                     const std::string &folder, std::vector<DirEntry> &entries,
                     bool missingIsEmpty = false);

// Identities of folders (device, inode).
using FolderIds = std::set<std::pair<std::uint64_t, std::uint64_t>>;

// The task's source folder and every folder above it, or the same for its
// target: the folders a walk must never enter again, or whose removal would
// take the source with it.
FolderIds FolderAndAncestors(const std::string &folder);

// What one task's walk knows beyond the folder at hand, so that each
// subfolder is checked by identity without a look at the disk.
class WalkGuard {
  public:
    WalkGuard(const std::string &sourceFolder, const std::string &targetFolder);

    // The folder is one the walk is in already (a link leading back).
    bool onWalkPath(const DirEntry &folder) const;
    // The folder is, or holds, the task's target.
    bool holdsTarget(const DirEntry &folder) const;
    // The entry is a folder (not a link) that is, or holds, the task's source.
    bool holdsSource(const DirEntry &entry) const;

    void enter(const DirEntry &folder) { onPath_.emplace(folder.device, folder.inode); }
    void leave(const DirEntry &folder) { onPath_.erase({folder.device, folder.inode}); }

  private:
    FolderIds sourceHolders_;
    FolderIds targetHolders_;
    FolderIds onPath_;
};

// What copies that were killed left in a target folder: each temporary file
// among its listed entries that no copy holds goes, with a line.
void RemoveLeftoverTemporaries(EngineContext &ctx, const std::string &targetFolder,
                               const std::vector<DirEntry> &entries);
// The same for a target folder the walk has not listed (targetFolder ends
// with "/"). A folder that cannot be listed is left as it is.
void RemoveLeftoverTemporariesIn(EngineContext &ctx, const std::string &targetFolder);

// Walks one level below: source subfolder, target subfolder, and whether the
// walk has just made the target (so it holds nothing yet).
using FolderWalk =
    std::function<void(const std::string &source, const std::string &target, bool targetIsNew)>;

// What the walk knows of the target entry of the same name: looked up by the
// caller (the synchronization lists the target folder) or not yet.
struct TargetEntry {
    bool known = false;
    const DirEntry *entry = nullptr; // when known: nullptr means absent
};

// Walks into the source subfolder `entry` of sourceFolder with `walk`, against
// the target subfolder of the same name, which is created when missing. A
// folder link that leads back to a folder of the walk in progress, the folder
// that holds the target itself, and a target subfolder that is a link are not
// entered and become error lines. A move walks a source folder link as a copy
// and then removes only the link.
void WalkIntoSubfolder(EngineContext &ctx, WalkGuard &guard, const FolderWalk &walk,
                       const std::string &sourceFolder, const std::string &targetFolder,
                       const DirEntry &entry, TargetEntry existing);

// The source pass of both walks over the listed entries of sourceFolder:
// names no walk looks at are passed over, a stop request ends this level with
// stopLine, then the attribute exclusions, progress and messages, and the
// name, type and subfolder filters; special files are passed over with a
// line; on a target that ignores case, a name that differs from an earlier
// one only in case has no place there and becomes an error line; a folder
// that passes goes to onFolder, a file to onFile, and so does a link that
// the task takes as a link, whatever it leads to.
void WalkSourceEntries(EngineContext &ctx, const char *stopLine, const std::string &sourceFolder,
                       const std::vector<DirEntry> &entries, bool volumeSystemEntriesHere,
                       bool targetIgnoresCase, const TaskFilters &filters,
                       const std::function<void(const DirEntry &)> &onFolder,
                       const std::function<void(const DirEntry &)> &onFile);

} // namespace tf
