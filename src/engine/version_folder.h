#pragma once
// One side's versions folder during a run of a task: what the run replaces
// or removes on that side moves in, under the name its naming gives. On the
// folder's own volume a rename (the same file, no copy); on another a
// complete copy, then the removal, as a move does: an entry that changed
// while it was copied stays where it was. Links stay links, and folders keep
// their tree. Safe to use from the copy workers.

#include "platform/directory.h"
#include "tasks/version_keeping.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace tf {

// Where an old version went, or why it could not go there.
struct KeptVersion {
    bool ok = false;
    std::string where; // its path in the versions folder
    std::string why;   // why it stayed where it was
    int error = 0;     // the errno behind why, where there is one
};

// The files of several names that went to another volume in a run, so that
// each later name becomes one more name of the same copy, as on the side.
class CopiedLinks {
  public:
    // The copy of the file entry describes (the same file, size and
    // last-write time); "" when none was made.
    std::string copyOf(const DirEntry &entry);
    void remember(const DirEntry &entry, const std::string &copy);

  private:
    struct Copy {
        std::string path;
        std::uint64_t size;
        FileTime lastWrite;
    };
    std::mutex mutex_;
    std::map<std::pair<std::uint64_t, std::uint64_t>, Copy> copies_;
};

class VersionFolder {
  public:
    // The versions of the entries below sideRoot go into folder; stamp is
    // the run's start ("2027-01-03 061500").
    VersionFolder(std::string sideRoot, std::string folder, VersionNaming naming,
                  std::string stamp);

    const std::string &folder() const { return folder_; }
    // Whether path lies below the side this folder keeps the versions of.
    bool holds(const std::string &path) const;
    // The length of the side's root, so the nearest of two sides can be told.
    std::size_t rootLength() const { return root_.size(); }

    // Moves the entry at path into the folder.
    KeptVersion keep(const std::string &path);

  private:
    std::string relativePath(const std::string &path) const;
    // The path the entry at relative gets with sequence (1: the first try).
    std::string placeFor(const std::string &relative, int sequence);
    // The run's own folder of that sequence, made when first needed; "" with
    // errno set when it cannot be made.
    std::string runFolder(int sequence);

    const std::string root_; // with a trailing "/"
    const std::string folder_;
    const VersionNaming naming_;
    const std::string stamp_;
    std::mutex mutex_;
    int firstRunSequence_ = 0; // 0 until the run's folder is made; guarded
    CopiedLinks copiedLinks_;
};

} // namespace tf
