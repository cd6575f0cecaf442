#pragma once
// Symbolic links taken as links: the copy of a link is a link with the same
// target text, byte for byte, its own last-write time and, where this process
// may, its owner. What a link leads to is never opened, and need not exist.
// A new link is made under a temporary name and renamed into place, so its
// final name never holds a link without its time and owner.

#include "platform/name_collision.h"
#include "platform/op_result.h"

#include <cstdint>
#include <ctime>
#include <string>

namespace tf {

// Failures of a link copy that have no errno of their own (LinkErrorText).
inline constexpr int kErrNoLongerLink = -101;
inline constexpr int kErrChangedWhileMoved = -102;
inline constexpr int kErrLinksNotHeld = -103;

// The target text of the link at path. 0, or the errno (EINVAL when path is
// not a link).
int ReadLinkText(const std::string &path, std::string &text);

// The link could not be made because the target's file system holds no
// symbolic links (FAT).
bool CannotHoldLinks(const OpResult &result);

// Why a link operation failed, in words.
std::string LinkErrorText(const OpResult &result);

// A copy of a link made beside its destination, not yet under its name. One
// that never gets its name goes with the object.
class PendingLink {
  public:
    PendingLink() = default;
    ~PendingLink();
    PendingLink(const PendingLink &) = delete;
    PendingLink &operator=(const PendingLink &) = delete;

    // Copies the link source into the folder of destination, which is made
    // when missing.
    OpResult write(const std::string &source, const std::string &destination);
    // Or makes a link of text there, owned by this process, with the times
    // it is made at.
    OpResult make(const std::string &text, const std::string &destination);
    // Gives the link made the owner and group where this process may, and
    // the times.
    void keep(std::uint32_t owner, std::uint32_t group, const timespec &lastAccess,
              const timespec &lastWrite);
    // Gives the copy the name destination. With Overwrite a file or link of
    // that name is replaced in one step (a folder never is: EISDIR); with
    // RenameNew a name that is taken gives the copy the first free name
    // beside it; with KeepExisting the copy then fails.
    OpResult place(const std::string &destination, OnCollision collision);

  private:
    std::string temporary_;
};

// Copies the link source to destination as a link. Overwrite replaces a file
// or link of that name; RenameNew gives the copy the first free name;
// KeepExisting fails when the name is taken.
// finalPath tells where it went.
OpResult CopyLink(const std::string &source, const std::string &destination, OnCollision collision);

// Moves the link itself: a rename on one file system; otherwise a copy as
// CopyLink, then the source link goes while it is still the link that was
// copied (one that changed meanwhile stays, and the move fails).
OpResult MoveLink(const std::string &source, const std::string &destination, OnCollision collision);

} // namespace tf
