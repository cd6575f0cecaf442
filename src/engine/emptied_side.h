#pragma once
// The question before a task whose one side is empty while the other holds
// something would empty the other side too: most often the empty side is a
// disk that is not mounted, whose empty mount point looks like a deletion of
// everything.

#include <string>

namespace tf {

struct EngineContext;

enum class EmptiedSide { Source, Target };

// Asks (or takes the run's standing answer, where nobody can be asked)
// whether everything in otherFolder may go because emptyFolder is empty.
// True when the task may go on; otherwise the task stops with an error line
// and nothing is removed.
bool EmptiedSideConfirmed(EngineContext &ctx, EmptiedSide side, const std::string &emptyFolder,
                          const std::string &otherFolder);

} // namespace tf
