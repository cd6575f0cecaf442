#include "engine/metadata_read_ahead.h"

#include "platform/side_file_system.h"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <unordered_set>

namespace tf {

namespace {

// How many folders the helpers may have listed ahead of the walk at most:
// enough to keep the disk busy, not so much that what they read leaves the
// cache again before the walk comes to it. (Measured on 100,000 files in
// 5,000 folders: 512 ahead left the walk waiting; 4,096 and more were as fast
// as it gets.)
constexpr std::size_t kFoldersAhead = 4096;
// The listings waiting for the walk hold this much memory at most; a folder
// too large to fit is listed by the walk itself. (Measured on 300,000 files
// in 15,000 folders, warm and cold: 1 MiB as fast as 2 MiB.)
constexpr std::size_t kKeptBytes = std::size_t(1) << 20;
// Set aside at a time for a listing being made: enough for most folders at
// once. A helper begins a folder only while that much is left, and a listing
// that outgrows what is left is not kept.
constexpr std::size_t kReserveStep = std::size_t(32) << 10;
// Folders known and not yet listed at most; beyond that a folder is read
// ahead only once the walk has come to the folder that holds it.
constexpr std::size_t kMaxPending = 4096;
// A listing that waited longer than the walk takes to list a large folder
// itself is too old to decide from: the folder is listed anew.
constexpr std::chrono::seconds kFreshFor(2);
// A folder's entries listed from the cache take a few microseconds each; from
// the disk, tens. A walk whose listings took longer than this per entry, and
// by more than a moment (the first listings pay for starting up), is waiting
// for the disk.
constexpr std::chrono::microseconds kSlowPerEntry(8);
constexpr std::chrono::milliseconds kMoment(5);
// Where subfolders of the other roots come after those of the first one.
constexpr std::uint32_t kOtherRoots = 0x80000000u;

bool AnyOnNetworkOrFuse(const std::vector<std::string> &roots) {
    for (const std::string &root : roots)
        if (SideAt(root).isNetworkOrFuse(root))
            return true;
    return false;
}

bool IsRealFolder(const DirEntry &entry) {
    // A link is never entered, whatever it leads to.
    return entry.isFolder() && !entry.isLink();
}

} // namespace

int MetadataReadAhead::DefaultThreads() {
    // The helpers mostly wait for the disk, so more of them than cores pays.
    // Measured on two cores and a virtual disk: 4 helpers 1.1-1.3 s, 8 helpers
    // 0.8-0.9 s, 12 and 16 helpers 1.0-1.1 s, none 1.9 s.
    return 8;
}

MetadataReadAhead::MetadataReadAhead(const std::vector<std::string> &roots, int threads,
                                     bool atOnce, WalkOrder order)
    : order_(order), threadCount_(threads) {
    for (const std::string &root : roots)
        roots_.push_back(root.empty() || root.back() == '/' ? root : root + "/");
    if (threads <= 0)
        return;
    units_.emplace("", Unit{});
    keys_.emplace("", "");
    pending_.insert("");
    if (atOnce || AnyOnNetworkOrFuse(roots))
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

MetadataReadAhead::Units::iterator MetadataReadAhead::unitOf(std::size_t root,
                                                             const std::string &folder) {
    if (root >= roots_.size())
        return units_.end();
    const std::string &top = roots_[root];
    const std::string path = WithTrailingSlash(folder);
    if (path.compare(0, top.size(), top) != 0)
        return units_.end();
    const auto key = keys_.find(path.substr(top.size()));
    return key == keys_.end() ? units_.end() : units_.find(key->second);
}

std::unique_ptr<KeptListing> MetadataReadAhead::take(std::size_t root, const std::string &folder,
                                                     const std::function<bool()> &keepWaiting) {
    if (threads_.empty())
        return nullptr;
    std::unique_ptr<KeptListing> listing;
    bool wakeHelper = false;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        auto unit = unitOf(root, folder);
        if (unit == units_.end())
            return nullptr;
        if (unit->second.state == Unit::State::Pending) {
            // No helper has begun it: the walk's own listing is as quick.
            pending_.erase(unit->first);
            unit->second.state = Unit::State::ListedByWalk;
            return nullptr;
        }
        const std::string key = unit->first;
        const auto ready = [&] {
            return unit == units_.end() || unit->second.state != Unit::State::Listing ||
                   unit->second.sides[root].ready;
        };
        while (!ready()) {
            walkWaiting_ = true;
            listed_.wait_for(lock, std::chrono::milliseconds(5));
            walkWaiting_ = false;
            lock.unlock();
            const bool waiting = keepWaiting();
            lock.lock();
            if (!waiting)
                return nullptr;
            unit = units_.find(key);
        }
        if (unit == units_.end() || unit->second.state == Unit::State::ListedByWalk)
            return nullptr;
        listing = std::move(unit->second.sides[root].listing);
        if (!listing)
            return nullptr;
        keptBytes_ -= listing->bytes();
        wakeHelper = helperWanted();
    }
    if (wakeHelper)
        wake_.notify_one();
    if (std::chrono::steady_clock::now() - listing->listedAt() > kFreshFor ||
        !listing->stillAt(folder))
        return nullptr;
    return listing;
}

void MetadataReadAhead::folderWalked(std::size_t root, const std::string &folder,
                                     const std::vector<DirEntry> &entries, bool listedByWalk,
                                     std::chrono::steady_clock::duration listing) {
    if (threads_.empty()) {
        // Started once, from the walk's thread only: no lock is needed here.
        if (!listedByWalk)
            return;
        listingTime_ += listing;
        listedEntries_ += entries.size();
        if (threadCount_ > 0 && listingTime_ > kSlowPerEntry * listedEntries_ + kMoment)
            start();
        return;
    }
    bool wakeHelper = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto unit = unitOf(root, folder);
        if (unit == units_.end())
            return;
        walkCameTo(unit);
        // What the walk listed itself, the helpers go on below.
        if (listedByWalk || !unit->second.subfoldersKnown) {
            std::vector<Subfolder> subfolders;
            std::size_t position = 0;
            for (const DirEntry &entry : entries)
                if (IsRealFolder(entry))
                    subfolders.push_back({root, position++, entry.name});
            addSubfolders(unit->first, subfolders);
        }
        wakeHelper = helperWanted();
    }
    if (wakeHelper)
        wake_.notify_one();
}

