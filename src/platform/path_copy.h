#pragma once
// The copy of one entry, a file or a whole folder tree, to a path.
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

#include "platform/name_collision.h"
#include "platform/op_result.h"

#include <string>

namespace tf {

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

} // namespace tf
