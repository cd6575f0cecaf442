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
// TellCanNotOpen.
bool OpenWithAssociatedProgram(const std::string &path);
bool ShowInFileManager(const std::string &path);
bool OpenWebAddress(const std::string &address);

// Why a path or address that the desktop did not take could not be opened,
// as a sentence: nothing is there, no launcher is installed, or no program
// is set for that kind of file or address.
std::string OpenFailureReason(const std::string &what);

// "Can not open " and what could not be opened, then the reason on a line
// of its own.
std::string CanNotOpenText(const std::string &what);

// The error box for what could not be opened, which offers to copy the path
// or address, so that the user can open it in a program of their choice.
void TellCanNotOpen(Prompter &prompter, const std::string &what);

// OpenWebAddress, or the error box when it fails; page names what is missing
// when there is no address at all (no help page installed, none built in).
void OpenWebAddressOrTell(Prompter &prompter, const std::string &address, const char *page);

} // namespace tf
