#pragma once
// Copy, move and delete of one entry (a file or a whole folder), the services
// the copy engine performs one entry at a time.
//
// A copied file is written to a temporary name in the target folder and takes
// its final name only when complete, so a failure never leaves a partial file
// under the final name and never harms the file it was to replace. Content,
// last-write time and permission bits are kept, and so are the holes of a
// sparse file where the target's file system can hold them.

#include <string>
#include <sys/types.h>
#include <utility>

namespace tf {

// Outcome of a file operation: ok, or the errno of the step that failed.
struct OpResult {
    bool ok = true;
    int error = 0;
    std::string finalPath; // where a copy or move ended up (after a rename on collision)

    explicit operator bool() const { return ok; }
    std::string errorText() const;
    static OpResult Failed(int err);
};

enum class OnCollision {
    Overwrite, // an existing destination is replaced (folders are merged)
    RenameNew, // the existing destination stays; the new entry gets "name (2).ext", ...
};

// Copies source (file or folder tree) to the full destination path. Missing
// parent folders of the destination are created. Links inside a copied tree
// are followed (as the walks do) unless they would loop.
OpResult CopyPath(const std::string &source, const std::string &destination, OnCollision collision);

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

  private:
    std::string path_;
    int fd_ = -1;
};

// CopyPath of the file 'name' of sourceFolder to the same name in
// targetFolder (an existing file there is replaced).
OpResult CopyFileBetween(OpenFolder &sourceFolder, OpenFolder &targetFolder,
                         const std::string &name);

// Moves source to destination: a rename on one file system, otherwise a full
// copy and then removal of the source. A failed copy leaves the source as it was.
OpResult MovePath(const std::string &source, const std::string &destination, OnCollision collision);

// Removes a file, a link or a whole folder tree without ever following a
// symbolic link. Read-only entries are made writable first. With toTrash the
// entry goes to the freedesktop.org trash instead.
OpResult DeletePath(const std::string &path, bool toTrash);

// The three steps of a replace that keeps the old version until the new one is
// complete: copy to a temporary name beside the destination, (the caller
// removes the old version its own way), then rename into place.
OpResult CopyFileToTemporary(const std::string &source, const std::string &destinationFolder,
                             std::string &temporaryPath);
OpResult RenameInto(const std::string &from, const std::string &to); // replaces a file at 'to'
void DiscardTemporary(const std::string &temporaryPath);

// Creates a new empty file under a temporary name (one that IsTemporaryName
// knows) in folder, with the permission bits mode less the umask. Returns a
// descriptor open for writing and sets temporaryPath, or -1 with errno.
int CreateTemporaryFile(const std::string &folder, mode_t mode, std::string &temporaryPath);

// The first free name for 'path' in its folder: "name (2).ext", "name (3).ext", ...
std::string FreeNameFor(const std::string &path);

// True for the temporary names this layer writes, so that walks can pass them over.
bool IsTemporaryName(const std::string &name);

} // namespace tf
