#pragma once
// The volume prefix: "[" + label + "]" in front of a stored path, so that a run
// can tell that a removable disk now holds another volume.

#include <string>

namespace tf {

// The path without its prefix; "" for a prefix without "]".
std::string StripVolumePrefix(const std::string &path);

// The label of the volume that holds root (any path on it); "" when there is
// none or the path leads nowhere.
std::string VolumeLabelOf(const std::string &root);

// "[" + label of path's volume + "]" + path.
std::string WithVolumePrefix(const std::string &path);

// True when the path has no prefix, or its recorded label equals the current
// label of its volume exactly (case included).
bool VolumeMatches(const std::string &path);

// False when a prefix does not match; otherwise whether the bare path exists
// as a file or a folder.
bool PathAvailable(const std::string &path);

} // namespace tf
