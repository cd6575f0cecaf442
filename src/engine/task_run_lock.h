#pragma once
// Held by a run for each task while it runs, so that two programs (the window
// and a headless watcher, or two windows on two lists of one data folder)
// never run the same task at once: a lock file per task in the data folder
// (file_lock.h), which the system drops with its holder, however it ends.

#include "platform/file_lock.h"

#include <string>

namespace tf {

class TaskRunLock {
  public:
    // One try, without waiting; source and target as the run uses them
    // (without their volume prefixes). False when another run holds the
    // task. A data folder that cannot keep the lock is not taken for a
    // busy task.
    bool take(const std::string &dataFolder, const std::string &source, const std::string &target);

  private:
    NoWaitLock lock_;
};

// The folder of dataFolder that holds the tasks' lock files.
std::string RunLockFolderOf(const std::string &dataFolder);

} // namespace tf
