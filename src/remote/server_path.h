#pragma once
// Paths on a server, as SFTP names them: "/" between the parts, whatever
// the server's own system is.

#include <string>

namespace tf {

// name in folder; folder itself for an empty name.
std::string ServerPathIn(const std::string &folder, const std::string &name);

// The folder that holds path; "/" for the root and for what is directly in it.
std::string ServerParentFolder(const std::string &path);

} // namespace tf
