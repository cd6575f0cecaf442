#include "app/path_icons.h"

#include "dialogs/path_icon.h"
#include "remote/sftp_address.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <sys/stat.h>

namespace tf {

// The queue of paths to look at, and the window's object to tell, which the
// destructor clears: the thread may outlive the window when it hangs on a
// disk, and then only finds that nobody waits any more.
struct PathIcons::Lookup {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::string> paths;
    PathIcons *owner = nullptr;
    bool threadStarted = false;
};

namespace {

int KindOnDisk(const std::string &path) {
    // A server is not asked for an icon: its folders show the remote folder's.
    if (IsSftpAddress(path))
        return 1; // Kind::Folder
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return 3;                       // Kind::Nothing
    return S_ISDIR(st.st_mode) ? 1 : 2; // Kind::Folder : Kind::File
}

} // namespace

PathIcons::PathIcons(QIcon noIcon, QObject *parent)
    : QObject(parent), noIcon_(std::move(noIcon)), lookup_(std::make_shared<Lookup>()) {
    lookup_->owner = this;
}

PathIcons::~PathIcons() {
    std::lock_guard lock(lookup_->mutex);
    lookup_->owner = nullptr;
    lookup_->paths.clear();
    lookup_->wake.notify_all();
}

QIcon PathIcons::icon(const std::string &path) {
    const auto known = kinds_.find(path);
    if (known != kinds_.end())
        return iconOf(path, known->second);
    kinds_.emplace(path, Kind::Pending);
    std::lock_guard lock(lookup_->mutex);
    lookup_->paths.push_back(path);
    lookup_->wake.notify_one();
    if (!lookup_->threadStarted) {
        lookup_->threadStarted = true;
        std::thread([lookup = lookup_] {
            std::unique_lock lock(lookup->mutex);
            for (;;) {
                lookup->wake.wait(lock, [&] { return !lookup->paths.empty() || !lookup->owner; });
                if (!lookup->owner)
                    return;
                const std::string path = std::move(lookup->paths.front());
                lookup->paths.pop_front();
                lock.unlock();
                const int kind = KindOnDisk(path);
                lock.lock();
                if (!lookup->owner)
                    return;
                // Posted while the owner is known to live; a posted call to an
                // object deleted before it runs is dropped.
                PathIcons *owner = lookup->owner;
                QMetaObject::invokeMethod(
                    owner, [owner, path, kind] { owner->found(path, kind); }, Qt::QueuedConnection);
            }
        }).detach();
    }
    return {};
}

void PathIcons::found(const std::string &path, int kind) {
    kinds_[path] = static_cast<Kind>(kind);
    emit iconsFound();
}

QIcon PathIcons::iconOf(const std::string &path, Kind kind) const {
    switch (kind) {
    case Kind::Pending:
        return {};
    case Kind::Folder:
    case Kind::File:
        return PathIcon(path, kind == Kind::Folder);
    case Kind::Nothing:
        break;
    }
    return noIcon_;
}

} // namespace tf
