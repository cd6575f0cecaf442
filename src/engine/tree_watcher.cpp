#include "engine/tree_watcher.h"

#include "platform/atomic_file.h"
#include "platform/directory.h"
#include "platform/file_lock.h"
#include "platform/inotify_events.h"
#include "platform/side_file_system.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <unordered_set>

namespace tf {
namespace {

constexpr std::uint32_t kWatchMask = IN_CREATE | IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB |
                                     IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE | IN_DELETE_SELF |
                                     IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

int gWatchLimitForTests = -1;

// The copies a run writes into a watched tree: only their rename into place
// says something.
bool OwnTemporary(const char *name) {
    return std::strncmp(name, ".tandemfold-", 12) == 0;
}

std::string Below(const std::string &folder, const char *name) {
    return folder.empty() ? std::string(name) : folder + "/" + name;
}

} // namespace

std::string WatchLimitProblem(const std::string &folder) {
    return "Can not watch " + folder +
           " for changes: the system's limit of watched folders (fs.inotify.max_user_watches) is "
           "reached. Raise it, for example with \"sysctl fs.inotify.max_user_watches=524288\" in "
           "/etc/sysctl.d/; until then the task is checked every 5 minutes.";
}

std::optional<std::string> PlaceBelowRoot(const std::string &root, const std::string &path) {
    SideFileSystem &side = SideAt(root);
    DirEntry rootEntry;
    std::string absolute = path;
    if (absolute.empty() || side.lookUp(root, rootEntry) != 0)
        return std::nullopt;
    if (absolute[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd))
            return std::nullopt;
        absolute = JoinPath(cwd, absolute);
    }
    while (absolute.size() > 1 && absolute.back() == '/')
        absolute.pop_back();
    // Its links resolved: the watcher walks the tree by its real names and
    // enters no link below the root.
    const std::string existing = side.nearestExisting(absolute);
    if (char *real = existing.empty() ? nullptr : realpath(existing.c_str(), nullptr)) {
        const std::string realExisting = std::strcmp(real, "/") == 0 ? "" : real;
        free(real);
        absolute = realExisting + absolute.substr(existing == "/" ? 0 : existing.size());
        if (absolute.empty())
            absolute = "/";
    }
    std::string below;
    for (std::string at = absolute; !at.empty();) {
        DirEntry entry;
        if (side.lookUp(at, entry) == 0 && entry.device == rootEntry.device &&
            entry.inode == rootEntry.inode) {
            if (below.empty())
                return std::nullopt;
            return below;
        }
        // The top ("/", or a server's) is its own parent.
        const std::string parent = ParentFolder(at);
        if (parent == at)
            break;
        below = below.empty() ? BaseName(at) : BaseName(at) + "/" + below;
        at = parent;
    }
    return std::nullopt;
}

void TreeWatcher::setWatchLimitForTests(int limit) {
    gWatchLimitForTests = limit;
}

TreeWatcher::TreeWatcher(QObject *parent) : QObject(parent) {}

TreeWatcher::~TreeWatcher() {
    stop();
}

void TreeWatcher::stop() {
    // Called from the notifier's own signal too: it goes when that is over.
    if (notifier_) {
        notifier_->setEnabled(false);
        notifier_.release()->deleteLater();
    }
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    folders_.clear();
}

void TreeWatcher::setOwnFiles(std::vector<std::string> paths) {
    ownFiles_ = std::move(paths);
    if (fd_ >= 0)
        placeOwnFiles();
}

void TreeWatcher::placeOwnFiles() {
    ownBelowRoot_.clear();
    if (fileMode_)
        return;
    for (const std::string &file : ownFiles_)
        if (const std::optional<std::string> below = PlaceBelowRoot(root_, file))
            ownBelowRoot_.push_back({*below, LockFilePath(*below)});
}

bool TreeWatcher::isOwn(const std::string &path) const {
    for (const OwnFile &own : ownBelowRoot_) {
        if (path.compare(0, own.path.size(), own.path) == 0 &&
            (path.size() == own.path.size() || path[own.path.size()] == '/'))
            return true;
        if (path == own.lockFile || IsTemporaryOf(own.path, path))
            return true;
    }
    return false;
}

TreeWatcher::Start TreeWatcher::watch(const std::string &root, std::string &problem) {
    stop();
    root_ = root.size() > 1 && root.back() == '/' ? root.substr(0, root.size() - 1) : root;
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        problem = "Can not watch " + root_ + " for changes: " + std::strerror(errno) +
                  " (fs.inotify.max_user_instances); the task is checked every 5 minutes.";
        return Start::Failed;
    }
    DirEntry rootEntry;
    fileMode_ = SideAt(root_).lookUp(root_, rootEntry) == 0 && !rootEntry.isFolder();
    placeOwnFiles();
    if (fileMode_ ? !addFolder("", problem) : !addTree("", problem)) {
        stop();
        return Start::Failed;
    }
    rootWatch_ = -1;
    for (const auto &[wd, folder] : folders_)
        if (folder.empty())
            rootWatch_ = wd;
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TreeWatcher::readEvents);
    return Start::Watching;
}

