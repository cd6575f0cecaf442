#pragma once
// How much of a run is done and how much is left: the files and bytes copied
// so far against those the count pass found, and a guess at the time left at
// the pace the run has kept so far. The window's status bar and the
// terminal's progress line show it.

#include <cstdint>
#include <optional>
#include <string>

namespace tf {

class CountAhead;
class RunPace;
struct RunState;

struct RunAmount {
    std::int64_t filesDone = 0;
    std::uint64_t bytesDone = 0;
    std::int64_t files = 0; // counted so far
    std::uint64_t bytes = 0;
    bool counted = false; // every task's count is complete
    std::optional<std::int64_t> secondsLeft;
};

// The amount of a run whose pace is measured by pace; count may be null
// (nothing counted).
RunAmount AmountOfRun(const RunState &state, const CountAhead *count, const RunPace &pace);

// "N of M files, X of Y, about T left" once the count is complete (the time
// once something was copied and something is left), "N files, X so far"
// before, and "" while there is neither.
std::string AmountText(const RunAmount &amount);

} // namespace tf
