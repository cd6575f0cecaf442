#pragma once
// The program as ssh's askpass: only the dialog with ssh's question, then
// the answer on standard output for ssh. Nothing of the window program
// starts: no data folder, no lock, no list, no monitor.

#include <functional>
#include <string>

namespace tf {

class AskpassDialog;

// question: ssh's prompt, the program's one argument. whenShown, when
// given, is called once the dialog is open (a test answers it there).
// Returns the exit status for ssh: 0 answered, 1 cancelled.
int RunAskpass(char *programName, const std::string &question,
               const std::function<void(AskpassDialog &)> &whenShown = {});

} // namespace tf
