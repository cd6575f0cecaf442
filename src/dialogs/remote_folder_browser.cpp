/*
 * Lists a server folder's subfolders over a connection kept between calls. list first drops a
 * connection that failed or belongs to another server, logs in if none is left, has the server
 * resolve the path, then reads that folder and keeps the directories. A failed login, resolution
 * or listing returns early with error set, so the caller must look at error before the names.
 */
#include "dialogs/remote_folder_browser.h"

#include "remote/server_path.h"
#include "remote/sftp_folder_listing.h"
#include "remote/ssh_login.h"

#include <algorithm>

namespace tf {

namespace {

// The path is left out, so an address that differs only in its folder reuses the login.
bool SameServer(const SftpAddress &a, const SftpAddress &b) {
    return a.user == b.user && a.host == b.host && a.port == b.port;
}

} // namespace

RemoteFolderList RemoteFolderBrowser::list(const SftpAddress &address, const std::string &path) {
    RemoteFolderList shown;
    if (connection_ && (!SameServer(server_, address) || !connection_->failure().ok()))
        close();
    if (!connection_) {
        connection_ = SftpConnection::Open(address, SshOptionsForThisProgram(), shown.error);
        if (!connection_)
            return shown;
        server_ = address;
        server_.path.clear();
        SftpClient client(*connection_);
        SftpResult<std::string> home = client.realpath(".");
        if (!home.ok()) {
            shown.error = home.error;
            return shown;
        }
        home_ = home.value;
    }
    SftpClient client(*connection_);
    SftpResult<std::string> folder = client.realpath(path.empty() ? "." : path);
    if (!folder.ok()) {
        shown.error = folder.error;
        return shown;
    }
    shown.folder = folder.value;
    shown.home = home_;
    SftpResult<std::vector<SftpDirEntry>> entries = ListFolder(client, shown.folder);
    if (!entries.ok()) {
        shown.error = entries.error;
        return shown;
    }
    for (const SftpDirEntry &entry : entries.value) {
        bool folderEntry = entry.attributes.isDirectory();
        // A link to a folder is where many keep their backups.
        if (entry.attributes.isSymbolicLink()) {
            // The listing describes the link itself, while stat follows it. A link whose target is
            // missing is left out without failing the whole list.
            const SftpResult<SftpAttributes> target =
                client.stat(ServerPathIn(shown.folder, entry.name));
            folderEntry = target.ok() && target.value.isDirectory();
        }
        if (folderEntry)
            shown.subfolders.push_back(entry.name);
    }
    std::sort(shown.subfolders.begin(), shown.subfolders.end());
    return shown;
}

void RemoteFolderBrowser::close() {
    if (connection_)
        connection_->close();
    connection_.reset();
    home_.clear();
}

} // namespace tf
