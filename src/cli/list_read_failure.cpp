/*
 * Turns the result of reading a task list into one line of text that names the path.
 */
#include "cli/list_read_failure.h"

namespace tf {

std::string ReadFailure(TaskListRead result, const std::string &path) {
    switch (result) {
    case TaskListRead::Missing:
        return "no task list at " + path;
    case TaskListRead::NoTask:
        return "There is no task in: " + path;
    case TaskListRead::TooLarge:
        return "the task list is too large to be one: " + path;
    case TaskListRead::TooMany:
        return TooManyTasksText(path);
    // Loaded is no failure; if passed, it gets the general text too.
    case TaskListRead::Unreadable:
    case TaskListRead::Loaded:
        break;
    }
    return "cannot read the task list " + path;
}

} // namespace tf
