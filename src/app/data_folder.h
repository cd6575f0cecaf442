#pragma once
// Where the program keeps "Settings.sts", "Tasks.tsk" and "logs.log".

#include <string>

namespace tf {

// The folder that holds the running program; "" when it cannot be told.
std::string ProgramFolder();

// The program's own folder when the program can write there (or already keeps
// its settings there), else appDataFolder + "Brackwater/Tandemfold/", created
// as needed. The result always ends with "/".
std::string ChooseDataFolder(const std::string &programFolder, const std::string &appDataFolder);

} // namespace tf
