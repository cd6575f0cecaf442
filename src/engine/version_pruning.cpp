#include "engine/version_pruning.h"

#include "engine/version_listing.h"
#include "engine/version_names.h"
#include "platform/directory.h"
#include "platform/op_result.h"
#include "platform/path_removal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {
namespace {

// Stamps read in the order of time: a version is older than the days when
// its stamp comes before the stamp of that moment.
std::string OldestKeptStamp(const VersionKeeping &keeping, std::time_t now) {
    return keeping.days <= 0 ? "" : VersionStamp(now - std::time_t(keeping.days) * 24 * 60 * 60);
}

// A run's folder emptied by the pruning goes with it, and so does each
// folder inside it left empty, up to the versions folder itself.
void RemoveEmptiedFolders(const std::string &versionsFolder, std::string folder) {
    const std::string root = WithTrailingSlash(versionsFolder);
    while (folder.size() > root.size() && folder.compare(0, root.size(), root) == 0) {
        if (rmdir(folder.c_str()) != 0)
            return;
        folder = ParentFolder(folder);
    }
}

// Removes the versions that go, a folder at a time: most of them are files
// and links, each one look and one removal through the folder held open.
class Removal {
  public:
    explicit Removal(PruneOutcome &outcome) : outcome_(outcome) {}
    ~Removal() { hold(""); }
    Removal(const Removal &) = delete;
    Removal &operator=(const Removal &) = delete;

    void remove(const StoredVersion &version) {
        if (version.folder) {
            count(version, DeletePath(version.path, false));
            return;
        }
        const std::string parent = ParentFolder(version.path);
        if (parent != heldPath_)
            hold(parent);
        const std::string name = BaseName(version.path);
        if (held_ < 0) {
            count(version, OpResult::Failed(heldError_));
            return;
        }
        struct stat st;
        if (fstatat(held_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            count(version, OpResult::Failed(errno));
            return;
        }
        // Made a folder since it was listed: what is in it is not known.
        if (S_ISDIR(st.st_mode)) {
            count(version, OpResult::Failed(EISDIR));
            return;
        }
        StoredVersion measured = version;
        measured.bytes = std::uint64_t(st.st_size);
        count(measured,
              unlinkat(held_, name.c_str(), 0) == 0 ? OpResult() : OpResult::Failed(errno));
    }

  private:
    void hold(const std::string &folder) {
        if (held_ >= 0)
            close(held_);
        heldPath_ = folder;
        held_ = folder.empty()
                    ? -1
                    : open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        heldError_ = errno;
    }
    void count(const StoredVersion &version, const OpResult &removed) {
        if (!removed) {
            outcome_.errors.push_back("Can not remove " + version.path + ": " +
                                      removed.errorText());
            return;
        }
        ++outcome_.removed;
        outcome_.bytes += version.bytes;
    }

    PruneOutcome &outcome_;
    std::string heldPath_;
    int held_ = -1;
    int heldError_ = 0;
};

} // namespace

PruneOutcome PruneVersions(const std::string &folder, const VersionKeeping &keeping,
                           std::time_t now) {
    PruneOutcome outcome;
    // A file's bytes are looked at only when it goes.
    VersionListing listing = ListVersions(folder, keeping.naming, EntryDetail::FilesByName);
    outcome.errors = std::move(listing.unreadable);
    std::map<std::string, std::vector<const StoredVersion *>> byFile;
    for (const StoredVersion &version : listing.versions)
        byFile[version.original].push_back(&version);
    const std::size_t atLeast = std::size_t(std::max(keeping.keepAtLeast, 0));
    const std::size_t atMost = std::size_t(std::max(keeping.keepAtMost, 0));
    const std::string oldestKept = OldestKeptStamp(keeping, now);
    std::vector<const StoredVersion *> going;
    for (auto &[original, versions] : byFile) {
        std::sort(versions.begin(), versions.end(),
                  [](const StoredVersion *a, const StoredVersion *b) {
                      return a->time.newerThan(b->time);
                  });
        for (std::size_t i = 0; i < versions.size(); ++i) {
            const bool tooMany = atMost > 0 && i >= atMost;
            const bool expired = versions[i]->time.stamp < oldestKept;
            if (tooMany || (i >= atLeast && expired))
                going.push_back(versions[i]);
        }
    }
    // In the order the listing met them: each folder's versions together, so
    // that it is opened once, and in the folder's own order, which is the
    // order its file system removes names fastest in.
    std::sort(going.begin(), going.end(), std::less<const StoredVersion *>());
    Removal removal(outcome);
    std::set<std::string> emptied;
    for (const StoredVersion *version : going) {
        removal.remove(*version);
        emptied.insert(ParentFolder(version->path));
    }
    if (keeping.naming == VersionNaming::FolderPerRun)
        // The deepest first: a folder is empty only once those inside it went.
        for (auto it = emptied.rbegin(); it != emptied.rend(); ++it)
            RemoveEmptiedFolders(folder, *it);
    return outcome;
}

} // namespace tf
