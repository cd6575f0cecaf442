#pragma once
// What a copied folder keeps of its source once its contents are done.

#include "platform/op_result.h"

#include <string>
#include <sys/stat.h>

namespace tf {

// Gives the folder target what a copy of the folder source keeps: owner and
// group where this process may, the permission bits, the extended attributes,
// and the times in sourceState (read before the folder's contents were
// copied, which may have changed them). Called once the contents are done.
OpResult CopyFolderMetadata(const std::string &source, const struct stat &sourceState,
                            const std::string &target);

// Gives the folder target the last-write time in sourceState, where it has another.
bool SetFolderTimes(const std::string &target, const struct stat &sourceState);

} // namespace tf
