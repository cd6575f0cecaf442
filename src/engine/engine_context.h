#pragma once
// The collaborators every engine operation works with, gathered so that the
// operations take one argument instead of reaching for globals.

#include "engine/dry_run_tally.h"
#include "engine/message_pump.h"
#include "engine/metadata_read_ahead.h"
#include "engine/options.h"
#include "engine/run_host.h"
#include "engine/run_state.h"
#include "platform/prompter.h"

#include <string>
#include <vector>

namespace tf {

class CopyPool;
class SideWatch;
class TaskVersions;

// What a synchronization that would empty its target because its source is
// empty does: ask the user (the window), or answer for a run nobody watches.
enum class EmptySourceAnswer { Ask, No, Yes };

// The same for a synchronization that would remove a large share of its
// target's files.
enum class LargeRemovalAnswer { Ask, No, Yes };

struct EngineContext {
    EngineContext(RunHost &runHost, Prompter &runPrompter, const Options &runOptions,
                  RunState &runState)
        : host(runHost), prompter(runPrompter), options(runOptions), state(runState),
          pump(runHost) {}

    RunHost &host;
    Prompter &prompter;
    const Options &options;
    RunState &state;
    MessagePump pump;
    // Full captions of the error lines of the run in progress; the run
    // controller empties it at the start and the end of a run.
    std::vector<std::string> ErrorLines;
    // Full captions of all status lines of the run in progress, in order,
    // for the log; emptied with the status list as a run starts.
    std::vector<std::string> StatusCaptions;
    // Walk and report, but change nothing on disk: copies, moves and removals
    // become "Would ..." lines, folders are not made, attributes not set.
    bool dryRun = false;
    // What the dry run in progress found to do; emptied as each run starts.
    DryRunTally dryRunTally;
    EmptySourceAnswer emptySource = EmptySourceAnswer::Ask;
    LargeRemovalAnswer largeRemoval = LargeRemovalAnswer::Ask;
    // Nobody can answer the prompts (a run without a terminal): the prompter
    // answers on its own, so a stop it answers is not the user's.
    bool unattended = false;
    // Helper threads that read the trees' metadata ahead of a walk (0: none).
    int readAheadThreads = MetadataReadAhead::DefaultThreads();
    // Start them with the walk, not only once it waits for the disk. The walk
    // takes their listings, which they make in parallel: on a warm cache too
    // that is faster than the walk listing alone (a no-op of 300,000 files
    // took 0.39 s with them against 1.02 s without).
    bool readAheadAtOnce = true;
    // Copies in flight at most in a walk: 0 lets the volumes decide (a pool
    // on network and FUSE volumes, one sized by its rate between local
    // disks), a negative number means none anywhere, and another forces a
    // pool of that size (tests).
    int copyPoolWorkers = 0;
    // The pool of the walk in progress, where it has one.
    CopyPool *copyPool = nullptr;
    // Where the trees of the task in progress lie, while it runs.
    SideWatch *sides = nullptr;
    // The versions folders of the task in progress, where it keeps versions.
    TaskVersions *versions = nullptr;
};

} // namespace tf
