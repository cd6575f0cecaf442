#pragma once
// Where the program keeps "Settings.sts", "Tasks.tsk" and "logs.log".

#include <string>

namespace tf {

// The folder that holds the running program; "" when it cannot be told.
std::string ProgramFolder();

// The folder the data folder is chosen from: the program's folder, or ""
// when the program is installed, that is when its files lie in
// ../share/tandemfold/ beside it. The folder of an installed program (/usr/bin)
// is shared by every user and by the package manager; settings left there by
// a user allowed to write it (root) would belong to nobody and stay behind
// when the package is removed.
std::string DataCandidateFolder(const std::string &programFolder);

// The program's own folder when the program can write there (or already keeps
// its settings there), else appDataFolder + "Brackwater/Tandemfold/", created
// as needed. The result always ends with "/".
std::string ChooseDataFolder(const std::string &programFolder, const std::string &appDataFolder);

// The lock file that makes one window program per data folder.
std::string InstanceLockFileOf(const std::string &dataFolder);

// A window program runs on dataFolder now: its instance lock names a process
// that is alive. Read only; the lock is never taken here.
bool WindowProgramRunsOn(const std::string &dataFolder);

} // namespace tf
