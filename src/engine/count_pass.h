#pragma once
// The count pass: walks one task's trees ahead of its walk and counts what
// the walk will do there: the files and bytes it will copy, and the files it
// will remove from the target against the files the target holds.
//
// It reads metadata only, in a helper thread, and takes the walk's own
// decisions (names passed over, filters, attributes, case rules, time grids,
// folders that must not be entered). It never asks a volume anything that
// would need a write: where only a probe could tell a target's time grid or
// case rule, it counts times as exact and names as case-sensitive. So the
// figures are a forecast: a file that changes meanwhile, a full disk or a
// failed copy makes the walk do otherwise.

#include "engine/filters.h"
#include "engine/side_watch.h"
#include "engine/write_time.h"
#include "platform/directory.h"
#include "tasks/task_row.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace tf {

// One task as the count sees it: the folders (or, for a single-file task, the
// source file) with their volume prefixes stripped, its CopyModeCode and
// filters, and the run's setting for FAT times whole hours apart.
struct CountedTask {
    std::string source;
    std::string target;
    std::int32_t copyMode = 0;
    TaskFilters filters;
    FatHourShift fatHours = FatHourShift::SameTime;
    // Where the trees must lie; without it, where they lie as the count begins.
    std::optional<SideWatch> sides = std::nullopt;
};

// The task of a list row; a row without a copy type counts nothing.
CountedTask CountedTaskOf(const TaskRow &row, FatHourShift fatHours);

// The figures of one count, growing while it runs; read from any thread.
struct LiveCount {
    std::atomic<std::int64_t> files{0};       // the walk's copies (as CopiedCount counts them)
    std::atomic<std::uint64_t> bytes{0};      // their bytes
    std::atomic<std::int64_t> removals{0};    // files removed from the target, links included
    std::atomic<std::int64_t> targetFiles{0}; // files the target holds
    // The source folder of a synchronization holds nothing its walk takes.
    std::atomic<bool> sourceTakesNothing{false};
    // A side whose file system changed under the count, which then ended:
    // what it counted is not the task's tree. Written before complete is set.
    std::optional<SideChange> changed;
    // Set once the count is over, stopped or not.
    std::atomic<bool> complete{false};
};

// Counts task into count in the calling thread, until it is done or stop is
// set; complete is set at the end either way. With EntryDetail::FilesByName
// only the removals and the target's files are counted, without a look at
// each file: many times faster, and all that the question before a large
// removal needs.
void CountTask(const CountedTask &task, LiveCount &count, const std::atomic<bool> &stop,
               EntryDetail detail = EntryDetail::Full);

} // namespace tf
