#include "engine/run_amount.h"

#include "compare/size_and_time_text.h"
#include "engine/count_ahead.h"
#include "engine/elapsed_time_text.h"
#include "engine/run_state.h"

#include <algorithm>

namespace tf {

namespace {

// What one file costs beyond its bytes (opening, creating, closing, setting
// its time), as bytes of copying: many small files take time per file, big
// ones per byte.
constexpr double kBytesPerFile = 128.0 * 1024;

double Work(std::int64_t files, std::uint64_t bytes) {
    return double(files) * kBytesPerFile + double(bytes);
}

} // namespace

RunAmount AmountOfRun(const RunState &state, const CountAhead *count,
                      std::chrono::steady_clock::duration elapsed) {
    RunAmount amount;
    amount.filesDone = state.CopiedCount;
    amount.bytesDone = state.copiedBytes;
    if (!count)
        return amount;
    for (std::size_t task = 0; task < count->taskCount(); ++task) {
        amount.files += count->count(task).files.load(std::memory_order_relaxed);
        amount.bytes += count->count(task).bytes.load(std::memory_order_relaxed);
    }
    amount.counted = count->complete();
    // A file that the count did not see (it came meanwhile) is still done.
    amount.files = std::max(amount.files, amount.filesDone);
    amount.bytes = std::max(amount.bytes, amount.bytesDone);
    const double done = Work(amount.filesDone, amount.bytesDone);
    const double left = Work(amount.files - amount.filesDone, amount.bytes - amount.bytesDone);
    if (amount.counted && done > 0 && left > 0) {
        const double seconds = std::chrono::duration<double>(elapsed).count();
        // Something left takes a moment, never "0s".
        amount.secondsLeft = std::max<std::int64_t>(1, std::int64_t(seconds * left / done + 0.5));
    }
    return amount;
}

std::string AmountText(const RunAmount &amount) {
    if (!amount.counted)
        return std::to_string(amount.filesDone) + " files, " + SizeText(amount.bytesDone) +
               " so far";
    std::string text = std::to_string(amount.filesDone) + " of " + std::to_string(amount.files) +
                       " files, " + SizeText(amount.bytesDone) + " of " + SizeText(amount.bytes);
    if (amount.secondsLeft)
        text += ", about " + DurationText(*amount.secondsLeft) + " left";
    return text;
}

} // namespace tf
