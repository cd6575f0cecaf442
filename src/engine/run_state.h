#pragma once
// The copy engine's flags and counters for the whole program. The main
// window's Pause and Stop All handlers set the stop flags while a walk lets
// window messages run; the walks read them at their next entry.

#include <cstdint>
#include <string>

namespace tf {

// Copy types of a task. The walks compare the code with 30 (copy and move
// walk) and 40 (move instead of copy), so the numbers are part of the design.
enum CopyModeCode : std::int32_t {
    kModeSynchronize = 11,
    kModeSynchronizeRemove = 12,
    kModeMutualSynchronize = 20,
    kModeCopy = 31,
    kModeCopyRename = 32,
    kModeMove = 41,
    kModeMoveRename = 42,
};

// Set while the run controller counts one progress step per task instead of
// per top-level entry; the walks raise and lower it and it never reaches 0.
inline constexpr std::int32_t kWalkDepthPerTaskProgress = 103;

// What stopped the run, for the words of its stop lines: the user (Pause,
// Stop All, Abort in the free-space prompt), a target disk that filled up
// while nobody could be asked, or a termination signal; or, for one task, an
// empty source whose target would have been emptied, refused without asking,
// or a source or target whose file system changed under the run.
enum class StopCause {
    User,
    TargetDiskFull,
    TerminationSignal,
    EmptySource,
    EmptyTarget,
    SourceChanged,
    TargetChanged,
};

struct RunState {
    bool RunAllRequested = false;
    bool StopTaskRequested = false;
    bool StopAllRequested = false;
    bool ErrorOccurred = false;
    std::int32_t ElapsedSeconds = 0;
    std::int32_t WalkDepth = 0;
    std::int32_t CopiedCount = 0;
    std::int32_t FailedCount = 0;
    // Unchanged files whose metadata alone was brought in line.
    std::int32_t UpdatedCount = 0;
    // Files removed because the other side lacks them (a folder counts the
    // files it held).
    std::int32_t RemovedCount = 0;
    // Old versions of replaced and removed files moved into a versions
    // folder (a folder counts the files it held), and the tasks of the run
    // that keep versions at all.
    std::int32_t KeptVersions = 0;
    std::int32_t tasksKeepingVersions = 0;
    // The bytes of the files counted in CopiedCount (a folder copied whole
    // adds nothing): with the count pass, how much of the run is done.
    std::uint64_t copiedBytes = 0;
    std::int32_t CopyMode = kModeSynchronize;
    StopCause stopCause = StopCause::User;
    // The task's line that its target cannot hold extended attributes was
    // given; cleared as each task starts.
    bool attributesNotKeptTold = false;
    // The same for symbolic links.
    bool linksNotKeptTold = false;
    // The same for its line that the target cannot hold hard links.
    bool hardLinksNotKeptTold = false;
    // The first file a stop left not copied (a copy dropped before it began,
    // or abandoned midway), for the walk's stop line to name.
    std::string firstNotDone;
};

inline bool MovesEntries(std::int32_t copyMode) {
    return copyMode >= 40;
}
inline bool RenamesOnClash(std::int32_t copyMode) {
    return copyMode == kModeCopyRename || copyMode == kModeMoveRename;
}

} // namespace tf
