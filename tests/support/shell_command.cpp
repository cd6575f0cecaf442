/*
 * Runs shell commands and reports them as plain success or failure; callers pass arguments through
 * Quote() first.
 */
#include "support/shell_command.h"

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

namespace tf::test {

std::string Quote(const std::string &s) {
    std::string q = "'";
    for (char c : s) {
        // A single quote cannot stand inside single quotes: it's becomes 'it'\''s'.
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

bool RunCommand(const std::string &command, std::string *output) {
    FILE *pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return false;
    char buf[256];
    std::string out;
    while (size_t n = fread(buf, 1, sizeof buf, pipe))
        out.append(buf, n);
    int status = pclose(pipe);
    // Without this, a device name printed by losetup would keep its newline and be useless in the
    // next command.
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    if (output)
        *output = out;
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool HaveTool(const char *tool) {
    std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

} // namespace tf::test
