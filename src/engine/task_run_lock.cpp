#include "engine/task_run_lock.h"

#include "engine/sync_memory.h"
#include "platform/file_lock.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tf {

TaskRunLock::~TaskRunLock() {
    if (fd_ >= 0)
        close(fd_);
}

std::string RunLockFolderOf(const std::string &dataFolder) {
    return dataFolder + "Run locks";
}

bool TaskRunLock::take(const std::string &dataFolder, const std::string &source,
                       const std::string &target) {
    const std::string folder = RunLockFolderOf(dataFolder);
    mkdir(folder.c_str(), 0700);
    const int fd = OpenToLock(folder + "/" + TaskFileName(source, target) + ".lock", true);
    if (fd < 0)
        return true;
    if (TryLock(fd) == LockTry::Busy) {
        close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

} // namespace tf
