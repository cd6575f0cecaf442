/*
 * Manages the desktop entry that starts the program minimized at login. The path comes from the
 * environment on each call, and writing, removing and checking all go through it, so they agree on
 * one file. Writing and removing return an empty string on success and otherwise a message for the
 * user.
 */
#include "app/autostart_entry.h"

#include "platform/atomic_file.h"
#include "platform/directory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace tf {
namespace {

// Gives an empty string when neither variable holds an absolute path; callers take that as having
// no place for the entry. With only HOME=/home/user set, the result is /home/user/.config.
std::string ConfigFolder() {
    const char *config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is to be ignored, as the desktops do.
    if (config && config[0] == '/')
        return config;
    const char *home = std::getenv("HOME");
    return home && home[0] == '/' ? std::string(home) + "/.config" : std::string();
}

// An Exec argument in double quotes, as desktop entries write them: '"', '`',
// '$' and '\' inside take a backslash, and a field code's '%' is doubled.
std::string QuotedArgument(const std::string &argument) {
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace

std::string AutostartEntryPath() {
    const std::string config = ConfigFolder();
    return config.empty() ? "" : config + "/autostart/tandemfold.desktop";
}

std::string AutostartEntryText(const std::string &programPath) {
    // A line break in the path would end the Exec line early and turn the rest into a line of its
    // own, so such a path gives no text at all.
    if (programPath.empty() || programPath.find_first_of("\r\n") != std::string::npos)
        return "";
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tandemfold\n"
           "Comment=Runs the tasks that run by themselves\n"
           "Exec=" +
           QuotedArgument(programPath) + " " + kStartMinimizedArgument +
           "\n"
           "Icon=tandemfold\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

std::string WriteAutostartEntry(const std::string &programPath) {
    const std::string path = AutostartEntryPath();
    if (path.empty())
        return "There is no home folder to hold the autostart entry.";
    const std::string text = AutostartEntryText(programPath);
    if (text.empty())
        return "The program's path can not be written in an autostart entry: " + programPath;
    const std::string folder = ParentFolder(path);
    // The autostart folder may not exist yet, and the file can't be written without it.
    if (!DirectoryExists(folder) && !CreateFolderPath(folder))
        return "Can not create the folder " + folder;
    if (!WriteFileAtomically(path, text))
        return "Can not write the autostart entry " + path;
    return "";
}

std::string RemoveAutostartEntry() {
    const std::string path = AutostartEntryPath();
    if (path.empty())
        return "";
    // An entry that is already gone counts as removed, so calling this repeatedly does no harm.
    if (unlink(path.c_str()) != 0 && errno != ENOENT)
        return "Can not remove the autostart entry " + path + ": " + std::strerror(errno);
    return "";
}

// Looks only for the file and not at its text, so an entry naming another program path counts too.
bool AutostartEntryExists() {
    const std::string path = AutostartEntryPath();
    return !path.empty() && FileExists(path);
}

} // namespace tf
