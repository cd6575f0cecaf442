/*
 * Turns a state number into its word and looks up bracketed codes in an option string by plain
 * text search.
 */
#include "tasks/task_row.h"

namespace tf {

std::string TaskStateWord(int state) {
    switch (state) {
    case kTaskRunning:
        return "running";
    case kTaskStopped:
        return "stopped";
    case kTaskNew:
        return "new";
    case kTaskRanOver:
        return "ran over";
    default:
        return "";
    }
}

bool HasOption(const std::string &options, const std::string &code) {
    return !code.empty() && options.find(code) != std::string::npos;
}

std::string OptionValue(const std::string &options, const std::string &code) {
    if (code.empty())
        return "";
    auto at = options.find(code);
    if (at == std::string::npos)
        return "";
    auto start = at + code.size();
    auto end = options.find('[', start);
    // For options "[Ren]abc[FD]" and code "[Ren]", start is 5 and end is 8, so "abc" is returned.
    return options.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

} // namespace tf
