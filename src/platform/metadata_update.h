#pragma once
// Brings an existing target file's metadata in line with its source's
// without copying its data: owner and group (where this process may give
// files away), permission bits, and extended attributes with the ACLs.

#include <string>

namespace tf {

// What a file system holds of a file's metadata beyond its data and times.
struct MetadataHeld {
    bool owner = true;
    bool permissions = true;
    bool extendedAttributes = true;
};

// By the file-system type (as FileSystemTypeName gives it): FAT and exFAT
// hold none of the three; their mount gives every file the same owner and
// bits, and a change of them is refused or dropped.
MetadataHeld MetadataHeldBy(const std::string &fileSystemType);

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

// Gives the file target the source's metadata where it differs in what the
// target's file system holds (held), in place: its data and its inode stay.
// A link is never followed on the target side, and a target that is a link
// or no regular file is left as it is; the source is what its path leads
// to. With dryRun nothing changes, and changed says what a run would change.
MetadataUpdate UpdateFileMetadata(const std::string &source, const std::string &target, bool dryRun,
                                  const MetadataHeld &held = {});

} // namespace tf
