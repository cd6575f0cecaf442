#pragma once
// Task list files (*.tsk): seven lines per task, in list order.
//   1 empty            4 source           7 option string
//   2 "<state> <1|0>"  5 target
//   3 task name        6 last ran time
// A list without tasks is an empty file.

#include "tasks/task_row.h"

#include <cstddef>
#include <string>
#include <vector>

namespace tf {

enum class TaskListRead {
    Loaded,     // at least one task was read
    Missing,    // no file at the path (a folder counts as none)
    NoTask,     // no record could be read (fewer than seven lines, or all skipped)
    Unreadable, // the file exists but could not be read
    TooLarge,   // larger than any task list a person keeps
    TooMany,    // more than kMaxTasks records
};

// The most tasks a list holds. Far more than anyone keeps; a list that size
// still loads in a blink and takes some tens of megabytes.
inline constexpr std::size_t kMaxTasks = 100000;

// The file's lines for these rows.
std::vector<std::string> TaskListLines(const TaskList &rows);

// The rows of a file's lines. Groups of seven lines that do not form a record
// (the first line not empty, the second empty or not starting with a digit,
// or fewer than seven lines left) are skipped.
TaskList TaskRowsFromLines(const std::vector<std::string> &lines);

// Reads the rows of a task list file into rows (only on Loaded).
TaskListRead ReadTaskListFile(const std::string &path, TaskList &rows);

// What the user is told about a list with more than kMaxTasks records.
std::string TooManyTasksText(const std::string &path);

// Replaces the file at path with these rows; an existing file stays as it was
// when the write fails. True when the file is there afterwards. Rows with a
// line break in a field are refused: nothing is written.
bool WriteTaskListFile(const std::string &path, const TaskList &rows);

} // namespace tf
