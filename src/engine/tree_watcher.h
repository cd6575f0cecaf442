#pragma once
// Watches every folder of a tree for changes with inotify, folders made later
// as they appear. It reports what changed in batches, as the kernel hands them
// over, and never looks at a file: the one thing it costs while nothing
// changes is the watches' kernel memory.

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QSocketNotifier;

namespace tf {

struct TreeChange {
    std::string path; // below the root, without a leading "/"
    // The entry went from the tree (removed, or moved out of it).
    bool removal = false;
};

class TreeWatcher : public QObject {
    Q_OBJECT
  public:
    explicit TreeWatcher(QObject *parent = nullptr);
    ~TreeWatcher() override;

    enum class Start { Watching, Failed };
    // Watches root and every folder below it (a file root: the file), but
    // for the folders below it that this user may not read. Failed with
    // problem set when the tree could not be watched whole (the watch limit,
    // a root that cannot be watched); the watcher then reports nothing.
    Start watch(const std::string &root, std::string &problem);
    // The program's own files and folders (full paths): a run writes them,
    // so whatever happens to them, their lock files or their temporaries
    // is no change of the tree, wherever in it they lie, and their folders
    // are not watched. Applies to the tree watched now and the next ones.
    void setOwnFiles(std::vector<std::string> paths);

    // What changed since the last batch.
    std::function<void(const std::vector<TreeChange> &)> onChanges;
    // The kernel dropped changes: anything may have changed.
    std::function<void()> onOverflow;
    // A folder that appeared could not be watched; the watcher reports
    // nothing from now on. problem says why.
    std::function<void(const std::string &problem)> onFailed;
    // The root itself went away or was moved, or its file system unmounted.
    std::function<void()> onRootGone;

    // Reports what the kernel holds now, without waiting for the event loop.
    void readPending();

    // Tests: the number of watches the kernel grants, as a lowered
    // fs.inotify.max_user_watches would.
    static void setWatchLimitForTests(int limit);
    int watchCount() const { return int(folders_.size()); }

  private:
    void placeOwnFiles();
    bool isOwn(const std::string &path) const;
    bool addTree(const std::string &folder, std::string &problem);
    bool addFolder(const std::string &folder, std::string &problem);
    // Stops watching top and every folder below it.
    void unwatchTree(const std::string &top);
    void readEvents();
    void stop();

    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::string root_;
    int rootWatch_ = -1;
    bool fileMode_ = false;
    // Watch descriptor to the folder's path below the root ("" for the root).
    std::unordered_map<int, std::string> folders_;
    std::vector<std::string> ownFiles_;
    // Those of ownFiles_ that lie below the root, by their paths below it,
    // and their lock files'.
    struct OwnFile {
        std::string path;
        std::string lockFile;
    };
    std::vector<OwnFile> ownBelowRoot_;
};

// The line for a watch that the kernel refused for want of watches.
std::string WatchLimitProblem(const std::string &folder);

// Where path lies below root, found by identity, so that a link or another
// name of a folder on the way still finds it; none when it lies elsewhere or
// is root itself.
std::optional<std::string> PlaceBelowRoot(const std::string &root, const std::string &path);

} // namespace tf
