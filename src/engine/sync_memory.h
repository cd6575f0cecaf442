#pragma once
// What a two-way synchronization that remembers ("[Mem]") knows of its last
// run: for each path below the task's two folders, what both sides held and
// agreed on. Kept in an SQLite store in the data folder, one per task; the
// store names the task's source, target, target volume label and the file
// systems of both sides, and any change of them voids what it holds.

#include "platform/file_lock.h"
#include "platform/file_time.h"

#include <cstdint>
#include <map>
#include <memory>
#include <memory_resource>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace tf {

struct RememberedEntry {
    bool folder = false;
    // 0 for folders; for a link taken as a link, a digest of its target text.
    std::uint64_t size = 0;
    // A link's own times, not those of what it leads to.
    FileTime sourceTime = 0;
    FileTime targetTime = 0;
    bool link = false; // a link taken as a link
    bool operator==(const RememberedEntry &) const = default;
};

// The entries of one folder by name. Those a store reads take their room
// from the store's pool (std::pmr): a memory of many files is read in one go
// and let go in one go, not one allocation for each file.
using RememberedFolder = std::pmr::map<std::string, RememberedEntry>;

// What a store belongs to.
struct MemoryKey {
    std::string source;
    std::string target;
    std::string targetLabel;
    // Which file systems hold the two sides: another disk under the same
    // mount point and label is another memory.
    std::string volumes;
    // volumes as earlier builds wrote it, where that differs (a FAT side was
    // known by its device): a store that holds it is taken once, and from
    // then on holds volumes. Empty when there is no other.
    std::string formerVolumes = {};
};

// A file name of the task with this source and target, the same for every
// list that holds the task.
std::string TaskFileName(const std::string &source, const std::string &target);

// The folder of dataFolder that holds the stores, with their locks.
std::string MemoryFolderOf(const std::string &dataFolder);
// The store of the task with this source and target in dataFolder.
std::string MemoryFileFor(const std::string &dataFolder, const std::string &source,
                          const std::string &target);

// Held by a run of a task for the whole task: two runs at once (the window
// and a scheduled run) would decide from the same memory, and each carry
// over deletions the other has already copied back. A lock file beside the
// store (file_lock.h), which the system drops with its holder, however the
// holder ends.
class MemoryLock {
  public:
    // One try, without waiting. False when another run holds it. A store
    // that cannot keep such a lock (no folder for it yet, where create is
    // false, or a file system without locks) is not taken for a busy one.
    bool take(const std::string &memoryFile, bool create);

  private:
    NoWaitLock lock_;
};

// Moves a damaged store aside in its folder, as "NAME (damaged YYYY-MM-DD
// hhmmss)", with the files SQLite keeps beside it (a journal left beside
// the name would be played into the next store made there). Never removed:
// the user may still want what it held. keptAs names it; false with problem
// when it could not be moved whole, and the store is then still in place.
bool MoveDamagedStoreAside(const std::string &file, std::string &keptAs, std::string &problem);

class SyncMemory {
  public:
    ~SyncMemory();
    SyncMemory(const SyncMemory &) = delete;
    SyncMemory &operator=(const SyncMemory &) = delete;

    // Opens (creates, unless readOnly) the store at file and reads it whole.
    // A store of another key, or one whose first run was not recorded to
    // its end, is void: it then remembers nothing, and unless readOnly it is
    // emptied at once. One of the key's formerVolumes remembers, and unless
    // readOnly takes the key's volumes at once. nullptr when the store cannot be opened or read;
    // problem then says why, and damaged (when given) tells a file that is
    // not such a store or is corrupt, which no later run could read either.
    static std::unique_ptr<SyncMemory> Open(const std::string &file, const MemoryKey &key,
                                            bool readOnly, std::string &problem,
                                            bool *damaged = nullptr);

    // True when an earlier run of this very task recorded what it did.
    bool remembers() const { return remembers_; }

    // The store was there but held not one byte (cut short, or emptied by
    // another program): unlike a store not made yet, a loss the run tells.
    bool foundEmpty() const { return foundEmpty_; }

    // Once a first run has recorded everything: from now on the store
    // remembers, for the key it was opened with.
    bool markRecorded(std::string &problem);

    // The remembered entries of a folder, relative to the task's folders
    // ("" is the top, "a/b" below it); empty when there are none.
    const RememberedFolder &folder(const std::string &relativeFolder) const;

    // Replaces what a folder holds with rows, in one transaction; a
    // subfolder that is no longer among them takes its whole tree along.
    // False with problem when the store refused: it then holds what it held.
    bool saveFolder(const std::string &relativeFolder, const RememberedFolder &rows,
                    std::string &problem);

  private:
    SyncMemory() = default;
    bool open(const std::string &file, const MemoryKey &key, std::string &problem);
    bool prepare(std::string &problem);
    bool holdsTables(bool &holds, std::string &problem);
    bool passesCheck(std::string &problem);
    bool load(const MemoryKey &key, std::string &problem);
    bool rekey(std::string &problem);
    bool forget(std::string &problem);
    bool run(const char *sql, std::string &problem);

    sqlite3 *db_ = nullptr;
    sqlite3_stmt *removeFolder_ = nullptr;
    sqlite3_stmt *removeTree_ = nullptr;
    sqlite3_stmt *replace_ = nullptr;
    MemoryKey key_;
    bool readOnly_ = false;
    bool remembers_ = false;
    bool foundEmpty_ = false;
    bool formerKey_ = false; // it remembers under key_.formerVolumes
    bool damaged_ = false;   // it fails its check, or a folder's record is not one
    std::pmr::monotonic_buffer_resource pool_;
    std::unordered_map<std::string, RememberedFolder> folders_;
};

} // namespace tf
