#pragma once
// The walk of copy and move tasks: every file that the task's filters take is
// copied or moved (CopyMode) into the same place below the target folder,
// whatever the target already holds. Moved files leave their folders behind.

#include <string>

namespace tf {

struct EngineContext;
struct TaskFilters;

void CopyFolder(EngineContext &ctx, const std::string &sourceFolder,
                const std::string &targetFolder, const TaskFilters &filters);

} // namespace tf
