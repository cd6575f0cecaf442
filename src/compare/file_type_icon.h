#pragma once
// The small icon of a listed file, chosen by the type its name says. The
// file itself is never opened for it: a listed path may be a pipe or a
// device, or lie on a slow disk.

#include <QIcon>
#include <QString>

namespace tf {

QIcon FileTypeIcon(const QString &path);

} // namespace tf
