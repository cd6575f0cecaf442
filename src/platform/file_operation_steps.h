#pragma once
// The steps the platform's copy, move and removal operations share: for the
// files of src/platform only, never for the engine. A copy reaches a name in
// these steps:
//   1. a new file in the target folder, unnamed (OpenUnnamedFile) or, where
//      the file system has no unnamed files, under a temporary name held
//      locked (CreateTemporaryAt);
//   2. its bytes written (CopyFileData for an open source), then its
//      metadata given (GiveCopyMetadata), which FillCopy does both of;
//   3. its name given, replacing what is there or only while the name is
//      free: LinkIntoPlace for an unnamed file, RenameTemporaryIntoPlace for
//      a temporary.
// Each step is callable on its own, so that a writer that gets its bytes
// from elsewhere commits its file exactly as a copy does.

#include "platform/directory.h"
#include "platform/made_file.h"
#include "platform/op_result.h"

#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

namespace tf {

// Our own error codes, for failures that have no errno of their own
// (OpResult::errorText gives their texts).
inline constexpr int kErrSourceChanged = -1;
inline constexpr int kErrNotRegularFile = -2;
inline constexpr int kErrDestinationIsLink = -3;
inline constexpr int kErrIntoItself = -4;
inline constexpr int kErrStoppedBySignal = -5;
inline constexpr int kErrFolderLinkRefused = -6;
inline constexpr int kErrMadeFileChanged = -7;
inline constexpr int kErrNameTakenSince = -8;
inline constexpr int kErrAbandoned = -9;
inline constexpr int kErrMountWithin = -10;
inline constexpr int kErrRemovalStopped = -11;

// 0, or why a copy under way ends now: a termination signal, or the
// CopyAbandonScope held on this thread.
int CopyInterruption();

// Adds the result of one entry of a folder to the folder's: the first failure
// is what the folder reports, and what any entry noted is kept.
void AddEntryResult(OpResult &folder, const OpResult &entry);

// A descriptor closed when it goes out of scope.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_;
};

// The folder a copy is made in: an open descriptor (folder empty, names
// relative to it), or a path (dir AT_FDCWD). path names the folder either way.
struct Place {
    int dir = AT_FDCWD;
    std::string folder;
    std::string path;
    // The folder has a default ACL, which a new file takes over.
    bool givesAcls = false;

    static Place OfPath(const std::string &entryPath) {
        const std::string parent = ParentFolder(entryPath);
        return {AT_FDCWD, parent, parent};
    }
    // An entry of the folder, as the *at calls take it with dir.
    std::string entry(const std::string &name) const {
        return folder.empty() ? name : JoinPath(folder, name);
    }
    const char *self() const { return folder.empty() ? "." : folder.c_str(); }
};

// --- Names (name_collision.cpp) ---

// Whether an entry (a link not followed) has the name path.
bool PathTaken(const std::string &path);

// The volume that holds the entry path of dir (the open file dir itself
// when path is ""), from what the kernel holds: on a share, a look at a
// file just made or renamed would wait for the server. 0 when unknown.
dev_t VolumeOf(int dir, const char *path);

// Renames from to to (both relative to dir) without replacing an existing
// entry: 0, or the errno (EEXIST when taken).
int RenameNoReplaceAt(int dir, const std::string &from, const std::string &to);

// --- New files (temporary_file.cpp) ---

// Opens a new unnamed file for writing in place, with the permission bits
// mode less the umask; -1 with errno where the file system has none.
int OpenUnnamedFile(const Place &place, mode_t mode);

// A temporary file is held locked for as long as it is in use, so that a
// walk tells it from the leftover of a copy that was killed. Where the file
// system cannot lock, it stays unlocked, and walks leave it alone until it
// is old.
void HoldTemporary(int fd);

// Creates a new empty file under a temporary name in place, open for
// writing and held locked; sets temporary to its entry. -1 with errno on
// failure.
int CreateTemporaryAt(const Place &place, mode_t mode, std::string &temporary);

// --- Names for complete new files (copy_naming.cpp) ---

// Gives an unnamed file the name 'to' (relative to dir); 0 or errno (EEXIST
// when taken).
int LinkDescriptor(int fd, int dir, const std::string &to);

