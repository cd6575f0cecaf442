#pragma once
// Whether two files hold the same bytes.

#include <string>

namespace tf {

enum class ContentsVerdict { Same, Different, Unknown };

// Reads both files side by side. Unknown when either cannot be opened or
// read, or is not a regular file: a pipe or device is never opened for
// reading, and nothing is decided through a symbolic link.
ContentsVerdict CompareContents(const std::string &pathA, const std::string &pathB);

} // namespace tf
