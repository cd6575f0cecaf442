#pragma once
// Removing an entry that a walk found the other side without: each one is
// told by a line that says where it went (the trash, or for good) and, for
// a folder, how many files it held, and counted for the run's figures. A
// dry run tells and counts what it would remove instead.

#include "engine/files_within.h"

#include <optional>
#include <string>

namespace tf {

struct EngineContext;

// What a removal takes: a file or link, or a folder and the files below it.
struct RemovedEntry {
    bool folder = false;
    // The files it takes, where they were counted already; a folder's are
    // otherwise counted as it goes (what a removal for good took, or a count
    // of the folder before it goes away whole).
    std::optional<FilesWithin> within;
};

// entry as a removal takes it; a folder's files are not counted yet.
RemovedEntry RemovedEntryAt(const DirEntry &entry);

// Removes path as the setting "Delete to Recycle Bin" says, and tells it:
// "Removed " + why + path + " (to the trash)". why says why it goes, as
// "(not in source) ". False when it could not be removed ("Can not remove "
// tells why), or a stop of the task ended its removal for good ("Stopped
// removing " tells what went).
bool RemoveAndTell(EngineContext &ctx, const std::string &path, const std::string &why,
                   const RemovedEntry &what);

} // namespace tf
