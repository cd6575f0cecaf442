/*
 * Joins and splits server paths as plain text: nothing is asked of the server, and "." and ".."
 * are left as they stand.
 */
#include "remote/server_path.h"

namespace tf {

std::string ServerPathIn(const std::string &folder, const std::string &name) {
    if (name.empty())
        return folder;
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

std::string ServerParentFolder(const std::string &path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

} // namespace tf
