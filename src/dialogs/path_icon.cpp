/*
 * Picks an icon from the path text alone, trying the theme's icon for the file type, then its
 * generic one, then the plain file icon.
 */
#include "dialogs/path_icon.h"

#include <QFileIconProvider>
#include <QMimeDatabase>

namespace tf {

QIcon PathIcon(const std::string &path, bool folder) {
    static const QFileIconProvider provider;
    if (folder)
        return provider.icon(QFileIconProvider::Folder);
    // MatchExtension keeps the lookup to the name, without opening the file.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(
        QString::fromUtf8(path.data(), qsizetype(path.size())), QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    return icon.isNull() ? provider.icon(QFileIconProvider::File) : icon;
}

} // namespace tf
