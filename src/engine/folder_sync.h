#pragma once
// The walk of synchronize tasks (CopyMode 11, 12, 20): brings the target
// folder in line with the source folder. A new or changed source file is
// copied; the source's version always wins. With 12 the entries that only the
// target holds are removed; with 20 they are first copied into the source.

#include <string>

namespace tf {

struct EngineContext;
struct TaskFilters;

void SyncFolder(EngineContext &ctx, const std::string &sourceFolder,
                const std::string &targetFolder, const TaskFilters &filters);

} // namespace tf
