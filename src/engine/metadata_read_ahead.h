#pragma once
// Reads ahead of a walk: while the walk works in one folder, a few helper
// threads list the folders of the task's trees that it will enter next, on
// every side together, and keep each complete listing for the walk, which
// takes it when it comes to that folder instead of listing the folder again.
// Where a tree lies on a network or FUSE volume every listing waits a round
// trip, and the walk then waits about one round trip per level of the tree
// instead of one per folder; on a local disk the helpers list the folders
// in parallel.
//
// The helpers only read: they list folders (never opening a file, never
// following a link, never entering anything but real folders). They decide
// nothing: the walk checks a listing it takes as it checks its own, and a
// folder that no helper has listed whole, or whose listing failed, the walk
// lists itself. They go ahead in the order the walk enters the folders, keep
// a bounded amount of listings waiting, and stop when the read-ahead is
// destroyed.

#include "engine/kept_listing.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tf {

class MetadataReadAhead {
  public:
    // The order in which the walk enters the subfolders of a folder: as the
    // listing of the first root gave them (then those only the other roots
    // hold), or by their names.
    enum class WalkOrder { AsListed, ByName };

    // Reads ahead in the trees below roots with up to the given number of
    // threads (none: nothing is read ahead), once the walk is slow, or at
    // once (always when a root is on a network or FUSE volume).
    MetadataReadAhead(const std::vector<std::string> &roots, int threads, bool atOnce = false,
                      WalkOrder order = WalkOrder::AsListed);
    ~MetadataReadAhead();
    MetadataReadAhead(const MetadataReadAhead &) = delete;
    MetadataReadAhead &operator=(const MetadataReadAhead &) = delete;

    // The walk is about to list folder, below roots[root]. A helper's
    // listing of it where one has it whole, made a moment ago, of the folder
    // its path still leads to; while a helper is still listing it, the walk
    // waits, asking keepWaiting in between (false: it waits no longer).
    // Otherwise nullptr, and the walk lists it itself.
    std::unique_ptr<KeptListing> take(std::size_t root, const std::string &folder,
                                      const std::function<bool()> &keepWaiting);

    // The walk is at folder below roots[root], whose entries it has: listed
    // by itself in so much time (listedByWalk), or taken from a helper or
    // known already (then entries may be empty). The helpers go on from
    // there.
    void folderWalked(std::size_t root, const std::string &folder,
                      const std::vector<DirEntry> &entries, bool listedByWalk,
                      std::chrono::steady_clock::duration listing = {});

    // The helpers a walk gets on this machine.
    static int DefaultThreads();

  private:
    // One folder below the roots, on every root at once.
    struct Side {
        std::unique_ptr<KeptListing> listing; // none where it failed or did not fit
        bool ready = false;                   // a helper is done with it
    };
    struct Unit {
        enum class State { Pending, Listing, Listed, ListedByWalk };
        std::string relative; // "" for the roots, else ending in "/"
        State state = State::Pending;
        std::uint64_t serial = 0; // of the helper's claim, once Listing
        std::vector<Side> sides;  // by root, once Listing
        // All of its subfolders are units (or were, before the walk passed
        // them).
        bool subfoldersKnown = false;
    };
    using Units = std::map<std::string, Unit>; // by their place in the walk's order

    void start();
    void work();
    // A subfolder as a listing of one root showed it: its name and its
    // place among that listing's subfolders.
    struct Subfolder {
        std::size_t root;
        std::size_t position;
        std::string name;
    };
    // A unit a helper lists, as it began.
    struct Claim {
        std::string key;
        std::uint64_t serial;
    };
    // Lists the unit of claim on every root, handing each root's listing to
    // the walk as soon as it is done: kept where it was read whole and
    // fitted beside the others waiting (room for one is set aside as the
    // helper begins). Adds its subfolders to subfolders.
    void list(const Claim &claim, const std::string &relative, std::vector<Subfolder> &subfolders);
    // What follows are called with mutex_ held.
    // The unit of claim, unless the walk has passed it meanwhile.
    Unit *claimed(const Claim &claim);
    void publish(const Claim &claim, std::size_t root, std::unique_ptr<KeptListing> listing);
    // Makes the unit at key know its subfolders; false when the units to
    // list are too many already for all to be added.
    bool addSubfolders(const std::string &key, const std::vector<Subfolder> &subfolders);
    // Where a subfolder of the unit at key comes in the walk's order.
    std::string keyOf(const std::string &key, const Subfolder &subfolder) const;
    // The walk has come to unit: what lies before it in the walk's order is
    // past.
    void walkCameTo(Units::iterator unit);
    void erase(Units::iterator unit);
    // A helper may begin another folder.
    bool workWaiting() const;
    // ... and one waits for it.
    bool helperWanted() const;
    // The unit of folder below roots[root], or units_.end().
    Units::iterator unitOf(std::size_t root, const std::string &folder);

    std::vector<std::string> roots_; // each ending in "/"
    const WalkOrder order_;
    std::mutex mutex_;
    std::condition_variable wake_;   // a helper: there is work, or the end
    std::condition_variable listed_; // the walk: a root of a unit was listed
    Units units_;
    std::unordered_map<std::string, std::string> keys_; // relative path to key
    std::set<std::string> pending_;                     // keys of units to list
    std::size_t ahead_ = 0;         // units being listed or listed that the walk has not passed
    std::size_t keptBytes_ = 0;     // of the listings waiting
    std::size_t reservedBytes_ = 0; // for the listings being made
    std::uint64_t serials_ = 0;     // claims so far
    int idle_ = 0;                  // helpers waiting for work
    bool walkWaiting_ = false;      // for a listing a helper is making
    std::atomic<bool> stopping_{false};
    int threadCount_ = 0;
    // The walk's listings so far, while no helper runs.
    std::chrono::steady_clock::duration listingTime_{};
    std::size_t listedEntries_ = 0;
    std::vector<std::thread> threads_;
};

} // namespace tf
