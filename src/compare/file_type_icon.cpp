/*
 * Picks an icon from the file name and caches it by suffix, trying the theme's specific icon, then
 * its generic one, then the provider's plain file icon.
 */
#include "compare/file_type_icon.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>

namespace tf {

QIcon FileTypeIcon(const QString &path) {
    static const QFileIconProvider provider;
    static const QMimeDatabase types;
    static QHash<QString, QIcon> bySuffix;
    // Lower case lets a.JPG and b.jpg share one entry.
    const QString suffix = QFileInfo(path).suffix().toLower();
    const auto known = bySuffix.constFind(suffix);
    if (known != bySuffix.constEnd())
        return *known;
    // MatchExtension keeps the lookup from reading the file's content.
    const QMimeType type = types.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull())
        icon = provider.icon(QAbstractFileIconProvider::File);
    bySuffix.insert(suffix, icon);
    return icon;
}

} // namespace tf
