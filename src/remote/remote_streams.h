#pragma once
// A file of a server read as a stream, and new entries made on a server
// under a temporary name, given their name by commit. For
// remote_file_system.cpp.

#include "remote/remote_file_system.h"

#include <memory>
#include <string>

namespace tf {

// The regular file at the server path, with READs asked ahead of the reader.
// device is the side's, for the identity of what was opened.
std::unique_ptr<ReadStream> OpenRemoteRead(std::shared_ptr<SftpClient> client,
                                           const std::string &path, std::uint64_t device,
                                           int &error);

// A new file for the folder of destination (a path text): written through
// a temporary of this machine's name, with WRITEs in flight.
std::unique_ptr<PendingEntry> NewRemoteFile(RemoteFileSystem &side,
                                            std::shared_ptr<SftpClient> client,
                                            const std::string &destination, mode_t mode,
                                            int &error);
// A new symbolic link holding text for the folder of destination.
std::unique_ptr<PendingEntry> NewRemoteLink(RemoteFileSystem &side,
                                            std::shared_ptr<SftpClient> client,
                                            const std::string &destination, const std::string &text,
                                            int &error);
// One more name of the file at the server path made, for the folder of
// destination; committed with Overwrite only.
std::unique_ptr<PendingEntry> NewRemoteName(RemoteFileSystem &side,
                                            std::shared_ptr<SftpClient> client,
                                            const std::string &made, const std::string &destination,
                                            int &error);

} // namespace tf
