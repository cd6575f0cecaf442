#pragma once
// Whether the file system that holds a folder tells names apart only by
// case. On Linux a folder may hold "Photo.jpg" and "photo.jpg"; on a FAT or
// exFAT disk, an SMB share or an HFS+ volume they are one name.

#include <string>

namespace tf {

// True when the file system that holds folder treats names that differ only
// in case as the same name. Where the type fixes it (FAT, exFAT, SMB, HFS+;
// ext4, btrfs, xfs, tmpfs, ...), the type tells. Otherwise (FUSE, NFS, other
// network file systems) and when mayWrite is set, a temporary file is made
// in folder and looked up by its name in upper case, once per volume.
// Without mayWrite, or when that cannot be done, the answer is false.
// fileSystemType is what FileSystemTypeName(folder) gives.
bool IgnoresCase(const std::string &folder, const std::string &fileSystemType, bool mayWrite);

} // namespace tf
