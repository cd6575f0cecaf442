#pragma once
// Hand-offs to the desktop: open a path with its associated program, show a
// file in the file manager, open a web address. Part of the window library
// (these need the running desktop session). A path is never put into a
// shell command line.

#include <string>

namespace tf {

bool OpenWithAssociatedProgram(const std::string &path);
void ShowInFileManager(const std::string &path);
bool OpenWebAddress(const std::string &address);

} // namespace tf
