#pragma once
// The single-entry file operations of a run. Each one shows what it does in
// the status bar, lets window messages run, and reports a failure as an error
// line; none of them stops a walk.

#include "engine/write_time.h"
#include "platform/directory.h"
#include "platform/made_file.h"
#include "platform/name_collision.h"
#include "platform/op_result.h"
#include "platform/open_folder.h"
#include "platform/path_copy.h"
#include "platform/side_file_system.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tf {

struct EngineContext;
class OpenFolder;
struct OpResult;

// Shows what the walk does now in the status bar, and lets messages run.
void ShowAndLetMessagesRun(EngineContext &ctx, const std::string &text);

// A copy or move that is done: shown, and counted. Returns true.
bool ReportCopied(EngineContext &ctx, const std::string &source);

// Removes a file or a whole folder (to the trash with toRecycleBin). A
// symbolic link is removed as a link; what it points to is never touched.
bool RemoveEntry(EngineContext &ctx, const std::string &path, bool toRecycleBin);

// The removal of RemoveEntry, told by the caller: a folder removed for good
// goes beside the walk while the window answers, and a stop of the task ends
// it between two entries; removedFiles says what it took.
OpResult RemoveUntold(EngineContext &ctx, const std::string &path, bool toRecycleBin);

// Moves the version at destination that a copy of source is to replace to
// the task's versions folder, or else to the trash, before the copy takes its
// name. One they refuse stays where it is, and the copy fails with why
// (counted as failed), so that the next run tries again. False then.
bool PutOldVersionAway(EngineContext &ctx, const std::string &source,
                       const std::string &destination);

// What PutOldVersionAway says of a trip to the trash made already (trashed).
bool ReportOldVersionTrashed(EngineContext &ctx, const std::string &source,
                             const std::string &destination, const OpResult &trashed);

// Bytes available to this user on the volume that holds path; nullopt when it
// cannot be told.
std::optional<std::uint64_t> FreeBytes(const std::string &path);

enum class SpaceVerdict { Stop = -1, Skip = 0, GoOn = 1 };

// Asks Abort, Retry or Ignore while the volume of folder has fewer than
// bytesNeeded bytes free. Abort raises both stop flags. When the free space
// cannot be told the entry goes on: the copy itself then reports a full disk.
SpaceVerdict CheckFreeSpace(EngineContext &ctx, std::uint64_t bytesNeeded,
                            const std::string &entryPath, const std::string &folder);

// Where a copy arrived: the path it got, and for a file moved to another
// file system its source as the copy read it.
struct Arrival {
    std::string path;
    std::optional<CopiedSource> movedSource;
};

// What a walk knows of the name it copies a file to.
enum class Destination {
    // An entry there goes as CopyMode says: it is replaced, or the copy
    // takes a free name.
    AsModeSays,
    // The walk read the folder and the name was free. A file that has taken
    // it since is somebody's new work: it stays, and the copy fails.
    WasFree,
};

// What a copy under the run's copy type does with an entry it meets at its
// destination: with CopyMode 32 and 42 the copy takes a free name; a name
// that was free stays with what took it since; otherwise it is replaced.
OnCollision CollisionFor(const EngineContext &ctx, Destination was);

// Whether a copy to destination would replace a file or link there, in a
// task that keeps the old versions of what it replaces.
bool ReplacesKeptVersion(EngineContext &ctx, const std::string &destination, Destination was);

// Copies or moves (CopyMode 40 and up) a file or folder to the full
// destination path; with CopyMode 32 and 42 an existing destination stays and
// the new entry takes a free name, otherwise it is replaced, unless the
// destination was free. A folder copied back from the target side passes
// FolderLinks::Refused. arrival, when given, receives where the copy arrived.
bool CopyEntry(EngineContext &ctx, const std::string &source, const std::string &destination,
               FolderLinks links = FolderLinks::Followed, Arrival *arrival = nullptr,
               Destination was = Destination::AsModeSays);

// CopyEntry of a folder and all it holds, while the window answers.
bool CopyFolderEntry(EngineContext &ctx, const std::string &source, const std::string &destination,
                     FolderLinks links = FolderLinks::Followed);

// What a walk does once a copy of one of its files is done, on the walk's
// own thread: at once, or when the walk's copy pool hands the copy back.
struct AfterCopy {
    // The free space granted to the copy, held for it while it is in flight.
    std::uint64_t bytes = 0;
    // Runs once the copy is complete and reported, with where it arrived.
    std::function<void(const Arrival &arrival)> done;
};

