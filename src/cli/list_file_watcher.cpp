/*
 * Watches the folder of the list file through inotify and calls onChanged once a burst of changes
 * has settled. The notifier wakes readEvents from the Qt event loop, and each matching event
 * restarts the single-shot timer. If setup fails, fd_ stays or becomes -1 and watching() is false.
 */
#include "cli/list_file_watcher.h"

#include "platform/directory.h"
#include "platform/inotify_events.h"

#include <QSocketNotifier>

#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace tf {
namespace {

// A save that writes in several steps is read once, after the last of them.
constexpr int kSettleMs = 300;

} // namespace

ListFileWatcher::ListFileWatcher(const std::string &listPath, QObject *parent)
    : QObject(parent), name_(BaseName(listPath)) {
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, [this] {
        if (onChanged)
            onChanged();
    });
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0)
        return;
    const std::string folder = ParentFolder(listPath);
    if (inotify_add_watch(fd_, folder.empty() ? "." : folder.c_str(),
                          IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_ONLYDIR) < 0) {
        close(fd_);
        fd_ = -1;
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &ListFileWatcher::readEvents);
}

ListFileWatcher::~ListFileWatcher() {
    // The notifier goes first, since it still refers to the descriptor closed below.
    notifier_.reset();
    if (fd_ >= 0)
        close(fd_);
}

void ListFileWatcher::readEvents() {
    bool changed = false;
    ReadInotifyEvents(fd_, [&](const inotify_event &event) {
        // After a queue overflow events are lost, perhaps one for this name, so it counts as a
        // change.
        if ((event.mask & IN_Q_OVERFLOW) || (event.len > 0 && name_ == event.name))
            changed = true;
    });
    if (changed)
        settle_.start();
}

} // namespace tf
