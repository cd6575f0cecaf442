#pragma once
// What a dry run found to do, counted as it tells it, and the one-line
// summary a preview ends with.

#include <cstdint>
#include <string>

namespace tf {

struct DryRunTally {
    // New entries (a folder copied whole counts once, as a run counts it).
    std::int64_t copies = 0;
    std::uint64_t copyBytes = 0;
    // Changed files whose older version in the target gives way.
    std::int64_t replacements = 0;
    std::uint64_t replaceBytes = 0;
    std::int64_t moves = 0;
    std::uint64_t moveBytes = 0;
    // Files removed; a folder counts the files it holds.
    std::int64_t removalsToTrash = 0;
    std::int64_t removalsForGood = 0;
    std::int64_t removalsToVersions = 0;
    // Old versions, replaced or removed, that would go into a versions folder.
    std::int64_t versionsKept = 0;
};

enum class DryCopyKind { Copy, Replace, Move };

// Counts one copy, replacement or move of source, with the bytes it would write.
void TallyDryCopy(DryRunTally &tally, DryCopyKind kind, const std::string &source);

// "Preview: 12 files to copy (3.4MB), 2 to replace (1MB), 5 to remove (to the
// trash)"; moves are named only when there are any. A preview that was
// stopped says so, since its figures then cover only part of the tasks.
std::string PreviewSummaryText(const DryRunTally &tally, bool stopped);

} // namespace tf
