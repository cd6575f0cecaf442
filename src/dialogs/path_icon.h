#pragma once
// The small icon of a source or target path.

#include <QIcon>

#include <string>

namespace tf {

// The desktop's icon for a folder, or for a file of that name (by its
// extension). Nothing on the disk is looked at: a path on an absent disk or
// behind a stalled network share must not hold up a window.
QIcon PathIcon(const std::string &path, bool folder);

} // namespace tf
