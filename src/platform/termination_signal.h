#pragma once
// SIGTERM, SIGINT and SIGHUP (a shutdown, Ctrl+C, a closed terminal or a
// stopped timer unit) end a run the way Stop All does: the copy in flight is
// abandoned and its temporary removed, the log and the summary are written,
// and the program then ends. The handler only records the signal; the run
// and the window read it at their next turn.

namespace tf {

// Installs the handlers. Safe to call more than once.
void CatchTerminationSignals();

// The signal received since the handlers were installed, 0 if none.
int TerminationSignalReceived();

// A descriptor that becomes readable once a signal has been received, so a
// window's message loop can wake up for it (QSocketNotifier). -1 before
// CatchTerminationSignals().
int TerminationSignalDescriptor();

} // namespace tf
