#pragma once
// Giving an entry on a server another name, under the collision rules.

#include "platform/name_collision.h"
#include "remote/remote_file_system.h"

#include <string>

namespace tf {

// from takes the name to (server paths), replacing what has it: in one step
// where the server offers posix-rename. Without it the entry there steps
// aside under a temporary name first, and goes only once from has its name;
// should from not take it, it is put back: one of the two versions is there
// at every moment. 0 or errno.
int ReplaceName(RemoteFileSystem &side, SftpClient &client, const std::string &from,
                const std::string &to);
// from takes the name to only while it is free: 0, EEXIST or errno.
int TakeFreeName(RemoteFileSystem &side, SftpClient &client, const std::string &from,
                 const std::string &to);
// Names what is at from (server path) destination (a path text) under
// collision; where it went in finalPath. A name that collision does not
// allow is NameTakenSince's.
OpResult NameUnder(RemoteFileSystem &side, SftpClient &client, const std::string &from,
                   const std::string &destination, OnCollision collision);

} // namespace tf
