#pragma once
// Hand-offs to the desktop: open a path with its associated program, show a
// file in the file manager, open a web address. Part of the window library
// (these need the running desktop session). A path is never put into a
// shell command line.

#include <string>

namespace tf {

class Prompter;

// Each is true when the desktop took the path or address; false when it has
// no program for it (or no desktop runs), which the user is then told with
// CanNotOpenText.
bool OpenWithAssociatedProgram(const std::string &path);
bool ShowInFileManager(const std::string &path);
bool OpenWebAddress(const std::string &address);

// "Can not open " and what could not be opened; shown with the caption "Error".
std::string CanNotOpenText(const std::string &what);

// OpenWebAddress, or the error box when it fails; page names what is missing
// when there is no address at all (no help page installed, none built in).
void OpenWebAddressOrTell(Prompter &prompter, const std::string &address, const char *page);

} // namespace tf
