/*
 * Declares the local implementation of SideFileSystem, so that a task can work on a folder of this
 * machine through the same calls as on any other side. Calls that return int give 0 or an errno
 * value, while those that return a pointer give null on failure and the reason in their last
 * parameter, except listFolder and holdFolder, whose objects report a failed open themselves. New
 * entries come back pending and appear at their destination only when committed.
 */
#pragma once
// The side of a task that is a folder tree of this machine: the platform's
// own calls, with every fast path they have.

#include "platform/side_file_system.h"

#include <sys/stat.h>

namespace tf {

// Holds no data members, so one object can serve several threads at once without a lock. What a
// call needs to keep open lives in the reading, stream, hold or pending entry it returns, and
// these are owned by the caller.
class LocalFileSystem final : public SideFileSystem {
  public:
    bool isLocal() const override { return true; }

    std::unique_ptr<FolderReading> listFolder(const std::string &folder,
                                              EntryDetail detail) override;
    int listNames(const std::string &folder, std::vector<std::string> &names) override;
    int lookUp(const std::string &path, DirEntry &entry, Links links) override;
    // With attributes false the extended attributes stay unset, which later keeps those of the
    // target untouched.
    int readMetadata(const std::string &path, EntryMetadata &metadata, Links links,
                     bool attributes) override;
    int readLink(const std::string &path, std::string &text) override;
    // Opens regular files only: a folder gives EISDIR, a pipe or device EINVAL.
    std::unique_ptr<ReadStream> openRead(const std::string &path, int &error) override;

    // mode serves for the creation; the final bits come from the metadata given to finish.
    std::unique_ptr<PendingEntry> newFile(const std::string &destination, mode_t mode,
                                          int &error) override;
    std::unique_ptr<PendingEntry> newLink(const std::string &destination, const std::string &text,
                                          int &error) override;
    std::unique_ptr<PendingEntry> newName(const MadeFile &made, const std::string &destination,
                                          OpResult &result) override;
    OpResult linkInPlace(const MadeFile &made, const std::string &destination,
                         OnCollision collision) override;
    bool lookUpMadeFile(const std::string &path, MadeFile &made) override;
    int makeFolder(const std::string &path, mode_t mode) override;

    int renameEntry(const std::string &from, const std::string &to, bool replace) override;
    int removeFile(const std::string &path) override;
    int removeEmptyFolder(const std::string &path) override;
    // Removes no folders: a path that names one is reported to done with EISDIR.
    void removeFiles(const std::vector<std::string> &paths, const FileRemoved &done) override;
    OpResult removeTree(const std::string &path) override;
    OpResult moveToTrash(const std::string &path) override;
    OpResult mountsKeptOut(const std::string &path) override;
    // Also answers Held, without touching the file, for one that may be another machine's copy in
    // progress.
    TemporaryHold leftoverTemporary(const std::string &path, bool remove, int &error) override;
    OpResult applyMetadata(const std::string &path, const EntryMetadata &metadata) override;
    int setLastWrite(const std::string &path, const timespec &lastWrite) override;
    bool setAttributes(const std::string &path, std::uint32_t attributes) override;

    std::optional<std::uint64_t> freeBytes(const std::string &path) override;
    std::string volumeRoot(const std::string &path) override;
    bool isMountTop(const std::string &folder) override;
    bool isVolumeRoot(const std::string &folder) override;
    std::vector<std::string> mountPointsBelow(const std::string &folder) override;
    std::shared_ptr<const FolderHold> holdFolder(const std::string &folder) override;
    std::string fileSystemType(const std::string &path) override;
    bool isNetworkOrFuse(const std::string &path) override;
    std::string volumeLabel(const std::string &path) override;
    std::string fileSystemId(const std::string &path) override;
    std::string formerFileSystemId(const std::string &path) override;
    FileTime timeGrid(const std::string &folder, const std::string &type, bool mayWrite) override;
    bool ignoresCase(const std::string &folder, const std::string &type, bool mayWrite) override;
};

// The one local side, shared by every task and thread.
LocalFileSystem &LocalSide();

// metadata as the platform's calls for a local entry take it.
struct stat AsStat(const EntryMetadata &metadata);

} // namespace tf
