/*
 * Carries the outcome of file operations, from the code that ends a copy to the text shown for it.
 * A scope object points a thread-local at the run's stop flag, and CopyInterruption polls that
 * flag along with the termination signal. The code it returns goes into a failed result, which
 * AddEntryResult folds into the folder's.
 */
#include "platform/op_result.h"

#include "platform/file_operation_steps.h"
#include "platform/signal_name.h"
#include "platform/termination_signal.h"

#include <atomic>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace tf {

namespace {

// The flag of the CopyAbandonScope held on this thread, if any.
thread_local const std::atomic<bool> *t_abandon = nullptr;

} // namespace

int CopyInterruption() {
    // The signal comes first: when both hold, abandoned() stays false.
    if (TerminationSignalReceived())
        return kErrStoppedBySignal;
    if (t_abandon && t_abandon->load(std::memory_order_relaxed))
        return kErrAbandoned;
    return 0;
}

// The first failure wins: a later one leaves error and reason alone. Since that failure replaces
// the whole folder result, the changed sources gathered so far and the attribute mark are saved
// around the assignment.
void AddEntryResult(OpResult &folder, const OpResult &entry) {
    const bool notKept = folder.extendedAttributesNotKept || entry.extendedAttributesNotKept;
    if (!entry && folder) {
        std::vector<std::string> changed = std::move(folder.changedSources);
        folder = entry;
        folder.changedSources = std::move(changed);
    }
    folder.extendedAttributesNotKept = notKept;
}

bool OpResult::abandoned() const {
    return !ok && error == kErrAbandoned;
}

bool OpResult::removalStopped() const {
    return !ok && error == kErrRemovalStopped;
}

// Scopes may nest on a thread: the inner flag hides the outer one until the destructor puts it
// back. Only the address is kept, so abandon must outlive the scope.
CopyAbandonScope::CopyAbandonScope(const std::atomic<bool> &abandon) : outer_(t_abandon) {
    t_abandon = &abandon;
}

CopyAbandonScope::~CopyAbandonScope() {
    t_abandon = outer_;
}

OpResult OpResult::Failed(int err) {
    OpResult r;
    r.ok = false;
    r.error = err;
    return r;
}

std::string OpResult::errorText() const {
    if (ok)
        return "";
    if (!reason.empty())
        return reason;
    switch (error) {
    case kErrSourceChanged:
        return "the source changed while it was copied";
    case kErrNotRegularFile:
        return "not a regular file";
    case kErrDestinationIsLink:
        return "the destination is a symbolic link";
    case kErrIntoItself:
        return "a folder can not be copied into itself";
    case kErrFolderLinkRefused:
        return "a folder link in it is never followed";
    case kErrNameTakenSince:
        return "an entry of that name appeared since the folder was read";
    case kErrMadeFileChanged:
        return "the file it was to share changed";
    case kErrStoppedBySignal:
        return "the copy was stopped by " + SignalName(TerminationSignalReceived());
    case kErrAbandoned:
        return "the copy was stopped";
    case kErrRemovalStopped:
        return "the removal was stopped";
    default:
        return std::strerror(error);
    }
}

} // namespace tf
