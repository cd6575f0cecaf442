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

bool TaskRowsFromText(const std::string &text, TaskList &rows, std::size_t maxRows) {
    rows.clear();
    // Lines are looked at seven at a time and never all held at once: a file
    // of millions of tiny lines must not take tens of bytes per line.
    LineReader reader(text);
    std::string_view record[kRecordLines];
    for (;;) {
        std::size_t got = 0;
        while (got < kRecordLines && reader.next(record[got]))
            ++got;
        if (got < kRecordLines)
            return true;
        const std::string_view separator = record[0];
        const std::string_view mark = record[1];
        if (!separator.empty() || mark.empty() || !IsDigit(mark[0]))
            continue;
        if (rows.size() == maxRows)
            return false;
        TaskRow row;
        // Only the first character is the state, so a record written with
        // any single-digit image index reads back the same.
        row.state = mark[0] - '0';
        row.checked = mark.size() < 3 || mark.back() != '0';
        row.name = record[2];
        row.source = record[3];
        row.target = record[4];
        row.lastRan = record[5];
        row.options = record[6];
        rows.push_back(std::move(row));
    }
}

TaskListRead ReadTaskListFile(const std::string &path, TaskList &rows) {
    if (!FileExists(path))
        return TaskListRead::Missing;
    DecodedText file;
    switch (ReadDecodedText(path, file, kMaxTaskListBytes)) {
    case ReadResult::Ok:
        break;
    case ReadResult::Missing:
        return TaskListRead::Missing;
    case ReadResult::TooLarge:
        return TaskListRead::TooLarge;
    case ReadResult::Unreadable:
        return TaskListRead::Unreadable;
    }
    TaskList read;
    if (!TaskRowsFromText(file.text, read))
        return TaskListRead::TooMany;
    // A file that gave no task is no task list, whatever else it holds.
    if (read.empty())
        return TaskListRead::NoTask;
    rows = std::move(read);
    return TaskListRead::Loaded;
}

std::string TooManyTasksText(const std::string &path) {
    return "The task list holds more than " + std::to_string(kMaxTasks) + " tasks: " + path;
}

bool WriteTaskListFile(const std::string &path, const TaskList &rows) {
    // A line break inside a field would shift every later record of the file.
    for (const TaskRow &row : rows)
        for (const std::string *field :
             {&row.name, &row.source, &row.target, &row.lastRan, &row.options})
            if (field->find_first_of("\r\n") != std::string::npos)
                return false;
    // Always UTF-8 without a mark, whatever the file was read in.
    return WriteTextFile(path, TaskListLines(rows), TextEncoding::Utf8) && FileExists(path);
}

} // namespace tf
