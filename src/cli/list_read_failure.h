#pragma once
// What tandemfold-cli says of a task list it could not read.

#include "tasks/task_list_file.h"

#include <string>

namespace tf {

// Why the list at path was not read, as one line: missing, empty, too large,
// too many tasks, or unreadable.
std::string ReadFailure(TaskListRead result, const std::string &path);

} // namespace tf
