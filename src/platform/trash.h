#pragma once
// The freedesktop.org trash: a removed entry is moved into the home trash or,
// on another file system or behind another mount that no rename from the
// home trash crosses, into the trash at the top of what holds it, with its
// .trashinfo record, so that the desktop's trash can restore it.

#include "platform/op_result.h"

#include <string>

namespace tf {

OpResult MoveToTrash(const std::string &path);

} // namespace tf
