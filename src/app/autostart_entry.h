#pragma once
// "Start Tandemfold when I log in": a desktop entry in the user's autostart
// folder ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart), which the
// desktop session starts at login. The program started from it opens
// minimized, so that its monitored tasks go on without a window in the way.

#include <string>

namespace tf {

// The argument the entry starts the window program with.
inline constexpr const char *kStartMinimizedArgument = "--minimized";

// Where the entry lies; "" when there is no home folder to hold it.
std::string AutostartEntryPath();

// The entry's text for the program at programPath; "" for a path that a
// desktop entry cannot hold (a line break).
std::string AutostartEntryText(const std::string &programPath);

// Writes the entry (replacing the old one whole) or removes it. An error
// text, "" on success.
std::string WriteAutostartEntry(const std::string &programPath);
std::string RemoveAutostartEntry();
bool AutostartEntryExists();

} // namespace tf
