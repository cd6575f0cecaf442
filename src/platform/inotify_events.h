#pragma once
// The events an inotify descriptor has waiting, one at a time.

#include <functional>
#include <sys/inotify.h>

namespace tf {

// Reads every event waiting on fd (opened with IN_NONBLOCK) and hands each to
// onEvent, in the order the kernel queued them; returns when none is left.
void ReadInotifyEvents(int fd, const std::function<void(const inotify_event &)> &onEvent);

} // namespace tf
