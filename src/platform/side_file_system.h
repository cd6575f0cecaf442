#pragma once
// What a side of a task is reached through: the file system that holds the
// task's source or its target. The walks, the copy pool, the count, the
// read-ahead and the comparison reach either side only through this, so that
// a side may be something other than a folder of this machine.
//
// Paths are the side's own texts, as the task holds them once a volume
// prefix is resolved: byte strings with "/" separators, joined and split
// with the path helpers of directory.h. An implementation knows its paths by
// their form (ownsPath), so that a path alone says which side it lies on.
//
// Threads. Every call may be made from any thread, and many at once: the
// walk's thread, the copy pool's workers, the count and the read-ahead
// threads use one object together. What an object returns (a listing, a
// read stream, a pending file) belongs to the thread that asked for it, and
// is used from one thread at a time. An implementation that answers over a
// network keeps many requests in flight for the calls made at once.
//
// Results. Calls that return int give 0 or an errno; OpResult carries the
// errno and, where none says it, a reason of its own.

#include "platform/directory.h"
#include "platform/file_time.h"
#include "platform/made_file.h"
#include "platform/name_collision.h"
#include "platform/op_result.h"
#include "platform/path_copy.h"
#include "platform/temporary_file.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tf {

// Whether a look at an entry that is a symbolic link describes the link
// itself or what it leads to.
enum class Links { Followed, NotFollowed };

// One folder being listed, entry by entry, as FolderReader lists it.
class FolderReading {
  public:
    virtual ~FolderReading() = default;
    virtual bool isOpen() const = 0;
    // Fills entry with the next one; false at the end or on error.
    virtual bool next(DirEntry &entry) = 0;
    // 0 while the listing is complete so far, else why it is not.
    virtual int error() const = 0;
    // Where the folder being listed lies, as the side tells it; false when
    // it cannot tell.
    virtual bool place(FolderPlace &where) const = 0;
};

// What a copy keeps of an entry besides its content.
struct EntryMetadata {
    mode_t mode = 0;         // type and permission bits
    std::uint32_t owner = 0; // user id
    std::uint32_t group = 0; // group id
    timespec lastWrite{};    // last-write (modification) time
    timespec lastAccess{};   // last-access time
    std::uint64_t size = 0;  // for a file
    std::uint64_t links = 1; // names of a file
    // Read only where asked for (readMetadata with attributes): the extended
    // attributes, ACLs among them, by name.
    std::optional<std::map<std::string, std::string>> extendedAttributes;
};

// A file of a side opened for reading. What it reads is the file that was
// opened, whatever takes its name meanwhile.
class ReadStream {
  public:
    virtual ~ReadStream() = default;
    // Up to size bytes into buffer: how many (0 at the end), or -1 with error().
    virtual std::ptrdiff_t read(void *buffer, std::size_t size) = 0;
    virtual int error() const = 0;
    // The file as opened: its identity, size and last-write time.
    virtual const CopiedSource &opened() const = 0;
    // What the open file keeps besides its bytes, as it is now (its extended
    // attributes too with attributes set): 0 or errno.
    virtual int readMetadata(EntryMetadata &metadata, bool attributes) = 0;
};

// A folder held while a task or a copy needs it: a share that numbers its
// inodes as it looks them up may give a folder another number each time its
// inode is let go of, and an automounted folder may be unmounted while held
// only by its path.
class FolderHold {
  public:
    virtual ~FolderHold() = default;
    // Where the folder held lies; false when it could not be held or
    // looked at.
    virtual bool place(FolderPlace &where) const = 0;
    // Whether a look at the folder's path, which found it at now, found the
    // folder held.
    bool holds(const FolderPlace &now) const {
        FolderPlace held;
        return place(held) && now == held;
    }
};

// A new entry being made on a side without a name yet: the bytes of a file,
// a link's text, or one more name of a made file. commit gives it its name
// under a collision rule; one never committed is discarded with the object,
// leaving nothing.
class PendingEntry {
  public:
    virtual ~PendingEntry() = default;
    // Appends size bytes (a file only): 0 or errno.
    virtual int write(const void *buffer, std::size_t size) = 0;
    // What the entry keeps of its source, once its content is complete:
    // permission bits and times; owner and group where this process may;
    // extended attributes where they are given. Never through a link.
    virtual OpResult finish(const EntryMetadata &metadata) = 0;
    // Gives the entry the name destination (in the folder it was made for).
    // Overwrite replaces what is there in one step; RenameNew takes the
    // first free name; KeepExisting fails with EEXIST when the name is taken
    // (NameTakenSince). finalPath tells where it went.
    virtual OpResult commit(const std::string &destination, OnCollision collision) = 0;
};