// Gives a complete unnamed file its name in place: the name itself when
// free, else (to replace) a temporary name renamed over it. 0 or errno.
int LinkIntoPlace(int fd, const Place &place, const std::string &name, bool replace);

// Gives the complete file under the temporary entry temp of place (held open
// and locked by hold) the name 'name' in place: over what is there with
// replace, else only while the name is free (EEXIST when taken). The
// temporary is removed when that fails; once named, the file gets back the
// times in st where its file system stamped its own (RestoreTimes). 0 or
// errno.
int RenameTemporaryIntoPlace(int hold, const std::string &temp, const struct stat &st,
                             const Place &place, const std::string &name, bool replace);

// --- What a copy writes (file_data_copy.cpp, copied_file_metadata.cpp) ---

// Copies the st.st_size bytes of in to out: a reflink where the file system
// shares blocks, else the data extents of a sparse file, else every byte.
// Ends between two chunks as CopyInterruption says. false with err set on
// failure.
bool CopyFileData(int in, int out, const struct stat &st, int &err);

// The permission bits a copy of a file with the state st is made with.
mode_t CreationMode(const struct stat &st);

// The umask of this process, which a new file's bits lose.
mode_t ProcessUmask();

// Gives the written copy out what the source in (whose state is st) has
// beyond its bytes: owner, extended attributes, permission bits and times.
// out's bits are createdMode unless it took over its folder's default ACL
// (inheritsAcls). 0 or errno.
int GiveCopyMetadata(int in, const struct stat &st, int out, mode_t createdMode, bool inheritsAcls,
                     bool &attributesNotKept);

// After a rename onto volume, gives the file back the time it had where the
// file system took it away.
void RestoreTimes(const Place &place, const std::string &name, const struct stat &st, dev_t volume);

// --- The copy of one file (file_copy.cpp) ---

// Opens a regular file for reading (relative to dir), never hanging on a
// pipe or device; st receives its state. 0 or errno.
int OpenSource(int dir, const std::string &source, Fd &in, struct stat &st);

// Copies the bytes and metadata of an open source into out, and fails with
// kErrSourceChanged where the source changed while it was read. 0 or errno.
int FillCopy(int in, const struct stat &st, int out, mode_t createdMode, bool inheritsAcls,
             bool &attributesNotKept);

// Writes a copy of an open source under a new temporary name in place,
// made with CreationMode. hold keeps the temporary locked until the caller
// has renamed it. 0 or errno.
int WriteTemporaryCopy(int in, const struct stat &st, const Place &place, std::string &temporary,
                       Fd &hold, bool &attributesNotKept);

// Copies the file 'source' (relative to sourceDir) to 'name' in place.
// copied, when given, receives the state of the source that was copied.
OpResult CopyFileAt(int sourceDir, const std::string &source, const Place &place,
                    const std::string &name, bool replace, struct stat *copied = nullptr);

// The same from a path to a path.
OpResult CopyFileTo(const std::string &source, const std::string &destination, bool replace,
                    struct stat *copied = nullptr);

// --- Made files, folders and moves ---

// Opens a file a copy made, to give it one more name (made_file.cpp).
int OpenMadeFile(const MadeFile &made, Fd &file, struct stat &st);

// Gives the folder target the owner and extended attributes of the folder
// source, and with bitsAndTimes also its permission bits and the times in
// sourceState (folder_metadata_copy.cpp).
OpResult KeepFolderMetadata(const std::string &source, const struct stat &sourceState,
                            const std::string &target, bool bitsAndTimes);

// Creates the missing parent folders of path (path_copy.cpp).
bool MakeParentFolders(const std::string &path);

// Lets go of a moved source once its copy is complete, only while it is
// still the entry that was copied; else it stays and the result names it
// (path_move.cpp).
void RemoveMovedSource(const std::string &source, const struct stat &copied, OpResult &result);

// Runs between the copy of a move to another file system or side and the
// removal of its source; unset outside tests (SetBeforeMovedSourceRemovedForTest).
std::function<void(const std::string &)> &BeforeMovedSourceRemoved();

} // namespace tf
