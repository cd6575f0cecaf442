#pragma once
// The addresses that Help and Website open. Both are build settings; left
// empty they open the help page installed with the program, so Help works
// without a network.

#include <string>

namespace tf {

std::string HelpAddress();
std::string HomeAddress();

// The file address of the installed help page found from the program's
// folder: beside the program (a build tree) or in ../share/tandemfold/; ""
// when neither exists.
std::string InstalledHelpPage(const std::string &programFolder);

} // namespace tf
