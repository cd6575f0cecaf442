#pragma once
// Telling whether a file is still the one read earlier: another program that
// saves it, in place or by replacing it, changes at least one of these. The
// change time is set by the system on every write and rename and cannot be
// set back by a program.

#include <cstdint>
#include <string>

namespace tf {

struct FileIdentity {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;

    bool operator==(const FileIdentity &) const = default;
};

// The identity of the file a path names (a link is followed).
FileIdentity IdentityOf(const std::string &path);

} // namespace tf
