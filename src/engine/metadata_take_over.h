#pragma once
// What a synchronization does with a file whose target holds the same data
// (same size and last-write time): no copy, only its metadata is brought in
// line.

#include <string>

namespace tf {

struct EngineContext;
struct DirEntry;
class FolderFileSystems;

// When the source's metadata changed after the target's last change, gives
// the target the source's owner, permission bits and extended attributes
// where they differ in what the target's file system holds, in place, with
// the line "Updated attributes " + its path, counted (a dry run decides the
// same way, and says "Would update attributes "). Otherwise, or where the bits could not be set,
// only the read-only bit is taken over, as for any unchanged file. A target that is a link is never
// changed.
void TakeOverMetadata(EngineContext &ctx, FolderFileSystems &fileSystems,
                      const std::string &sourceFile, const DirEntry &source,
                      const std::string &targetFile, const DirEntry &target);

} // namespace tf
