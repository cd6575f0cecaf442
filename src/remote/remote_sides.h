#pragma once
// The remote sides of this process: one RemoteFileSystem per server and
// user, made on the first use of one of its addresses and shared by every
// thread and every task; its connection opens on first use and closes when
// a run ends (CloseRemoteSides), so that the next run logs in anew.

#include "platform/side_file_system.h"
#include "remote/ssh_process.h"

#include <string>

namespace tf {

// How ssh is started for the sides made from now on: the window's askpass
// program, a scheduled run's BatchMode. Connections open already keep theirs.
void SetRemoteSshOptions(const SshOptions &options);
// BatchMode where nobody can answer ssh's questions: no terminal on stdin.
SshOptions SshOptionsForThisTerminal();

// The side of a remote path text; nullptr for a path of this machine.
SideFileSystem *RemoteSideOf(const std::string &path);

// Ends every connection: what a run began is over.
void CloseRemoteSides();

// For tests: the paths that begin with root are reached over SFTP at the
// same paths of server, as if they lay there (the server being this
// machine). An empty root ends it.
void ReachOverSftpForTest(const std::string &root, const SftpAddress &server,
                          const SshOptions &options);

} // namespace tf
