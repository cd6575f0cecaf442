#pragma once
// How finely the file system that holds a folder keeps last-write times. A
// copy on a coarser file system carries its source's time cut to that grid,
// so a comparison of the two must not ask for more than the grid can show.

#include "platform/file_time.h"

#include <string>

namespace tf {

// The smallest step between two last-write times the file system can keep,
// in FileTime ticks: 1 for 100 ns or finer, kTicksPerSecond for whole
// seconds, 2 * kTicksPerSecond for FAT.
//
// Where the file system's type fixes it, the type tells; ext2/3/4 keep
// nanoseconds only in inodes with room for them. Where it depends on the
// server behind the mount (NFS, SMB, most FUSE file systems) and mayWrite is
// set, a temporary file in folder is given a time with a fraction, and what
// the file system kept of it is the answer, learned once per volume. Without
// mayWrite, or when that fails, the answer is 1: compared exactly, a change is
// never missed. fileSystemType is what FileSystemTypeName(folder) gives.
FileTime TimeResolution(const std::string &folder, const std::string &fileSystemType,
                        bool mayWrite);

} // namespace tf