bool TreeWatcher::addFolder(const std::string &folder, std::string &problem) {
    const std::string path = folder.empty() ? root_ : root_ + "/" + folder;
    if (gWatchLimitForTests >= 0 && int(folders_.size()) >= gWatchLimitForTests) {
        problem = WatchLimitProblem(path);
        return false;
    }
    // A file source is watched itself; a root given as a link is followed,
    // as the run follows it, and no link below it is.
    std::uint32_t mask = fileMode_ ? kWatchMask & ~IN_ONLYDIR : kWatchMask;
    if (folder.empty())
        mask &= ~IN_DONT_FOLLOW;
    const int wd = inotify_add_watch(fd_, path.c_str(), mask);
    if (wd >= 0) {
        folders_[wd] = folder;
        return true;
    }
    // Gone since it was listed, or a link: nothing to watch there.
    if (errno == ENOENT || errno == ENOTDIR)
        return true;
    // A folder below the root that this user may not read (a root-only
    // lost+found): the walks cannot read it either, so nothing in it is
    // missed by leaving it out.
    if ((errno == EACCES || errno == EPERM) && !folder.empty())
        return true;
    problem = errno == ENOSPC ? WatchLimitProblem(path)
                              : "Can not watch " + path + " for changes: " + std::strerror(errno) +
                                    "; the task is checked every 5 minutes.";
    return false;
}

// The watch on a folder comes before its listing: a folder made in it between
// the two is then either listed or reported.
bool TreeWatcher::addTree(const std::string &top, std::string &problem) {
    std::vector<std::string> pending{top};
    while (!pending.empty()) {
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        if (!addFolder(folder, problem))
            return false;
        const std::string path = folder.empty() ? root_ : root_ + "/" + folder;
        // Files by name: only the folders are looked at. A link is never
        // entered, as the walks do not enter it either.
        const std::unique_ptr<FolderReading> reading =
            SideAt(path).listFolder(path, EntryDetail::FilesByName);
        DirEntry entry;
        while (reading->next(entry))
            if (entry.isFolder() && !entry.isLink() && !isOwn(Below(folder, entry.name.c_str())))
                pending.push_back(Below(folder, entry.name.c_str()));
    }
    return true;
}

void TreeWatcher::unwatchTree(const std::string &top) {
    for (auto it = folders_.begin(); it != folders_.end();) {
        const std::string &folder = it->second;
        if (folder.compare(0, top.size(), top) == 0 &&
            (folder.size() == top.size() || folder[top.size()] == '/')) {
            inotify_rm_watch(fd_, it->first);
            it = folders_.erase(it);
        } else {
            ++it;
        }
    }
}

void TreeWatcher::readPending() {
    if (fd_ >= 0)
        readEvents();
}

void TreeWatcher::readEvents() {
    std::vector<TreeChange> changes;
    // A move inside the tree shows as a pair with one cookie: the renamed
    // entry is there under its new name, nothing was removed.
    std::unordered_set<std::uint32_t> movedIn;
    struct MovedOut {
        std::uint32_t cookie;
        std::string path;
        bool folder;
    };
    std::vector<MovedOut> movedOut;
    std::vector<std::string> newFolders;
    bool overflow = false, rootGone = false;
    ReadInotifyEvents(fd_, [&](const inotify_event &event) {
        if (event.mask & IN_Q_OVERFLOW) {
            overflow = true;
            return;
        }
        const auto folder = folders_.find(event.wd);
        if (folder == folders_.end())
            return;
        if (event.mask & IN_IGNORED) {
            if (event.wd == rootWatch_)
                rootGone = true;
            folders_.erase(folder);
            return;
        }
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
            if (event.wd == rootWatch_)
                rootGone = true;
            return;
        }
        if (event.len == 0) {
            if (fileMode_ && (event.mask & (IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB)))
                changes.push_back({"", false});
            return;
        }
        if (OwnTemporary(event.name))
            return;
        const std::string path = Below(folder->second, event.name);
        if (isOwn(path))
            return;
        if ((event.mask & IN_ISDIR) && (event.mask & (IN_CREATE | IN_MOVED_TO)))
            newFolders.push_back(path);
        if (event.mask & IN_MOVED_TO)
            movedIn.insert(event.cookie);
        if (event.mask & IN_MOVED_FROM)
            movedOut.push_back({event.cookie, path, (event.mask & IN_ISDIR) != 0});
        else
            changes.push_back({path, (event.mask & IN_DELETE) != 0});
    });
    for (const MovedOut &moved : movedOut) {
        const bool gone = movedIn.count(moved.cookie) == 0;
        changes.push_back({moved.path, gone});
        // Changes out there are no longer the tree's.
        if (gone && moved.folder)
            unwatchTree(moved.path);
    }
    // Folders made, renamed or moved away while events were dropped told
    // nobody: the whole tree is walked again. A folder watched already gets
    // its watch back, and the watches of folders no longer found go.
    std::unordered_map<int, std::string> watchedBefore;
    if (overflow && !fileMode_) {
        watchedBefore.swap(folders_);
        newFolders = {""};
    }
    for (const std::string &folder : newFolders) {
        std::string problem;
        if (!addTree(folder, problem)) {
            stop();
            if (onFailed)
                onFailed(problem);
            return;
        }
    }
    for (const auto &[wd, folder] : watchedBefore)
        if (folders_.count(wd) == 0)
            inotify_rm_watch(fd_, wd);
    if (!watchedBefore.empty() && folders_.count(rootWatch_) == 0)
        rootGone = true;
    if (overflow && onOverflow)
        onOverflow();
    if (!changes.empty() && onChanges)
        onChanges(changes);
    if (rootGone) {
        stop();
        if (onRootGone)
            onRootGone();
    }
}

} // namespace tf
