#pragma once
// How many files a removal of an entry takes with it: what the preview sums
// up, the run's removal lines name, and the question before a large removal
// weighs.

#include "platform/directory.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace tf {

struct FilesWithin {
    std::int64_t files = 0;
    // Every folder of the tree was listed in full: files is all of it.
    bool complete = true;
};

// 1 for a file or a link (a link goes as a link); for a real folder, the
// files below it, by name alone (no look at each file); none for one that
// holds a mount, which no removal takes. Entries that no walk looks at are
// left out, as the walks leave them. Ends early, incomplete, once stop is
// set.
FilesWithin FilesTakenBy(const std::string &path, const DirEntry &entry,
                         const std::atomic<bool> *stop = nullptr);

// FilesTakenBy of the real folder at path.
FilesWithin FilesInFolder(const std::string &path, const std::atomic<bool> *stop = nullptr);

} // namespace tf
