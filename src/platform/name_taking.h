#pragma once
// An entry made under a temporary name takes its final one.

#include "platform/name_collision.h"

#include <string>

namespace tf {

// Renames from to destination, or with RenameNew to the first free name
// beside it. 0 with the name used, or the errno (EEXIST with KeepExisting
// when the name is taken).
int TakeName(const std::string &from, const std::string &destination, OnCollision collision,
             std::string &used);

} // namespace tf
