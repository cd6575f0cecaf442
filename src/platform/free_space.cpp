#include "platform/free_space.h"

#include "platform/directory.h"

#include <sys/statvfs.h>

namespace tf {

std::optional<std::uint64_t> AvailableBytes(const std::string &path) {
    std::string existing = NearestExistingAncestor(path);
    if (existing.empty())
        return std::nullopt;
    struct statvfs vfs;
    if (statvfs(existing.c_str(), &vfs) != 0)
        return std::nullopt;
    return std::uint64_t(vfs.f_bavail) * std::uint64_t(vfs.f_frsize);
}

} // namespace tf
