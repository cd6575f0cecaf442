#include "platform/inotify_events.h"

#include <unistd.h>

namespace tf {

void ReadInotifyEvents(int fd, const std::function<void(const inotify_event &)> &onEvent) {
    // Room for many events with the longest names in one read.
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0)
            return;
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            onEvent(*event);
        }
    }
}

} // namespace tf
