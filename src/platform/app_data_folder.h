#pragma once
#include <string>

namespace tf {

// The current user's application data folder: $XDG_DATA_HOME, else
// ~/.local/share; no trailing slash. "" when neither can be told.
std::string AppDataFolder();

// Full path of the running executable; "" when unknown.
std::string ExecutablePath();

} // namespace tf
