#pragma once
// Commands of the test set-up (mkfs, mount, sshd, ...) run through the shell,
// each argument quoted.

#include <string>

namespace tf::test {

// s as one shell word.
std::string Quote(const std::string &s);

// Runs command, its stderr dropped; its stdout (trailing blanks cut) in
// output when asked. True when it exited with 0.
bool RunCommand(const std::string &command, std::string *output = nullptr);

// Whether tool is on PATH.
bool HaveTool(const char *tool);

} // namespace tf::test
