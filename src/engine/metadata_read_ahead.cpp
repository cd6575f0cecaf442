#include "engine/metadata_read_ahead.h"

#include "platform/side_file_system.h"

#include <system_error>
#include <unordered_set>

namespace tf {

namespace {

// How far the helpers may get ahead of the walk, in folders: enough to keep
// the disk busy, not so much that what they read leaves the cache again
// before the walk comes to it. (Measured on 100,000 files in 5,000 folders:
// 512 ahead left the walk waiting; 4,096 and more were as fast as it gets.)
constexpr std::size_t kFoldersAhead = 4096;
// Folders waiting to be read at most; beyond that a folder is simply not
// read ahead (memory stays flat on any tree).
constexpr std::size_t kMaxPending = 65536;
// A folder's entries listed from the cache take a few microseconds each; from
// the disk, tens. A walk whose listings took longer than this per entry, and
// by more than a moment (the first listings pay for starting up), is waiting
// for the disk.
constexpr std::chrono::microseconds kSlowPerEntry(8);
constexpr std::chrono::milliseconds kMoment(5);

bool AnyOnNetworkOrFuse(const std::vector<std::string> &roots) {
    for (const std::string &root : roots)
        if (SideAt(root).isNetworkOrFuse(root))
            return true;
    return false;
}

} // namespace

int MetadataReadAhead::DefaultThreads() {
    // The helpers mostly wait for the disk, so more of them than cores pays.
    // Measured on two cores and a virtual disk: 4 helpers 1.1-1.3 s, 8 helpers
    // 0.8-0.9 s, 12 and 16 helpers 1.0-1.1 s, none 1.9 s.
    return 8;
}

MetadataReadAhead::MetadataReadAhead(const std::vector<std::string> &roots, int threads,
                                     bool atOnce)
    : threadCount_(threads) {
    for (const std::string &root : roots)
        roots_.push_back(root.empty() || root.back() == '/' ? root : root + "/");
    pending_.push_back(""); // the roots themselves
    if (threads > 0 && (atOnce || AnyOnNetworkOrFuse(roots)))
        start();
}

void MetadataReadAhead::start() {
    // A system out of threads leaves the walk with fewer helpers, or none:
    // it only goes slower.
    try {
        for (int i = 0; i < threadCount_; ++i)
            threads_.emplace_back([this] { work(); });
    } catch (const std::system_error &) {
    }
    threadCount_ = 0; // started once
}

MetadataReadAhead::~MetadataReadAhead() {
    {
        // Set under the lock, so that no helper misses it between its test
        // and its wait.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread &t : threads_)
        t.join();
}

void MetadataReadAhead::folderWalked(std::chrono::steady_clock::duration listing,
                                     std::size_t entries) {
    if (threads_.empty()) {
        // Started once, from the walk's thread only: no lock is needed here.
        listingTime_ += listing;
        listedEntries_ += entries;
        if (threadCount_ > 0 && listingTime_ > kSlowPerEntry * listedEntries_ + kMoment)
            start();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++walked_;
    }
    wake_.notify_one();
}

void MetadataReadAhead::work() {
    std::vector<std::string> subfolders;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] {
            return stopping_ || (!pending_.empty() && read_ < walked_ + kFoldersAhead);
        });
        if (stopping_)
            return;
        const std::string relative = std::move(pending_.back());
        pending_.pop_back();
        read_ += roots_.size();
        lock.unlock();
        // The same folder on every side together: the walk lists the source
        // folder and its target counterpart one after the other.
        subfolders.clear();
        for (const std::string &root : roots_)
            readFolder(root + relative, relative, subfolders);
        lock.lock();
        // The walk goes into the first subfolder first: it goes on top.
        for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it) {
            if (pending_.size() >= kMaxPending)
                break;
            pending_.push_back(std::move(*it));
        }
        if (!subfolders.empty())
            wake_.notify_all();
    }
}

void MetadataReadAhead::readFolder(const std::string &folder, const std::string &relative,
                                   std::vector<std::string> &subfolders) {
    const std::unique_ptr<FolderReading> reading = SideAt(folder).listFolder(folder);
    // Subfolders that a side read before already gave.
    std::unordered_set<std::string> known(subfolders.begin(), subfolders.end());
    DirEntry entry;
    while (!stopping_ && reading->next(entry)) {
        // A link is never entered, whatever it leads to.
        if (!entry.isFolder() || entry.isLink())
            continue;
        std::string sub = relative + entry.name + "/";
        if (known.empty() || !known.count(sub))
            subfolders.push_back(std::move(sub));
    }
}

} // namespace tf
