/*
 * Finds the user's data folder from the environment or else the password database, and the
 * program's own path from /proc.
 */
#include "platform/app_data_folder.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace tf {

std::string AppDataFolder() {
    const char *xdg = std::getenv("XDG_DATA_HOME");
    // A relative value is ignored, as the XDG specification asks.
    if (xdg && xdg[0] == '/')
        return xdg;
    const char *home = std::getenv("HOME");
    std::string h = home && home[0] == '/' ? home : "";
    if (h.empty()) {
        if (passwd *pw = getpwuid(getuid()); pw && pw->pw_dir)
            h = pw->pw_dir;
    }
    if (h.empty())
        return "";
    while (h.size() > 1 && h.back() == '/')
        h.pop_back();
    return h + "/.local/share";
}

std::string ExecutablePath() {
    std::vector<char> buf(4096);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            return "";
        // readlink cuts a long path silently, so 4096 bytes returned may be only part, and 8192
        // are tried next.
        if (size_t(n) < buf.size())
            return std::string(buf.data(), size_t(n));
        buf.resize(buf.size() * 2);
    }
}

} // namespace tf
