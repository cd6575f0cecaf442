#pragma once
// The window program from its start to its end, once the application object
// exists: the data folder, the one program per data folder, the six windows,
// the message loop and the program's exit status.

#include <string>

namespace tf {

class Application;

// programFolder is where the program file lies (ProgramFolder()). Termination
// signals must be caught (CatchTerminationSignals()) before app was made, so
// that none is missed. Returns the exit status: non-zero when a termination
// signal cut a run short.
// minimized: the window starts minimized (started with the session).
int RunWindowProgram(Application &app, const std::string &programFolder, bool minimized = false);

} // namespace tf
