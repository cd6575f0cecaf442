#include "tasks/task_list_file.h"

#include "platform/directory.h"
#include "platform/text_file.h"

#include <cstdint>

namespace tf {
namespace {

constexpr std::size_t kRecordLines = 7;

// Some tens of thousands of tasks fit many times over; a larger file is not a
// task list and would only stall the window while it loads.
constexpr std::uint64_t kMaxTaskListBytes = std::uint64_t(64) << 20;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::vector<std::string> TaskListLines(const TaskList &rows) {
    std::vector<std::string> lines;
    lines.reserve(rows.size() * kRecordLines);
    for (const TaskRow &row : rows) {
        lines.emplace_back();
        lines.push_back(std::to_string(row.state) + (row.checked ? " 1" : " 0"));
        lines.push_back(row.name);
        lines.push_back(row.source);
        lines.push_back(row.target);
        lines.push_back(row.lastRan);
        lines.push_back(row.options);
    }
    return lines;
}

TaskList TaskRowsFromLines(const std::vector<std::string> &lines) {
    TaskList rows;
    for (std::size_t at = 0; at + kRecordLines <= lines.size(); at += kRecordLines) {
        const std::string &separator = lines[at];
        const std::string &mark = lines[at + 1];
        if (!separator.empty() || mark.empty() || !IsDigit(mark[0]))
            continue;
        TaskRow row;
        // Only the first character is the state, so a record written with
        // any single-digit image index reads back the same.
        row.state = mark[0] - '0';
        row.checked = mark.size() < 3 || mark.back() != '0';
        row.name = lines[at + 2];
        row.source = lines[at + 3];
        row.target = lines[at + 4];
        row.lastRan = lines[at + 5];
        row.options = lines[at + 6];
        rows.push_back(std::move(row));
    }
    return rows;
}

TaskListRead ReadTaskListFile(const std::string &path, TaskList &rows) {
    if (!FileExists(path))
        return TaskListRead::Missing;
    TextFile file;
    switch (ReadTextFile(path, file, kMaxTaskListBytes)) {
    case ReadResult::Ok:
        break;
    case ReadResult::Missing:
        return TaskListRead::Missing;
    case ReadResult::TooLarge:
        return TaskListRead::TooLarge;
    case ReadResult::Unreadable:
        return TaskListRead::Unreadable;
    }
    if (file.lines.size() < kRecordLines)
        return TaskListRead::NoTask;
    rows = TaskRowsFromLines(file.lines);
    return TaskListRead::Loaded;
}

bool WriteTaskListFile(const std::string &path, const TaskList &rows) {
    // A line break inside a field would shift every later record of the file.
    for (const TaskRow &row : rows)
        for (const std::string *field :
             {&row.name, &row.source, &row.target, &row.lastRan, &row.options})
            if (field->find_first_of("\r\n") != std::string::npos)
                return false;
    // Always the locale's encoding without a mark, whatever the file was read in.
    return WriteTextFile(path, TaskListLines(rows), TextEncoding::Locale) && FileExists(path);
}

} // namespace tf
