#pragma once
// Reads ahead of a walk: while the walk works in one folder, a few helper
// threads list the folders of the task's trees that it will enter next and
// ask the file system for their entries' metadata, so that the walk finds it
// in the cache instead of waiting for the disk one entry at a time.
//
// On a local disk the helpers start only once the walk is seen waiting for
// the disk: on a warm cache they would only take the walk's processor time.
// Where a tree lies on a network or FUSE volume every listing waits a round
// trip, warm or not, and they start with the walk: the walk then waits about
// one round trip per level of the tree instead of one per folder.
//
// The helpers only read: they list folders and look at entries (never
// opening a file, never following a link, never entering anything but real
// folders). What they learn is not passed to the walk; the walk decides
// everything itself, as without them. They stay a bounded number of folders
// ahead of the walk and stop when the read-ahead is destroyed.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tf {

class MetadataReadAhead {
public:
    // Reads ahead in the trees below roots with up to the given number of
    // threads (none: nothing is read ahead), once the walk is slow, or at
    // once (always when a root is on a network or FUSE volume).
    MetadataReadAhead(const std::vector<std::string> &roots, int threads, bool atOnce = false);
    ~MetadataReadAhead();
    MetadataReadAhead(const MetadataReadAhead &) = delete;
    MetadataReadAhead &operator=(const MetadataReadAhead &) = delete;

    // The walk has listed one more folder (of the source or the target), of
    // so many entries, in so much time.
    void folderWalked(std::chrono::steady_clock::duration listing, std::size_t entries);

    // The helpers a walk gets on this machine.
    static int DefaultThreads();

private:
    void start();
    void work();
    // Lists folder (relative below a root) and adds the subfolders not yet
    // in subfolders, as relative paths ending in "/".
    void readFolder(const std::string &folder, const std::string &relative,
                    std::vector<std::string> &subfolders);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::string> roots_;   // each ending in "/"
    std::vector<std::string> pending_; // folders below the roots to read, the next on top
    std::size_t read_ = 0;             // folders the helpers have read
    std::size_t walked_ = 0;           // folders the walk has listed
    std::atomic<bool> stopping_{false};
    int threadCount_ = 0;
    // The walk's listings so far, while no helper runs.
    std::chrono::steady_clock::duration listingTime_{};
    std::size_t listedEntries_ = 0;
    std::vector<std::thread> threads_;
};

} // namespace tf
