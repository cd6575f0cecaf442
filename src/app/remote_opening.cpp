/*
 * Turns an SFTP address into a URL and hands it to the desktop. A path from the server's root goes
 * straight to Open; one in the login folder first needs a connection, made on a detached thread
 * that posts its result back to the application's thread. Open looks for a handler before it
 * tries, so that the user is told a reason.
 */
#include "app/remote_opening.h"

#include "platform/desktop_services.h"
#include "platform/prompter.h"
#include "remote/server_path.h"
#include "remote/sftp_client.h"
#include "remote/ssh_login.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <thread>

namespace tf {

namespace {

// Why the desktop would not open an sftp:// address; "" when it has a
// program for them, or when it cannot be asked (it is then tried).
std::string WhyNoRemoteHandler() {
    if (QStandardPaths::findExecutable("xdg-open").isEmpty())
        return "No program that opens files for the desktop is installed (xdg-open was not "
               "found).";
    if (QStandardPaths::findExecutable("xdg-mime").isEmpty())
        return "";
    QProcess query;
    query.start("xdg-mime", {"query", "default", "x-scheme-handler/sftp"});
    // The calling thread waits here, hence the limit. A query that does not start or hangs counts
    // as "cannot be asked", not as "no handler".
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished(1000);
        return "";
    }
    if (!query.readAllStandardOutput().trimmed().isEmpty())
        return "";
    return "No program is set to open sftp:// addresses: a file manager that opens folders on "
           "servers sets itself for them.";
}

void Open(Prompter &prompter, const std::string &url) {
    if (const std::string why = WhyNoRemoteHandler(); !why.empty()) {
        prompter.errorAbout("Can not open " + url + "\n" + why, "Error", url);
        return;
    }
    // The URL is already percent-encoded, so it is read as such and not escaped a second time.
    if (!QDesktopServices::openUrl(QUrl::fromEncoded(QByteArray::fromStdString(url))))
        TellCanNotOpen(prompter, url);
}

} // namespace

std::string DesktopAddressOf(const SftpAddress &address, const std::string &absolutePath) {
    std::string url = "sftp://";
    if (!address.user.empty())
        url += QByteArray::fromStdString(address.user).toPercentEncoding().toStdString() + "@";
    // A colon in the host means an IPv6 address, which needs brackets to keep its colons apart
    // from the port's: "::1" with port 2222 gives "[::1]:2222".
    url += address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host;
    if (address.port != 0)
        url += ":" + std::to_string(address.port);
    // "/" is exempt so that it still separates folders: "/a b/50%" becomes "/a%20b/50%25".
    return url + QByteArray::fromStdString(absolutePath).toPercentEncoding("/").toStdString();
}

void OpenRemoteAddress(Prompter &prompter, const std::string &address, bool folderOfIt) {
    SftpAddress parsed;
    std::string why;
    if (!ParseSftpAddress(address, parsed, &why)) {
        prompter.error("Can not open " + address + "\n" + why, "Error");
        return;
    }
    if (!parsed.fromLogin) {
        Open(prompter,
             DesktopAddressOf(parsed, folderOfIt ? ServerParentFolder(parsed.path) : parsed.path));
        return;
    }
    // The desktop's programs read every path from the server's root.
    std::thread([&prompter, parsed, address, folderOfIt] {
        // Ends up with the failure of the connection or, once that stands, with the outcome of
        // realpath.
        SftpError error;
        std::string home;
        if (std::unique_ptr<SftpConnection> connection =
                SftpConnection::Open(parsed, SshOptionsForThisProgram(), error)) {
            SftpResult<std::string> answer = SftpClient(*connection).realpath(".");
            home = answer.value;
            error = answer.error;
        }
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        // Boxes must be shown from the application's thread, so the rest is queued there; error
        // and home are copied because this thread's locals are gone by then.
        QMetaObject::invokeMethod(app, [&prompter, parsed, address, folderOfIt, error, home] {
            if (!error.ok()) {
                prompter.error("Can not open " + address + "\n" + error.message, "Error");
                return;
            }
            const std::string path = ServerPathIn(home, parsed.path);
            Open(prompter, DesktopAddressOf(parsed, folderOfIt ? ServerParentFolder(path) : path));
        });
    }).detach();
}

} // namespace tf
