#pragma once
// Hard links to a file a copy made: later names of the same source file
// become names of that one file in the target.

#include "platform/name_collision.h"
#include "platform/op_result.h"

#include <cstdint>
#include <ctime>
#include <string>

namespace tf {

// A file a copy made in the target, as later names of the same source file
// find it: where it is, which file it is, and the size and last-write time
// it was made with. inode 0: nothing was made (a dry run).
struct MadeFile {
    std::string path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    timespec lastWrite{};
};

// The regular file at path as a MadeFile (a symbolic link is not followed);
// false when there is none.
bool LookUpMadeFile(const std::string &path, MadeFile &made);

// Makes destination one more name (a hard link) of made, in place. When the
// name is taken: with RenameNew under the first free name "name (2).ext",
// ...; with KeepExisting the entry there stays and the link fails
// (NameTakenSince). finalPath tells where. A link is only ever made to the
// regular file made, never to a symbolic link or to another file that took
// its name or changed it.
OpResult LinkInPlace(const MadeFile &made, const std::string &destination, OnCollision collision);

// A link to destination that could not be made where a copy can stand in:
// the target's file system keeps no hard links, or no more for this file.
bool HardLinkRefused(const OpResult &result, const std::string &destination);
// The same for a made file that went, or is no longer what was made.
bool MadeFileChanged(const OpResult &result);

// Lets go of source, moved to another file system as one more name of the
// file an earlier name's copy made: only while it is still the file that
// copy read (device, inode) and holds what it read (same size and last-write
// time, to the nanosecond). The made file's own times are no measure: a
// target may keep coarser ones. Otherwise it stays, named in
// result.changedSources.
void RemoveSourceMovedAsLink(const std::string &source, const CopiedSource &copied,
                             OpResult &result);

} // namespace tf
