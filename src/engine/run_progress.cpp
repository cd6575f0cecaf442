#include "engine/run_progress.h"

#include "engine/walk_steps.h"
#include "platform/directory.h"

#include <algorithm>
#include <limits>

namespace tf {

std::int32_t CountEntries(const std::string &path) {
    if (FileExists(path))
        return 1;
    if (!DirectoryExists(path))
        return 0;
    const std::string folder = WithTrailingSlash(path);
    FolderReader reader(folder);
    DirEntry entry;
    std::int32_t count = 0;
    while (reader.next(entry))
        if (!PassedOver(entry.name) && !IsVolumeSystemEntry(folder, entry.name) && count < std::numeric_limits<std::int32_t>::max())
            ++count;
    return count;
}

int ProgressMaximum(std::int64_t entrySum) {
    if (entrySum <= 4)
        return 6;
    // A progress bar's range is an int; a sum beyond it only means the bar
    // moves less than once per entry would.
    const std::int64_t limit = std::numeric_limits<int>::max();
    return int(std::min(entrySum + 4, limit));
}

} // namespace tf
