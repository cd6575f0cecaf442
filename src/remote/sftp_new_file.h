#pragma once
// Writes a new file in as few round trips as the protocol allows: OPEN (made
// with its mode, never over an existing file), then the WRITEs, and, right
// after the last WRITE is sent, FSETSTAT (its times, owner) and CLOSE,
// without waiting between them: two round trips for a small file. The
// caller renames it into place once done reports success, and removes it
// when done reports a failure (the name may hold part of the data).

#include "remote/sftp_file_transfer.h"

#include <optional>

namespace tf {

struct NewRemoteFile {
    std::string path;
    std::uint32_t mode = 0600; // permission bits it is made with
    std::uint64_t size = 0;
    WriteSource source;
    // Set on the open file after its data (times in whole seconds, owner).
    std::optional<SftpAttributes> finalAttributes;
};

void PutNewFile(SftpClient &client, NewRemoteFile file, SftpClient::Done done);
SftpError PutNewFile(SftpClient &client, NewRemoteFile file);

} // namespace tf
