#include "engine/run_progress.h"

#include "engine/walk_steps.h"
#include "platform/directory.h"
#include "platform/side_file_system.h"

#include <algorithm>
#include <limits>

namespace tf {

std::int32_t CountEntries(const std::string &path) {
    if (SideAt(path).fileExists(path))
        return 1;
    if (!SideAt(path).folderExists(path))
        return 0;
    // Names are all a count needs: looking at each entry would cost a disk
    // read per entry on a cold cache, before the walk has even begun.
    const std::string folder = WithTrailingSlash(path);
    std::vector<std::string> names;
    SideAt(folder).listNames(folder, names);
    std::int32_t count = 0;
    for (const std::string &name : names)
        if (!PassedOver(name) && !IsVolumeSystemEntry(folder, name) &&
            count < std::numeric_limits<std::int32_t>::max())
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