bool MetadataReadAhead::workWaiting() const {
    return !pending_.empty() && ahead_ < kFoldersAhead &&
           keptBytes_ + reservedBytes_ + kReserveStep <= kKeptBytes;
}

bool MetadataReadAhead::helperWanted() const {
    return idle_ > 0 && workWaiting();
}

void MetadataReadAhead::walkCameTo(Units::iterator unit) {
    // The walk goes through the folders in their order and never comes
    // back: listings before this one are of folders it has passed (or will
    // never enter), and go.
    while (units_.begin() != unit)
        erase(units_.begin());
}

void MetadataReadAhead::erase(Units::iterator unit) {
    Unit &u = unit->second;
    switch (u.state) {
    case Unit::State::Pending:
        pending_.erase(unit->first);
        break;
    case Unit::State::Listing:
    case Unit::State::Listed:
        // A helper still at it finds its unit gone and keeps nothing more.
        for (const Side &side : u.sides)
            if (side.listing)
                keptBytes_ -= side.listing->bytes();
        --ahead_;
        break;
    case Unit::State::ListedByWalk:
        break;
    }
    keys_.erase(u.relative);
    units_.erase(unit);
}

std::string MetadataReadAhead::keyOf(const std::string &key, const Subfolder &subfolder) const {
    std::string sub = key;
    if (order_ == WalkOrder::ByName) {
        // No name holds a NUL: a name that begins another one comes first,
        // as it does among the names themselves.
        sub += subfolder.name;
        sub += '\0';
        return sub;
    }
    const std::uint32_t place =
        (subfolder.root == 0 ? 0 : kOtherRoots) +
        std::uint32_t(std::min<std::size_t>(subfolder.position, kOtherRoots - 1));
    for (int shift = 24; shift >= 0; shift -= 8)
        sub += char((place >> shift) & 0xff);
    return sub;
}

bool MetadataReadAhead::addSubfolders(const std::string &key,
                                      const std::vector<Subfolder> &subfolders) {
    const auto unit = units_.find(key);
    if (unit == units_.end())
        return false;
    const std::string &relative = unit->second.relative;
    bool all = true;
    for (const Subfolder &subfolder : subfolders) {
        std::string subRelative = relative + subfolder.name + "/";
        if (keys_.count(subRelative))
            continue;
        if (pending_.size() >= kMaxPending) {
            all = false;
            break;
        }
        std::string subKey = keyOf(key, subfolder);
        Unit sub;
        sub.relative = subRelative;
        if (!units_.emplace(subKey, std::move(sub)).second)
            continue;
        keys_.emplace(std::move(subRelative), subKey);
        pending_.insert(std::move(subKey));
    }
    if (all)
        unit->second.subfoldersKnown = true;
    return all;
}

