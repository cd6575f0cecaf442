#pragma once
// Copy, move and delete of one entry (a file or a whole folder), the services
// the copy engine performs one entry at a time.
//
// A copied file is written into an unnamed file in the target folder (or,
// where the file system has none, under a temporary name that the copy holds
// locked) and takes its final name only when complete, so a failure never
// leaves a partial file under the final name and never harms the file it was
// to replace. Content, last-write time, permission bits, extended attributes
// (and with them the ACLs) and, where this process may, owner and group are
// kept before that name is given, and so are the holes of a sparse file where
// the target's file system can hold them. A termination signal abandons a
// copy between two chunks.

#include "platform/folder_acl_answers.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace tf {

// A source file as its copy read it: which file it is, and the size and
// last-write time the copy holds.
struct CopiedSource {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    timespec lastWrite{};
};

// Outcome of a file operation: ok, or the errno of the step that failed.
struct OpResult {
    bool ok = true;
    int error = 0;
    std::string finalPath; // where a copy or move ended up (after a rename on collision)
    // Sources of a move that changed after they were copied, and so stayed.
    std::vector<std::string> changedSources;
    // The target's file system could not hold an extended attribute of a
    // copy; the copy is complete otherwise.
    bool extendedAttributesNotKept = false;
    // A file moved to another file system: its source as the copy read it.
    std::optional<CopiedSource> movedSource;
    // Why it failed, where no error code tells it (errorText gives it).
    std::string reason;
    // The files and links a removal for good took, also when it failed.
    std::int64_t removedFiles = 0;

    explicit operator bool() const { return ok; }
    std::string errorText() const;
    // The copy was abandoned for a stop of the run (CopyAbandonScope): not
    // made, and nothing of it left.
    bool abandoned() const;
    // A removal for good was stopped between two entries (CopyAbandonScope):
    // removedFiles went, the rest stays.
    bool removalStopped() const;
    static OpResult Failed(int err);
};

enum class OnCollision {
    Overwrite, // an existing destination is replaced (folders are merged)
    RenameNew, // the existing destination stays; the new entry gets "name (2).ext", ...
    // The name was free when its folder was read: a file that has taken it
    // since stays, and the copy fails ("an entry of that name appeared ...").
    KeepExisting,
};

// While one of these is held on a thread, the copies that thread makes end
// between two chunks of a file, or two entries of a folder, once abandon is
// true: the run was stopped. What they leave is what a termination signal
// leaves, nothing half-written; their result is abandoned(). A removal for
// good ends between two entries (removalStopped()).
class CopyAbandonScope {
  public:
    explicit CopyAbandonScope(const std::atomic<bool> &abandon);
    ~CopyAbandonScope();
    CopyAbandonScope(const CopyAbandonScope &) = delete;
    CopyAbandonScope &operator=(const CopyAbandonScope &) = delete;

  private:
    const std::atomic<bool> *outer_;
};

// A copy with KeepExisting refused with EEXIST says that something has
// taken the name since its folder was read; any other result, or a copy
// with another collision, is as it was.
OpResult NameTakenSince(OpResult result, OnCollision collision = OnCollision::KeepExisting);

// Whether a copied tree enters the folder links inside it. What a source
// link leads to is taken, as the walks take it; a tree on the target side
// that is copied back must not bring in what its links lead to, which lies
// outside the task's trees.
enum class FolderLinks { Followed, Refused };

// Copies source (file or folder tree) to the full destination path. Missing
// parent folders of the destination are created. Folder links inside a
// copied tree are followed unless they would loop, or refused with links
// Refused (the rest of the tree is still copied).
OpResult CopyPath(const std::string &source, const std::string &destination, OnCollision collision,
                  FolderLinks links = FolderLinks::Followed);

// A folder held open while files are copied into or out of it, so that each
// copy looks up only its own name, and all of them reach the folder that was
// opened even if its path changes meanwhile. Opened on first use.
class OpenFolder {
  public:
    explicit OpenFolder(std::string path) : path_(std::move(path)) {}
    ~OpenFolder();
    OpenFolder(const OpenFolder &) = delete;
    OpenFolder &operator=(const OpenFolder &) = delete;

    const std::string &path() const { return path_; }
    // The open folder; -1 with errno when it can not be opened.
    int descriptor();
    // Closes it (a walk going deeper keeps no descriptor per level); the next
    // copy opens it again.
    void release();
    // Whether it has a default ACL, which new files in it take over; asked
    // once while it is held, also for copies into it by path.
    bool givesAcls();
    // The same folder for copies on other threads, which may outlive this
    // hold: a hold of its own, made once, open and knowing what this one
    // knows, so that they only read it. nullptr when it cannot be opened.
    std::shared_ptr<OpenFolder> sharedHold();

  private:
    std::string path_;
    HeldFolderAclAnswer aclAnswer_{path_};
    int fd_ = -1;
    std::shared_ptr<OpenFolder> shared_;
    // The shared hold after release(), while copies still hold it.
    std::weak_ptr<OpenFolder> sharedLeft_;
};

// CopyPath of the file 'name' of sourceFolder to the same name in
// targetFolder (collision Overwrite or KeepExisting).
OpResult CopyFileBetween(OpenFolder &sourceFolder, OpenFolder &targetFolder,
                         const std::string &name, OnCollision collision = OnCollision::Overwrite);

// Moves source to destination: a rename on one file system, otherwise a copy
// and then removal of the source, file by file for a folder. A failed copy
// leaves the source as it was; so does a source file that changed after it
// was copied (it is then named in changedSources, and the copy stays too).
OpResult MovePath(const std::string &source, const std::string &destination, OnCollision collision);

