#pragma once
// The files and folders that the program writes itself, in its data folder
// and the task list it works on: every run changes some of them, so a watched
// tree that holds them must not take that for a reason to run again.

#include <string>
#include <vector>

namespace tf {

class SettingsFile;

// Full paths; listPath may be "".
std::vector<std::string> ProgramOwnFiles(const SettingsFile &settings, const std::string &listPath);

} // namespace tf
