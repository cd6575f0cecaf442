/*
 * Picks an icon from the path's text alone. An SFTP address gets the remote folder icon whatever
 * the folder flag says; a file falls back step by step to the provider's plain file icon.
 */
#include "dialogs/path_icon.h"

#include "remote/sftp_address.h"

#include <QFileIconProvider>
#include <QMimeDatabase>

namespace tf {

QIcon PathIcon(const std::string &path, bool folder) {
    static const QFileIconProvider provider;
    if (IsSftpAddress(path))
        return QIcon::fromTheme("folder-remote", provider.icon(QFileIconProvider::Network));
    if (folder)
        return provider.icon(QFileIconProvider::Folder);
    const QMimeType type = QMimeDatabase().mimeTypeForFile(
        QString::fromUtf8(path.data(), qsizetype(path.size())), QMimeDatabase::MatchExtension);
    // A theme that lacks text-x-csrc may still have the broader text-x-generic.
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    return icon.isNull() ? provider.icon(QFileIconProvider::File) : icon;
}

} // namespace tf
