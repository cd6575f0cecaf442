#pragma once
// Brings an existing target file's metadata in line with its source's
// without copying its data: owner and group (where this process may give
// files away), permission bits, and extended attributes with the ACLs.

#include <string>

namespace tf {

struct MetadataUpdate {
    // Something on the target was brought in line with the source (with
    // dryRun: differs, and would be).
    bool changed = false;
    // The target's permission bits are the source's now.
    bool permissionsAlike = false;
    // The target's file system could not hold an extended attribute.
    bool attributesNotKept = false;
    // The errno of a step that failed, or 0.
    int error = 0;
};

// Gives the file target the source's metadata where it differs, in place:
// its data and its inode stay. A link is never followed on the target side,
// and a target that is a link or no regular file is left as it is; the
// source is what its path leads to. With dryRun nothing changes.
MetadataUpdate UpdateFileMetadata(const std::string &source, const std::string &target,
                                  bool dryRun);

} // namespace tf
