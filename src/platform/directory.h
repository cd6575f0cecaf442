#pragma once
// Folder enumeration and the small file-system calls around it. Paths and
// names are byte strings with "/" separators: a name that is not valid UTF-8
// is listed, copied and removed like any other.

#include "platform/file_attributes.h"
#include "platform/file_time.h"

#include <cstdint>
#include <string>
#include <vector>

typedef struct __dirstream DIR;

namespace tf {

struct DirEntry {
    std::string name; // the name alone, no folder
    std::uint32_t attributes = 0;
    std::uint64_t size = 0; // 0 for folders
    // What a copy of the file takes on a volume that keeps holes: its blocks
    // on disk, at most its size (far less than the size for a sparse file).
    std::uint64_t allocated = 0;
    FileTime lastWrite = 0;
    // A pipe, socket or device (itself or at the end of a link): never opened.
    bool special = false;
    // Identity of what the entry is (at the end of a link), as its side
    // defines it: the same two numbers, the same entry, whatever the path.
    // On this machine its device and inode; a side without inodes gives
    // numbers of its own that keep that promise.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // A symbolic link that leads nowhere (or where nobody may look): the
    // entry tells the link's own data. Known where the link was followed.
    bool dangling = false;
    // Names the file has (hard links); 1 for almost every file.
    std::uint64_t links = 1;
    // When the entry's metadata last changed (its ctime), in nanoseconds since
    // the Unix epoch: whatever is set on a file moves it on.
    std::int64_t metadataChanged = 0;
    // A side that tells no such time (a server over SFTP) says so with this.
    static constexpr std::int64_t kMetadataChangeUnknown = INT64_MIN;

    bool isFolder() const { return attributes & kAttrDirectory; }
    bool isLink() const { return attributes & kAttrReparsePoint; }
};

// Where a folder lies: the file system that holds it (its device) and its
// inode there. Another disk mounted on the path, or another folder put in its
// place, tells another one.
struct FolderPlace {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool operator==(const FolderPlace &) const = default;
};

// Lists one folder, like FindFirstFileW(folder + "*.*") / FindNextFileW.
// Symbolic links are followed for the entry's data (a link to a folder is a
// folder, with kAttrReparsePoint); a dangling link is listed as a file of the
// link's own size. "." and ".." come first when withDots is set.
// How closely a listing looks at its entries. FilesByName gives a regular
// file (as the folder's own listing tells the type) by its name alone, as a
// writable file of size 0 and no time or identity, without a look at it;
// folders, links and entries of an unknown type are looked at as always.
enum class EntryDetail { Full, FilesByName };

class FolderReader {
  public:
    explicit FolderReader(const std::string &folder, bool withDots = false,
                          EntryDetail detail = EntryDetail::Full);
    ~FolderReader();
    FolderReader(const FolderReader &) = delete;
    FolderReader &operator=(const FolderReader &) = delete;

    bool isOpen() const { return dir_ != nullptr; }
    // Fills entry with the next one; false at the end or on error.
    bool next(DirEntry &entry);
    // 0 while the listing is complete so far; else the errno that made it
    // incomplete: the folder could not be opened or read, or an entry's data
    // could not be read (an entry that vanished meanwhile is not an error).
    int error() const { return error_; }
    // Where the folder being read lies, as its open descriptor tells: the
    // folder the entries come from, whatever its path names meanwhile.
    // False when it is not open or cannot be looked at.
    bool place(FolderPlace &where) const;

  private:
    DIR *dir_ = nullptr;
    EntryDetail detail_;
    int dotsLeft_ = 0;
    int error_ = 0;
};

// The names in a folder, "." and ".." left out, without looking at any
// entry (on a cold disk each look is a read of its own). 0, or the errno
// that kept the list from being complete.
int ListNames(const std::string &folder, std::vector<std::string> &names);

// Find data of one path (FindFirstFileW on a single name); false when absent.
bool FindEntry(const std::string &path, DirEntry &entry);
// The same, telling why it failed: 0 when found, ENOENT or ENOTDIR when there
// is no such entry, any other errno when it could not be looked up.
int LookUpEntry(const std::string &path, DirEntry &entry);
// LookUpEntry of a link itself, not what it leads to (its own size, time
// and identity, with kAttrReparsePoint).
int LookUpLinkItself(const std::string &path, DirEntry &entry);

// Existence tests, links followed.
bool FileExists(const std::string &path);      // exists and is not a folder
bool DirectoryExists(const std::string &path); // exists and is a folder

bool CreateFolder(const std::string &path); // one level; errno tells why it failed
// Creates path and its missing parents, each new one with mode (less the
// umask). True when path is a folder in the end; otherwise errno tells why.
bool CreateFolderPath(const std::string &path, unsigned mode = 0777);
bool RemoveFile(const std::string &path); // a file or a link, never a folder
bool RemoveEmptyFolder(const std::string &path);

// Path helpers.
std::string JoinPath(const std::string &folder, const std::string &name);
std::string ParentFolder(const std::string &path); // "" for a bare name; "/" for "/x"
std::string BaseName(const std::string &path);
std::string WithTrailingSlash(const std::string &path);

// The path itself when it exists, else its nearest existing ancestor ("" when
// none does, e.g. for an empty path).
std::string NearestExistingAncestor(const std::string &path);

// True when the path is the same file-system object as, or lies inside, folder.
bool IsSameOrInside(const std::string &path, const std::string &folder);

} // namespace tf
