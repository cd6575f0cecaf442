/*
 * Maps a source and target pair to one lock file below the data folder and tries once to lock it.
 */
#include "engine/task_run_lock.h"

#include "engine/sync_memory.h"
#include <sys/stat.h>

namespace tf {

std::string RunLockFolderOf(const std::string &dataFolder) {
    // Appended as is, so dataFolder must end in a slash.
    return dataFolder + "Run locks";
}

bool TaskRunLock::take(const std::string &dataFolder, const std::string &source,
                       const std::string &target) {
    const std::string folder = RunLockFolderOf(dataFolder);
    mkdir(folder.c_str(), 0700);
    return lock_.take(folder + "/" + TaskFileName(source, target) + ".lock", true) != LockTry::Busy;
}

} // namespace tf
