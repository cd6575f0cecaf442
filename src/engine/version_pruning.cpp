#include "engine/version_pruning.h"

#include "engine/version_listing.h"
#include "platform/directory.h"
#include "platform/file_operations.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <unistd.h>

namespace tf {
namespace {

bool Expired(const StoredVersion &version, const VersionKeeping &keeping, std::time_t now) {
    if (keeping.days <= 0)
        return false;
    const std::optional<std::time_t> when = version.time.when();
    return when && now - *when > std::time_t(keeping.days) * 24 * 60 * 60;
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

} // namespace

PruneOutcome PruneVersions(const std::string &folder, const VersionKeeping &keeping,
                           std::time_t now) {
    PruneOutcome outcome;
    VersionListing listing = ListVersions(folder, keeping.naming);
    outcome.errors = std::move(listing.unreadable);
    std::map<std::string, std::vector<const StoredVersion *>> byFile;
    for (const StoredVersion &version : listing.versions)
        byFile[version.original].push_back(&version);
    const std::size_t atLeast = std::size_t(std::max(keeping.keepAtLeast, 0));
    const std::size_t atMost = std::size_t(std::max(keeping.keepAtMost, 0));
    for (auto &[original, versions] : byFile) {
        std::sort(versions.begin(), versions.end(),
                  [](const StoredVersion *a, const StoredVersion *b) {
                      return a->time.newerThan(b->time);
                  });
        for (std::size_t i = 0; i < versions.size(); ++i) {
            const StoredVersion &version = *versions[i];
            const bool tooMany = atMost > 0 && i >= atMost;
            if (!tooMany && (i < atLeast || !Expired(version, keeping, now)))
                continue;
            if (const OpResult removed = DeletePath(version.path, false); !removed) {
                outcome.errors.push_back("Can not remove " + version.path + ": " +
                                         removed.errorText());
                continue;
            }
            ++outcome.removed;
            outcome.bytes += version.bytes;
            if (keeping.naming == VersionNaming::FolderPerRun)
                RemoveEmptiedFolders(folder, ParentFolder(version.path));
        }
    }
    return outcome;
}

} // namespace tf