// Facts of the volume that holds a path, each asked on its own: some cost a
// request, and most walks ask only one or two.
class SideFileSystem {
  public:
    virtual ~SideFileSystem() = default;

    // Whether this is a folder tree of this machine, which a copy between
    // two such sides reaches with the kernel's own copy (local.h).
    virtual bool isLocal() const = 0;
    // Why the side cannot be reached now, "" while it can: a server that
    // could not be logged in to, or whose connection dropped. A side of this
    // machine is always there.
    virtual std::string unreachable(const std::string &) { return {}; }
    // A task's tree begins at root on this side: a side without a trash of
    // the system's own keeps one there (and passes over it in a walk).
    virtual void noteTaskRoot(const std::string &) {}

    // --- Reading the tree ---------------------------------------------------
    virtual std::unique_ptr<FolderReading> listFolder(const std::string &folder,
                                                      EntryDetail detail = EntryDetail::Full) = 0;
    // The names in a folder without a look at any entry: 0 or errno.
    virtual int listNames(const std::string &folder, std::vector<std::string> &names) = 0;
    // One entry as a listing gives it: 0, ENOENT/ENOTDIR when there is none,
    // or why it could not be looked up. With Links::NotFollowed a link is
    // described as itself (its own size, time and identity).
    virtual int lookUp(const std::string &path, DirEntry &entry, Links links = Links::Followed) = 0;
    // lookUp of each of paths, links followed, asked all at once: a side
    // that answers over a network waits one round trip for them, not one
    // each. results[i] is what lookUp gave for paths[i].
    virtual void lookUpTogether(const std::vector<std::string> &paths,
                                std::vector<DirEntry> &entries, std::vector<int> &results);
    // Owner, mode, times (and extended attributes with attributes set) of an
    // entry, or of what a link leads to with Links::Followed: 0 or errno.
    virtual int readMetadata(const std::string &path, EntryMetadata &metadata,
                             Links links = Links::NotFollowed, bool attributes = false) = 0;
    // The text of a symbolic link: 0 or errno.
    virtual int readLink(const std::string &path, std::string &text) = 0;
    // Opens a file for reading (never a pipe or device): nullptr with error.
    virtual std::unique_ptr<ReadStream> openRead(const std::string &path, int &error) = 0;

    // --- Making entries -----------------------------------------------------
    // A new file for the folder of destination, written before it has a name;
    // mode are its permission bits. nullptr with error.
    virtual std::unique_ptr<PendingEntry> newFile(const std::string &destination, mode_t mode,
                                                  int &error) = 0;
    // A new symbolic link with text for the folder of destination.
    virtual std::unique_ptr<PendingEntry> newLink(const std::string &destination,
                                                  const std::string &text, int &error) = 0;
    // One more name of made for the folder of destination (a hard link), with
    // the checks of LinkInPlace: made must still be the file that was made.
    // It replaces what has the name when committed (Overwrite): a name to
    // take only while it is free is linked with linkInPlace.
    virtual std::unique_ptr<PendingEntry>
    newName(const MadeFile &made, const std::string &destination, OpResult &result) = 0;
    // Makes destination one more name of made at once, as LinkInPlace does.
    virtual OpResult linkInPlace(const MadeFile &made, const std::string &destination,
                                 OnCollision collision) = 0;
    // The regular file at path as a MadeFile (a link is not followed).
    virtual bool lookUpMadeFile(const std::string &path, MadeFile &made) = 0;
    // One level of folder with mode (less the umask): 0 or errno.
    virtual int makeFolder(const std::string &path, mode_t mode = 0777) = 0;

