#pragma once
// The remote folder dialog's fields and the address they make: server, user,
// port and folder, each as typed.
//
// The folder is written as a user of ssh writes it: "/srv/backup" from the
// server's root, "~/backup" or "backup" in the login folder, "" or "~" the
// login folder itself.

#include "remote/sftp_address.h"

#include <string>

namespace tf {

struct RemoteFolderFields {
    std::string server; // a name, or an IPv6 address with or without brackets
    std::string user;   // "" for ssh's own choice
    std::string port;   // "" for ssh's own choice
    std::string folder;
    bool operator==(const RemoteFolderFields &) const = default;
};

// The address of the fields; false with why set (the address reader's
// words) when they make none.
bool AddressOfFields(const RemoteFolderFields &fields, SftpAddress &address, std::string &why);

RemoteFolderFields FieldsOfAddress(const SftpAddress &address);

// The folder field for an absolute folder on the server: under the login
// folder home (absolute, as the server says it) in the "~/" form.
std::string FolderFieldFor(const std::string &folder, const std::string &home);

} // namespace tf