MetadataReadAhead::Unit *MetadataReadAhead::claimed(const Claim &claim) {
    const auto unit = units_.find(claim.key);
    return unit != units_.end() && unit->second.state == Unit::State::Listing &&
                   unit->second.serial == claim.serial
               ? &unit->second
               : nullptr;
}

void MetadataReadAhead::publish(const Claim &claim, std::size_t root,
                                std::unique_ptr<KeptListing> listing) {
    Unit *unit = claimed(claim);
    if (!unit)
        return;
    if (listing)
        keptBytes_ += listing->bytes();
    unit->sides[root] = {std::move(listing), true};
    if (walkWaiting_)
        listed_.notify_one();
}

void MetadataReadAhead::work() {
    std::vector<Subfolder> subfolders;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // One helper is woken at a time, and wakes the next while there is
        // more to do: a wake of all for each folder would cost more than
        // the listings on a warm cache.
        ++idle_;
        wake_.wait(lock, [this] { return stopping_ || workWaiting(); });
        --idle_;
        if (stopping_)
            return;
        // The next folder in the walk's order.
        const Claim claim{*pending_.begin(), ++serials_};
        pending_.erase(pending_.begin());
        Unit &unit = units_.at(claim.key);
        unit.state = Unit::State::Listing;
        unit.serial = claim.serial;
        unit.sides.resize(roots_.size());
        ++ahead_;
        const std::string relative = unit.relative;
        reservedBytes_ += kReserveStep;
        if (helperWanted())
            wake_.notify_one();
        lock.unlock();
        subfolders.clear();
        list(claim, relative, subfolders);
        lock.lock();
        Unit *listed = claimed(claim);
        if (!listed)
            continue; // the walk has passed it meanwhile
        listed->state = Unit::State::Listed;
        addSubfolders(claim.key, subfolders);
    }
}

void MetadataReadAhead::list(const Claim &claim, const std::string &relative,
                             std::vector<Subfolder> &subfolders) {
    std::size_t reserved = kReserveStep;   // set aside as the helper began
    std::unordered_set<std::string> known; // subfolders an earlier root gave
    for (std::size_t root = 0; root < roots_.size(); ++root) {
        const std::string folder = roots_[root] + relative;
        const std::unique_ptr<FolderReading> reading = SideAt(folder).listFolder(folder);
        std::vector<DirEntry> entries;
        std::size_t names = 0; // bytes of the names kept beside the entries
        bool keep = reading->isOpen();
        if (!keep) {
            std::lock_guard<std::mutex> lock(mutex_);
            publish(claim, root, nullptr);
        }
        std::size_t position = 0;
        DirEntry entry;
        while (!stopping_ && reading->next(entry)) {
            if (IsRealFolder(entry)) {
                if (root == 0 || !known.count(entry.name)) {
                    if (root + 1 < roots_.size())
                        known.insert(entry.name);
                    subfolders.push_back({root, position, entry.name});
                }
                ++position;
            }
            if (!keep)
                continue;
            // What the listing holds once this entry is in, the vector grown
            // as it grows.
            const std::size_t capacity = entries.size() < entries.capacity()
                                             ? entries.capacity()
                                             : std::max<std::size_t>(1, 2 * entries.capacity());
            const std::size_t name = KeptListing::NameBytes(entry);
            const std::size_t needed = KeptListing::BytesFor(capacity, names + name);
            while (keep && needed > reserved) {
                // More room, while the listings waiting leave some; where
                // none is left the walk lists the folder itself, and need not
                // wait for this listing to end.
                std::lock_guard<std::mutex> lock(mutex_);
                const std::size_t free =
                    kKeptBytes - std::min(kKeptBytes, keptBytes_ + reservedBytes_);
                keep = free > 0;
                const std::size_t more = std::min(kReserveStep, free);
                reservedBytes_ += more;
                reserved += more;
                if (!keep)
                    publish(claim, root, nullptr);
            }
            if (keep) {
                entries.push_back(std::move(entry));
                names += name;
            } else {
                entries = {};
            }
        }
        if (!keep)
            continue;
        std::unique_ptr<KeptListing> listing;
        if (!stopping_ && reading->error() == 0)
            listing = std::make_unique<KeptListing>(std::move(entries), *reading);
        std::lock_guard<std::mutex> lock(mutex_);
        if (listing) {
            // Its room goes from this listing's reservation to those waiting.
            const std::size_t moved = std::min(reserved, listing->bytes());
            reserved -= moved;
            reservedBytes_ -= moved;
        }
        publish(claim, root, std::move(listing));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    reservedBytes_ -= reserved;
}

} // namespace tf