    // --- Changing and removing entries --------------------------------------
    // Renames from to to: replacing what is there, or 0 / EEXIST when to is
    // taken with replace false.
    virtual int renameEntry(const std::string &from, const std::string &to, bool replace) = 0;
    // A file or a link, never a folder: 0 or errno.
    virtual int removeFile(const std::string &path) = 0;
    virtual int removeEmptyFolder(const std::string &path) = 0;
    // Removes each of paths that is a file or a link (a folder stays:
    // EISDIR), telling done its index, the size it had and the result, in
    // order. Paths of one folder given together cost the least: the folder
    // is held while its entries go.
    using FileRemoved =
        std::function<void(std::size_t index, std::uint64_t size, const OpResult &)>;
    virtual void removeFiles(const std::vector<std::string> &paths, const FileRemoved &done) = 0;
    // A file, a link or a whole tree, without ever following a link, never
    // into a disk mounted inside it, ending between two entries on a stop
    // (CopyAbandonScope): DeletePath's rules.
    virtual OpResult removeTree(const std::string &path) = 0;
    // Into the side's trash, where it can be put back.
    virtual OpResult moveToTrash(const std::string &path) = 0;
    // A folder that holds a mount stays whole: ok when there is none.
    virtual OpResult mountsKeptOut(const std::string &path) = 0;
    // The temporary file at path, which a copy wrote: Held while a copy in
    // progress holds it (here, or possibly on another machine of a share);
    // Free once it is let go of, and then removed with remove (error tells
    // when that failed); CannotTell where it cannot be told (error why).
    virtual TemporaryHold leftoverTemporary(const std::string &path, bool remove, int &error) = 0;
    // Gives an entry (never through a link) metadata's permission bits and
    // times, owner and group where this process may, and where metadata has
    // extended attributes, exactly those.
    virtual OpResult applyMetadata(const std::string &path, const EntryMetadata &metadata) = 0;
    // Only the last-write time (a folder's, once its contents are done).
    virtual int setLastWrite(const std::string &path, const timespec &lastWrite) = 0;
    // The read-only attribute (kAttrReadOnly of attributes): false when it failed.
    virtual bool setAttributes(const std::string &path, std::uint32_t attributes) = 0;

    // --- The volume ---------------------------------------------------------
    // Bytes this user may still write on the volume of path.
    virtual std::optional<std::uint64_t> freeBytes(const std::string &path) = 0;
    // The top of the volume that holds path, as lines name it.
    virtual std::string volumeRoot(const std::string &path) = 0;
    // Whether folder is the top of a mount (its trash and lost+found are the
    // system's, not the user's data).
    virtual bool isMountTop(const std::string &folder) = 0;
    // Whether folder is the top of a file system of its own (not a folder
    // bound elsewhere).
    virtual bool isVolumeRoot(const std::string &folder) = 0;
    // The folders below folder that other file systems are mounted on.
    virtual std::vector<std::string> mountPointsBelow(const std::string &folder) = 0;
    // Holds folder (FolderHold), which need not stay openable by its path.
    virtual std::shared_ptr<const FolderHold> holdFolder(const std::string &folder) = 0;
    virtual std::string fileSystemType(const std::string &path) = 0;
    virtual bool isNetworkOrFuse(const std::string &path) = 0;
    // How many copies into or out of path keep the side busy, where the
    // side knows it (a server that takes many requests at once); 0 where
    // the kind of volume decides.
    virtual int copiesAtOnce(const std::string &) { return 0; }
    virtual std::string volumeLabel(const std::string &path) = 0;
    // What the [Mem] store is keyed by: the file system's identity.
    virtual std::string fileSystemId(const std::string &path) = 0;
    // What it was keyed by before the file system's own identity counted
    // (the kernel's number of the volume); fileSystemId where that is all.
    virtual std::string formerFileSystemId(const std::string &path) = 0;
    // The grid of the times the volume keeps (1: exact). With mayWrite a
    // probe may be written into folder (a target, never a source).
    virtual FileTime timeGrid(const std::string &folder, const std::string &type,
                              bool mayWrite) = 0;
    virtual bool ignoresCase(const std::string &folder, const std::string &type, bool mayWrite) = 0;

    // --- Built on the calls above ------------------------------------------
    // Exists and is not a folder / is a folder, links followed.
    bool fileExists(const std::string &path);
    bool folderExists(const std::string &path);
    // The path itself when it exists, else its nearest existing ancestor
    // ("" when none does).
    std::string nearestExisting(const std::string &path);
    // Whether path is the same entry as folder, or lies inside it.
    bool isSameOrInside(const std::string &path, const std::string &folder);
    // Makes the folder path and those above it that are missing, each with
    // mode (less the umask): 0 once it is a folder, else errno.
    int makeFolderPath(const std::string &path, mode_t mode = 0777);
    // The first name beside path that this side does not hold:
    // "name (2).ext", "name (3).ext", ...
    std::string freeNameFor(const std::string &path);
};

// The side that path lies on, found by the path's form alone, so that any
// thread may ask: an address sftp://... lies on that server, every other
// path on this machine.
SideFileSystem &SideAt(const std::string &path);

} // namespace tf
