/*
 * Turns a run's counters into progress figures, and those into one line of text. AmountOfRun can
 * be called while the count still goes on: until it is complete, or without one, counted stays
 * false, no time is guessed, and AmountText tells only what is done.
 */
#include "engine/run_amount.h"

#include "platform/size_and_time_text.h"
#include "engine/count_ahead.h"
#include "engine/elapsed_time_text.h"
#include "engine/run_pace.h"
#include "engine/run_state.h"

#include <algorithm>

namespace tf {

RunAmount AmountOfRun(const RunState &state, const CountAhead *count, const RunPace &pace) {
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
    // Also keeps the unsigned subtraction below from wrapping: with 500 bytes counted and 700
    // done, the total becomes 700 and 0 are left, not a huge number.
    amount.bytes = std::max(amount.bytes, amount.bytesDone);
    const std::int64_t filesLeft = amount.files - amount.filesDone;
    const std::uint64_t bytesLeft = amount.bytes - amount.bytesDone;
    if (!amount.counted || (filesLeft == 0 && bytesLeft == 0))
        return amount;
    // Adding 0.5 before the cast rounds to the nearest second: 2.6 gives 3, and 0.2 gives 0, which
    // is raised to 1. Without a value from pace, secondsLeft stays empty and the text leaves the
    // time out.
    if (const std::optional<double> seconds = pace.secondsFor(filesLeft, bytesLeft))
        // Something left takes a moment, never "0s".
        amount.secondsLeft = std::max<std::int64_t>(1, std::int64_t(*seconds + 0.5));
    return amount;
}

std::string AmountText(const RunAmount &amount) {
    // A run that has neither done nor counted anything has nothing to tell.
    if (!amount.counted && amount.filesDone == 0 && amount.bytesDone == 0)
        return "";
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
