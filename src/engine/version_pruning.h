#pragma once
// Pruning a versions folder at the end of a run of its task: versions older
// than the task's days go, except the newest it always keeps of each file,
// and no file keeps more than its most. Permanent; never follows a link and
// never leaves the folder.

#include "tasks/version_keeping.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace tf {

struct PruneOutcome {
    std::int64_t removed = 0;
    std::uint64_t bytes = 0;
    // Why a folder could not be read or a version could not be removed.
    std::vector<std::string> errors;
};

PruneOutcome PruneVersions(const std::string &folder, const VersionKeeping &keeping,
                           std::time_t now);

} // namespace tf
