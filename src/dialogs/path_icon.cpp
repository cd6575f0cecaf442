#include "dialogs/path_icon.h"

#include "platform/directory.h"

#include <QFileIconProvider>
#include <QFileInfo>

namespace tf {

QIcon PathIcon(const std::string &path, bool folder) {
    static const QFileIconProvider provider;
    const bool exists = folder ? DirectoryExists(path) : FileExists(path);
    if (!exists)
        return provider.icon(folder ? QFileIconProvider::Folder : QFileIconProvider::File);
    return provider.icon(QFileInfo(QString::fromUtf8(path)));
}

} // namespace tf
