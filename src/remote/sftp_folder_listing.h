#pragma once
// A whole folder's entries: OPENDIR, then READDIRs asked ahead (the server
// answers each with its next entries, in the order asked), then CLOSE. A
// folder of a few hundred entries costs two round trips.
//
// "." and ".." are left out. A name that is empty or holds "/" or a NUL byte
// fails the listing: taken as a name, it would point outside the folder.

#include "remote/sftp_client.h"

namespace tf {

void ListFolder(SftpClient &client, const std::string &path,
                SftpClient::Then<std::vector<SftpDirEntry>> done);
SftpResult<std::vector<SftpDirEntry>> ListFolder(SftpClient &client, const std::string &path);

} // namespace tf
