#pragma once
// What the remote folder dialog's Browse lists: the folders in one folder of
// a server, over one connection that stays open while the dialog is, so that
// going from folder to folder logs in once.
//
// list() waits for the server (and for the user to answer ssh's questions):
// the dialog calls it on a thread of its own. One call at a time.

#include "remote/sftp_connection.h"

#include <memory>
#include <string>
#include <vector>

namespace tf {

struct RemoteFolderList {
    std::string folder;                  // absolute, as the server says it
    std::string home;                    // the login folder, absolute
    std::vector<std::string> subfolders; // names, sorted; links to folders among them
    SftpError error;
};

class RemoteFolderBrowser {
  public:
    // The folders in path on the server of address (its user, host and
    // port; not its path). A relative path is in the login folder.
    RemoteFolderList list(const SftpAddress &address, const std::string &path);
    // Logs out.
    void close();

  private:
    std::unique_ptr<SftpConnection> connection_;
    SftpAddress server_;
    std::string home_;
};

} // namespace tf