// CopyEntry of the file 'name' from one folder the walk holds open to the
// same name in another; on a walk with a copy pool, a worker copies it.
// False when the copy failed; true once it is done, or handed to the pool.
bool CopyFileEntry(EngineContext &ctx, OpenFolder &sourceFolder, OpenFolder &targetFolder,
                   const std::string &name, AfterCopy after = {},
                   Destination was = Destination::AsModeSays);

// CopyEntry of a file by its paths, into a folder the walk does not hold
// open; on a walk with a copy pool, a worker copies it (a move, or a copy to
// a free name, goes as CopyEntry). False when the copy failed; true once it
// is done, or handed to the pool.
bool CopyFileByPath(EngineContext &ctx, const std::string &source, const std::string &destination,
                    FolderLinks links = FolderLinks::Followed, AfterCopy after = {},
                    Destination was = Destination::AsModeSays);

// What became of a link made in place of a copy.
enum class LinkOutcome { Linked, Failed, CopyInstead };

// Makes destination one more name of made, the copy of an earlier name of
// the source file `source` in this task, in place of a copy of it; a move
// then lets go of source while it still is what that copy read (movedSource).
// With replacesOld, destination holds an older version, which goes as
// ReplaceWithCopy lets it go. Counted as a copied file. CopyInstead where a
// copy must stand in: the target cannot hold the link (told once per task),
// made changed since it was made, or a move does not know what the copy read.
// A destination that was free is linked in place, as CollisionFor says.
LinkOutcome LinkFileEntry(EngineContext &ctx, const std::string &source,
                          const std::optional<CopiedSource> &movedSource, const MadeFile &made,
                          const std::string &destination, bool replacesOld,
                          Destination was = Destination::AsModeSays);

// The error line of a copy or move that failed, with why, counted as failed.
void ReportFailedCopy(EngineContext &ctx, const std::string &source, const std::string &reason);

// Replaces an existing destination with a copy of source, keeping the old
// version until the new one is complete: write the copy beside it, move the
// old version to the trash with the setting, give the copy its name (which
// replaces the old version where it is still there). An old version the
// trash refuses stays, and the copy fails (PutOldVersionAway). On a walk with
// a copy pool, a worker does all three. False when the copy
// failed; true once it is done, or handed to the pool.
bool ReplaceWithCopy(EngineContext &ctx, const std::string &source, const std::string &destination,
                     AfterCopy after = {});

// A single-file task: copies source onto destination only when they differ
// in size or last-write time; an unchanged destination only takes over the
// source's attributes.
void CopyFileIfChanged(EngineContext &ctx, const std::string &source,
                       const std::string &destination);

// False when one of the exclusions refuses an entry with these attributes.
bool AttributesAllowed(std::uint32_t attributes, bool excludeSystem, bool excludeHidden,
                       bool excludeReadOnly);

// Gives target the source's attributes where they differ in what the file
// system can carry (the read-only bit). Returns false when setting failed.
bool TakeOverAttributes(EngineContext &ctx, const std::string &targetPath,
                        std::uint32_t targetAttributes, std::uint32_t sourceAttributes);

// A copy whose target cannot hold extended attributes: one ordinary line per
// task names the target's volume, never a line per file.
void NoteAttributesNotKept(EngineContext &ctx, const OpResult &result,
                           const std::string &destination);

// A target that cannot hold hard links: one ordinary line per task names
// its volume, never a line per file.
void NoteHardLinksNotKept(EngineContext &ctx, const std::string &destination);

// Once a target folder's contents are done: a folder the walk made takes
// the source folder's owner, permission bits, extended attributes and times
// (sourceState); one that was there already takes its times.
void FinishTargetFolder(EngineContext &ctx, const std::string &source,
                        const EntryMetadata &sourceState, const std::string &target,
                        bool madeByWalk);
// FinishTargetFolder in two halves, so that its requests may run off the
// walk's thread: the requests (without a line), and what they have to say.
OpResult KeepTargetFolderState(const std::string &source, const EntryMetadata &sourceState,
                               const std::string &target, bool madeByWalk,
                               FatHourShift fatHourShift);
void TellTargetFolderKept(EngineContext &ctx, const std::string &target, const OpResult &kept);

// Creates one level of a target folder; a dry run only pretends to. On
// failure errno tells why.
bool CreateTargetFolder(EngineContext &ctx, const std::string &path);

// Gives the owner write permission on a target folder, so a walk can fill it.
bool MakeFolderWritable(EngineContext &ctx, const std::string &path);

} // namespace tf
