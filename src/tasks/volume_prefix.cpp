/*
 * Writes and checks the volume label kept in brackets before a stored path. PathAvailable first
 * lets VolumeMatches compare the recorded label with the current one, and only then looks up the
 * bare path, so a same-named path on another disk does not count.
 */
#include "tasks/volume_prefix.h"

#include "platform/directory.h"
#include "platform/side_file_system.h"
#include "platform/volume.h"

namespace tf {

namespace {

bool HasPrefix(const std::string &path) {
    return !path.empty() && path[0] == '[';
}

// Needs a path for which HasPrefix holds. "[USB]/media" has its "]" at 4 and gives the 3
// characters "USB".
std::string RecordedLabel(const std::string &path) {
    auto close = path.find(']');
    return path.substr(1, close == std::string::npos ? std::string::npos : close - 1);
}

} // namespace

std::string StripVolumePrefix(const std::string &path) {
    if (!HasPrefix(path))
        return path;
    auto close = path.find(']');
    return close == std::string::npos ? "" : path.substr(close + 1);
}

std::string VolumeLabelOf(const std::string &root) {
    // A relative or empty path names no volume, as a root that is no drive did.
    if (root.empty() || root[0] != '/')
        return "";
    return VolumeLabel(root);
}

std::string WithVolumePrefix(const std::string &path) {
    return "[" + VolumeLabelOf(path) + "]" + path;
}

bool VolumeMatches(const std::string &path) {
    if (!HasPrefix(path))
        return true;
    return RecordedLabel(path) == VolumeLabelOf(StripVolumePrefix(path));
}

bool PathAvailable(const std::string &path) {
    if (!VolumeMatches(path))
        return false;
    const std::string bare = StripVolumePrefix(path);
    DirEntry entry;
    // lookUp returns 0 when it found an entry.
    return SideAt(bare).lookUp(bare, entry) == 0;
}

} // namespace tf
