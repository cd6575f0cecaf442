#include "engine/mount_watcher.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace tf {

MountWatcher::MountWatcher(QObject *parent) : QObject(parent) {
    fd_ = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Exception);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        // The kernel clears the mark when it is polled: one poll here makes
        // sure it is cleared whatever the event loop's own wait did.
        pollfd once{fd_, POLLPRI, 0};
        poll(&once, 1, 0);
        if (onMountsChanged)
            onMountsChanged();
    });
}

MountWatcher::~MountWatcher() {
    notifier_.reset();
    if (fd_ >= 0)
        close(fd_);
}

} // namespace tf
