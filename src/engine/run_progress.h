#pragma once
// How a run sizes its progress bar. With few tasks the bar moves once per
// entry of each task's top folder; with many, counting every source up front
// would take too long, and the bar moves once per task instead.

#include <cstdint>
#include <string>

namespace tf {

// From this many queued tasks on, the bar moves once per task.
inline constexpr int kTasksForPerTaskProgress = 8;

// 1 for an existing file; for an existing folder the number of entries
// directly inside it whose names do not begin with "."; 0 otherwise.
std::int32_t CountEntries(const std::string &path);

// The bar's maximum for a sum of top-level entries: room for the start and
// closing steps around them, and never fewer than 6 steps.
int ProgressMaximum(std::int64_t entrySum);

} // namespace tf
