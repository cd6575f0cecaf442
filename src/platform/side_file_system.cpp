/*
 * Answers broader questions about a side by repeating its own lookUp and makeFolder, so that an
 * implementation gets them without code of its own. Two of them climb from a path towards the top
 * through Climb, and SideAt picks the object that a path's calls go to.
 */
#include "platform/side_file_system.h"

#include "platform/local_file_system.h"
#include "remote/remote_sides.h"

#include <cerrno>

#include <cerrno>

namespace tf {

namespace {

// Climbs from path towards its side's top, one folder at a time, until
// stop says so; the deepest a path of this machine can go bounds it.
template <typename Stop> std::string Climb(const std::string &path, Stop stop) {
    std::string at = path;
    for (int guard = 0; guard < 4096 && !at.empty(); ++guard) {
        if (stop(at))
            return at;
        const std::string parent = ParentFolder(at);
        // A top that is its own parent ends the climb here, instead of being asked again until the
        // guard runs out.
        if (parent == at)
            break;
        at = parent;
    }
    return "";
}

} // namespace

bool SideFileSystem::fileExists(const std::string &path) {
    DirEntry entry;
    return lookUp(path, entry) == 0 && !entry.isFolder();
}

bool SideFileSystem::folderExists(const std::string &path) {
    DirEntry entry;
    return lookUp(path, entry) == 0 && entry.isFolder();
}

void SideFileSystem::lookUpTogether(const std::vector<std::string> &paths,
                                    std::vector<DirEntry> &entries, std::vector<int> &results) {
    entries.assign(paths.size(), DirEntry());
    results.assign(paths.size(), 0);
    for (std::size_t i = 0; i < paths.size(); ++i)
        results[i] = lookUp(paths[i], entries[i]);
}

std::string SideFileSystem::nearestExisting(const std::string &path) {
    DirEntry entry;
    return Climb(path, [&](const std::string &at) { return lookUp(at, entry) == 0; });
}

bool SideFileSystem::isSameOrInside(const std::string &path, const std::string &folder) {
    DirEntry outer;
    if (lookUp(folder, outer) != 0)
        return false;
    DirEntry entry;
    // Device and inode are compared, not text, so another spelling of folder still matches.
    // Ancestors that do not exist are passed over: with folder /a and path /a/new/x, the first two
    // looks fail and /a matches.
    return !Climb(path, [&](const std::string &at) {
                return lookUp(at, entry) == 0 && entry.device == outer.device &&
                       entry.inode == outer.inode;
            }).empty();
}

int SideFileSystem::makeFolderPath(const std::string &path, mode_t mode) {
    if (path.empty() || folderExists(path))
        return 0;
    const std::string parent = ParentFolder(path);
    // With only /a there, /a/b/c recurses up to /a, then makes /a/b and /a/b/c on the way back.
    if (parent != path)
        if (const int err = makeFolderPath(parent, mode))
            return err;
    const int err = makeFolder(path, mode);
    // Made meanwhile by someone else is as good.
    return err == EEXIST && folderExists(path) ? 0 : err;
}

std::string SideFileSystem::freeNameFor(const std::string &path) {
    return FreeNameFor(path, folderExists(path), [this](const std::string &candidate) {
        DirEntry entry;
        // Not followed, so that a link leading nowhere still counts as a taken name.
        return lookUp(candidate, entry, Links::NotFollowed) == 0;
    });
}

SideFileSystem &SideAt(const std::string &path) {
    if (SideFileSystem *remote = RemoteSideOf(path))
        return *remote;
    return LocalSide();
}

} // namespace tf
