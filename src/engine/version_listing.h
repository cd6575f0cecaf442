#pragma once
// The versions a versions folder holds, as its naming laid them out: for a
// folder per run, every file, link and empty folder inside a run's folder;
// for a stamp per file, every entry whose name carries a stamp. Read without
// ever following a link; a folder that cannot be read is named, never taken
// for empty.

#include "engine/version_names.h"
#include "platform/directory.h"
#include "tasks/version_keeping.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tf {

struct StoredVersion {
    std::string original; // its path relative to its side, as it was
    std::string path;     // where it lies in the versions folder
    VersionTime time;
    std::uint64_t bytes = 0; // a folder's: the files below it; 0 unless looked at

    bool folder = false;
};

struct VersionListing {
    std::vector<StoredVersion> versions;
    // A line for each folder that could not be read, saying why.
    std::vector<std::string> unreadable;
};

// With EntryDetail::FilesByName a file's bytes are not looked at (0).
VersionListing ListVersions(const std::string &folder, VersionNaming naming,
                            EntryDetail detail = EntryDetail::Full);

// The versions of one original path, newest first; all of them for "".
std::vector<StoredVersion> VersionsOf(const VersionListing &listing, const std::string &original);

} // namespace tf
