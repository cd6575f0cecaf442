#pragma once
// The small icon of a source or target in the wizard's lists.

#include <QIcon>

#include <string>

namespace tf {

// The desktop's icon for the path. A path that does not exist (its disk may be
// absent) gets the plain folder or file icon by its kind, without another look
// at the disk.
QIcon PathIcon(const std::string &path, bool folder);

} // namespace tf
