#include "platform/free_space.h"

#include "platform/directory.h"

#include <sys/statvfs.h>

namespace tf {

std::optional<std::uint64_t> AvailableBytes(const std::string &path) {
    struct statvfs vfs;
    // The path itself first: asked once per copied file, it usually exists.
    if (path.empty() || statvfs(path.c_str(), &vfs) != 0) {
        std::string existing = NearestExistingAncestor(path);
        if (existing.empty() || statvfs(existing.c_str(), &vfs) != 0)
            return std::nullopt;
    }
    return std::uint64_t(vfs.f_bavail) * std::uint64_t(vfs.f_frsize);
}

} // namespace tf
