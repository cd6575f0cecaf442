#pragma once
// How the ssh of every connection this program opens asks for a password, a
// passphrase or an unknown host key. Each program chooses once, at its start
// and before any connection:
//   - the window program asks through a dialog of its own: ssh starts this
//     very program as its askpass (AskThroughProgram), which StartedAsAskpass
//     then tells from a variable set in ssh's environment only;
//   - tandemfold-cli lets ssh ask on the terminal, or, without one, has ssh
//     never ask (NeverAsk): a login that needs an answer then fails with
//     ssh's own reason.
// Whatever is answered goes from the dialog to ssh and nowhere else.

#include "remote/ssh_process.h"

#include <string>

namespace tf {

// The variable by which the program knows that ssh started it as askpass.
inline constexpr char kAskpassVariable[] = "TANDEMFOLD_ASKPASS";

void AskThroughProgram(const std::string &programPath);
void NeverAsk();
// The choice made, with everything else of the options at their defaults;
// tests add their own keys and known hosts to it.
void SetSshOptionsForThisProgram(const SshOptions &options);

// What every connection starts ssh with.
SshOptions SshOptionsForThisProgram();

// Whether this start of the program is ssh asking: our variable in the
// environment and ssh's question as the one argument.
bool StartedAsAskpass(int argc, char **argv);

} // namespace tf
