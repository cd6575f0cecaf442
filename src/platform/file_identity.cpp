/*
 * Condenses one stat call into a value that can be compared with an earlier one.
 */
#include "platform/file_identity.h"

#include <sys/stat.h>

namespace tf {
namespace {

std::int64_t Nanoseconds(const timespec &t) {
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

FileIdentity IdentityOf(const std::string &path) {
    struct stat st;
    // Any failure, not just a missing file, gives exists = false with zeros, so two failed
    // look-ups compare equal.
    if (stat(path.c_str(), &st) != 0)
        return {};
    return {true,
            std::uint64_t(st.st_dev),
            std::uint64_t(st.st_ino),
            std::int64_t(st.st_size),
            Nanoseconds(st.st_mtim),
            Nanoseconds(st.st_ctim)};
}

} // namespace tf
