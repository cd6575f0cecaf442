#pragma once
// The move of one entry, a file or a whole folder tree, to a path.

#include "platform/name_collision.h"
#include "platform/op_result.h"

#include <functional>
#include <string>

namespace tf {

// Moves source to destination: a rename on one file system, otherwise a copy
// and then removal of the source, file by file for a folder. A failed copy
// leaves the source as it was; so does a source file that changed after it
// was copied (it is then named in changedSources, and the copy stays too).
OpResult MovePath(const std::string &source, const std::string &destination, OnCollision collision);

// For tests: hook runs between the copy of a moved file and the look at its
// source before removal. An empty function removes it.
void SetBeforeMovedSourceRemovedForTest(std::function<void(const std::string &source)> hook);

} // namespace tf
