#pragma once
// How a run learns of a termination signal, and how its stop lines name what
// stopped it.

#include <string>

namespace tf {

struct EngineContext;
struct RunState;
enum class StopCause;

// A termination signal stops the run as Stop All does, without a question:
// raises both stop flags the first time it is seen. True once one came.
bool TerminationSignalNoticed(EngineContext &ctx);

// The stop line of a walk level or of a task not started: userLine as the
// user's stop words it ("Stopped by user when copy "), worded for the cause.
std::string StopLine(const RunState &state, const std::string &userLine);

// A cause that stops the task it met and not the run: the next task starts
// as a user's stop would word it.
bool StopsOneTaskOnly(StopCause cause);

// The closing line of a stopped task, and of a stopped run.
std::string TaskStoppedLine(const RunState &state, const std::string &taskName);
std::string RunStoppedLine(const RunState &state);

} // namespace tf
