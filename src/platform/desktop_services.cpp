/*
 * Hands files, folders and web addresses to the desktop through QDesktopServices, trying D-Bus
 * first when a file is to be shown selected. Local paths become URLs in LocalUrl. Failures come
 * back as false, which OpenWebAddressOrTell turns into a message.
 */
#include "platform/desktop_services.h"

#include "platform/directory.h"
#include "platform/prompter.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFile>
#include <QUrl>

namespace tf {

namespace {

QUrl LocalUrl(const std::string &path) {
    // Built from a path, not parsed as a URL, so that the "#" in "a#b" stays part of the name.
    return QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path)));
}

} // namespace

bool OpenWithAssociatedProgram(const std::string &path) {
    return QDesktopServices::openUrl(LocalUrl(path));
}

bool ShowInFileManager(const std::string &path) {
    // The file manager's own interface selects the file; without one, the
    // folder that holds it is opened.
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1",
                                                       "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems");
    call << QStringList{LocalUrl(path).toString()} << QString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // Blocks the caller for at most 3 seconds; an error or a timeout falls through to opening
        // the folder.
        QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return true;
    }
    return QDesktopServices::openUrl(LocalUrl(ParentFolder(path)));
}

bool OpenWebAddress(const std::string &address) {
    QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    // An address without a scheme, such as "/tmp/a.html", is taken as a local path.
    if (url.isRelative())
        url = LocalUrl(address);
    if (!url.isValid())
        return false;
    return QDesktopServices::openUrl(url);
}

std::string CanNotOpenText(const std::string &what) {
    return "Can not open " + what;
}

void OpenWebAddressOrTell(Prompter &prompter, const std::string &address, const char *page) {
    if (address.empty())
        prompter.error(CanNotOpenText(page), "Error");
    else if (!OpenWebAddress(address))
        prompter.error(CanNotOpenText(address), "Error");
}

} // namespace tf