// For tests: hook runs between the copy of a moved file and the look at its
// source before removal. An empty function removes it.
void SetBeforeMovedSourceRemovedForTest(std::function<void(const std::string &source)> hook);

// Gives the folder target what a copy of the folder source keeps: owner and
// group where this process may, the permission bits, the extended attributes,
// and the times in sourceState (read before the folder's contents were
// copied, which may have changed them). Called once the contents are done.
OpResult CopyFolderMetadata(const std::string &source, const struct stat &sourceState,
                            const std::string &target);

// Gives the folder target the last-write time in sourceState, where it has another.
bool SetFolderTimes(const std::string &target, const struct stat &sourceState);

// Removes a file, a link or a whole folder tree without ever following a
// symbolic link. Read-only entries are made writable first. With toTrash the
// entry goes to the freedesktop.org trash instead. A folder that holds a
// mount stays (MountsKeptOut); a removal never reaches into a file system
// mounted inside the tree, nor into a folder bound there, even one mounted
// while it runs. A removal for good also ends between two entries on a
// termination signal, or as CopyAbandonScope says.
OpResult DeletePath(const std::string &path, bool toTrash);

// For tests: hook runs after DeletePath looked for mounts in what it removes
// for good, before the removal. An empty function removes it.
void SetBeforeTreeRemovedForTest(std::function<void(const std::string &path)> hook);

// Refuses a folder that holds a mount at or below it, a disk or a folder
// bound there: taking it away, to the trash, to a versions folder or for
// good, would carry or empty what is mounted. ok when there is none.
OpResult MountsKeptOut(const std::string &path);

// A file a copy made in the target, as later names of the same source file
// find it: where it is, which file it is, and the size and last-write time
// it was made with. inode 0: nothing was made (a dry run).
struct MadeFile {
    std::string path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    timespec lastWrite{};
};

// The regular file at path as a MadeFile (a symbolic link is not followed);
// false when there is none.
bool LookUpMadeFile(const std::string &path, MadeFile &made);

// Makes destination one more name (a hard link) of made, in place. When the
// name is taken: with RenameNew under the first free name "name (2).ext",
// ...; with KeepExisting the entry there stays and the link fails
// (NameTakenSince). finalPath tells where. A link is only ever made to the
// regular file made, never to a symbolic link or to another file that took
// its name or changed it.
OpResult LinkInPlace(const MadeFile &made, const std::string &destination, OnCollision collision);

// A link to destination that could not be made where a copy can stand in:
// the target's file system keeps no hard links, or no more for this file.
bool HardLinkRefused(const OpResult &result, const std::string &destination);
// The same for a made file that went, or is no longer what was made.
bool MadeFileChanged(const OpResult &result);

// Lets go of source, moved to another file system as one more name of the
// file an earlier name's copy made: only while it is still the file that
// copy read (device, inode) and holds what it read (same size and last-write
// time, to the nanosecond). The made file's own times are no measure: a
// target may keep coarser ones. Otherwise it stays, named in
// result.changedSources.
void RemoveSourceMovedAsLink(const std::string &source, const CopiedSource &copied,
                             OpResult &result);

// A replace that keeps the old version until the new one is complete: the
// copy is written beside the destination, the caller removes the old version
// its own way, then the copy takes its name. A copy that never gets its name
// is discarded with the object.
class PendingCopy {
  public:
    PendingCopy() = default;
    ~PendingCopy();
    PendingCopy(const PendingCopy &) = delete;
    PendingCopy &operator=(const PendingCopy &) = delete;

    // Copies source into the folder of destination, not yet under a name of its own.
    OpResult write(const std::string &source, const std::string &destination);
    // Or makes a new name of made there (a hard link, under a temporary name),
    // with the checks of LinkInPlace.
    OpResult link(const MadeFile &made, const std::string &destination);
    // Gives the written copy the name destination, replacing what is there.
    OpResult place(const std::string &destination);

  private:
    int file_ = -1;         // the unnamed file, or the one that holds temporary_ locked
    std::string temporary_; // where the file system has no unnamed files
    struct stat source_ {};
};

void DiscardTemporary(const std::string &temporaryPath);

// Creates a new empty file under a temporary name (one that IsTemporaryName
// knows) in folder, with the permission bits mode less the umask. Returns a
// descriptor open for writing and sets temporaryPath, or -1 with errno. The
// file counts as in use while the descriptor is open.
int CreateTemporaryFile(const std::string &folder, mode_t mode, std::string &temporaryPath);

// Whether folder takes a new file (a probe made and removed): a folder that
// takes none (immutable) refuses a link with the same EPERM as a file system
// that has no links.
bool TakesNewFiles(const std::string &folder);

enum class TemporaryHold { Free, Held, CannotTell };

// Whether a copy in progress holds the temporary file at path. One that is
// Free is removed when remove is set (error tells when that failed); the
// look and the removal happen under the same lock, so no copy can take the
// file up in between. CannotTell where the file system cannot lock or the
// file cannot be opened (error tells why).
TemporaryHold RemoveUnheldTemporary(const std::string &path, bool remove, int &error);

// The first free name for 'path' in its folder: "name (2).ext", "name (3).ext", ...
std::string FreeNameFor(const std::string &path);

// Renames from to to unless to is taken: 0, or the errno (EEXIST when taken).
// Where the file system cannot promise that, a check then a rename is the
// best there is.
int RenameNoReplace(const std::string &from, const std::string &to);

// A new name that IsTemporaryName knows, for an entry made under a temporary
// name; random, so a clash with another one is rare and retried, and
// tagged with this machine (temporary_on_share.h).
std::string RandomTemporaryName();

// True for the temporary names this layer writes, so that walks can pass them over.
bool IsTemporaryName(const std::string &name);

} // namespace tf
