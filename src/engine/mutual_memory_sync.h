#pragma once
// The two-way synchronization that remembers ("[Mut][Mem]"). Its first run,
// and any run whose memory is void, is the mutual synchronization of
// SyncFolder, after which it records what both sides agree on. Later runs
// decide each path by what changed on each side since the last run:
// - changed on one side only: copied to the other;
// - deleted on one side and unchanged on the other: removed there too;
// - deleted on one side and changed on the other: copied back;
// - changed on both sides to different contents: the newer keeps the name,
//   the other is kept beside it as "name (conflict YYYY-MM-DD hhmmss).ext"
//   and copied across too, with an error line;
// - a deleted folder goes on the other side only when nothing below it
//   changed there; otherwise what changed is copied back.

#include <string>

namespace tf {

struct EngineContext;
struct TaskFilters;

// memoryFile is the task's store (MemoryFileFor). A dry run reads the
// memory and changes neither the files nor the memory.
void SyncRemembering(EngineContext &ctx, const std::string &sourceFolder,
                     const std::string &targetFolder, const TaskFilters &filters,
                     const std::string &memoryFile);

} // namespace tf
