#include "engine/version_pruning.h"

#include "engine/version_listing.h"
#include "engine/version_names.h"
#include "platform/directory.h"
#include "platform/op_result.h"
#include "platform/side_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <set>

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
        if (SideAt(folder).removeEmptyFolder(folder) != 0)
            return;
        folder = ParentFolder(folder);
    }
}

void Count(PruneOutcome &outcome, const StoredVersion &version, std::uint64_t bytes,
           const OpResult &removed) {
    if (!removed) {
        outcome.errors.push_back("Can not remove " + version.path + ": " + removed.errorText());
        return;
    }
    ++outcome.removed;
    outcome.bytes += bytes;
}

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
    SideFileSystem &side = SideAt(folder);
    std::set<std::string> emptied;
    // Files go a folder at a time; a whole folder in its turn.
    std::vector<std::string> files;
    std::vector<const StoredVersion *> fileVersions;
    const auto removeFiles = [&] {
        side.removeFiles(files, [&](std::size_t i, std::uint64_t bytes, const OpResult &removed) {
            Count(outcome, *fileVersions[i], bytes, removed);
        });
        files.clear();
        fileVersions.clear();
    };
    for (const StoredVersion *version : going) {
        emptied.insert(ParentFolder(version->path));
        if (!version->folder) {
            files.push_back(version->path);
            fileVersions.push_back(version);
            continue;
        }
        removeFiles();
        Count(outcome, *version, version->bytes, side.removeTree(version->path));
    }
    removeFiles();
    if (keeping.naming == VersionNaming::FolderPerRun)
        // The deepest first: a folder is empty only once those inside it went.
        for (auto it = emptied.rbegin(); it != emptied.rend(); ++it)
            RemoveEmptiedFolders(folder, *it);
    return outcome;
}

} // namespace tf
