/*
 * Gathers the paths from the settings object and from the helpers that derive theirs from the data
 * folder.
 */
#include "app/own_files.h"

#include "app/data_folder.h"
#include "app/settings_file.h"
#include "engine/sync_memory.h"
#include "engine/task_run_lock.h"

namespace tf {

std::vector<std::string> ProgramOwnFiles(const SettingsFile &settings,
                                         const std::string &listPath) {
    const std::string &data = settings.DataFolder();
    std::vector<std::string> files{settings.path(),       settings.defaultTaskListPath(),
                                   settings.logPath(),    MemoryFolderOf(data),
                                   RunLockFolderOf(data), InstanceLockFileOf(data)};
    // With no list open there is no path to add, and an empty entry would name no file.
    if (!listPath.empty())
        files.push_back(listPath);
    return files;
}

} // namespace tf
