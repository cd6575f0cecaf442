/*
 * Turns a received termination signal into a stop of the whole run, and words the stop lines by
 * the cause kept in the run state. TerminationSignalNoticed records that cause and raises the stop
 * flags; the wording functions only read the state, so the cause must be set before a line is
 * asked for.
 */
#include "engine/stop_cause.h"

#include "engine/engine_context.h"
#include "platform/signal_name.h"
#include "platform/termination_signal.h"

namespace tf {

namespace {

// The trailing space belongs to the prefix: what StopLine keeps after it starts at a word, and
// each new wording adds its own space.
const std::string kByUser = "Stopped by user ";

// The signal is not kept in RunState but asked for anew at each call, so this makes sense only
// once one has come.
std::string SignalWords() {
    return "by " + SignalName(TerminationSignalReceived());
}

} // namespace

bool TerminationSignalNoticed(EngineContext &ctx) {
    // Once the cause is recorded the flags are not raised again. Any other cause, a user's stop
    // included, is replaced when a signal comes.
    if (ctx.state.stopCause == StopCause::TerminationSignal)
        return true;
    if (TerminationSignalReceived() == 0)
        return false;
    ctx.state.stopCause = StopCause::TerminationSignal;
    ctx.state.StopTaskRequested = true;
    ctx.state.StopAllRequested = true;
    return true;
}

std::string StopLine(const RunState &state, const std::string &userLine) {
    // A line shorter than the prefix compares unequal and is returned unchanged too. With
    // TargetDiskFull, "Stopped by user when copy " becomes "Stopped because the target disk is
    // full when copy ".
    if (state.stopCause == StopCause::User || userLine.compare(0, kByUser.size(), kByUser) != 0)
        return userLine;
    const std::string rest = userLine.substr(kByUser.size());
    if (state.stopCause == StopCause::TargetDiskFull)
        return "Stopped because the target disk is full " + rest;
    if (state.stopCause == StopCause::SourceChanged)
        return "Stopped because the source changed " + rest;
    if (state.stopCause == StopCause::TargetChanged)
        return "Stopped because the target changed " + rest;
    return "Stopped " + SignalWords() + " " + rest;
}

bool StopsOneTaskOnly(StopCause cause) {
    return cause == StopCause::EmptySource || cause == StopCause::EmptyTarget ||
           cause == StopCause::SourceChanged || cause == StopCause::TargetChanged;
}

std::string TaskStoppedLine(const RunState &state, const std::string &taskName) {
    switch (state.stopCause) {
    case StopCause::TargetDiskFull:
        return " " + taskName + " was stopped: the target disk is full";
    case StopCause::TerminationSignal:
        return " " + taskName + " was stopped " + SignalWords();
    case StopCause::EmptySource:
        return " " + taskName + " was stopped: its source folder is empty";
    case StopCause::EmptyTarget:
        return " " + taskName + " was stopped: its target folder is empty";
    case StopCause::SourceChanged:
        return " " + taskName + " was stopped: its source changed under the run";
    case StopCause::TargetChanged:
        return " " + taskName + " was stopped: its target changed under the run";
    case StopCause::User:
        break;
    }
    return " " + taskName + " was stopped by user!";
}

std::string RunStoppedLine(const RunState &state) {
    switch (state.stopCause) {
    case StopCause::TargetDiskFull:
        return "All tasks were stopped: the target disk is full";
    case StopCause::TerminationSignal:
        return "All tasks were stopped " + SignalWords();
    // Causes for which StopsOneTaskOnly is true have no wording of their own for a run and share
    // the user's.
    case StopCause::EmptySource:
    case StopCause::EmptyTarget:
    case StopCause::SourceChanged:
    case StopCause::TargetChanged:
    case StopCause::User:
        break;
    }
    return "All tasks were stopped by user!";
}

} // namespace tf
