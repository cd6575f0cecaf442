#pragma once
// The steps that the copy walk and the synchronization walk take alike for
// each entry of a source folder.

#include "platform/directory.h"

#include <functional>
#include <string>

namespace tf {

struct EngineContext;
struct TaskFilters;

// Names a walk never takes: dot names (this also passes over "." and "..")
// and the temporary files that copies in progress write.
bool PassedOver(const std::string &name);

// When the task was asked to stop: adds stopLine + the entry's path as an
// ordinary line and returns true, and the walk ends at this level.
bool StopRequestedAt(EngineContext &ctx, const char *stopLine, const std::string &sourceFolder,
                     const std::string &name);

// The attribute exclusions of the task, for one entry.
bool AttributesAllowedBy(const TaskFilters &filters, const DirEntry &entry);

// Per-entry bookkeeping before an entry is worked on: one progress step per
// entry of the task's top folder, and a turn of the message loop when due.
void BeforeEntry(EngineContext &ctx);

using FolderWalk = void (*)(EngineContext &ctx, const std::string &sourceFolder,
                            const std::string &targetFolder, const TaskFilters &filters);

// Walks into the source subfolder `entry` of sourceFolder with `walk`, against
// the target subfolder of the same name, which is created when missing. A
// folder link that leads back to a folder of the walk in progress, and the
// folder that holds the target itself, are not entered (the walk would never
// end) and become error lines.
void WalkIntoSubfolder(EngineContext &ctx, FolderWalk walk, const std::string &sourceFolder,
                       const std::string &targetFolder, const DirEntry &entry,
                       const TaskFilters &filters);

// The source pass of both walks: for each entry of sourceFolder, dot and
// temporary names are passed over, a stop request ends this level with
// stopLine, then the attribute exclusions, progress and messages, and the
// name, type and subfolder filters; a folder that passes is walked into with
// `walk`, a file is handed to onFile.
void WalkSourceEntries(EngineContext &ctx, FolderWalk walk, const char *stopLine,
                       const std::string &sourceFolder, const std::string &targetFolder,
                       const TaskFilters &filters,
                       const std::function<void(const DirEntry &)> &onFile);

} // namespace tf
