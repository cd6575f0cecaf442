#pragma once
// The removal of one entry, a file, a link or a whole folder tree, and the
// refusal of a folder that holds a mount.

#include "platform/op_result.h"

#include <functional>
#include <string>

namespace tf {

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

} // namespace tf
