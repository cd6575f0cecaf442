#pragma once
// The freedesktop.org trash: a removed entry is moved into the home trash or,
// on another file system or behind another mount that no rename from the
// home trash crosses, into the trash at the top of what holds it, with its
// .trashinfo record, so that the desktop's trash can restore it.

#include "platform/op_result.h"

#include <ctime>
#include <string>

namespace tf {

OpResult MoveToTrash(const std::string &path);

// The .trashinfo record of an entry moved to a trash at when: recordedPath
// (absolute, or relative to the top of the trash's volume) percent-encoded
// byte by byte, and the local time.
std::string TrashInfoRecord(const std::string &recordedPath, std::time_t when);

} // namespace tf
