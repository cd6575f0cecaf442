/*
 * Turns paths and addresses into URLs, hands them to the desktop, and words the reason when it
 * refuses. The opening functions report just success or failure. OpenFailureReason then examines
 * the same text afresh, from the most basic cause to the most specific, and the result reaches the
 * user through a Prompter.
 */
#include "platform/desktop_services.h"

#include "platform/directory.h"
#include "platform/prompter.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFile>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QUrl>

namespace tf {

namespace {

// Built as a local file URL, not parsed as one, so a "#" or "?" in a file name stays part of the
// path.
QUrl LocalUrl(const std::string &path) {
    return QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path)));
}

// A web address as written, or a path.
QUrl AddressUrl(const std::string &address) {
    QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    return url.isRelative() ? LocalUrl(address) : url;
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
    // ShowItems takes a list of URIs and a startup ID, which is left empty here.
    call << QStringList{LocalUrl(path).toString()} << QString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // Blocks the caller for at most 3000 ms; an error reply or a timeout falls through to
        // opening the folder.
        QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return true;
    }
    return QDesktopServices::openUrl(LocalUrl(ParentFolder(path)));
}

bool OpenWebAddress(const std::string &address) {
    const QUrl url = AddressUrl(address);
    if (!url.isValid())
        return false;
    return QDesktopServices::openUrl(url);
}

// The desktop opens files and addresses through its launcher; where there is
// none, no setting of any program can help.
std::string OpenFailureReason(const std::string &what) {
    const QUrl url = AddressUrl(what);
    if (!url.isValid())
        return "This is no path or address that a program could open.";
    const bool local = url.isLocalFile();
    const std::string path = local ? QFile::encodeName(url.toLocalFile()).toStdString() : "";
    // Both checks are needed, as FileExists is false for a folder.
    if (local && !FileExists(path) && !DirectoryExists(path))
        return "The file does not exist.";
    if (QStandardPaths::findExecutable("xdg-open").isEmpty())
        return "No program that opens files for the desktop is installed (xdg-open was not "
               "found).";
    if (!local)
        return "No web browser is set to open " + url.scheme().toStdString() + " addresses.";
    if (DirectoryExists(path))
        return "No file manager is set to open folders.";
    // The type name tells the user which association to set, for example text/plain.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(url.toLocalFile());
    return "No program is set to open files of this kind (" + type.name().toStdString() + ").";
}

std::string CanNotOpenText(const std::string &what) {
    return "Can not open " + what + "\n" + OpenFailureReason(what);
}

void TellCanNotOpen(Prompter &prompter, const std::string &what) {
    prompter.errorAbout(CanNotOpenText(what), "Error", what);
}

void OpenWebAddressOrTell(Prompter &prompter, const std::string &address, const char *page) {
    // An empty address means there is no page to open, so nothing is handed to the desktop.
    if (address.empty())
        prompter.error("Can not open " + std::string(page) +
                           "\nThe help page is not installed beside the program.",
                       "Error");
    else if (!OpenWebAddress(address))
        TellCanNotOpen(prompter, address);
}

} // namespace tf
